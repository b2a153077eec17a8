// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Panel.h"
#include "RecordingModule1.h"
#include "VirtualClock.h"

#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

namespace lumi::test {

// A whole panel on the recording double and a virtual clock, with its
// settings file in a folder of its own.
struct PanelFixture
{
    explicit PanelFixture(const QDateTime &start = QDateTime(QDate(2026, 12, 22), QTime(12, 0, 0)))
        : clock(start)
    {
    }

    QString settingsPath() const { return dir.filePath("Lumivarde.ini"); }

    void writeSettings(const QByteArray &content)
    {
        QFile f(settingsPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    void show()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    QPushButton *button(const QString &name)
    {
        auto *b = form.findChild<QPushButton *>(name);
        if (!b)
            qFatal("no button %s", qPrintable(name));
        return b;
    }

    void click(QPushButton *b) { QTest::mouseClick(b, Qt::LeftButton); }
    void click(const QString &name) { click(button(name)); }

    QTemporaryDir dir;
    VirtualClock clock;
    RecordingModule1 module{clock};
    Panel panel{module, clock, settingsPath()};
    Form1 &form = panel.form;
};

// Where a part of a bar is drawn (arrows, the groove beside the thumb, the thumb).
inline QRect partOf(QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    opt.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, bar);
}

} // namespace lumi::test

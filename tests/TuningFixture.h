#pragma once

// A panel on the recording double, and the gestures that move a bar, shared
// by the tuning, band preset and scan tests.

#include "app/Panel.h"
#include "RecordingModule1.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

namespace lumi::test {

struct TuningFixture
{
    TuningFixture()
    {
        // The beacon's clock tick has nothing to say here; keep it out of the traces.
        form.Timer2->stop();
    }

    void show()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // Puts the bars where a test starts from, then forgets what that sent.
    void start(int coarse, int fine = 0, int calibration = 0)
    {
        form.HScroll1->setValue(coarse);
        form.HScroll3->setValue(fine);
        form.HScroll2->setValue(calibration);
        module.clear();
    }

    QScrollBar *bar(const QString &name) { return form.findChild<QScrollBar *>(name); }

    QTemporaryDir dir;
    VirtualClock clock;
    RecordingModule1 module{clock};
    Panel panel{module, clock, dir.filePath("Lumivarde.ini")};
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

// The operator's ways of moving a bar by one settled change.
inline void gesture(QScrollBar *bar, const QString &how, int codeValue = 0)
{
    auto click = [bar](QStyle::SubControl part) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, partOf(bar, part).center());
    };
    auto key = [bar](Qt::Key k) {
        bar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar, k);
    };
    if (how == "right arrow")
        click(QStyle::SC_ScrollBarAddLine);
    else if (how == "left arrow")
        click(QStyle::SC_ScrollBarSubLine);
    else if (how == "right of thumb")
        click(QStyle::SC_ScrollBarAddPage);
    else if (how == "left of thumb")
        click(QStyle::SC_ScrollBarSubPage);
    else if (how == "key Down")
        key(Qt::Key_Down);
    else if (how == "key Up")
        key(Qt::Key_Up);
    else if (how == "key PageDown")
        key(Qt::Key_PageDown);
    else if (how == "key PageUp")
        key(Qt::Key_PageUp);
    else if (how == "key Home")
        key(Qt::Key_Home);
    else if (how == "key End")
        key(Qt::Key_End);
    else if (how == "code")
        bar->setValue(codeValue);
    else
        QFAIL(qPrintable("no gesture " + how));
}

} // namespace lumi::test

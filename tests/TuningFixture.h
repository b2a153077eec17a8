// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A panel on the recording double, and the gestures that move a bar, shared
// by the tuning, band preset and scan tests.

#include "PanelFixture.h"

#include <QApplication>
#include <QHash>

namespace lumi::test {

struct TuningFixture : PanelFixture
{
    TuningFixture()
    {
        // The beacon's clock tick has nothing to say here; keep it out of the traces.
        form.Timer2->stop();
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
};

// The operator's ways of moving a bar by one settled change.
inline void gesture(QScrollBar *bar, const QString &how, int codeValue = 0)
{
    static const QHash<QString, QStyle::SubControl> clicks = {
        {"right arrow", QStyle::SC_ScrollBarAddLine},
        {"left arrow", QStyle::SC_ScrollBarSubLine},
        {"right of thumb", QStyle::SC_ScrollBarAddPage},
        {"left of thumb", QStyle::SC_ScrollBarSubPage},
    };
    static const QHash<QString, Qt::Key> keys = {
        {"key Down", Qt::Key_Down}, {"key Up", Qt::Key_Up},
        {"key PageDown", Qt::Key_PageDown}, {"key PageUp", Qt::Key_PageUp},
        {"key Home", Qt::Key_Home}, {"key End", Qt::Key_End},
    };
    if (clicks.contains(how)) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, partOf(bar, clicks.value(how)).center());
    } else if (keys.contains(how)) {
        bar->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bar, keys.value(how));
    } else if (how == "code") {
        bar->setValue(codeValue);
    } else {
        QFAIL(qPrintable("no gesture " + how));
    }
}

} // namespace lumi::test

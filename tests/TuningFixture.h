#pragma once

// A panel on the recording double, and the gestures that move a bar, shared
// by the tuning, band preset and scan tests.

#include "PanelFixture.h"

#include <QApplication>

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

// SPDX-License-Identifier: GPL-3.0-or-later
// "Who heard me" on a small screen of a real X server (Xvfb, a display it
// chooses itself, of the size LUMIVARDE_E2E_SCREEN gives): it opens within
// the screen's free area, and each of its controls is on the screen, whole,
// and answers a click there.
#include "PanelFixture.h"
#include "spots/MapView.h"
#include "spots/HeardStrip.h"
#include "spots/WhoHeardWindow.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

using namespace lumi;
using namespace lumi::test;

class WhoHeardScreen : public QObject
{
    Q_OBJECT
public:
    QSize screenSize;

private slots:
    void opensWithinTheScreenWithEveryControlReachable()
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->size(), screenSize);
        PanelFixture fx;
        fx.panel.fitScreen();
        fx.form.show(); // no window manager to make it active
        QVERIFY(QTest::qWaitForWindowExposed(&fx.form));
        fx.panel.menus.whoHeardAction()->trigger();
        WhoHeardWindow *w = fx.panel.menus.whoHeardWindow();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect free = screen->availableGeometry();
        QVERIFY2(free.contains(w->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(w->frameGeometry().x())
                                .arg(w->frameGeometry().y())
                                .arg(w->frameGeometry().width())
                                .arg(w->frameGeometry().height())
                                .arg(free.width())
                                .arg(free.height())));
        const QList<QWidget *> controls{w->refreshButton, w->saveButton,     w->status,
                                        w->startsTable,   w->receiversTable, w->map,
                                        w->strip};
        for (QWidget *c : controls) {
            const QRect onScreen(c->mapToGlobal(QPoint(0, 0)), c->size());
            QVERIFY2(c->isVisible() && free.contains(onScreen) && w->frameGeometry().contains(onScreen),
                     qPrintable(c->objectName()));
            QVERIFY2(c->width() >= c->minimumSizeHint().width() && c->height() >= c->minimumSizeHint().height(),
                     qPrintable(c->objectName() + QStringLiteral(" is cut short")));
        }
        // The buttons whole, captions and all, and a click in their middle reaches them.
        for (QPushButton *b : {w->refreshButton, w->saveButton})
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        QSignalSpy refresh(w, &WhoHeardWindow::refreshRequested);
        QTest::mouseClick(w->refreshButton, Qt::LeftButton);
        QCOMPARE(refresh.count(), 1);
    }
};

int main(int argc, char *argv[])
{
    // The X server first: Xvfb picks a free display and tells its number.
    const QString size = qEnvironmentVariable("LUMIVARDE_E2E_SCREEN", QStringLiteral("800x480"));
    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"});
    if (!xvfb.waitForStarted(10000)) {
        std::fprintf(stderr, "Xvfb does not start (Debian package xvfb)\n");
        return 1;
    }
    while (!xvfb.canReadLine() && xvfb.state() == QProcess::Running && xvfb.waitForReadyRead(15000)) {
    }
    const QByteArray number = xvfb.readLine().trimmed();
    if (number.isEmpty()) {
        std::fprintf(stderr, "Xvfb named no display\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + number);
    qputenv("QT_QPA_PLATFORM", "xcb");
    int rc = 0;
    {
        QApplication app(argc, argv);
        WhoHeardScreen test;
        test.screenSize = QSize(size.section(u'x', 0, 0).toInt(), size.section(u'x', 1, 1).toInt());
        rc = QTest::qExec(&test, argc, argv);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return rc;
}

#include "who_heard_screen.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"
#include "link/SettingsFile.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace lumi;
using namespace lumi::test;

namespace {

struct Control
{
    const char *name;
    const char *kind;
    const char *caption;
    int left, top, width, height; // twips
};

// The control map, as drawn.
const Control kControls[] = {
    {"HScroll3", "QScrollBar", "", 240, 0, 12255, 375},
    {"Label6", "QLabel", "-20 kHz", 240, 480, 735, 255},
    {"Label5", "QLabel", "0", 1320, 480, 1215, 255},
    {"Label8", "QLabel", "10100000", 3720, 480, 2175, 255},
    {"Command26", "QPushButton", "+-0 Hz", 5880, 480, 855, 255},
    {"Label7", "QLabel", "20 kHz", 11880, 480, 735, 255},
    {"HScroll1", "QScrollBar", "", 240, 840, 12255, 375},
    {"Label1", "QLabel", "10 kHz", 240, 1320, 855, 255},
    {"Command30", "QPushButton", "Scan -", 2160, 1320, 855, 375},
    {"Command32", "QPushButton", "Stop", 3240, 1320, 735, 375},
    {"Command31", "QPushButton", "Scan +", 4320, 1320, 855, 375},
    {"Text4", "QLineEdit", "10100", 6240, 1320, 1215, 375},
    {"Command1", "QPushButton", "Set", 7680, 1320, 855, 375},
    {"Command22", "QPushButton", "Opnen COM", 9120, 1320, 1815, 375},
    {"Text1", "QLineEdit", "2", 11040, 1320, 495, 405},
    {"Label3", "QLabel", "30 MHz", 11880, 1320, 855, 255},
    {"Command21", "QPushButton", "160 m", 120, 1800, 1095, 375},
    {"Command20", "QPushButton", "80 m", 1320, 1800, 1095, 375},
    {"Command16", "QPushButton", "60 m", 2520, 1800, 1095, 375},
    {"Command19", "QPushButton", "40 m", 3720, 1800, 1095, 375},
    {"Command18", "QPushButton", "30 m", 4920, 1800, 1095, 375},
    {"Command17", "QPushButton", "20 m", 6120, 1800, 1095, 375},
    {"Command15", "QPushButton", "17 m", 7320, 1800, 1095, 375},
    {"Command14", "QPushButton", "15 m", 8520, 1800, 1095, 375},
    {"Command13", "QPushButton", "12 m", 9720, 1800, 1095, 375},
    {"Command12", "QPushButton", "10 m", 10920, 1800, 1095, 375},
    {"Command2", "QPushButton", "LW/MW", 120, 2280, 1095, 375},
    {"Command3", "QPushButton", "75 m", 1320, 2280, 1095, 375},
    {"Command7", "QPushButton", "49 m", 2520, 2280, 1095, 375},
    {"Command4", "QPushButton", "41 m", 3720, 2280, 1095, 375},
    {"Command5", "QPushButton", "31 m", 4920, 2280, 1095, 375},
    {"Command6", "QPushButton", "25 m", 6120, 2280, 1095, 375},
    {"Command8", "QPushButton", "22 m", 7320, 2280, 1095, 375},
    {"Command9", "QPushButton", "19 m", 8520, 2280, 1095, 375},
    {"Command10", "QPushButton", "16 m", 9720, 2280, 1095, 375},
    {"Command11", "QPushButton", "15 m", 10920, 2280, 1095, 375},
    {"Text2", "QLineEdit", "7040100", 480, 3000, 1335, 375},
    {"Label2", "QLabel", "Hz on A", 2040, 3120, 855, 255},
    {"Command25", "QPushButton", "A out", 2760, 3000, 615, 375},
    {"Command24", "QPushButton", "A on", 3600, 3000, 615, 375},
    {"Command23", "QPushButton", "A off", 4440, 3000, 735, 375},
    {"Text3", "QLineEdit", "1000000", 6600, 3000, 1335, 375},
    {"Label9", "QLabel", "Hz on B", 8160, 3120, 855, 255},
    {"Command27", "QPushButton", "B out", 9000, 3000, 615, 375},
    {"Command28", "QPushButton", "B on", 9840, 3000, 615, 375},
    {"Command29", "QPushButton", "B off", 10680, 3000, 735, 375},
    {"HScroll2", "QScrollBar", "", 120, 3720, 8535, 375},
    {"Label10", "QLabel", "Cal ", 9000, 3840, 375, 255},
    {"Label4", "QLabel", "0", 9720, 3840, 735, 255},
    {"Command33", "QPushButton", "Save", 10800, 3720, 1335, 375},
    {"Text5", "QLineEdit", "23", 1200, 4440, 375, 375},
    {"Label11", "QLabel", "dbm", 1800, 4560, 375, 255},
    {"Text6", "QLineEdit", "2", 2280, 4440, 375, 375},
    {"Label12", "QLabel", "min", 2880, 4560, 375, 255},
    {"Command34", "QPushButton", "WSPR", 3360, 4440, 975, 375},
    {"Command35", "QPushButton", "Stop", 4680, 4440, 615, 375},
    {"Label13", "QLabel", "00:00", 5640, 4560, 855, 375},
};

QString captionOf(QWidget *w)
{
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return {};
}

struct Fixture : PanelFixture
{
    explicit Fixture(const QByteArray &settings = {})
    {
        if (!settings.isNull())
            writeSettings(settings);
    }
};

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void everyControlAsTheMapDrawsIt()
    {
        Fixture fx;
        for (const Control &c : kControls) {
            auto *w = fx.form.findChild<QWidget *>(QString::fromLatin1(c.name));
            QVERIFY2(w, c.name);
            QCOMPARE(w->metaObject()->className(), QByteArray(c.kind));
            QCOMPARE(captionOf(w), QString::fromLatin1(c.caption));
            // Placed from the map's top-left corner.
            QCOMPARE(w->parentWidget(), fx.form.controlMap);
            QCOMPARE(w->geometry(), QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15));
            // Every caption fits its control.
            if (!captionOf(w).isEmpty() && !qobject_cast<QLineEdit *>(w)) {
                const int room = qobject_cast<QPushButton *>(w) ? w->width() - 4 : w->width();
                QVERIFY2(w->fontMetrics().horizontalAdvance(captionOf(w)) <= room, c.name);
            }
        }
        // The map keeps its size, right under the menu bar; the window grew by
        // exactly the menu bar's height.
        QCOMPARE(fx.form.controlMap->size(), QSize(851, 334));
        const int menuHeight = fx.form.menuBar->height();
        QVERIFY(menuHeight > 0);
        QCOMPARE(fx.form.menuBar->geometry(), QRect(0, 0, 851, menuHeight));
        QCOMPARE(fx.form.controlMap->geometry(), QRect(0, menuHeight, 851, 334));
        QCOMPARE(fx.form.size(), QSize(851, 334 + menuHeight));
        fx.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.form));
        QCOMPARE(fx.form.size(), QSize(851, 334 + menuHeight));
        QCOMPARE(fx.form.controlMap->geometry(), QRect(0, menuHeight, 851, 334));
        QCOMPARE(fx.form.windowTitle(), QString("Lumivarde    WSPR   COM2"));
        auto *line = fx.form.findChild<QFrame *>("Line1");
        QVERIFY(line);
        QCOMPARE(line->parentWidget(), fx.form.controlMap);
        QCOMPARE(line->geometry().left(), 8);
        QCOMPARE(line->geometry().top(), 288);
        QCOMPARE(line->geometry().right(), 816);
    }

    // On a screen smaller than the window, the window scales down as a whole
    // to its free area: each control at its scaled place and size, the
    // captions in a font that shrank with them; on one that fits, nothing moves.
    void smallScreenScalesTheWholeWindow_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<double>("factor");
        QTest::newRow("fits: 1024 x 600") << QSize(1024, 600) << 1.0;
        QTest::newRow("fits exactly") << QSize(851, 1000) << 1.0;
        QTest::newRow("Raspberry Pi touch screen, 800 x 480") << QSize(800, 480) << 0.94;
        QTest::newRow("a low screen: its height decides") << QSize(1024, 250) << -1.0;
    }
    void smallScreenScalesTheWholeWindow()
    {
        QFETCH(QSize, available);
        QFETCH(double, factor);
        Fixture fx;
        const QSize whole = fx.form.sizeHint();
        if (factor < 0)
            factor = std::floor(100.0 * available.height() / whole.height()) / 100.0;
        QWidget *const before = fx.form.Command19;
        const int pixels = fx.form.controlMap->font().pixelSize();
        // Scaled, a pixel of slack: glyphs do not shrink quite in step with the font's size.
        const auto captionFits = [](QWidget *w, int slack = 0) {
            const int room = qobject_cast<QPushButton *>(w) ? w->width() - 4 : w->width();
            return w->fontMetrics().horizontalAdvance(captionOf(w)) <= room + slack;
        };
        QSet<QString> fitting; // the captions that fit as built (the font is the system's)
        for (const Control &c : kControls)
            if (auto *w = fx.form.findChild<QWidget *>(QString::fromLatin1(c.name));
                !captionOf(w).isEmpty() && !qobject_cast<QLineEdit *>(w) && captionFits(w))
                fitting << QString::fromLatin1(c.name);
        QVERIFY(fitting.size() >= 24);
        const double got = fx.form.fitInto(available);
        // Where the height decides, the menu bar's margins, which do not
        // shrink, may take a hundredth or two more.
        QVERIFY2(got <= factor && got >= factor - (factor < 1 ? 0.03 : 0), qPrintable(QString::number(got)));
        factor = got;
        QCOMPARE(fx.form.Command19, before);
        QCOMPARE(fx.form.findChild<QWidget *>("Command19"), before);
        // Within a pixel of the map's place times the factor.
        const auto near = [factor](int got, int twips) { return std::abs(got - twips / 15 * factor) <= 1.0; };
        for (const Control &c : kControls) {
            auto *w = fx.form.findChild<QWidget *>(QString::fromLatin1(c.name));
            const QRect g = w->geometry();
            QVERIFY2(near(g.left(), c.left) && near(g.top(), c.top) && near(g.width(), c.width) && near(g.height(), c.height),
                     c.name);
            if (factor == 1.0)
                QCOMPARE(g, QRect(c.left / 15, c.top / 15, c.width / 15, c.height / 15));
            if (fitting.contains(QString::fromLatin1(c.name)))
                QVERIFY2(captionFits(w, factor < 1 ? 1 : 0), c.name);
        }
        QCOMPARE(fx.form.controlMap->font().pixelSize(), int(std::lround(pixels * factor)));
        QCOMPARE(fx.form.controlMap->size(), QSize(int(851 * factor), int(334 * factor)));
        fx.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.form));
        QVERIFY2(fx.form.width() <= available.width() && fx.form.height() <= available.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(fx.form.width()).arg(fx.form.height())));
        QCOMPARE(fx.form.controlMap->geometry().top(), fx.form.menuBar->height());
        // Once scaled it stays so.
        if (factor < 1)
            QCOMPARE(fx.form.fitInto(available / 2), factor);
    }

    void barsRangesAndSteps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("largeStep");
        QTest::newRow("coarse") << "HScroll1" << 10 << 30000 << 10100 << 25;
        QTest::newRow("fine") << "HScroll3" << -960 << 960 << 0 << 10;
        QTest::newRow("calibration") << "HScroll2" << -2000 << 2000 << 0 << 50;
    }
    void barsRangesAndSteps()
    {
        QFETCH(QString, name);
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, value);
        QFETCH(int, largeStep);
        Fixture fx;
        auto *bar = fx.form.findChild<QScrollBar *>(name);
        QVERIFY(bar);
        QCOMPARE(bar->orientation(), Qt::Horizontal);
        QCOMPARE(bar->minimum(), minimum);
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
        QCOMPARE(bar->singleStep(), 1);
        QCOMPARE(bar->pageStep(), largeStep);
        QVERIFY(!bar->hasTracking());
        QVERIFY(bar->focusPolicy() & Qt::TabFocus);
    }

    void timersAndState()
    {
        Fixture fx;
        QCOMPARE(fx.form.Timer1->interval(), 250);
        QVERIFY(!fx.form.Timer1->isActive());
        QCOMPARE(fx.form.Timer2->interval(), 500);
        QVERIFY(fx.form.Timer2->isActive());
        QCOMPARE(fx.form.scan, qint16(0));
        QCOMPARE(fx.form.tx, false);
        QCOMPARE(Form1::foreColor(fx.form.Label13), quint32(0));
    }

    void tabOrderAndFirstFocus()
    {
        Fixture fx;
        const QStringList expected = {
            "HScroll1", "Text4", "Command1", "Command2", "Command3", "Command4", "Command5",
            "Command6", "Command7", "Command8", "Command9", "Command10", "Command11", "Command12",
            "Command13", "Command14", "Command15", "Command16", "Command17", "Command18",
            "Command19", "Command20", "Command21", "Text1", "Command22", "HScroll3", "Text2",
            "Command23", "Command24", "Command25", "Text3", "Command27", "Command28", "Command29",
            "Command26", "Command30", "Command31", "Command32", "HScroll2", "Command33",
            "Command34", "Text5", "Text6", "Command35",
        };
        fx.panel.load();
        fx.form.show();
        QVERIFY(QTest::qWaitForWindowActive(&fx.form));
        QCOMPARE(QApplication::focusWidget(), fx.form.HScroll1);
        QStringList order;
        for (int i = 0; i < expected.size(); ++i) {
            order << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(order, expected);
        QCOMPARE(QApplication::focusWidget(), fx.form.HScroll1); // the chain closes
    }

    // Alt and a menu's letter open it, a letter in it chooses; Tab stays in the map.
    void menuBarByItsLetters_data()
    {
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("itemKey");
        QTest::addColumn<QString>("action");
        QTest::newRow("Alt+B, S") << int(Qt::Key_B) << "BeaconMenu" << int(Qt::Key_S) << "ScheduleAction";
        QTest::newRow("Alt+B, L") << int(Qt::Key_B) << "BeaconMenu" << int(Qt::Key_L) << "OpenLogAction";
        QTest::newRow("Alt+B, H") << int(Qt::Key_B) << "BeaconMenu" << int(Qt::Key_H) << "WhoHeardAction";
        QTest::newRow("Alt+B, R") << int(Qt::Key_B) << "BeaconMenu" << int(Qt::Key_R) << "ReopenPortAction";
        QTest::newRow("Alt+H, A") << int(Qt::Key_H) << "HelpMenu" << int(Qt::Key_A) << "AboutAction";
    }
    void menuBarByItsLetters()
    {
        QFETCH(int, menuKey);
        QFETCH(QString, menu);
        QFETCH(int, itemKey);
        QFETCH(QString, action);
        Fixture fx;
        QStringList titles, items;
        for (QAction *a : fx.form.menuBar->actions()) {
            titles << a->text();
            for (QAction *item : a->menu()->actions())
                items << item->text();
        }
        QCOMPARE(titles, (QStringList{"&Beacon", "&Help"}));
        QCOMPARE(items, (QStringList{"&Schedule\u2026", "Open &log", "Who &heard me", "&Reopen the port when it is back",
                                     "&About Lumivarde"}));
        QCOMPARE(fx.form.menuBar->focusPolicy(), Qt::NoFocus);

        fx.panel.load();
        fx.form.show();
        QVERIFY(QTest::qWaitForWindowActive(&fx.form));
        auto *popup = fx.form.findChild<QMenu *>(menu);
        auto *chosen = fx.form.findChild<QAction *>(action);
        QVERIFY(popup && chosen);
        QSignalSpy triggered(chosen, &QAction::triggered);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(menuKey), Qt::AltModifier);
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key(itemKey));
        QTRY_COMPARE(triggered.count(), 1);
        QVERIFY(!popup->isVisible());
        QCOMPARE(fx.module.lines(), QStringList{}); // a menu sends nothing to the board
    }

    void loadOpensThePortAndSendsNoCommand()
    {
        Fixture fx("10\r\n");
        fx.panel.load();
        QCOMPARE(fx.module.trace(), (QStringList{"OPENCOM COM10:9600, N, 8, 1", "TIMEINIT", "DTR 1",
                                                  "DELAY 1000", "DTR 0"}));
        QCOMPARE(fx.form.windowTitle(), QString("Lumivarde  WSPR  COM10"));
        QCOMPARE(fx.form.Text1->text(), QString("10"));
        QCOMPARE(fx.form.Label8->text(), QString("10100000"));
        QCOMPARE(fx.form.Label5->text(), QString("0"));
        QCOMPARE(fx.form.Label4->text(), QString("0"));
        QCOMPARE(fx.form.Text4->text(), QString("10100"));
    }

    void loadWithoutSettingsFileUsesPort2()
    {
        Fixture fx;
        fx.panel.load();
        QCOMPARE(fx.module.trace().first(), QString("OPENCOM COM2:9600, N, 8, 1"));
        QCOMPARE(fx.form.windowTitle(), QString("Lumivarde  WSPR  COM2"));
        QCOMPARE(fx.form.Text1->text(), QString("2"));
    }

    void openComReopensWithTheFieldAndPulsesDtr()
    {
        Fixture fx("2\r\n");
        fx.panel.load();
        fx.module.clear();
        QTest::mouseClick(fx.form.Command22, Qt::LeftButton);
        QCOMPARE(fx.module.trace(), (QStringList{"OPENCOM COM2:9600, N, 8, 1", "TIMEINIT", "DTR 1",
                                                  "DELAY 1000", "DTR 0"}));
        fx.module.clear();
        fx.form.Text1->setText("ttyUSB0");
        QTest::mouseClick(fx.form.Command22, Qt::LeftButton);
        QCOMPARE(fx.module.trace().first(), QString("OPENCOM COMttyUSB0:9600, N, 8, 1"));
        QCOMPARE(fx.form.windowTitle(), QString("Lumivarde  WSPR  COMttyUSB0"));
    }

    // "COM" + the port text, once: a text that already names the COM port
    // is not given a second "COM". The descriptor is "COM" + the text as ever.
    void captionNamesThePortOnce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::newRow("digits") << "7" << "Lumivarde  WSPR  COM7";
        QTest::newRow("a device name") << "ttyUSB0" << "Lumivarde  WSPR  COMttyUSB0";
        QTest::newRow("COM name") << "COM7" << "Lumivarde  WSPR  COM7";
        QTest::newRow("lower case") << "com12" << "Lumivarde  WSPR  com12";
        QTest::newRow("device path") << "\\\\.\\COM5" << "Lumivarde  WSPR  \\\\.\\COM5";
        QTest::newRow("pasted blank before") << " COM5" << "Lumivarde  WSPR   COM5";
        QTest::newRow("COM inside") << "xCOM5" << "Lumivarde  WSPR  COMxCOM5";
        QTest::newRow("empty") << "" << "Lumivarde  WSPR  COM";
    }
    void captionNamesThePortOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, caption);
        Fixture fx("2\r\n");
        fx.panel.load();
        fx.module.clear();
        fx.form.Text1->setText(text);
        QTest::mouseClick(fx.form.Command22, Qt::LeftButton);
        QCOMPARE(fx.form.windowTitle(), caption);
        QCOMPARE(fx.module.trace().first(), "OPENCOM COM" + text + ":9600, N, 8, 1");
        // The same from the settings file at the next start.
        if (!text.isEmpty() && text.front() != u' ') {
            Fixture next(text.toLatin1() + "\r\n");
            next.panel.load();
            QCOMPARE(next.form.windowTitle(), caption);
        }
    }

    void closeSavesTheFieldThenClosesThePort()
    {
        Fixture fx("3\r\n");
        fx.panel.load();
        fx.form.show();
        fx.form.Text1->setText("3,4");
        fx.module.clear();
        fx.form.close();
        QCOMPARE(fx.module.trace(), QStringList{"CLOSECOM"});
        QFile f(fx.dir.filePath("Lumivarde.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("3,4\r\n"));
        // The next start reads only the first field.
        QCOMPARE(SettingsFile::readPortText(fx.dir.filePath("Lumivarde.ini")), QString("3"));
    }

    void settledDragDeliversOneChange()
    {
        Fixture fx;
        fx.form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fx.form));
        QScrollBar *bar = fx.form.HScroll1;
        QSignalSpy changes(bar, &QScrollBar::valueChanged);
        const QPoint from = partOf(bar, QStyle::SC_ScrollBarSlider).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, from);
        for (int dx = 10; dx <= 300; dx += 10)
            QTest::mouseMove(bar, from + QPoint(dx, 0));
        QCOMPARE(changes.count(), 0);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(300, 0));
        QCOMPARE(changes.count(), 1);
        QVERIFY(bar->value() > 10100);
    }

    void keysStepTheFocusedBarLikeItsArrows_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("value");
        QTest::newRow("Right") << int(Qt::Key_Right) << 10101;
        QTest::newRow("Left") << int(Qt::Key_Left) << 10099;
        QTest::newRow("Down") << int(Qt::Key_Down) << 10101;
        QTest::newRow("Up") << int(Qt::Key_Up) << 10099;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 10125;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 10075;
        QTest::newRow("End") << int(Qt::Key_End) << 30000;
        QTest::newRow("Home") << int(Qt::Key_Home) << 10;
    }
    void keysStepTheFocusedBarLikeItsArrows()
    {
        QFETCH(int, key);
        QFETCH(int, value);
        Fixture fx;
        fx.form.show();
        QVERIFY(QTest::qWaitForWindowActive(&fx.form));
        fx.form.HScroll1->setFocus();
        QTest::keyClick(fx.form.HScroll1, Qt::Key(key));
        QCOMPARE(fx.form.HScroll1->value(), value);
    }

    void writingTheCurrentValueDeliversNoChange()
    {
        Fixture fx;
        QSignalSpy changes(fx.form.HScroll1, &QScrollBar::valueChanged);
        fx.form.HScroll1->setValue(10100);
        QCOMPARE(changes.count(), 0);
        fx.form.HScroll1->setValue(10101);
        QCOMPARE(changes.count(), 1);
    }
};

QTEST_MAIN(TestWindow)
#include "test_window.moc"

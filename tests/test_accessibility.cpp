// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader finds in the window: every control that takes focus
// and every display, told apart by name, with its role and value.

#include "PanelFixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QLabel>
#include <QLineEdit>

using namespace lumi;
using namespace lumi::test;

namespace {

// Every accessible below the window, by the object it stands for.
void collect(QAccessibleInterface *iface, QHash<QObject *, QAccessibleInterface *> &out)
{
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        if (!child)
            continue;
        out.insert(child->object(), child);
        collect(child, out);
    }
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void whatAScreenReaderReads_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        const int bar = QAccessible::ScrollBar, field = QAccessible::EditableText,
                  button = QAccessible::Button, display = QAccessible::StaticText;
        auto row = [](const char *control, int role, const char *name, const char *value) {
            QTest::newRow(control) << QString(control) << role << QString(name) << QString(value);
        };
        row("HScroll1", bar, "Coarse tuning, kHz", "10100 kHz");
        row("HScroll3", bar, "Fine tuning, Hz", "0 Hz");
        row("HScroll2", bar, "Calibration, ppm", "0.0 ppm");
        row("Text4", field, "Tuning entry, kHz", "10100");
        row("Text1", field, "Port", "2");
        row("Text2", field, "Output A frequency, Hz", "7040100");
        row("Text3", field, "Output B frequency, Hz", "1000000");
        row("Text5", field, "Beacon power, dBm", "23");
        row("Text6", field, "Beacon interval, minutes", "2");
        row("Command26", button, "Zero fine offset", "");
        row("Command30", button, "Scan down", "");
        row("Command32", button, "Stop scan", "");
        row("Command31", button, "Scan up", "");
        row("Command1", button, "Set frequency from kHz entry", "");
        row("Command22", button, "Open port", "");
        row("Command21", button, "160 m amateur band, WSPR", "");
        row("Command20", button, "80 m amateur band, WSPR", "");
        row("Command16", button, "60 m amateur band, WSPR", "");
        row("Command19", button, "40 m amateur band, WSPR", "");
        row("Command18", button, "30 m amateur band, WSPR", "");
        row("Command17", button, "20 m amateur band, WSPR", "");
        row("Command15", button, "17 m amateur band, WSPR", "");
        row("Command14", button, "15 m amateur band, WSPR", "");
        row("Command13", button, "12 m amateur band, WSPR", "");
        row("Command12", button, "10 m amateur band, WSPR", "");
        row("Command2", button, "Long and medium wave broadcast", "");
        row("Command3", button, "75 m broadcast band", "");
        row("Command7", button, "49 m broadcast band", "");
        row("Command4", button, "41 m broadcast band", "");
        row("Command5", button, "31 m broadcast band", "");
        row("Command6", button, "25 m broadcast band", "");
        row("Command8", button, "22 m broadcast band", "");
        row("Command9", button, "19 m broadcast band", "");
        row("Command10", button, "16 m broadcast band", "");
        row("Command11", button, "15 m broadcast band", "");
        row("Command25", button, "Send output A frequency", "");
        row("Command24", button, "Output A on", "");
        row("Command23", button, "Output A off", "");
        row("Command27", button, "Send output B frequency", "");
        row("Command28", button, "Output B on", "");
        row("Command29", button, "Output B off", "");
        row("Command33", button, "Save calibration", "");
        row("Command34", button, "Start beacon", "");
        row("Command35", button, "Stop beacon", "");
        row("Label5", display, "Fine offset, Hz: 0", "0");
        row("Label8", display, "Frequency, Hz: 10100000", "10100000");
        row("Label4", display, "Calibration value, 0.1 ppm: 0", "0");
        row("Label13", display, "Clock: 00:00", "00:00");
    }
    void whatAScreenReaderReads()
    {
        QFETCH(QString, control);
        QFETCH(int, role);
        QFETCH(QString, name);
        QFETCH(QString, value);
        PanelFixture fx;
        fx.form.Timer2->stop();
        QHash<QObject *, QAccessibleInterface *> tree;
        collect(QAccessible::queryAccessibleInterface(&fx.form), tree);
        auto *w = fx.form.findChild<QWidget *>(control);
        QVERIFY(w);
        QAccessibleInterface *iface = tree.value(w);
        QVERIFY2(iface, "not in the window's accessible tree");
        QCOMPARE(int(iface->role()), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Value), value);
    }

    // A control added without a name, or two controls or displays that read
    // alike, fail here.
    void everyFocusableControlHasItsOwnName()
    {
        PanelFixture fx;
        QHash<QString, QString> byName;
        int focusable = 0;
        for (QWidget *w : fx.form.findChildren<QWidget *>()) {
            const bool display = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Description).size() > 0
                                 && qobject_cast<QLabel *>(w);
            if (w->focusPolicy() & Qt::TabFocus)
                ++focusable;
            else if (!display)
                continue;
            const QString name = QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
            QVERIFY2(!name.isEmpty(), qPrintable(w->objectName()));
            QVERIFY2(!byName.contains(name),
                     qPrintable(w->objectName() + " and " + byName.value(name) + " both read " + name));
            byName.insert(name, w->objectName());
        }
        QVERIFY(focusable >= 44); // the control map's tab chain
    }

    // The bars say their value in units, as value text and as description,
    // and give the number in that unit (kHz, Hz, ppm) with its range and step.
    void barsSayTheirValueInUnits_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");
        QTest::addColumn<QList<double>>("range"); // minimum, maximum, step
        QTest::addColumn<QString>("display");     // the label beside it, as read
        const QList<double> coarse{10, 30000, 1}, fine{-19200, 19200, 20}, calibration{-200, 200, 0.1};
        QTest::newRow("coarse 7038") << "HScroll1" << 7038 << "7038 kHz" << 7038.0 << coarse << "7038000";
        QTest::newRow("coarse bottom") << "HScroll1" << 10 << "10 kHz" << 10.0 << coarse << "10000";
        QTest::newRow("fine +30") << "HScroll3" << 30 << "+600 Hz" << 600.0 << fine << "600";
        QTest::newRow("fine bottom") << "HScroll3" << -960 << "-19200 Hz" << -19200.0 << fine << "-19200";
        QTest::newRow("calibration +100") << "HScroll2" << 100 << "+10.0 ppm" << 10.0 << calibration << "100";
        QTest::newRow("calibration -1") << "HScroll2" << -1 << "-0.1 ppm" << -0.1 << calibration << "-1";
        QTest::newRow("calibration bottom") << "HScroll2" << -2000 << "-200.0 ppm" << -200.0 << calibration
                                            << "-2000";
    }
    void barsSayTheirValueInUnits()
    {
        QFETCH(QString, control);
        QFETCH(int, value);
        QFETCH(QString, text);
        QFETCH(double, number);
        QFETCH(QList<double>, range);
        QFETCH(QString, display);
        PanelFixture fx;
        auto *bar = fx.form.findChild<QScrollBar *>(control);
        bar->setValue(value);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(bar);
        QCOMPARE(iface->text(QAccessible::Value), text);
        QCOMPARE(iface->text(QAccessible::Description), text);
        QAccessibleValueInterface *read = iface->valueInterface();
        QVERIFY(read);
        QCOMPARE(read->currentValue().toDouble(), number);
        QCOMPARE(read->minimumValue().toDouble(), range[0]);
        QCOMPARE(read->maximumValue().toDouble(), range[1]);
        QCOMPARE(read->minimumStepSize().toDouble(), range[2]);

        QLabel *shown = control == "HScroll1" ? fx.form.Label8 : control == "HScroll3" ? fx.form.Label5 : fx.form.Label4;
        QCOMPARE(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Value), display);
    }

    // A screen reader that sets a bar's value, in the unit it reads, tunes as
    // the bar's own arrows do.
    void settingAValueThroughTheReaderTunes_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<double>("number");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("text");
        QTest::newRow("coarse") << "HScroll1" << 7038.0 << QStringList{"f 7038000\\r\\n", "DELAY 200"} << "7038 kHz";
        QTest::newRow("fine") << "HScroll3" << 600.0 << QStringList{"f 10100600\\r\\n"} << "+600 Hz";
        QTest::newRow("calibration") << "HScroll2" << -0.1 << QStringList{"f 10099998\\r\\n", "DELAY 50"}
                                     << "-0.1 ppm";
    }
    void settingAValueThroughTheReaderTunes()
    {
        QFETCH(QString, control);
        QFETCH(double, number);
        QFETCH(QStringList, trace);
        QFETCH(QString, text);
        PanelFixture fx;
        fx.form.Timer2->stop();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(fx.form.findChild<QScrollBar *>(control));
        iface->valueInterface()->setCurrentValue(number);
        QCOMPARE(fx.module.trace(), trace);
        QCOMPARE(iface->text(QAccessible::Value), text);
    }

    // "WSPR" reads as checked while the beacon is armed, and both beacon
    // buttons say so in their description; "Stop" clears it. (The events
    // that announce each click are checked through AT-SPI, end to end.)
    // What is drawn and sent stays as it was.
    void theBeaconButtonsTellWhetherItIsArmed()
    {
        PanelFixture fx;
        fx.form.Timer2->stop();
        QAccessibleInterface *wspr = QAccessible::queryAccessibleInterface(fx.form.Command34);
        QAccessibleInterface *stop = QAccessible::queryAccessibleInterface(fx.form.Command35);
        auto reads = [&] {
            return QStringList{wspr->state().checked ? "checked" : "not checked", wspr->text(QAccessible::Description),
                               stop->text(QAccessible::Description), stop->state().checked ? "checked" : "not checked"};
        };
        const QStringList armed{"checked", "Beacon armed", "Beacon armed", "not checked"};
        const QStringList disarmed{"not checked", "Beacon not armed", "Beacon not armed", "not checked"};
        QCOMPARE(reads(), disarmed);
        QCOMPARE(int(wspr->role()), int(QAccessible::Button));
        QCOMPARE(wspr->text(QAccessible::Name), QString("Start beacon"));

        fx.click(fx.form.Command34);
        QCOMPARE(reads(), armed);
        fx.click(fx.form.Command34); // a second click does not disarm
        QCOMPARE(reads(), armed);
        fx.click(fx.form.Command35);
        QCOMPARE(reads(), disarmed);

        // The reader's own press clicks the button.
        QVERIFY(wspr->actionInterface());
        QCOMPARE(wspr->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
        wspr->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(fx.form.tx);
        QCOMPARE(reads(), armed);
        QCOMPARE(fx.form.Command34->text(), QString("WSPR"));
        QVERIFY(!fx.form.Command34->isCheckable());
        QCOMPARE(fx.module.trace(), QStringList{});
    }

    // Names add nothing to what is drawn.
    void captionsStayAsDrawn()
    {
        PanelFixture fx;
        QCOMPARE(fx.form.Command32->text(), QString("Stop"));
        QCOMPARE(fx.form.Command35->text(), QString("Stop"));
        QCOMPARE(fx.form.Command14->text(), QString("15 m"));
        QCOMPARE(fx.form.Command11->text(), QString("15 m"));
        QCOMPARE(fx.form.Label8->text(), QString("10100000"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar's items on the whole panel: the beacon schedule dialog, kept
// beside the settings file and handed to the beacon; the log; About.
#include "PanelFixture.h"
#include "StderrCapture.h"
#include "beacon/ScheduleFile.h"
#include "spots/WhoHeardWindow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimeZone>
#include <QTest>

using namespace lumi;
using namespace lumi::test;

namespace {

const QStringList kCaptions = {"160 m", "80 m", "60 m", "40 m", "30 m", "20 m", "17 m", "15 m", "12 m", "10 m"};

QByteArray readRaw(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "(none)";
    return f.readAll();
}

// The dialog as the menu opens it.
ScheduleDialog *openSchedule(PanelFixture &fx)
{
    fx.form.scheduleAction->trigger();
    ScheduleDialog *dialog = fx.panel.menus.scheduleDialog();
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

void press(ScheduleDialog *dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(dialog->buttons->button(which), Qt::LeftButton);
}

// The message a menu item left open, or null.
QMessageBox *message(PanelFixture &fx)
{
    for (QMessageBox *box : fx.form.findChildren<QMessageBox *>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// Receives what QDesktopServices would hand to the desktop's default program.
class Opener : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace

class TestMenus : public QObject
{
    Q_OBJECT
private slots:
    void scheduleDialogAsFirstOpened()
    {
        PanelFixture fx;
        fx.show();
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("Beacon schedule"));
        // Opened over the window, not run in a loop of its own.
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QStringList captions;
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>()) {
            captions << box->text();
            QVERIFY2(!box->isChecked(), qPrintable(box->text())); // no hopping at first
            QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), box->text());
        }
        QCOMPARE(captions, kCaptions);
        QCOMPARE(dialog->percentBox->value(), 100);
        QCOMPARE(dialog->percentBox->minimum(), 1);
        QCOMPARE(dialog->percentBox->maximum(), 100);
        QCOMPARE(QAccessible::queryAccessibleInterface(dialog->percentBox)->text(QAccessible::Name),
                 QString("Transmit percentage"));
        press(dialog, QDialogButtonBox::Ok);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(fx.panel.beacon.plan(), BeaconPlan{});
    }

    // OK hands the plan to the beacon and keeps it beside Lumivarde.ini, which
    // stays as it was; the next start reads it back into the dialog.
    void okAppliesAndKeepsTheSchedule()
    {
        BeaconPlan chosen;
        QByteArray kept;
        QTemporaryDir dir;
        {
            PanelFixture fx;
            fx.writeSettings("ttyUSB0\r\n");
            fx.panel.load();
            fx.show();
            ScheduleDialog *dialog = openSchedule(fx);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->bandBox(40), Qt::LeftButton);
            QTest::mouseClick(dialog->bandBox(20), Qt::LeftButton);
            QTest::keyClick(dialog->bandBox(20), Qt::Key_Space); // off again
            QTest::mouseClick(dialog->bandBox(20), Qt::LeftButton);
            QTest::mouseClick(dialog->bandBox(10), Qt::LeftButton);
            dialog->percentBox->selectAll();
            QTest::keyClicks(dialog->percentBox, "35");
            press(dialog, QDialogButtonBox::Ok);
            chosen = fx.panel.beacon.plan();
            QCOMPARE(chosen.bands, (QList<int>{40, 20, 10}));
            QCOMPARE(chosen.percent, 35);
            kept = readRaw(fx.dir.filePath("Lumivarde-beacon.ini"));
            QByteArray expected("# Lumivarde beacon schedule\nbands=40,20,10\npercent=35\n");
#ifdef Q_OS_WIN
            expected.replace("\n", "\r\n"); // Windows' own line ends, as Lumivarde.ini has there
#endif
            QCOMPARE(kept, expected);
            fx.form.close();
            QCOMPARE(readRaw(fx.settingsPath()), QByteArray("ttyUSB0\r\n"));
            QVERIFY(QFile::copy(fx.dir.filePath("Lumivarde-beacon.ini"), dir.filePath("Lumivarde-beacon.ini")));
        }
        // A second start in a folder holding that file.
        PanelFixture next;
        QFile::remove(next.dir.filePath("Lumivarde-beacon.ini"));
        QVERIFY(QFile::copy(dir.filePath("Lumivarde-beacon.ini"), next.dir.filePath("Lumivarde-beacon.ini")));
        QCOMPARE(next.panel.beacon.plan(), BeaconPlan{}); // until the start reads it
        next.panel.menus.loadSchedule();
        QCOMPARE(next.panel.beacon.plan(), chosen);
        next.show();
        ScheduleDialog *dialog = openSchedule(next);
        QVERIFY(dialog);
        QCOMPARE(dialog->checkedBands(), (QList<int>{40, 20, 10}));
        QCOMPARE(dialog->percentBox->value(), 35);
        press(dialog, QDialogButtonBox::Cancel);
    }

    // The station: a callsign a WSPR message cannot carry is said in the
    // dialog, which stays, and nothing is kept; a sound one is kept in upper case.
    void stationCheckedBeforeItIsKept_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("locator");
        QTest::addColumn<QString>("said"); // empty: kept
        QTest::newRow("a quote") << "N0'CALL" << "" << "only letters, digits";
        QTest::newRow("eleven characters") << "ABCDEFGHIJK" << "" << "at most 10";
        QTest::newRow("a bad locator") << "N0CALL" << "FN2" << "no Maidenhead locator";
        QTest::newRow("kept") << " n0call" << "fn20AB" << "";
    }
    void stationCheckedBeforeItIsKept()
    {
        QFETCH(QString, callsign);
        QFETCH(QString, locator);
        QFETCH(QString, said);
        PanelFixture fx;
        fx.show();
        QList<Station> told;
        fx.panel.menus.onStationChanged = [&told](const Station &s) { told << s; };
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QTest::keyClicks(dialog->callsignEdit, callsign);
        QTest::keyClicks(dialog->locatorEdit, locator);
        press(dialog, QDialogButtonBox::Ok);
        if (!said.isEmpty()) {
            QVERIFY(dialog->isVisible());
            QVERIFY(dialog->stationProblem->isVisible());
            QVERIFY2(dialog->stationProblem->text().contains(said), qPrintable(dialog->stationProblem->text()));
            QVERIFY(!QFile::exists(fx.dir.filePath("Lumivarde-beacon.ini")));
            QVERIFY(told.isEmpty());
            press(dialog, QDialogButtonBox::Cancel);
            return;
        }
        QVERIFY(!dialog->isVisible());
        QCOMPARE(readRaw(fx.dir.filePath("Lumivarde-beacon.ini")).replace("\r\n", "\n"),
                 QByteArray("# Lumivarde beacon schedule\nbands=\npercent=100\ncallsign=N0CALL\nlocator=FN20ab\n"));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0], (Station{QStringLiteral("N0CALL"), QStringLiteral("FN20ab")}));
        // Read back at the next start.
        PanelFixture next;
        QVERIFY(QFile::copy(fx.dir.filePath("Lumivarde-beacon.ini"), next.dir.filePath("Lumivarde-beacon.ini")));
        next.panel.menus.loadSchedule();
        QCOMPARE(next.panel.menus.station(), told[0]);
    }

    // The values a panel without a window keeps: checked as the file checks
    // them before the dialog closes; kept ones rule the window's fields and
    // come back into the dialog; empty ones keep nothing.
    void keptValuesCheckedAndApplied_data()
    {
        QTest::addColumn<QStringList>("typed"); // power, interval, dial
        QTest::addColumn<QString>("said");      // empty: kept
        QTest::addColumn<QByteArray>("lines");  // what the file gets after the plan
        QTest::newRow("no WSPR level") << QStringList{"11", "", ""} << "'11' is no WSPR power level" << QByteArray();
        QTest::newRow("odd interval") << QStringList{"", "3", ""} << "'3' is no even number" << QByteArray();
        QTest::newRow("dial in kHz") << QStringList{"", "", "14095.6"} << "no dial the bars reach" << QByteArray();
        QTest::newRow("all kept") << QStringList{"10", "4", "14095600"} << ""
                                  << QByteArray("power=10\ninterval=4\ndial=14095600\n");
    }
    void keptValuesCheckedAndApplied()
    {
        QFETCH(QStringList, typed);
        QFETCH(QString, said);
        QFETCH(QByteArray, lines);
        PanelFixture fx;
        fx.show();
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QCOMPARE(dialog->powerEdit->text(), QString()); // nothing kept yet: the window's own
        QTest::keyClicks(dialog->powerEdit, typed[0]);
        QTest::keyClicks(dialog->intervalEdit, typed[1]);
        QTest::keyClicks(dialog->dialEdit, typed[2]);
        press(dialog, QDialogButtonBox::Ok);
        if (!said.isEmpty()) {
            QVERIFY(dialog->isVisible());
            QVERIFY2(dialog->beaconProblem->text().contains(said), qPrintable(dialog->beaconProblem->text()));
            QVERIFY(!QFile::exists(fx.dir.filePath("Lumivarde-beacon.ini")));
            QCOMPARE(fx.form.Text5->text(), QString("23"));
            press(dialog, QDialogButtonBox::Cancel);
            return;
        }
        QVERIFY(!dialog->isVisible());
        QCOMPARE(readRaw(fx.dir.filePath("Lumivarde-beacon.ini")).replace("\r\n", "\n"),
                 "# Lumivarde beacon schedule\nbands=\npercent=100\n" + lines);
        QCOMPARE(fx.form.Text5->text(), QString("10"));
        QCOMPARE(fx.form.Text6->text(), QString("4"));
        QCOMPARE(fx.form.dialHz(), 14095600);
        dialog = openSchedule(fx);
        QCOMPARE(dialog->dialEdit->text(), QString("14095600"));
        press(dialog, QDialogButtonBox::Cancel);
    }

    // The board's audio offset, typed in the station's part, is kept and read back.
    void audioOffsetKept()
    {
        PanelFixture fx;
        fx.show();
        QList<Station> told;
        fx.panel.menus.onStationChanged = [&told](const Station &s) { told << s; };
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QCOMPARE(dialog->audioOffsetBox->value(), 1500);
        QTest::keyClicks(dialog->callsignEdit, "n0call");
        dialog->audioOffsetBox->selectAll();
        QTest::keyClicks(dialog->audioOffsetBox, "1400");
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].audioOffsetHz, 1400);
        QVERIFY(readRaw(fx.dir.filePath("Lumivarde-beacon.ini")).contains("audio_offset=1400"));
        PanelFixture next;
        QVERIFY(QFile::copy(fx.dir.filePath("Lumivarde-beacon.ini"), next.dir.filePath("Lumivarde-beacon.ini")));
        next.panel.menus.loadSchedule();
        QCOMPARE(next.panel.menus.station(), told[0]);
        next.show();
        dialog = openSchedule(next);
        QVERIFY(dialog);
        QCOMPARE(dialog->audioOffsetBox->value(), 1400);
        press(dialog, QDialogButtonBox::Cancel);
    }

    void cancelChangesNothing()
    {
        PanelFixture fx;
        fx.show();
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->bandBox(30), Qt::LeftButton);
        dialog->percentBox->setValue(50);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(fx.panel.beacon.plan(), BeaconPlan{});
        QVERIFY(!QFile::exists(fx.dir.filePath("Lumivarde-beacon.ini")));
        // Opened again, it shows what the beacon runs, not what was thrown away.
        dialog = openSchedule(fx);
        QCOMPARE(dialog->checkedBands(), QList<int>{});
        QCOMPARE(dialog->percentBox->value(), 100);
        press(dialog, QDialogButtonBox::Cancel);
    }

    // A plan given for this run (by an option) is what the dialog shows.
    void dialogShowsThePlanTheBeaconRuns()
    {
        PanelFixture fx;
        BeaconPlan run;
        run.bands = {80, 30};
        run.percent = 20;
        fx.panel.beacon.setPlan(run);
        fx.show();
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QCOMPARE(dialog->checkedBands(), (QList<int>{80, 30}));
        QCOMPARE(dialog->percentBox->value(), 20);
        press(dialog, QDialogButtonBox::Cancel);
        QCOMPARE(fx.panel.beacon.plan(), run);
        QVERIFY(!QFile::exists(fx.dir.filePath("Lumivarde-beacon.ini")));
    }

    void oddFileAtStartIsSaidOnce_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: a folder at the file's name
        QTest::addColumn<QString>("where");
        QTest::newRow("a band twice") << QByteArray("percent=50\nbands=40,40\n")
                                      << "Lumivarde-beacon.ini, line 2: 40 is listed twice";
        QTest::newRow("a folder") << QByteArray() << "Lumivarde-beacon.ini: a folder, not a file";
    }
    // A file that is no schedule: nothing chosen, so the plain beacon runs, and
    // the status line and standard error say so once, naming the file and the
    // line, until a schedule is chosen.
    void oddFileAtStartIsSaidOnce()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, where);
        PanelFixture fx;
        BeaconPlan before;
        before.bands = {20};
        fx.panel.beacon.setPlan(before);
        const QString path = fx.dir.filePath("Lumivarde-beacon.ini");
        if (content.isEmpty()) {
            QVERIFY(QDir(fx.dir.path()).mkdir("Lumivarde-beacon.ini"));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
#ifdef Q_OS_UNIX
        StderrCapture err;
#endif
        fx.panel.menus.loadSchedule();
        fx.panel.load();
        fx.show();
        fx.click(fx.form.Command34); // "WSPR"
        fx.clock.setTime(QTime(12, 2, 2, 100));
        fx.panel.beacon.Timer2_Timer();
        const QString full = QDir::toNativeSeparators(QFileInfo(path).absolutePath() + u'/') + where;
#ifdef Q_OS_UNIX
        const QString told = QString::fromLocal8Bit(err.take());
        QVERIFY2(told.count(full) == 1, qPrintable(told));
#endif
        QCOMPARE(fx.panel.beacon.plan(), BeaconPlan{});
        QVERIFY(fx.module.lines().contains("w23"));
        const Beacon::Status status = fx.panel.beacon.status();
        QVERIFY(status.problem);
        QVERIFY2(status.text.contains(where), qPrintable(status.text));
        QVERIFY2(status.detail.contains(full), qPrintable(status.detail));

        if (content.isEmpty())
            QVERIFY(QDir(fx.dir.path()).rmdir("Lumivarde-beacon.ini"));
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        press(dialog, QDialogButtonBox::Ok);
        QVERIFY2(!fx.panel.beacon.status().problem, qPrintable(fx.panel.beacon.status().text));
    }

    // The beacon goes on while the dialog is open.
    void beaconStartsWhileTheDialogIsOpen()
    {
        PanelFixture fx;
        fx.panel.load();
        fx.show();
        fx.form.Timer2->stop();
        fx.click(fx.form.Command34); // "WSPR"
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        fx.module.clear();
        fx.clock.setTime(QTime(12, 2, 2, 100));
        fx.panel.beacon.Timer2_Timer();
        // Never told its dial since the open: told it first, in the same tick.
        QCOMPARE(fx.module.lines(), QStringList({"f 10100000", "w23"}));
        press(dialog, QDialogButtonBox::Cancel);
    }

    void aScheduleThatCannotBeKeptIsStillUsedAndSaid()
    {
        PanelFixture fx;
        // A folder at the file's name: no file can replace it.
        QVERIFY(QDir(fx.dir.path()).mkdir("Lumivarde-beacon.ini"));
        fx.show();
        ScheduleDialog *dialog = openSchedule(fx);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->bandBox(30), Qt::LeftButton);
        press(dialog, QDialogButtonBox::Ok);
        QCOMPARE(fx.panel.beacon.plan().bands, QList<int>{30});
        QMessageBox *box = message(fx);
        QVERIFY(box);
        QVERIFY2(box->text().contains(QDir::toNativeSeparators(fx.dir.filePath("Lumivarde-beacon.ini"))),
                 qPrintable(box->text()));
        box->accept();
    }

    void openLogHandsTheLogToTheDesktopOrSaysThereIsNone()
    {
        QTemporaryDir state;
        qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
        Opener opener;
        QDesktopServices::setUrlHandler("file", &opener, "open");
        PanelFixture fx;
        fx.show();
        const QString log = state.filePath("lumivarde/beacon-log.csv");
        QCOMPARE(beaconLogPath(), log);

        fx.form.openLogAction->trigger();
        QCOMPARE(opener.opened, QList<QUrl>{});
        QMessageBox *box = message(fx);
        QVERIFY(box);
        QVERIFY2(box->text().contains(log), qPrintable(box->text()));
        box->accept();

        QVERIFY(QDir().mkpath(state.filePath("lumivarde")));
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        fx.form.openLogAction->trigger();
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(log)});
        QVERIFY(!message(fx));
        QDesktopServices::unsetUrlHandler("file");
        qunsetenv("XDG_STATE_HOME");
    }

    // A window of its own beside the panel, made once, raised again.
    void whoHeardOpensOneWindowBesideThePanel()
    {
        PanelFixture fx;
        fx.show();
        int made = 0;
        fx.panel.menus.onWhoHeardMade = [&](WhoHeardWindow &) { ++made; };
        QVERIFY(!fx.panel.menus.whoHeardWindow());
        fx.panel.menus.whoHeardAction()->trigger();
        WhoHeardWindow *window = fx.panel.menus.whoHeardWindow();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowModality(), Qt::NonModal);
        QCOMPARE(window->windowTitle(), QString("Who heard me"));
        window->close();
        fx.panel.menus.whoHeardAction()->trigger();
        QCOMPARE(fx.panel.menus.whoHeardWindow(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(made, 1);
        QCOMPARE(fx.module.lines(), QStringList{});
    }

    // Apply in the window moves the calibration bar as the operator would:
    // the bar's own handler shows it and sends the calibrated frequency.
    void applyMovesTheCalibrationBar()
    {
        PanelFixture fx;
        fx.show();
        fx.panel.menus.whoHeardAction()->trigger();
        WhoHeardWindow *window = fx.panel.menus.whoHeardWindow();
        QVERIFY(window);
        HeardStart start;
        start.utc = QDateTime(QDate(2026, 12, 22), QTime(11, 56, 2), QTimeZone::utc());
        start.bandMetres = 40;
        start.dialHz = start.sentHz = 7038600;
        for (const char *call : {"PA0ABC", "W1AW", "VK3XYZ"}) {
            Spot rx;
            rx.rxSign = QString::fromLatin1(call);
            rx.frequencyHz = 7040130;
            start.receivers << rx;
        }
        window->setStarts({start}, QDateTime(QDate(2026, 12, 22), QTime(12, 0), QTimeZone::utc()));
        QCOMPARE(fx.module.lines(), QStringList{}); // suggested, never applied by itself
        QVERIFY(window->applyButton->isEnabled());
        QTest::mouseClick(window->applyButton, Qt::LeftButton);
        QCOMPARE(fx.form.HScroll2->value(), -42);
        QCOMPARE(fx.form.Label4->text(), QStringLiteral("-42"));
        // 10100 kHz at -42: floor(10100000 x 9999958 / 10^7).
        QCOMPARE(fx.module.lines(), QStringList{"f 10099957"});
        QVERIFY(!window->applyButton->isEnabled());
        // The bar moved by hand: the window knows where it stands.
        fx.form.HScroll2->setValue(-40);
        QVERIFY(window->applyButton->isEnabled());
        QVERIFY2(window->calibrationNote->text().contains(QStringLiteral("the bar stands at -40")),
                 qPrintable(window->calibrationNote->text()));
    }

    void aboutSaysVersionAndLicence()
    {
        PanelFixture fx;
        fx.show();
        fx.form.aboutAction->trigger();
        QMessageBox *box = message(fx);
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QString("About Lumivarde"));
        QVERIFY2(box->text().contains(QRegularExpression("^Lumivarde \\d+\\.\\d+\\.\\d+\\n")), qPrintable(box->text()));
        QVERIFY(box->text().contains("GPL-3.0-or-later"));
        box->accept();
        QCOMPARE(fx.module.lines(), QStringList{});
    }
};

QTEST_MAIN(TestMenus)
#include "test_menus.moc"

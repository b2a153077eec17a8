// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLine.h"
#include "app/ConfigFolder.h"

#include "PanelProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

using lumi::test::PanelProcess;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

int mode(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// The menu entry's panel runs in the user's configuration folder and keeps
// Lumivarde.ini there; without the option nothing of this happens.
class TestConfigFolder : public QObject
{
    Q_OBJECT
private slots:
    void folderFromEnvironment_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("folder");
        QTest::newRow("XDG_CONFIG_HOME") << "/cfg" << "/cfg/lumivarde";
        QTest::newRow("trailing slash") << "/cfg/" << "/cfg/lumivarde";
        QTest::newRow("unset or empty") << "" << "/home/op/.config/lumivarde";
        QTest::newRow("relative, ignored") << "cfg" << "/home/op/.config/lumivarde";
    }
    void folderFromEnvironment()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, folder);
        QCOMPARE(lumi::configFolder(xdg, QStringLiteral("/home/op")), folder);
    }

    void optionIsReadOnlyWhenGiven()
    {
        QVERIFY(!lumi::parseCommandLine({"lumivarde"}).inConfigFolder);
        const lumi::CommandLine c = lumi::parseCommandLine({"lumivarde", "--in-config-folder"});
        QCOMPARE(c.action, lumi::CommandLine::Action::Run);
        QVERIFY(c.inConfigFolder);
    }

    // The real program with --in-config-folder, started in an empty folder.
    void programKeepsSettingsInConfigFolder_data()
    {
        QTest::addColumn<QByteArray>("saved");    // the folder's Lumivarde.ini before the start
        QTest::addColumn<bool>("blocked");        // XDG_CONFIG_HOME is a file: no folder can be made
        QTest::addColumn<QByteArray>("expected"); // Lumivarde.ini after the end, where it belongs
        QTest::newRow("folder made when missing") << QByteArray() << false << QByteArray("2\r\n");
        QTest::newRow("port remembered") << QByteArray("ttyUSB9\r\n") << false << QByteArray("ttyUSB9\r\n");
        QTest::newRow("folder cannot be made") << QByteArray() << true << QByteArray("2\r\n");
    }
    void programKeepsSettingsInConfigFolder()
    {
        QFETCH(QByteArray, saved);
        QFETCH(bool, blocked);
        QFETCH(QByteArray, expected);
        QVERIFY2(!PanelProcess::program().isEmpty(), "LUMIVARDE_BIN names no program");

        QTemporaryDir home;
        const QString xdg = home.filePath(QStringLiteral("config"));
        const QString folder = xdg + QStringLiteral("/lumivarde");
        if (blocked) {
            QFile file(xdg);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (!saved.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QFile f(folder + QStringLiteral("/Lumivarde.ini"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(saved);
        }

        PanelProcess panel;
        QProcessEnvironment env = panel.process().processEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg);
        env.insert(QStringLiteral("HOME"), home.path());
        panel.process().setProcessEnvironment(env);
        QVERIFY(panel.start({QStringLiteral("--in-config-folder")}));
        QVERIFY(panel.waitForPortFact()); // past the start-up DTR pulse
        panel.signal(SIGTERM);
        QVERIFY(panel.waitForFinished());
        QCOMPARE(panel.process().exitCode(), 0);
        const QByteArray err = panel.process().readAllStandardError();

        if (blocked) {
            // It says why and runs where it was started.
            QVERIFY2(err.startsWith("lumivarde: cannot make " + QFile::encodeName(folder) + ": "), err.constData());
            QCOMPARE(panel.settings(), expected);
            return;
        }
        // No complaint about the folder (the status line's facts are lines of their own).
        QVERIFY2(!err.contains("lumivarde: cannot"), err.constData());
        QCOMPARE(fileBytes(folder + QStringLiteral("/Lumivarde.ini")), expected);
        QCOMPARE(panel.settings(), QByteArray("<missing>"));
        if (saved.isEmpty()) {
            QCOMPARE(mode(xdg), 0700);
            QCOMPARE(mode(folder), 0700);
        }
    }
};

QTEST_GUILESS_MAIN(TestConfigFolder)
#include "test_config_folder.moc"

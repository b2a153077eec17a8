// SPDX-License-Identifier: GPL-3.0-or-later
// The real panel with --callsign and --spots-url at Debian's ClickHouse
// holding the public table's columns, armed on a clock shifted by
// libfaketime over two slots (40 m at 12:06, 20 m at 12:08): the status line
// says who heard each start once its spots are in. The database's own error
// and a database that is not there are said once, and the starts stay on
// their seconds.

#include "BoardLog.h"
#include "ChildProcess.h"
#include "ClickHouse.h"
#include "FakeTime.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace lumi;

namespace {

QDateTime at(int h, int m, int s = 0)
{
    return QDateTime(QDate(2026, 12, 22), QTime(h, m, s), QTimeZone::utc());
}


} // namespace

class E2eSpots : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(!m_fake.library().isEmpty(), "libfaketime is missing (Debian package faketime)");
        QString why;
        QVERIFY2(m_db.start(&why), qPrintable(why));
        QVERIFY(m_db.makeTable());
        // 12:06 on 40 m: fourteen receivers, one of them reported twice; 12:08 on 20 m: three.
        QList<Spot> spots;
        spots << test::spotOf("VK3XYZ", 7, at(12, 6), 16512, -24, 7040112) << test::spotOf("VK3XYZ", 7, at(12, 6), 16512, -24, 7040112);
        for (int i = 0; i < 13; ++i)
            spots << test::spotOf(QStringLiteral("DL%1ABC").arg(i), 7, at(12, 6), 6000 + i, -10 + i, 7040100 + i);
        for (int i = 0; i < 3; ++i)
            spots << test::spotOf(QStringLiteral("G%1AAA").arg(i), 14, at(12, 8), 5500 - i, -9, 14097100);
        QVERIFY(m_db.insert(spots));
    }

    void whoHeardEachStart()
    {
        const QString err = run(m_db.url());
        QVERIFY2(err.contains("lumivarde: 12:06 UTC on 40 m: heard by 14, farthest VK3XYZ 16,512 km\n"), qPrintable(err));
        QVERIFY2(err.contains("lumivarde: 12:08 UTC on 20 m: heard by 3, farthest G0AAA 5,500 km\n"), qPrintable(err));
        QVERIFY2(!err.contains("not fetched"), qPrintable(err));
    }

    // The engine's own words for a query it cannot answer.
    void theDatabasesOwnError()
    {
        int status = 0;
        m_db.run("DROP TABLE wspr.rx", &status);
        QCOMPARE(status, 200);
        const QString err = run(m_db.url(), false);
        QCOMPARE(err.count("not fetched"), 1);
        QVERIFY2(err.contains("Table wspr.rx doesn't exist"), qPrintable(err));
    }

    void aDatabaseThatIsNotThere()
    {
        m_db.stop();
        const QString err = run(m_db.url(), false);
        QCOMPARE(err.count("not fetched"), 1);
        QVERIFY2(err.contains("Connection refused"), qPrintable(err));
        QVERIFY2(!err.contains("heard by"), qPrintable(err));
    }

    // No callsign, no network: not one connection to the database's address.
    void noCallsignAsksNothing()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        int connections = 0;
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = listener.nextPendingConnection()) {
                ++connections;
                s->close();
            }
        });
        const QString err = run(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(listener.serverPort())), false, {});
        QVERIFY2(!err.startsWith("starts moved"), qPrintable(err));
        QCOMPARE(connections, 0);
        QVERIFY2(!err.contains("not fetched") && !err.contains("heard by"), qPrintable(err));
    }

    void optionsRefused_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("said");
        QTest::newRow("a quote in the callsign") << "--callsign=N0'CALL" << "only letters, digits and \"/\"";
        QTest::newRow("eleven characters") << "--callsign=ABCDEFGHIJK" << "at most 10";
        QTest::newRow("no http") << "--spots-url=ftp://db1.wspr.live/" << "no http:// or https:// address";
    }
    void optionsRefused()
    {
        QFETCH(QString, option);
        QProcess p;
        p.start(qEnvironmentVariable("LUMIVARDE_BIN"), {"-platform", "offscreen", option});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 2);
        QFETCH(QString, said);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(said), qPrintable(err));
    }

    void cleanupTestCase() { m_db.stop(); }

private:
    // Two slots (or the first) with the board, the panel's standard error; the starts on their seconds.
    QString run(const QUrl &url, bool twoSlots = true, const QString &callsign = QStringLiteral("n0call"))
    {
        QTemporaryDir dir;
        const QString clockFile = dir.filePath("faketime.rc");
        FakeTime fake(clockFile);
        // A minute before the 12:06 slot, whatever the start-up takes (seconds
        // under qemu on a busy machine); on to 12:05:52 once the port is open.
        fake.set(at(12, 5, 0));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        fake.addTo(env);
        env.insert("XDG_STATE_HOME", dir.filePath("state"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));

        QProcess board, panel;
        const QString link = dir.filePath("board"), json = dir.filePath("board.jsonl");
        board.setProcessEnvironment(env);
        endWithThisTest(board);
        board.start(qEnvironmentVariable("LUMIVARDE_BOARD_BIN"), {"--link", link, "--json", json});
        if (!board.waitForStarted(10000))
            return "no board";
        for (int i = 0; i < 200 && !QFileInfo(link).isSymLink(); ++i)
            QTest::qWait(50);
        QFile ini(dir.filePath("Lumivarde.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write(QFileInfo(link).symLinkTarget().toLatin1() + "\r\n");
        ini.close();

        panel.setWorkingDirectory(dir.path());
        panel.setProcessEnvironment(env);
        endWithThisTest(panel);
        QStringList args{"-platform", "offscreen", "--arm", "--beacon-bands=40,20", "--spots-url=" + url.toString()};
        if (!callsign.isEmpty())
            args << "--callsign=" + callsign;
        panel.start(qEnvironmentVariable("LUMIVARDE_BIN"), args);
        QString err;
        const auto waitFor = [&](int lines, const QString &text) {
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 30000 && (boardLogLines(json).size() < lines || !err.contains(text))) {
                QTest::qWait(50);
                err += QString::fromUtf8(panel.readAllStandardError());
            }
        };
        const bool reachable = url == m_db.url() && m_db.running();
        waitFor(0, " opened ");
        fake.set(at(12, 5, 52));
        waitFor(3, callsign.isEmpty() ? "" : reachable ? "12:06 UTC on 40 m" : "not fetched");
        if (twoSlots) {
            fake.set(at(12, 7, 52));
            waitFor(5, reachable ? "12:08 UTC on 20 m" : "");
        }
        stopChild(panel);
        err += QString::fromUtf8(panel.readAllStandardError());
        stopChild(board);

        QStringList seconds;
        for (const QJsonObject &o : boardLogLines(json))
            seconds << o.value("time").toString().left(8) + u' ' + o.value("text").toString();
        QStringList expected{"12:05:56 f 7038000", "12:05:56 f 7038600", "12:06:02 w23"};
        if (twoSlots)
            expected << "12:07:56 f 14095600" << "12:08:02 w23";
        if (seconds != expected)
            return "starts moved: " + seconds.join(" | ") + "\n" + err;
        return err;
    }

    QTemporaryDir m_dir;
    FakeTime m_fake{m_dir.filePath("probe.rc")};
    test::ClickHouse m_db;
};

QTEST_GUILESS_MAIN(E2eSpots)
#include "e2e_spots.moc"

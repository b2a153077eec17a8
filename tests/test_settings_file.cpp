// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include "AsNobody.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace lumi;

namespace {

QString writeRaw(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath("Lumivarde.ini");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(content);
    return path;
}

QByteArray readRaw(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class TestSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void readsFirstField_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("portText");
        QTest::newRow("port 10") << QByteArray("10\r\n") << "10";
        QTest::newRow("comma ends the field") << QByteArray("3,4\r\n") << "3";
        QTest::newRow("quoted field") << QByteArray("\"ttyUSB0, spare\"\r\n") << "ttyUSB0, spare";
        QTest::newRow("quoted without close") << QByteArray("\"ttyUSB0\r\n") << "ttyUSB0";
        QTest::newRow("leading blanks") << QByteArray("   7\r\n") << "7";
        QTest::newRow("trailing blanks") << QByteArray("7   \r\n") << "7";
        QTest::newRow("only the first line") << QByteArray("5\r\n6\r\n") << "5";
        QTest::newRow("LF only") << QByteArray("ttyACM0\n") << "ttyACM0";
        QTest::newRow("CR only") << QByteArray("12\r13\r") << "12";
        QTest::newRow("no line end") << QByteArray("/dev/pts/3") << "/dev/pts/3";
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF" "4\r\n") << "4";
        QTest::newRow("by-path name keeps its colons")
            << QByteArray("/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0\r\n")
            << "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0";
        QTest::newRow("empty file") << QByteArray() << "2";
        QTest::newRow("empty first line") << QByteArray("\r\n9\r\n") << "2";
        QTest::newRow("blank first line") << QByteArray("   \r\n") << "2";
        QTest::newRow("empty quoted field") << QByteArray("\"\"\r\n") << "2";
        QTest::newRow("binary bytes dropped") << QByteArray("\x01\x02" "3\x7f\r\n", 6) << "3";
        QTest::newRow("NUL inside") << QByteArray("1\0" "2\r\n", 5) << "12";
        // As Notepad saves "Unicode" and "Unicode big endian".
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE" "5\0,\0" "6\0\r\0\n\0", 12) << "5";
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0" "C\0O\0M\0" "5\0\r\0\n", 14) << "COM5";
        QTest::newRow("UTF-16 LE beyond Latin-1") << QByteArray("\xFF\xFE" "C\0O\0M\0\x15\xFF", 10)
                                                  << QString::fromUtf8("COM\uFF15");
        QTest::newRow("UTF-16 half a pair") << QByteArray("\xFF\xFE" "5\0\xDB\xDB" "6\0", 8) << QString::fromUtf8("5\uFFFD" "6");
    }
    void readsFirstField()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, portText);
        QTemporaryDir dir;
        QCOMPARE(SettingsFile::readPortText(writeRaw(dir, content)), portText);
    }

    void missingOrUnreadableFileGivesDefault()
    {
        QTemporaryDir dir;
        QCOMPARE(SettingsFile::readPortText(dir.filePath("Lumivarde.ini")), QString("2"));
        // A folder where the file should be cannot be read as one.
        QDir(dir.path()).mkdir("Lumivarde.ini");
        QCOMPARE(SettingsFile::readPortText(dir.filePath("Lumivarde.ini")), QString("2"));
    }

    void hugeFirstLineIsReadWithoutHarm()
    {
        QTemporaryDir dir;
        const QString path = writeRaw(dir, QByteArray(1000000, '7'));
        const QString text = SettingsFile::readPortText(path);
        QVERIFY(!text.isEmpty());
        QVERIFY(text.size() <= 64 * 1024);
        QVERIFY(text.count(u'7') == text.size());
    }

    void writesExactlyOneLine_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("number") << "10" << QByteArray("10\r\n");
        QTest::newRow("comma kept") << "3,4" << QByteArray("3,4\r\n");
        QTest::newRow("empty") << "" << QByteArray("\r\n");
        QTest::newRow("pasted line breaks") << "ttyUSB0\r\nrm -rf\n" << QByteArray("ttyUSB0rm -rf\r\n");
#ifdef Q_OS_WIN
        // UTF-8, the active code page the program's manifest asks for.
        QTest::newRow("8-bit code page") << QString::fromUtf8("k\u00e9y") << QByteArray("k\xc3\xa9y\r\n");
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("COM\uFF15") << QByteArray("COM\xef\xbc\x95\r\n");
#else
        QTest::newRow("8-bit code page") << QString::fromUtf8("k\u00e9y") << QByteArray("k\xe9y\r\n");
        // Text that starts like a byte order mark, or that Latin-1 cannot
        // hold, is UTF-8 behind a mark, which reads back as typed.
        QTest::newRow("like UTF-16") << QString::fromLatin1("\xff\xfe" "5") << QByteArray("\xEF\xBB\xBF\xc3\xbf\xc3\xbe" "5\r\n");
        QTest::newRow("beyond Latin-1") << QString::fromUtf8("COM\uFF15") << QByteArray("\xEF\xBB\xBF" "COM\xef\xbc\x95\r\n");
#endif
    }
    void writesExactlyOneLine()
    {
        QFETCH(QString, portText);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = writeRaw(dir, "old content that is longer than the new\r\nsecond\r\n");
        QVERIFY(SettingsFile::writePortText(path, portText));
        QCOMPARE(readRaw(path), content);
        // Nothing is left behind beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Lumivarde.ini"});
    }

    void writtenPortTextReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("Lumivarde.ini");
        QVERIFY(SettingsFile::writePortText(path, "3,4"));
        QCOMPARE(SettingsFile::readPortText(path), QString("3"));
        QVERIFY(SettingsFile::writePortText(path, "/dev/ttyUSB0"));
        QCOMPARE(SettingsFile::readPortText(path), QString("/dev/ttyUSB0"));
        // Texts the plain bytes cannot hold: like a mark, beyond Latin-1, a
        // mark of its own after one (as UTF-16 input gives), a mark's bytes as Latin-1.
        for (const QString &odd : {QString::fromLatin1("\xff\xfe" "5"), QString::fromUtf8("COM\uFF15"),
                                   QString::fromUtf8("\uFFEF\uFFFF" "5"), QString::fromLatin1("\xef\xbb\xbf" "5")}) {
            QVERIFY(SettingsFile::writePortText(path, odd));
            QCOMPARE(SettingsFile::readPortText(path), odd);
        }
#ifdef Q_OS_WIN
        // A file of bytes that are no UTF-8, as earlier versions wrote.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("k\xe9y\r\n");
        old.close();
        QCOMPARE(SettingsFile::readPortText(path), QString::fromLatin1("k\xe9y"));
#endif
    }

#ifdef Q_OS_UNIX
    // A file its owner made read-only is kept, as a write into it would be
    // refused; only the rename of a new one could pass over it.
    void readOnlyFileIsKept()
    {
        QTemporaryDir dir;
        const QString path = writeRaw(dir, "7\r\n");
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        if (::geteuid() == 0) {
            // As an ordinary user, in a folder that user may write.
            QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0777) == 0);
            const std::optional<QByteArray> got = test::runAsNobody([&] {
                QString why;
                const bool saved = SettingsFile::writePortText(path, "8", &why);
                return QByteArray(saved ? "saved" : "kept: ") + why.toUtf8();
            });
            QVERIFY(got);
            QCOMPARE(*got, QByteArray("kept: ") + std::strerror(EACCES));
        } else {
            QString why;
            QVERIFY(!SettingsFile::writePortText(path, "8", &why));
            QCOMPARE(why, QString::fromLocal8Bit(std::strerror(EACCES)));
        }
        QCOMPARE(readRaw(path), QByteArray("7\r\n"));
    }
#endif

#ifdef Q_OS_UNIX
    void plantedLinkIsReplacedNotFollowed()
    {
        QTemporaryDir dir;
        const QString victim = dir.filePath("victim.txt");
        QFile v(victim);
        v.open(QIODevice::WriteOnly);
        v.write("precious\n");
        v.close();
        const QString path = dir.filePath("Lumivarde.ini");
        QVERIFY(QFile::link(victim, path));
        QVERIFY(SettingsFile::writePortText(path, "5"));
        QCOMPARE(readRaw(victim), QByteArray("precious\n"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readRaw(path), QByteArray("5\r\n"));
    }

    void unwritableFolderFailsAndKeepsOldFile()
    {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString path = writeRaw(dir, "7\r\n");
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0555) == 0);
        QString why;
        const bool ok = SettingsFile::writePortText(path, "8", &why);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QVERIFY(!ok);
        QVERIFY(!why.isEmpty());
        QCOMPARE(readRaw(path), QByteArray("7\r\n"));
    }
#endif

    void folderThatTakesNoFilesFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing folder") << QTemporaryDir().filePath("gone/Lumivarde.ini");
#ifdef Q_OS_UNIX
        // Even root cannot create files here.
        QTest::newRow("proc") << QString("/proc/Lumivarde.ini");
#endif
    }
    void folderThatTakesNoFilesFails()
    {
        QFETCH(QString, path);
        QString why;
        QVERIFY(!SettingsFile::writePortText(path, "8", &why));
        QVERIFY(!why.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs the fuzz targets (fuzz/) found, kept as cases: each broke the
// reading back of a port text after the panel had saved it, or the reading
// of a database's error.

#include "link/SettingsFile.h"
#include "spots/SpotQuery.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumi;

class TestFaultInputs : public QObject
{
    Q_OBJECT
private slots:
    // A JSON error body broken before its "exception" key: the key's words
    // were read out of a copy already gone (AddressSanitizer saw it).
    void exceptionAfterABrokenKey()
    {
        QCOMPARE(databaseError("{\"meta\":[{bname\":\"rx_loc\"}], \"exception\": \"Code: 252. DB::Exception: Too many "
                               "parts. (TOO_MANY_PARTS) (version 24.3.1.1)\"}"),
                 QStringLiteral("Too many parts. (TOO_MANY_PARTS, code 252)"));
    }

    // Settings files whose port text began like a byte order mark, once the
    // first mark (or the control characters around one) was gone: saved in
    // 8-bit code at exit, the next start lost those three characters.
    void portTextSurvivesItsSave_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("portText");
        QTest::newRow("two byte order marks")
            << QByteArray::fromHex("efbbbfefbbbfffffffffffffff") << QString::fromLatin1("\xef\xbb\xbf\xff\xff\xff\xff\xff\xff\xff");
        QTest::newRow("a mark formed once control bytes are dropped")
            << QByteArray::fromHex("ef0f0f0fbbbf02ffffdff2070707f20a")
            << QString::fromLatin1("\xef\xbb\xbf\xff\xff\xdf\xf2\xf2");
#ifdef Q_OS_WIN
        // UTF-8 there: the three bytes are the mark's own character.
        QTest::newRow("typed so") << QByteArray("\"\xef\xbb\xbf" "5\"\r\n") << QString(QChar(0xFEFF)) + u'5';
#else
        QTest::newRow("typed so") << QByteArray("\"\xef\xbb\xbf" "5\"\r\n") << QString::fromLatin1("\xef\xbb\xbf" "5");
#endif
    }
    void portTextSurvivesItsSave()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, portText);
        QTemporaryDir dir;
        const QString path = dir.filePath("Lumivarde.ini");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QCOMPARE(SettingsFile::readPortText(path), portText);
        QVERIFY(SettingsFile::writePortText(path, portText));
        QCOMPARE(SettingsFile::readPortText(path), portText);
    }
};

QTEST_APPLESS_MAIN(TestFaultInputs)
#include "test_fault_inputs.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

using namespace lumi;
using namespace lumi::test;

namespace {

// Checks the bytes that reach the module when the buttons for outputs A and B are clicked. Each
// row builds its own fixture, so the fields start with their initial texts and the module's record
// starts afresh. A test types into a field if the row asks for it, clicks a button by its object
// name, and then compares what the module recorded, as hex or as trace lines.
struct OutputsFixture : PanelFixture
{
    OutputsFixture()
    {
        // The beacon's clock tick has nothing to say here.
        form.Timer2->stop();
    }

};

} // namespace

class TestOutputs : public QObject
{
    Q_OBJECT
private slots:
    // text: typed into the field first; a null text leaves the initial one.
    void frequencyBytes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        // ASCII bytes: 61 is the letter a, 20 the blank before a number that is not negative, then
        // the digits of 7040100, and 0D 0A ends the line.
        const QString a7040100 = "61 20 37 30 34 30 31 30 30 0D 0A";
        QTest::newRow("A out, initial text") << "Text2" << "Command25" << QString() << a7040100;
        QTest::newRow("B out, initial text") << "Text3" << "Command27" << QString() << "62 20 31 30 30 30 30 30 30 0D 0A";
        QTest::newRow("blanks inside") << "Text2" << "Command25" << "7 040 100" << a7040100;
        QTest::newRow("fraction as typed") << "Text2" << "Command25" << "7040100.5"
                                           << "61 20 37 30 34 30 31 30 30 2E 35 0D 0A";
        QTest::newRow("exponent") << "Text3" << "Command27" << "7.04E6" << "62 20 37 30 34 30 30 30 30 0D 0A";
        QTest::newRow("empty") << "Text2" << "Command25" << "" << "61 20 30 0D 0A";
        QTest::newRow("text") << "Text3" << "Command27" << "abc" << "62 20 30 0D 0A";
        QTest::newRow("negative") << "Text2" << "Command25" << "-5" << "61 2D 35 0D 0A";
        // 5000000000 is above 4294967295, the largest unsigned 32-bit value, so the number must
        // not pass through a 32-bit integer on its way out.
        QTest::newRow("beyond 32 bits, still a number") << "Text3" << "Command27" << "5E9"
                                                        << "62 20 35 30 30 30 30 30 30 30 30 30 0D 0A";
        // An empty hex column means that the click sends no bytes at all, not even the letter or
        // the line end.
        QTest::newRow("too large for a double: nothing") << "Text2" << "Command25" << "1E400" << "";
        QTest::newRow("too large, negative: nothing") << "Text3" << "Command27" << "-1E400" << "";
    }
    void frequencyBytes()
    {
        QFETCH(QString, field);
        QFETCH(QString, button);
        QFETCH(QString, text);
        QFETCH(QString, hex);
        OutputsFixture fx;
        // Null and empty differ here: QString() keeps the initial text, while "" clears the field
        // and expects a zero to be sent.
        if (!text.isNull()) {
            auto *edit = fx.form.findChild<QLineEdit *>(field);
            QVERIFY(edit);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, text);
            // Makes sure the field took each key as typed; otherwise the bytes below would be
            // compared for a different input.
            QCOMPARE(edit->text(), text);
        }
        fx.click(button);
        QCOMPARE(fx.module.hex(), hex);
        // No pause, and the tuning is not touched.
        QCOMPARE(fx.module.trace().filter("DELAY").size(), 0);
        QCOMPARE(fx.form.HScroll1->value(), 10100);
    }

    void onAndOff_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("line");
        QTest::newRow("A on") << "Command24" << "A 1";
        QTest::newRow("A off") << "Command23" << "A 0";
        QTest::newRow("B on") << "Command28" << "B 1";
        QTest::newRow("B off") << "Command29" << "B 0";
    }
    // Nothing is remembered: a second click sends the command again.
    void onAndOff()
    {
        QFETCH(QString, button);
        QFETCH(QString, line);
        OutputsFixture fx;
        fx.click(button);
        fx.click(button);
        // Both clicks are expected in a single trace entry, with the line ends spelled out as
        // backslash escapes. Comparing the whole list also rules out further entries.
        QCOMPARE(fx.module.trace(), QStringList{line + "\\r\\n" + line + "\\r\\n"});
    }
};

QTEST_MAIN(TestOutputs)
#include "test_outputs.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/NumberText.h"

#include <QTest>

#include <cmath>
#include <limits>

using lumi::NumberText;
using lumi::NumberValue;

// Checks the two conversions between numbers and text: NumberText writes a double, and NumberValue
// reads typed text and reports whether the result fits. Each _data slot fills a table, and Qt Test
// runs the slot of the same name once per row, with QFETCH picking up the columns by name. The
// last slot chains both conversions, passing what NumberValue returns to NumberText. Slots and
// rows share no state, so rows can be added or reordered freely.
class TestNumbers : public QObject
{
    Q_OBJECT
private slots:
    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // A number that is not negative starts with a blank where the minus would stand, so the
        // blank in these expected texts is part of the result.
        QTest::newRow("whole") << 7040100.0 << " 7040100";
        QTest::newRow("zero") << 0.0 << " 0";
        QTest::newRow("negative zero") << -0.0 << " 0";
        QTest::newRow("negative whole") << -120.0 << "-120";
        QTest::newRow("fraction") << 7040.5 << " 7040.5";
        QTest::newRow("half") << 0.5 << " .5";
        QTest::newRow("negative half") << -0.5 << "-.5";
        QTest::newRow("15 significant digits") << 1.0 / 3.0 << " .333333333333333";
        QTest::newRow("rounded to 15 digits") << 2.0 / 3.0 << " .666666666666667";
        QTest::newRow("no trailing zeros") << 2.25 << " 2.25";
        QTest::newRow("largest plain") << 999999999999999.0 << " 999999999999999";
        QTest::newRow("1E15") << 1e15 << " 1E+15";
        // The nearest double is 999999999999999.875, which becomes 1E+15 at 15 significant digits,
        // so the plain or exponent form has to follow from the rounded value.
        QTest::newRow("rounds up into exponent form") << 999999999999999.9 << " 1E+15";
        QTest::newRow("large fraction") << 1.5e20 << " 1.5E+20";
        QTest::newRow("negative large") << -2e300 << "-2E+300";
        QTest::newRow("small plain") << 0.0001 << " .0001";
        // Below .0001 this value takes the exponent form, with the exponent padded to two digits.
        QTest::newRow("small exponent") << 0.00001 << " 1E-05";
        QTest::newRow("negative small") << -1.25e-7 << "-1.25E-07";
        QTest::newRow("largest double") << std::numeric_limits<double>::max() << " 1.79769313486232E+308";
    }
    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberText(value), text);
    }

    void numberTextHasNoTextForNonFinite()
    {
        QVERIFY(NumberText(std::numeric_limits<double>::infinity()).isEmpty());
        QVERIFY(NumberText(-std::numeric_limits<double>::infinity()).isEmpty());
        QVERIFY(NumberText(std::nan("")).isEmpty());
    }

    void numberValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("digits") << "7040100" << 7040100.0 << true;
        QTest::newRow("blanks inside") << "7 040 100" << 7040100.0 << true;
        QTest::newRow("tabs and line feeds") << "\t70\n40\n" << 7040.0 << true;
        QTest::newRow("comma ends it") << "2,5" << 2.0 << true;
        QTest::newRow("empty") << "" << 0.0 << true;
        QTest::newRow("text") << "abc" << 0.0 << true;
        QTest::newRow("trailing text") << "12abc" << 12.0 << true;
        QTest::newRow("fraction") << "7040.5" << 7040.5 << true;
        QTest::newRow("leading point") << ".5" << 0.5 << true;
        QTest::newRow("negative leading point") << "-.5" << -0.5 << true;
        QTest::newRow("plus sign") << "+42" << 42.0 << true;
        QTest::newRow("sign apart from digits") << "- 5" << -5.0 << true;
        QTest::newRow("lone sign") << "-" << 0.0 << true;
        QTest::newRow("lone point") << "." << 0.0 << true;
        QTest::newRow("trailing point") << "5." << 5.0 << true;
        QTest::newRow("exponent") << "7.04E6" << 7040000.0 << true;
        QTest::newRow("lower-case exponent") << "7.04e6" << 7040000.0 << true;
        QTest::newRow("negative exponent") << "25E-1" << 2.5 << true;
        QTest::newRow("exponent without digits") << "12E" << 12.0 << true;
        // An E counts as an exponent only when digits follow it, with or without a sign; otherwise
        // the number ends before the E and stays 12.
        QTest::newRow("exponent sign without digits") << "12E+x" << 12.0 << true;
        QTest::newRow("carriage return is not ignored") << "1\r2" << 1.0 << true;
        QTest::newRow("second point ends it") << "1.2.3" << 1.2 << true;
        QTest::newRow("1E308 fits") << "1E308" << 1e308 << true;
        QTest::newRow("too large") << "1E309" << 0.0 << false;
        QTest::newRow("too large negative") << "-1E400" << 0.0 << false;
        // 400 nines come to about 1E400, above the largest double of about 1.8E308, so a number
        // can fail to fit without any exponent.
        QTest::newRow("many digits") << QString(400, u'9') << 0.0 << false;
        QTest::newRow("huge exponent") << "1E999999999999999999" << 0.0 << false;
        QTest::newRow("underflow is zero") << "1E-400" << 0.0 << true;
        // A zero mantissa stays zero whatever the exponent, so a large exponent alone must not be
        // reported as too large.
        QTest::newRow("zero with huge exponent") << "0E999999" << 0.0 << true;
        // The character after 12 is a superscript three, which must end the number and not be read
        // as a digit.
        QTest::newRow("non-ASCII stops") << QString::fromUtf8("12\u00b35") << 12.0 << true;
    }
    void numberValue()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, fits);
        // Starts as the opposite of the expected flag, so the last comparison fails if NumberValue
        // leaves it unwritten.
        bool actualFits = !fits;
        QCOMPARE(NumberValue(text, &actualFits), value);
        QCOMPARE(actualFits, fits);
    }

    // Whatever is typed, the text of its value never carries inf or nan.
    void roundTripNeverYieldsInfOrNan()
    {
        const QStringList inputs = {"1E309", "-1E309", "1.8E308", QString(500, u'9'), "1E-999", "nan", "inf"};
        for (const QString &in : inputs) {
            bool fits = true;
            const double v = NumberValue(in, &fits);
            // Checked before the text, because NumberText returns an empty string for inf and nan,
            // which would pass the search below.
            QVERIFY2(std::isfinite(v), qPrintable(in));
            const QString text = NumberText(v);
            QVERIFY2(!text.contains(u'n', Qt::CaseInsensitive), qPrintable(text));
        }
    }
};

QTEST_APPLESS_MAIN(TestNumbers)
#include "test_numbers.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the window reads (contrast at least 4.5:1) on a light and on a
// dark palette, set before the window is made or changed while it runs, as
// measured on the drawn window.

#include "PanelFixture.h"
#include "beacon/Beacon.h"
#include "window/Contrast.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyleFactory>

using namespace lumi;
using namespace lumi::test;

namespace {

QPalette lightPalette()
{
    return QStyleFactory::create("Fusion")->standardPalette();
}

// As GTK's dark Adwaita hands it to Qt through the platform theme.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x35, 0x35, 0x35), text(0xee, 0xee, 0xec), base(0x2d, 0x2d, 0x2d),
        button(0x3a, 0x3a, 0x3a);
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::Light, button.lighter(150));
        p.setColor(group, QPalette::Midlight, button.lighter(125));
        p.setColor(group, QPalette::Mid, button.darker(150));
        p.setColor(group, QPalette::Dark, button.darker(200));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, text.darker(150));
        p.setColor(group, QPalette::BrightText, Qt::white);
    }
    return p;
}

struct Drawn
{
    QColor background; // the colour most of the control shows
    QColor text;       // of its pixels, the one farthest from the background
};

// What a control looks like inside its frame.
Drawn drawn(const QImage &window, const QWidget *w)
{
    const int inset = qobject_cast<const QLabel *>(w) ? 0 : 3;
    const QRect r = w->geometry().adjusted(inset, inset, -inset, -inset);
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[window.pixel(x, y)];
    QRgb most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(most))
            most = it.key();
    Drawn d{QColor(most), QColor(most)};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (contrastRatio(QColor(it.key()), d.background) > contrastRatio(d.text, d.background))
            d.text = QColor(it.key());
    return d;
}

QString textOf(const QWidget *w)
{
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text();
    if (auto *b = qobject_cast<const QPushButton *>(w))
        return b->text();
    return {};
}

// Arms the beacon and lets the slot start colour the clock.
// The application's palette, as a desktop changes it: the window hears of it
// through its event queue.
void setPalette(const QPalette &palette)
{
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
}

void transmit(PanelFixture &fx)
{
    fx.click(fx.form.Command34);
    fx.clock.setTime(QTime(12, 2, 2, 100));
    fx.panel.beacon.Timer2_Timer();
    QCOMPARE(fx.module.lines().last(), QString("w23"));
}

// The control map as drawn: its controls' places are measured from its corner.
QImage mapImage(PanelFixture &fx)
{
    return fx.form.controlMap->grab().toImage();
}

} // namespace

class TestPalette : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QApplication::setStyle("Fusion");
        setPalette(lightPalette());
    }
    void cleanup() { setPalette(lightPalette()); }

    void contrastRatioAsTheGuidelinesDefineIt_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("same") << QColor(0x80, 0x80, 0x80) << QColor(0x80, 0x80, 0x80) << 1.0;
        QTest::newRow("#767676 on white") << QColor(0x76, 0x76, 0x76) << QColor(Qt::white) << 4.54;
        QTest::newRow("#777777 on white") << QColor(0x77, 0x77, 0x77) << QColor(Qt::white) << 4.48;
        QTest::newRow("black on dark grey") << QColor(Qt::black) << QColor(0x35, 0x35, 0x35) << 1.71;
        QTest::newRow("white on #B4B4B4") << QColor(Qt::white) << QColor(0xb4, 0xb4, 0xb4) << 2.07;
    }
    void contrastRatioAsTheGuidelinesDefineIt()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrastRatio(a, b))));
        QVERIFY(qAbs(contrastRatio(b, a) - ratio) < 0.01);
    }

    void everyTextReads_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("atRunTime"); // the palette changes while the panel runs
        QTest::addColumn<bool>("transmitting");
        for (bool dark : {false, true})
            for (bool atRunTime : {false, true})
                for (bool transmitting : {false, true})
                    QTest::addRow("%s%s%s", dark ? "dark" : "light", atRunTime ? ", changed at run time" : "",
                                  transmitting ? ", transmitting" : "")
                        << dark << atRunTime << transmitting;
    }
    void everyTextReads()
    {
        QFETCH(bool, dark);
        QFETCH(bool, atRunTime);
        QFETCH(bool, transmitting);
        const QPalette palette = dark ? darkPalette() : lightPalette();
        if (!atRunTime)
            setPalette(palette);
        PanelFixture fx;
        // The status line with a text, as after an opening that failed.
        QLabel *status = fx.form.findChild<QLabel *>("StatusLine");
        if (status)
            status->setText("No port /dev/ttyUSB0 - plug the adapter in, then Opnen COM");
        fx.form.Timer2->stop();
        fx.show();
        if (transmitting)
            transmit(fx);
        if (atRunTime) {
            // From the other palette to this one.
            setPalette(dark ? lightPalette() : darkPalette());
            setPalette(palette);
        }

        const QImage window = mapImage(fx);
        int checked = 0;
        for (QWidget *w : fx.form.findChildren<QWidget *>()) {
            if (textOf(w).trimmed().isEmpty() || !w->isVisible())
                continue;
            ++checked;
            const Drawn d = drawn(window, w);
            const double ratio = contrastRatio(d.text, d.background);
            QVERIFY2(ratio >= 4.5, qPrintable(QString("%1 \"%2\": %3 on %4, %5:1")
                                                  .arg(w->objectName(), textOf(w), d.text.name(),
                                                       d.background.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        QVERIFY(checked >= (status ? 55 : 54)); // every label, field and button, and the status line
    }

    // The fixed colours stay where they read; where they would not, the clock
    // still tells normal from transmitting, and the WSPR button keeps its colours.
    void fixedColoursKeepTheirMeaning_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("clock");        // drawn, before the slot
        QTest::addColumn<QColor>("wsprIdle");     // background
        QTest::addColumn<QColor>("wsprArmed");
        QTest::newRow("light") << false << QColor(Qt::black) << QColor(0xb4, 0xb4, 0xb4) << QColor(0x80, 0xff, 0x80);
        QTest::newRow("dark") << true << QColor() << QColor(0xb4, 0xb4, 0xb4) << QColor(0x80, 0xff, 0x80);
    }
    void fixedColoursKeepTheirMeaning()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, clock);
        QFETCH(QColor, wsprIdle);
        QFETCH(QColor, wsprArmed);
        setPalette(dark ? darkPalette() : lightPalette());
        PanelFixture fx;
        fx.form.Timer2->stop();
        fx.form.Label13->setText("12:02:01");
        fx.show();
        const Drawn idleClock = drawn(mapImage(fx), fx.form.Label13);
        const Drawn idleButton = drawn(mapImage(fx), fx.form.Command34);
        transmit(fx);
        const Drawn redClock = drawn(mapImage(fx), fx.form.Label13);
        const Drawn armedButton = drawn(mapImage(fx), fx.form.Command34);

        if (clock.isValid()) {
            QCOMPARE(idleClock.text, clock);
            QCOMPARE(redClock.text, Form1::toQColor(Beacon::kDarkRed));
        } else {
            // Light on dark, and the transmit colour still a red.
            QVERIFY(relativeLuminance(idleClock.text) > relativeLuminance(idleClock.background));
            QVERIFY2(redClock.text.red() > redClock.text.green() + 60, qPrintable(redClock.text.name()));
            QVERIFY(qAbs(redClock.text.green() - redClock.text.blue()) < 16);
            QVERIFY(contrastRatio(redClock.text, redClock.background) >= 4.5);
        }
        QCOMPARE(idleButton.background, wsprIdle);
        QCOMPARE(armedButton.background, wsprArmed);
        // Coloured, they keep the window's font.
        QCOMPARE(fx.form.Label13->fontInfo().pixelSize(), fx.form.Label1->fontInfo().pixelSize());
        QCOMPARE(fx.form.Command34->fontInfo().pixelSize(), fx.form.Command35->fontInfo().pixelSize());
        // What the beacon wrote is kept as written.
        QCOMPARE(Form1::foreColor(fx.form.Label13), quint32(Beacon::kDarkRed));
        QCOMPARE(Form1::backColor(fx.form.Command34), quint32(Beacon::kLightGreen));
    }

    // Back on the light palette, the window is drawn as before the dark one.
    void backToLightDrawsAsBefore()
    {
        PanelFixture fx;
        fx.form.Timer2->stop();
        fx.show();
        const QImage before = fx.form.grab().toImage();
        setPalette(darkPalette());
        QVERIFY(fx.form.grab().toImage() != before);
        setPalette(lightPalette());
        const QImage after = fx.form.grab().toImage();
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(TestPalette)
#include "test_palette.moc"

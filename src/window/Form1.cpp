// SPDX-License-Identifier: GPL-3.0-or-later
#include "Form1.h"

#include "Accessibility.h"
#include "Contrast.h"
#include "link/PortName.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QCompleter>
#include <QKeyEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumi {

namespace {

QRect twips(int left, int top, int width, int height)
{
    const int t = Form1::kTwipsPerPixel;
    return QRect(left / t, top / t, width / t, height / t);
}

// One wheel notch, in eighths of a degree.
constexpr int kWheelNotch = 120;

// The step a key gives a focused bar, as on Windows: Right, Down and PageDown
// up, Left, Up and PageUp down. Home and End stay with Qt.
QAbstractSlider::SliderAction stepFor(int key)
{
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_PageDown:
        return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_PageUp:
        return QAbstractSlider::SliderPageStepSub;
    default:
        return QAbstractSlider::SliderNoAction;
    }
}

// The colour a label or a line stands on: its parent's background.
QColor backgroundOf(const QWidget *w)
{
    const QWidget *under = w->parentWidget() ? w->parentWidget() : w;
    return under->palette().color(under->backgroundRole());
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Lumivarde    WSPR   COM2"));
    setBackgroundRole(QPalette::Window);

    // The menu bar on top, in the desktop's menu font; the control map below
    // it at its own size, so the window grows by the menu bar's height.
    makeMenuBar();
    controlMap = new QWidget(this);
    controlMap->setObjectName(QStringLiteral("ControlMap"));
    controlMap->setFixedSize(12765 / kTwipsPerPixel, 5010 / kTwipsPerPixel);
    // The map's palette comes to it after the window's: follow it there.
    controlMap->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menuBar);
    layout->addWidget(controlMap);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Small enough for "Opnen COM" and "-20 kHz" to fit their controls.
    QFont f = controlMap->font();
    f.setPixelSize(11);
    controlMap->setFont(f);

    // Top rows (tuning).
    HScroll3 = bar("HScroll3", -960, 960, 0, 10, 240, 0, 12255, 375);
    Label6 = label("Label6", "-20 kHz", 240, 480, 735, 255);
    Label5 = label("Label5", "0", 1320, 480, 1215, 255);
    Label8 = label("Label8", "10100000", 3720, 480, 2175, 255);
    Command26 = button("Command26", "+-0 Hz", 5880, 480, 855, 255);
    Label7 = label("Label7", "20 kHz", 11880, 480, 735, 255);
    HScroll1 = bar("HScroll1", 10, 30000, 10100, 25, 240, 840, 12255, 375);
    Label1 = label("Label1", "10 kHz", 240, 1320, 855, 255);
    Command30 = button("Command30", "Scan -", 2160, 1320, 855, 375);
    Command32 = button("Command32", "Stop", 3240, 1320, 735, 375);
    Command31 = button("Command31", "Scan +", 4320, 1320, 855, 375);
    Text4 = field("Text4", "10100", 6240, 1320, 1215, 375);
    Command1 = button("Command1", "Set", 7680, 1320, 855, 375);
    Command22 = button("Command22", "Opnen COM", 9120, 1320, 1815, 375);
    Text1 = field("Text1", "2", 11040, 1320, 495, 405);
    // The port field stays free text; the ports present are offered as completions.
    m_portChoices = new QStringListModel(this);
    auto *completer = new QCompleter(m_portChoices, this);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    completer->setFilterMode(Qt::MatchContains);
    Text1->setCompleter(completer);
    // The list opens as wide as its longest name, not as narrow as the field.
    completer->popup()->installEventFilter(this);
    Text1->installEventFilter(this);
    Label3 = label("Label3", "30 MHz", 11880, 1320, 855, 255);

    // Band rows: ten columns at 120 + 1200 x column.
    auto band = [this](const char *name, const char *caption, int column, int top) {
        return button(name, caption, 120 + 1200 * column, top, 1095, 375);
    };
    Command21 = band("Command21", "160 m", 0, 1800);
    Command20 = band("Command20", "80 m", 1, 1800);
    Command16 = band("Command16", "60 m", 2, 1800);
    Command19 = band("Command19", "40 m", 3, 1800);
    Command18 = band("Command18", "30 m", 4, 1800);
    Command17 = band("Command17", "20 m", 5, 1800);
    Command15 = band("Command15", "17 m", 6, 1800);
    Command14 = band("Command14", "15 m", 7, 1800);
    Command13 = band("Command13", "12 m", 8, 1800);
    Command12 = band("Command12", "10 m", 9, 1800);
    Command2 = band("Command2", "LW/MW", 0, 2280);
    Command3 = band("Command3", "75 m", 1, 2280);
    Command7 = band("Command7", "49 m", 2, 2280);
    Command4 = band("Command4", "41 m", 3, 2280);
    Command5 = band("Command5", "31 m", 4, 2280);
    Command6 = band("Command6", "25 m", 5, 2280);
    Command8 = band("Command8", "22 m", 6, 2280);
    Command9 = band("Command9", "19 m", 7, 2280);
    Command10 = band("Command10", "16 m", 8, 2280);
    Command11 = band("Command11", "15 m", 9, 2280);

    // Lower rows (outputs, calibration, beacon).
    Text2 = field("Text2", "7040100", 480, 3000, 1335, 375);
    Label2 = label("Label2", "Hz on A", 2040, 3120, 855, 255);
    Command25 = button("Command25", "A out", 2760, 3000, 615, 375);
    Command24 = button("Command24", "A on", 3600, 3000, 615, 375);
    Command23 = button("Command23", "A off", 4440, 3000, 735, 375);
    Text3 = field("Text3", "1000000", 6600, 3000, 1335, 375);
    Label9 = label("Label9", "Hz on B", 8160, 3120, 855, 255);
    Command27 = button("Command27", "B out", 9000, 3000, 615, 375);
    Command28 = button("Command28", "B on", 9840, 3000, 615, 375);
    Command29 = button("Command29", "B off", 10680, 3000, 735, 375);
    HScroll2 = bar("HScroll2", -2000, 2000, 0, 50, 120, 3720, 8535, 375);
    Label10 = label("Label10", "Cal ", 9000, 3840, 375, 255);
    Label4 = label("Label4", "0", 9720, 3840, 735, 255);
    Command33 = button("Command33", "Save", 10800, 3720, 1335, 375);

    Line1 = new QFrame(controlMap);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(120 / kTwipsPerPixel, 4320 / kTwipsPerPixel, (12240 - 120) / kTwipsPerPixel + 1, 1);
    Line1->setProperty("ForeColor", kBlack);

    Text5 = field("Text5", "23", 1200, 4440, 375, 375);
    Label11 = label("Label11", "dbm", 1800, 4560, 375, 255);
    Text6 = field("Text6", "2", 2280, 4440, 375, 375);
    Label12 = label("Label12", "min", 2880, 4560, 375, 255);
    Command34 = button("Command34", "WSPR", 3360, 4440, 975, 375);
    Command35 = button("Command35", "Stop", 4680, 4440, 615, 375);
    Label13 = label("Label13", "00:00", 5640, 4560, 855, 375);
    Label13->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setForeColor(Label13, kBlack);

    makeStatusLine();

    // "WSPR" starts in the active-border grey until armed.
    const QColor activeBorder(0xB4, 0xB4, 0xB4);
    setBackColor(Command34, quint32(activeBorder.blue()) << 16 | quint32(activeBorder.green()) << 8
                                | quint32(activeBorder.red()));

    // Timers: scan off, beacon ticking from the start.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(500);
    Timer2->setTimerType(Qt::PreciseTimer);
    Timer2->start();

    // Tab order; focus starts on the coarse bar.
    const QList<QWidget *> tabOrder = {
        HScroll1, Text4, Command1, Command2, Command3, Command4, Command5, Command6, Command7,
        Command8, Command9, Command10, Command11, Command12, Command13, Command14, Command15,
        Command16, Command17, Command18, Command19, Command20, Command21, Text1, Command22,
        HScroll3, Text2, Command23, Command24, Command25, Text3, Command27, Command28, Command29,
        Command26, Command30, Command31, Command32, HScroll2, Command33, Command34, Text5, Text6,
        Command35,
    };
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    HScroll1->setFocus(Qt::OtherFocusReason);

    nameForScreenReaders();
    layout->activate();
    m_built = true;
    followPalette();
}

double Form1::fitInto(const QSize &available)
{
    const QSize whole = sizeHint();
    const auto fits = [&available](const QSize &size) {
        return size.width() <= available.width() && size.height() <= available.height();
    };
    if (m_scale != 1.0 || available.isEmpty() || fits(whole))
        return m_scale;
    // Not Qt's own scale factor: below 1 its widgets paint cut short.
    struct Built
    {
        QWidget *widget;
        QRect geometry;
    };
    QList<Built> built;
    for (QWidget *w : controlMap->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        built.append({w, w->geometry()});
    const QSize mapSize = controlMap->size();
    const QFont mapFont = controlMap->font(), menuFont = menuBar->font();
    const auto scaledFont = [](QFont font, double f) {
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * f))));
        else
            font.setPointSizeF(font.pointSizeF() * f);
        return font;
    };
    const auto scaleTo = [&](double f) {
        controlMap->setFont(scaledFont(mapFont, f));
        for (const Built &b : built) {
            const QRect &g = b.geometry;
            const int left = int(std::lround(g.left() * f)), top = int(std::lround(g.top() * f));
            b.widget->setGeometry(left, top, std::max(1, int(std::lround((g.left() + g.width()) * f)) - left),
                                  std::max(1, int(std::lround((g.top() + g.height()) * f)) - top));
            if (b.widget->testAttribute(Qt::WA_SetFont))
                b.widget->setFont(controlMap->font()); // a coloured button's, given back after its sheet
        }
        controlMap->setFixedSize(int(mapSize.width() * f), int(mapSize.height() * f));
        menuBar->setFont(scaledFont(menuFont, f));
        layout()->activate();
    };
    // In hundredths, rounded down, so that the rounded sizes still fit; a
    // hundredth less while the menu bar's margins, which do not shrink, keep
    // the window too big.
    int hundredths = int(std::floor(100.0 * std::min(double(available.width()) / whole.width(),
                                                     double(available.height()) / whole.height())));
    for (hundredths = std::max(hundredths, 10);; --hundredths) {
        scaleTo(hundredths / 100.0);
        if (hundredths == 10 || fits(sizeHint()))
            break;
    }
    m_scale = hundredths / 100.0;
    return m_scale;
}

void Form1::makeMenuBar()
{
    menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    // Alt and the menus' letters reach it; Tab never does.
    menuBar->setFocusPolicy(Qt::NoFocus);
    beaconMenu = menuBar->addMenu(QStringLiteral("&Beacon"));
    beaconMenu->setObjectName(QStringLiteral("BeaconMenu"));
    scheduleAction = beaconMenu->addAction(QStringLiteral("&Schedule\u2026"));
    scheduleAction->setObjectName(QStringLiteral("ScheduleAction"));
    openLogAction = beaconMenu->addAction(QStringLiteral("Open &log"));
    openLogAction->setObjectName(QStringLiteral("OpenLogAction"));
    helpMenu = menuBar->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("HelpMenu"));
    aboutAction = helpMenu->addAction(QStringLiteral("&About Lumivarde"));
    aboutAction->setObjectName(QStringLiteral("AboutAction"));
}

// What a screen reader says for each control and display: what it is and its
// unit. The captions stay as drawn; "Stop" and "15 m" appear twice there.
void Form1::nameForScreenReaders()
{
    const std::pair<QWidget *, const char *> names[] = {
        {HScroll1, "Coarse tuning, kHz"},
        {HScroll3, "Fine tuning, Hz"},
        {HScroll2, "Calibration, ppm"},
        {Text4, "Tuning entry, kHz"},
        {Text1, "Port"},
        {Text2, "Output A frequency, Hz"},
        {Text3, "Output B frequency, Hz"},
        {Text5, "Beacon power, dBm"},
        {Text6, "Beacon interval, minutes"},
        {Command26, "Zero fine offset"},
        {Command30, "Scan down"},
        {Command32, "Stop scan"},
        {Command31, "Scan up"},
        {Command1, "Set frequency from kHz entry"},
        {Command22, "Open port"},
        {Command21, "160 m amateur band, WSPR"},
        {Command20, "80 m amateur band, WSPR"},
        {Command16, "60 m amateur band, WSPR"},
        {Command19, "40 m amateur band, WSPR"},
        {Command18, "30 m amateur band, WSPR"},
        {Command17, "20 m amateur band, WSPR"},
        {Command15, "17 m amateur band, WSPR"},
        {Command14, "15 m amateur band, WSPR"},
        {Command13, "12 m amateur band, WSPR"},
        {Command12, "10 m amateur band, WSPR"},
        {Command2, "Long and medium wave broadcast"},
        {Command3, "75 m broadcast band"},
        {Command7, "49 m broadcast band"},
        {Command4, "41 m broadcast band"},
        {Command5, "31 m broadcast band"},
        {Command6, "25 m broadcast band"},
        {Command8, "22 m broadcast band"},
        {Command9, "19 m broadcast band"},
        {Command10, "16 m broadcast band"},
        {Command11, "15 m broadcast band"},
        {Command25, "Send output A frequency"},
        {Command24, "Output A on"},
        {Command23, "Output A off"},
        {Command27, "Send output B frequency"},
        {Command28, "Output B on"},
        {Command29, "Output B off"},
        {Command33, "Save calibration"},
        {Command34, "Start beacon"},
        {Command35, "Stop beacon"},
    };
    for (const auto &[widget, name] : names)
        widget->setAccessibleName(QString::fromLatin1(name));

    readBarAs(HScroll1, BarReading::Kilohertz);
    readBarAs(HScroll3, BarReading::FineOffset);
    readBarAs(HScroll2, BarReading::Calibration);
    readAsDisplay(Label5, QStringLiteral("Fine offset, Hz"));
    readAsDisplay(Label8, QStringLiteral("Frequency, Hz"));
    readAsDisplay(Label4, QStringLiteral("Calibration value, 0.1 ppm"));
    readAsDisplay(Label13, QStringLiteral("Clock"));
    readAsArming(Command34, Command35, [this] { return tx; });
}

void Form1::makeStatusLine()
{
    // From 6600 twips to the line's end, the bottom row's height; no focus,
    // so the tab order stays that of the control map. Colours come from the palette.
    statusLine = new QLabel(controlMap);
    statusLine->setObjectName(QStringLiteral("StatusLine"));
    statusLine->setGeometry(twips(6600, 4440, 12240 - 6600, 375));
    statusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    statusLine->setTextFormat(Qt::PlainText);
    statusLine->setFocusPolicy(Qt::NoFocus);
    statusLine->setAccessibleName(QStringLiteral("Status"));
}

void Form1::place(QWidget *w, const char *name, int left, int top, int width, int height)
{
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(twips(left, top, width, height));
}

QPushButton *Form1::button(const char *name, const char *caption, int left, int top, int width, int height)
{
    auto *b = new QPushButton(QString::fromLatin1(caption), controlMap);
    b->setAutoDefault(false);
    b->installEventFilter(this);
    place(b, name, left, top, width, height);
    return b;
}

QLabel *Form1::label(const char *name, const char *caption, int left, int top, int width, int height)
{
    auto *l = new QLabel(QString::fromLatin1(caption), controlMap);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(l, name, left, top, width, height);
    return l;
}

QLineEdit *Form1::field(const char *name, const char *text, int left, int top, int width, int height)
{
    auto *e = new QLineEdit(QString::fromLatin1(text), controlMap);
    e->setTextMargins(0, 0, 0, 0);
    place(e, name, left, top, width, height);
    return e;
}

QScrollBar *Form1::bar(const char *name, int min, int max, int value, int largeStep, int left, int top,
                       int width, int height)
{
    auto *s = new QScrollBar(Qt::Horizontal, controlMap);
    s->setRange(min, max);
    s->setValue(value);
    s->setSingleStep(1);
    s->setPageStep(largeStep);
    // A drag delivers one change, on release.
    s->setTracking(false);
    s->setFocusPolicy(Qt::StrongFocus);
    s->installEventFilter(this);
    place(s, name, left, top, width, height);
    return s;
}

void Form1::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

QString Form1::portText() const
{
    return Text1->text();
}

qint64 Form1::dialHz() const
{
    return 1000 * qint64(HScroll1->value()) + 20 * qint64(HScroll3->value());
}

void Form1::setPortText(const QString &text)
{
    Text1->setText(text);
}

QColor Form1::toQColor(quint32 bgr)
{
    return QColor(int(bgr & 0xff), int((bgr >> 8) & 0xff), int((bgr >> 16) & 0xff));
}

// The colour given is kept as the label's ForeColor; what is drawn is that
// colour where it reads on the background, else a readable form of it: black
// becomes the palette's own text colour, dark red a lighter red. A palette,
// not a style sheet: a sheet set again loses the window's small font.
void Form1::setForeColor(QLabel *label, quint32 bgr)
{
    label->setProperty("ForeColor", bgr);
    const QColor bg = backgroundOf(label);
    QColor shown = readableOn(toQColor(bgr), bg);
    if (bgr == kBlack && shown != toQColor(bgr)) {
        const QWidget *owner = label->parentWidget() ? label->parentWidget() : label;
        shown = textOn(bg, owner->palette().color(QPalette::WindowText));
    }
    QPalette p = label->palette();
    if (p.color(QPalette::WindowText) != shown) {
        p.setColor(QPalette::WindowText, shown);
        label->setPalette(p);
    }
}

// The background stays as given, on every palette; the caption takes the
// palette's button text where that reads on it, else black or white.
void Form1::setBackColor(QPushButton *button, quint32 bgr)
{
    button->setProperty("BackColor", bgr);
    const QColor back = toQColor(bgr);
    // The parent's palette: the button's own carries its sheet's colours.
    const QWidget *owner = button->parentWidget() ? button->parentWidget() : button;
    const QColor text = textOn(back, owner->palette().color(QPalette::ButtonText));
    const QString sheet = QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid #707070; }"
                                         " QPushButton:pressed { border-style: inset; }")
                              .arg(back.name(), text.name());
    if (button->styleSheet() != sheet) {
        button->setStyleSheet(sheet);
        // A sheet set again drops the window's small font; give it back.
        button->setFont(owner->font());
    }
}

quint32 Form1::foreColor(const QLabel *label)
{
    return label->property("ForeColor").toUInt();
}

quint32 Form1::backColor(const QPushButton *button)
{
    return button->property("BackColor").toUInt();
}

void Form1::followPalette()
{
    setForeColor(Label13, foreColor(Label13));
    setBackColor(Command34, backColor(Command34));
    // The line is no text; it needs only to be seen.
    const QColor line = readableOn(toQColor(Line1->property("ForeColor").toUInt()), backgroundOf(Line1), 3.0);
    const QString sheet = QStringLiteral("background-color: %1;").arg(line.name());
    if (Line1->styleSheet() != sheet)
        Line1->setStyleSheet(sheet);
}

void Form1::changeEvent(QEvent *event)
{
    // The constructor's own palette changes come before the controls exist.
    if (m_built && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
        followPalette();
    QWidget::changeEvent(event);
}

void Form1::widenPortChoices()
{
    QCompleter *completer = Text1->completer();
    QAbstractItemView *popup = completer->popup();
    const bool scrolls = completer->completionCount() > completer->maxVisibleItems();
    const int needed = popup->sizeHintForColumn(0) + 2 * popup->frameWidth()
                       + (scrolls ? popup->verticalScrollBar()->sizeHint().width() : 0);
    popup->setMinimumWidth(needed);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == controlMap && m_built && event->type() == QEvent::PaletteChange)
        followPalette();
    // Adapters come and go: list them afresh whenever the port field is entered.
    if (watched == Text1 && event->type() == QEvent::FocusIn)
        m_portChoices->setStringList(availablePortTexts());
    // The completer sets the list's place and width at every keystroke.
    if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && Text1->completer()
        && watched == Text1->completer()->popup())
        widenPortChoices();

    if (auto *bar = qobject_cast<QScrollBar *>(watched)) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return barKeyPress(bar, static_cast<QKeyEvent *>(event));
        case QEvent::KeyRelease:
            barKeyRelease(static_cast<QKeyEvent *>(event));
            break;
        case QEvent::FocusOut:
            m_held = {};
            break;
        case QEvent::Wheel:
            return barWheel(bar, static_cast<QWheelEvent *>(event));
        default:
            break;
        }
    }

    // Enter and keypad Enter activate the focused button as Space does; a
    // held Enter clicks once.
    if (event->type() == QEvent::KeyPress) {
        if (auto *button = qobject_cast<QPushButton *>(watched)) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (!key->isAutoRepeat())
                    button->click();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// A first press steps at once. The repeats of a held key queue up while a
// tuning pause holds the thread; they collapse into one step, taken after the
// queue has been read and only if the key is still down by then, so the bar
// stops when the key is released.
bool Form1::barKeyPress(QScrollBar *bar, const QKeyEvent *event)
{
    const QAbstractSlider::SliderAction step = stepFor(event->key());
    if (step == QAbstractSlider::SliderNoAction)
        return false;
    if (!event->isAutoRepeat()) {
        m_held = {bar, event->key(), false};
        bar->triggerAction(step);
        return true;
    }
    if (m_held.bar != bar || m_held.key != event->key())
        m_held = {bar, event->key(), false};
    if (!m_held.pending) {
        m_held.pending = true;
        QMetaObject::invokeMethod(this, &Form1::stepHeldKey, Qt::QueuedConnection);
    }
    return true;
}

void Form1::barKeyRelease(const QKeyEvent *event)
{
    // Under X a repeat comes as a release and a press; only the last release counts.
    if (!event->isAutoRepeat() && event->key() == m_held.key)
        m_held = {};
}

void Form1::stepHeldKey()
{
    if (!m_held.pending)
        return;
    m_held.pending = false;
    m_held.bar->triggerAction(stepFor(m_held.key));
}

// One small step per notch, wheel up (or tilted right) raising the value, as
// receiver software tunes; Qt's default is three steps and wheel up lowers.
// The notches of a flick queue up while a step's tuning pause holds the
// thread; like a held key's repeats they are read before a posted call runs,
// and that call moves the bar by all of them in one settled change, so the
// bar ends where the wheel left it without a pause per notch.
bool Form1::barWheel(QScrollBar *bar, const QWheelEvent *event)
{
    const QPoint turn = event->angleDelta();
    if (bar != m_wheelBar) {
        moveByPendingNotches(); // what the other bar still had to do
        m_wheelBar = bar;
        m_wheelRest = 0;
    }
    m_wheelRest += turn.y() != 0 ? turn.y() : -turn.x();
    const int notches = m_wheelRest / kWheelNotch;
    m_wheelRest -= notches * kWheelNotch;
    if (notches == 0)
        return true;
    if (m_wheelSettling) {
        m_wheelPending += notches;
        return true;
    }
    // The first notch steps at once; the rest of a turn that came as one
    // event (the window system sums what it buffered) follow it as one move.
    const int first = notches > 0 ? 1 : -1;
    m_wheelPending = notches - first;
    m_wheelSettling = true;
    bar->triggerAction(first > 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    QMetaObject::invokeMethod(this, &Form1::stepWheel, Qt::QueuedConnection);
    return true;
}

void Form1::stepWheel()
{
    if (m_wheelPending == 0) {
        m_wheelSettling = false;
        return;
    }
    moveByPendingNotches();
    // Notches read during this step's pause follow it, again as one.
    QMetaObject::invokeMethod(this, &Form1::stepWheel, Qt::QueuedConnection);
}

void Form1::moveByPendingNotches()
{
    if (m_wheelPending == 0 || !m_wheelBar)
        return;
    QScrollBar *bar = m_wheelBar;
    const qint64 target = qint64(bar->value()) + qint64(std::exchange(m_wheelPending, 0)) * bar->singleStep();
    bar->setValue(int(qBound(qint64(bar->minimum()), target, qint64(bar->maximum()))));
}

void Form1::closeEvent(QCloseEvent *event)
{
    // A close from code (a signal, the session's end) that came while the
    // question was open has unloaded already.
    if (!m_unloaded && mayClose && !mayClose(event->spontaneous()) && !m_unloaded) {
        event->ignore();
        return;
    }
    if (!m_unloaded) {
        m_unloaded = true;
        emit unloading();
    }
    event->accept();
}

} // namespace lumi

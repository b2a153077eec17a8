// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

namespace lumi {

namespace {

constexpr char kReading[] = "lumiBarReading";
constexpr char kDisplay[] = "lumiDisplay";
constexpr char kArming[] = "lumiArming";

// What one step of a bar is worth in the unit it is read in: steps x times / parts.
struct BarUnit
{
    int times = 1;
    int parts = 1;
};

BarUnit barUnit(BarReading reading)
{
    switch (reading) {
    case BarReading::FineOffset:
        return {20, 1}; // Hz
    case BarReading::Calibration:
        return {1, 10}; // ppm
    case BarReading::Kilohertz:
        break;
    }
    return {};
}

QString signedText(int value, const QString &magnitude)
{
    return (value > 0 ? QStringLiteral("+") : value < 0 ? QStringLiteral("-") : QString()) + magnitude;
}

// Qt's own scroll bar interface says only the number; this one says the units too.
class BarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit BarAccessible(QScrollBar *bar)
        : QAccessibleWidget(bar, QAccessible::ScrollBar)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The description too: Qt 6.4 gives AT-SPI no value text, and Orca
    // reads the description on focus.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value || t == QAccessible::Description)
            return barValueText(BarReading(bar()->property(kReading).toInt()), bar()->value());
        return QAccessibleWidget::text(t);
    }

    // The number in the unit it is said in (kHz, Hz, ppm), not in bar steps:
    // on a change Orca speaks this number alone.
    QVariant currentValue() const override { return inUnits(bar()->value()); }
    // A screen reader that sets the value moves the bar as a person would.
    void setCurrentValue(const QVariant &value) override
    {
        const BarUnit u = unit();
        bar()->setValue(qRound(value.toDouble() * u.parts / u.times));
    }
    QVariant maximumValue() const override { return inUnits(bar()->maximum()); }
    QVariant minimumValue() const override { return inUnits(bar()->minimum()); }
    QVariant minimumStepSize() const override { return inUnits(bar()->singleStep()); }

private:
    QScrollBar *bar() const { return static_cast<QScrollBar *>(object()); }
    BarUnit unit() const { return barUnit(BarReading(bar()->property(kReading).toInt())); }
    QVariant inUnits(int steps) const
    {
        const BarUnit u = unit();
        if (u.parts == 1)
            return steps * u.times;
        return double(steps) * u.times / u.parts;
    }
};

// A display's name says what it shows and then the shown text, so that a
// screen reader reading the window hears both; Qt tells it of every new text.
class DisplayAccessible final : public QAccessibleWidget
{
public:
    explicit DisplayAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        const QString meaning = object()->property(kDisplay).toString();
        const QString shown = static_cast<QLabel *>(object())->text().trimmed();
        switch (t) {
        case QAccessible::Name:
            return meaning + QStringLiteral(": ") + shown;
        case QAccessible::Description:
            return meaning;
        case QAccessible::Value:
            return shown;
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

// Whether the beacon is armed, asked afresh at every query, so that a
// reader never hears a stale state.
class Arming final : public QObject
{
public:
    Arming(QPushButton *arm, std::function<bool()> armed)
        : QObject(arm)
        , m_armed(std::move(armed))
    {
    }

    bool armed() const { return m_armed(); }
    QPushButton *arm() const { return static_cast<QPushButton *>(parent()); }

private:
    std::function<bool()> m_armed;
};

Arming *armingOf(const QObject *button)
{
    return dynamic_cast<Arming *>(button->property(kArming).value<QObject *>());
}

// A push button, as Qt's own, that also says whether the beacon is armed.
// The widget is not made checkable: a second click must not disarm, Qt 6.4
// would offer it as a check box, and its caption and colours stay those of
// the control map.
class ArmingButtonAccessible final : public QAccessibleWidget
{
public:
    explicit ArmingButtonAccessible(QPushButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (const Arming *arming = armingOf(object()); arming && arming->arm() == object()) {
            s.checkable = true;
            s.checked = arming->armed();
        }
        s.pressed = button()->isDown();
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return button()->accessibleName().isEmpty() ? button()->text() : button()->accessibleName();
        case QAccessible::Description:
            if (const Arming *arming = armingOf(object()))
                return arming->armed() ? QStringLiteral("Beacon armed") : QStringLiteral("Beacon not armed");
            return QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QStringList actionNames() const override
    {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action != pressAction())
            return QAccessibleWidget::doAction(action);
        if (button()->isEnabled())
            button()->animateClick();
    }

private:
    QPushButton *button() const { return static_cast<QPushButton *>(object()); }
};

void announceArming(QPushButton *arm, QPushButton *stop)
{
    QAccessible::State checked;
    checked.checked = true;
    QAccessibleStateChangeEvent state(arm, checked);
    QAccessible::updateAccessibility(&state);
    for (QPushButton *button : {arm, stop}) {
        QAccessibleEvent description(button, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

QAccessibleInterface *accessibleFor(const QString &key, QObject *object)
{
    if (key == QLatin1String("QScrollBar") && object->property(kReading).isValid())
        return new BarAccessible(static_cast<QScrollBar *>(object));
    if (key == QLatin1String("QPushButton") && object->property(kArming).isValid())
        return new ArmingButtonAccessible(static_cast<QPushButton *>(object));
    if (key == QLatin1String("QLabel") && object->property(kDisplay).isValid())
        return new DisplayAccessible(static_cast<QLabel *>(object));
    return nullptr;
}

// Qt makes and keeps an object's interface at its first event, often while
// the control is still being built; drop it so that the next query asks us.
void readAs(QObject *object, const char *property, const QVariant &value)
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFor);
        return true;
    }();
    Q_UNUSED(installed);
    object->setProperty(property, value);
    if (QAccessibleInterface *kept = QAccessible::queryAccessibleInterface(object))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(kept));
}

} // namespace

QString barValueText(BarReading reading, int value)
{
    switch (reading) {
    case BarReading::Kilohertz:
        return QStringLiteral("%1 kHz").arg(value);
    case BarReading::FineOffset:
        return signedText(value, QStringLiteral("%1 Hz").arg(20 * qAbs(value)));
    case BarReading::Calibration:
        return signedText(value, QStringLiteral("%1 ppm").arg(qAbs(value) / 10.0, 0, 'f', 1));
    }
    return QString::number(value);
}

void readBarAs(QScrollBar *bar, BarReading reading)
{
    readAs(bar, kReading, int(reading));
    // Made before the tuning handlers are connected, so the new value is
    // announced before a handler's pause holds the thread.
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [bar] {
        QAccessibleEvent description(bar, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    });
}

void readAsArming(QPushButton *arm, QPushButton *stop, std::function<bool()> armed)
{
    auto *arming = new Arming(arm, std::move(armed));
    for (QPushButton *button : {arm, stop}) {
        readAs(button, kArming, QVariant::fromValue<QObject *>(arming));
        // Queued: the beacon's own click handler runs first, whenever it was connected.
        QObject::connect(button, &QPushButton::clicked, arming, [arm, stop] { announceArming(arm, stop); },
                         Qt::QueuedConnection);
    }
}

void readAsDisplay(QLabel *label, const QString &meaning)
{
    readAs(label, kDisplay, meaning);
}

} // namespace lumi

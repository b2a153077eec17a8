// SPDX-License-Identifier: GPL-3.0-or-later
#include "Accessibility.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QScrollBar>

namespace lumi {

namespace {

constexpr char kReading[] = "lumiBarReading";
constexpr char kDisplay[] = "lumiDisplay";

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

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return barValueText(BarReading(bar()->property(kReading).toInt()), bar()->value());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return bar()->value(); }
    // A screen reader that sets the value moves the bar as a person would.
    void setCurrentValue(const QVariant &value) override { bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    QScrollBar *bar() const { return static_cast<QScrollBar *>(object()); }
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

QAccessibleInterface *accessibleFor(const QString &key, QObject *object)
{
    if (key == QLatin1String("QScrollBar") && object->property(kReading).isValid())
        return new BarAccessible(static_cast<QScrollBar *>(object));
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
}

void readAsDisplay(QLabel *label, const QString &meaning)
{
    readAs(label, kDisplay, meaning);
}

} // namespace lumi

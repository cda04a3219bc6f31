/*
 * The position bar is exposed to assistive technology as a read-only progress bar with a value
 * interface. The Value text is the bar's PositionText. The numeric values are seconds of playing
 * time, worked out through the bar's ValueMs callback, and values set from outside are ignored.
 */
#include "widgets/PositionBarAccessible.h"

#include "widgets/PositionBar.h"

TPositionBarAccessible::TPositionBarAccessible(TPositionBar& Bar) : QAccessibleWidget(&Bar, QAccessible::ProgressBar) {}

TPositionBar& TPositionBarAccessible::Bar() const { return *static_cast<TPositionBar*>(widget()); }

QString TPositionBarAccessible::text(QAccessible::Text Kind) const
{
    if (Kind == QAccessible::Value)
        return Bar().PositionText();
    return QAccessibleWidget::text(Kind);
}

void* TPositionBarAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    if (Type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

double TPositionBarAccessible::Seconds(int32_t Value) const
{
    // A disabled bar, or one without ValueMs, reads 0. Otherwise milliseconds become seconds, so
    // 65000 gives 65.0.
    return Bar().isEnabled() && Bar().ValueMs ? static_cast<double>(Bar().ValueMs(Value)) / 1000 : 0.0;
}

// HandleValue makes the read value follow the handle during a drag.
QVariant TPositionBarAccessible::currentValue() const { return Seconds(Bar().HandleValue()); }

// Seeking is the keys' and the mouse's: an assistive technology's value is not taken.
void TPositionBarAccessible::setCurrentValue(const QVariant&) {}

QVariant TPositionBarAccessible::maximumValue() const { return Seconds(Bar().maximum()); }

QVariant TPositionBarAccessible::minimumValue() const { return 0.0; }

QVariant TPositionBarAccessible::minimumStepSize() const { return 1.0; }

// The position bar as a screen reader sees it: a progress bar named "Pozycja
// utworu" whose value is the time played and the song's length as text ("1:05
// z 3:20") and in seconds. Read-only: the keys seek (Left, Right, Home).
#pragma once

#include <QAccessibleWidget>

class TPositionBar;

class TPositionBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TPositionBarAccessible(TPositionBar& Bar);

    QString text(QAccessible::Text Kind) const override;
    void* interface_cast(QAccessible::InterfaceType Type) override;

    // In seconds of playing time.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& Value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TPositionBar& Bar() const;
    double Seconds(int32_t Value) const;
};

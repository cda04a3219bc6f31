// The channel lights as a screen reader sees them: a group "Kanały" of sixteen
// toggle buttons, "Kanał 1" to "Kanał 16", each pressed while its channel is
// muted, described by its ports and whether it sounds ("Port A, gra"); pressing
// one mutes or unmutes its channel as a click does.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

#include <array>

class TChannelLights;

class TChannelLightsAccessible : public QAccessibleWidget {
public:
    explicit TChannelLightsAccessible(TChannelLights& Lights);
    ~TChannelLightsAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* childAt(int X, int Y) const override;

private:
    std::array<QAccessible::Id, 16> FLights{}; // registered with QAccessible, which owns them until deleted here
};

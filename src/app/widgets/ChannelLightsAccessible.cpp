/*
 * Gives a screen reader the sixteen channel lights as children of one grouping interface on the
 * lights widget. Each light is an interface with no widget of its own, registered with
 * QAccessible; the group keeps only their ids and looks children up through them, by index or by
 * screen point. A light asks the widget for its muted state, description and rectangle each time
 * it is queried, and pressing it runs the same ToggleMute a click does.
 */
#include "widgets/ChannelLightsAccessible.h"

#include "widgets/ChannelLights.h"

#include <QPointer>

namespace {

// One light: a toggle button without a widget of its own.
class TLightAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Holds the widget by QPointer, so that a light outliving its widget reports itself invalid
    // instead of using a dangling reference.
    TLightAccessible(TChannelLights& Lights, int Channel) : FLights(&Lights), FChannel(Channel) {}

    bool isValid() const override { return !FLights.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return Group()->window(); }
    QAccessibleInterface* parent() const override { return Group(); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text Kind) const override
    {
        switch (Kind) {
        case QAccessible::Name: return QString("Kanał %1").arg(FChannel + 1);
        case QAccessible::Description: return FLights->LightDescription(FChannel);
        case QAccessible::Help: return "Naciśnij, aby wyciszyć kanał albo przywrócić jego dźwięk";
        default: return {};
        }
    }

    QAccessible::State state() const override
    {
        // Starts from the group's state, then drops the focus and popup flags, which belong to the
        // widget; checked follows the mute, so a muted channel reads as pressed.
        QAccessible::State State = Group()->state();
        State.focusable = State.focused = State.hasPopup = false;
        State.checkable = true;
        State.checked = FLights->Muted(FChannel);
        return State;
    }

    QRect rect() const override
    {
        // LightRect is in widget coordinates and screen readers use screen ones: a light at (40,
        // 0) in a widget whose corner is at (100, 200) on screen reports (140, 200).
        const QRect Light = FLights->LightRect(FChannel);
        return {FLights->mapToGlobal(Light.topLeft()), Light.size()};
    }

    void* interface_cast(QAccessible::InterfaceType Type) override
    {
        return Type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    void doAction(const QString& Name) override
    {
        // Either action name mutes or unmutes, but nothing happens while the widget is disabled.
        if ((Name == toggleAction() || Name == pressAction()) && FLights->isEnabled())
            FLights->ToggleMute(FChannel);
    }

private:
    QAccessibleInterface* Group() const { return QAccessible::queryAccessibleInterface(FLights.data()); }

    QPointer<TChannelLights> FLights;
    int FChannel;
};

} // namespace

TChannelLightsAccessible::TChannelLightsAccessible(TChannelLights& Lights)
    : QAccessibleWidget(&Lights, QAccessible::Grouping, "Kanały")
{
    for (int Channel = 0; Channel < 16; ++Channel)
        FLights[static_cast<size_t>(Channel)] = QAccessible::registerAccessibleInterface(new TLightAccessible(Lights, Channel));
}

// Registered interfaces stay with QAccessible until they are deleted, so the group frees all
// sixteen here.
TChannelLightsAccessible::~TChannelLightsAccessible()
{
    for (const QAccessible::Id Light : FLights)
        QAccessible::deleteAccessibleInterface(Light);
}

int TChannelLightsAccessible::childCount() const { return static_cast<int>(FLights.size()); }

QAccessibleInterface* TChannelLightsAccessible::child(int Index) const
{
    return Index >= 0 && Index < childCount() ? QAccessible::accessibleInterface(FLights[static_cast<size_t>(Index)]) : nullptr;
}

int TChannelLightsAccessible::indexOfChild(const QAccessibleInterface* Child) const
{
    for (int Index = 0; Index < childCount(); ++Index)
        if (QAccessible::accessibleInterface(FLights[static_cast<size_t>(Index)]) == Child)
            return Index;
    return -1;
}

QAccessibleInterface* TChannelLightsAccessible::childAt(int X, int Y) const
{
    // X and Y are screen coordinates, as each light's rect is; nullptr means the point is on no
    // light.
    for (int Index = 0; Index < childCount(); ++Index)
        if (QAccessibleInterface* Light = child(Index); Light->rect().contains(X, Y))
            return Light;
    return nullptr;
}

#include "widgets/AccessibleWidgets.h"

#include "widgets/ChannelLights.h"
#include "widgets/ChannelLightsAccessible.h"
#include "widgets/PositionBar.h"
#include "widgets/PositionBarAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

// The widgets have no meta-object of their own: they are told by their C++ type.
// A window made of a plain widget (the main window) is a frame, not a pane.
QAccessibleInterface* CustomInterface(const QString& ClassName, QObject* Object)
{
    if (auto* Widget = qobject_cast<QWidget*>(Object); Widget && Widget->isWindow() && ClassName == "QWidget")
        return new QAccessibleWidget(Widget, QAccessible::Window);
    if (auto* Bar = dynamic_cast<TPositionBar*>(Object))
        return new TPositionBarAccessible(*Bar);
    if (auto* Lights = dynamic_cast<TChannelLights*>(Object))
        return new TChannelLightsAccessible(*Lights);
    return nullptr;
}

} // namespace

void InstallAccessibleWidgets() { QAccessible::installFactory(CustomInterface); } // once, however often called

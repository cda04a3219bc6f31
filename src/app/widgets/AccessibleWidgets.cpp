#include "widgets/AccessibleWidgets.h"

#include "widgets/ChannelLights.h"
#include "widgets/ChannelLightsAccessible.h"
#include "widgets/PositionBar.h"
#include "widgets/PositionBarAccessible.h"

#include <QAccessible>

namespace {

// The widgets have no meta-object of their own: they are told by their C++ type.
QAccessibleInterface* CustomInterface(const QString&, QObject* Object)
{
    if (auto* Bar = dynamic_cast<TPositionBar*>(Object))
        return new TPositionBarAccessible(*Bar);
    if (auto* Lights = dynamic_cast<TChannelLights*>(Object))
        return new TChannelLightsAccessible(*Lights);
    return nullptr;
}

} // namespace

void InstallAccessibleWidgets() { QAccessible::installFactory(CustomInterface); } // once, however often called

// Feeds arbitrary bytes to the settings reader as config.xml. Whatever it
// accepts gives settings within their bounds, which then survive being written
// and read again.
#include "settings/Settings.h"
#include "settings/SettingsXml.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// Devices are kept by name: each ticked input once and never unnamed, and
// "(Brak)" read as no device at all.
bool WithinBounds(const TSettings& Settings)
{
    QStringList Inputs = Settings.ActiveInputs;
    return !Inputs.contains(QString()) && Inputs.removeDuplicates() == 0 && Settings.PortA != NoDevice
        && Settings.PortB != NoDevice;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const TSettings Defaults = DefaultSettings();
    TSettings Read;
    try {
        Read = SettingsFromDocument(
            ReadXmlDocument(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size))), Defaults);
    } catch (const std::exception&) {
        return 0; // refused as a whole: the box, then the defaults
    }
    if (!WithinBounds(Read))
        __builtin_trap();
    const TSettings Again = SettingsFromDocument(ReadXmlDocument(WriteXmlDocument(SettingsDocument(Read))), Defaults);
    if (!(Again == Read))
        __builtin_trap();
    return 0;
}

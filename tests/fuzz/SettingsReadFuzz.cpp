// Feeds arbitrary bytes to the settings reader as config.xml. Whatever it
// accepts gives settings within their bounds, which then survive being written
// and read again.
#include "Settings.h"
#include "SettingsXml.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

const TDeviceNames Devices = {{"Keys", "Keys 2", "Pad"}, {"Synth A", "Synth B", "Synth A"}};

bool WithinBounds(const TSettings& Settings)
{
    return Settings.ActiveInputs.size() == static_cast<size_t>(Devices.Inputs.size())
        && Settings.PortA >= -1 && Settings.PortA < Devices.Outputs.size()
        && Settings.PortB >= -1 && Settings.PortB < Devices.Outputs.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const TSettings Defaults = DefaultSettings(Devices);
    TSettings Read;
    try {
        Read = SettingsFromDocument(
            ReadXmlDocument(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size))), Devices, Defaults);
    } catch (const std::exception&) {
        return 0; // refused as a whole: the box, then the defaults
    }
    if (!WithinBounds(Read))
        __builtin_trap();
    const TSettings Again = SettingsFromDocument(ReadXmlDocument(WriteXmlDocument(SettingsDocument(Read, Devices))), Devices, Defaults);
    if (!(Again == Read))
        __builtin_trap();
    return 0;
}

// Builds settings and device names from arbitrary bytes, writes them as
// config.xml and reads that back: the writer must write nothing the reader
// refuses, and what was written must read back equal.
#include "Settings.h"
#include "SettingsXml.h"

#include <QDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

// Any text at all: the bytes as UTF-8, so that every character can turn up.
QString Text(FuzzedDataProvider& Data)
{
    return QString::fromStdString(Data.ConsumeRandomLengthString(256));
}

QStringList Names(FuzzedDataProvider& Data)
{
    QStringList Result;
    const int Count = Data.ConsumeIntegralInRange(0, 8);
    for (int I = 0; I < Count; ++I)
        Result << Text(Data);
    return Result;
}

TSettings Generated(FuzzedDataProvider& Data, const TDeviceNames& Devices)
{
    TSettings Settings;
    Settings.MainWindow = {Data.ConsumeIntegral<int>(), Data.ConsumeIntegral<int>(), Data.ConsumeIntegral<int>(),
        Data.ConsumeIntegral<int>(), Data.ConsumeBool()};
    Settings.Auto = Data.ConsumeBool();
    Settings.Random = Data.ConsumeBool();
    Settings.Repeat = Data.ConsumeBool();
    for (qsizetype I = 0; I < Devices.Inputs.size(); ++I)
        Settings.ActiveInputs.push_back(Data.ConsumeBool());
    const auto Port = [&] { return Data.ConsumeIntegralInRange<int>(-1, static_cast<int>(Devices.Outputs.size()) - 1); };
    Settings.PortA = Port();
    Settings.PortB = Port();
    Settings.ChannelMask = Data.ConsumeIntegral<uint16_t>();
    Settings.LastOpenFolder = Text(Data);
    Settings.LastSaveFolder = Text(Data);
    return Settings;
}

// What reading can give back of Settings: devices are found by name (the first
// of a name, "(Brak)" for none), and a folder only when it exists.
TSettings ReadableAs(TSettings Settings, const TDeviceNames& Devices, const TSettings& Defaults)
{
    std::vector<bool> Active(Settings.ActiveInputs.size(), false);
    for (size_t I = 0; I < Active.size(); ++I)
        if (Settings.ActiveInputs[I])
            for (size_t J = 0; J < Active.size(); ++J)
                Active[J] = Active[J] || Devices.Inputs[static_cast<qsizetype>(J)] == Devices.Inputs[static_cast<qsizetype>(I)];
    Settings.ActiveInputs = Active;
    for (int* Port : {&Settings.PortA, &Settings.PortB})
        if (*Port >= 0)
            *Port = Devices.Outputs[*Port] == NoDevice ? -1 : static_cast<int>(Devices.Outputs.indexOf(Devices.Outputs[*Port]));
    for (auto [Folder, Default] : {std::pair{&Settings.LastOpenFolder, Defaults.LastOpenFolder}, {&Settings.LastSaveFolder, Defaults.LastSaveFolder}})
        if (Folder->isEmpty() || !QDir(*Folder).exists())
            *Folder = Default;
    return Settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    FuzzedDataProvider Data(Bytes, Size);
    const TDeviceNames Devices = {Names(Data), Names(Data)};
    const TSettings Settings = Generated(Data, Devices);
    TSettings Defaults = DefaultSettings(Devices);
    Defaults.LastOpenFolder = Defaults.LastSaveFolder = "/nonexistent default";
    const QByteArray Written = WriteXmlDocument(SettingsDocument(Settings, Devices));
    TSettings Read;
    try {
        Read = SettingsFromDocument(ReadXmlDocument(Written), Devices, Defaults);
    } catch (const std::exception&) {
        __builtin_trap(); // written, then refused
    }
    if (!(Read == ReadableAs(Settings, Devices, Defaults)))
        __builtin_trap();
    return 0;
}

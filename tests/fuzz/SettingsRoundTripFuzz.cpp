// Builds settings from arbitrary bytes, writes them as config.xml and reads
// that back: the writer must write nothing the reader refuses, and what was
// written must read back equal.
#include "settings/Settings.h"
#include "settings/SettingsXml.h"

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

TSettings Generated(FuzzedDataProvider& Data)
{
    TSettings Settings;
    Settings.MainWindow = {Data.ConsumeIntegral<int>(), Data.ConsumeIntegral<int>(), Data.ConsumeIntegral<int>(),
        Data.ConsumeIntegral<int>(), Data.ConsumeBool()};
    Settings.Auto = Data.ConsumeBool();
    Settings.Random = Data.ConsumeBool();
    Settings.Repeat = Data.ConsumeBool();
    Settings.ActiveInputs = Names(Data);
    Settings.PortA = Text(Data);
    Settings.PortB = Text(Data);
    Settings.MorePorts = Names(Data).mid(0, MaxOutputPorts - 2);
    for (TPortSet& Ports : Settings.ChannelPorts)
        Ports = Data.ConsumeIntegral<TPortSet>();
    Settings.SongPorts = Data.ConsumeBool();
    Settings.SoundFont = Text(Data);
    Settings.SendSysex = Data.ConsumeBool();
    Settings.LastOpenFolder = Text(Data);
    Settings.LastSaveFolder = Text(Data);
    Settings.SongGapSeconds = Data.ConsumeIntegralInRange(0, TSettings::MaxSongGapSeconds);
    Settings.CountIn = Data.ConsumeBool();
    return Settings;
}

// What reading can give back of Settings: each named input once, "(Brak)" as
// no device, and a folder only when it exists.
TSettings ReadableAs(TSettings Settings, const TSettings& Defaults)
{
    Settings.ActiveInputs.removeAll(QString());
    Settings.ActiveInputs.removeDuplicates();
    for (QString* Port : {&Settings.PortA, &Settings.PortB})
        if (*Port == NoDevice)
            Port->clear();
    for (QString& Port : Settings.MorePorts)
        if (Port == NoDevice)
            Port.clear();
    Settings.ChannelPorts = LimitedToPorts(Settings.ChannelPorts, static_cast<int>(Settings.Ports().size()));
    for (auto [Folder, Default] : {std::pair{&Settings.LastOpenFolder, Defaults.LastOpenFolder}, {&Settings.LastSaveFolder, Defaults.LastSaveFolder}})
        if (Folder->isEmpty() || !QDir(*Folder).exists())
            *Folder = Default;
    return Settings;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size)
{
    FuzzedDataProvider Data(Bytes, Size);
    const TSettings Settings = Generated(Data);
    TSettings Defaults = DefaultSettings();
    Defaults.LastOpenFolder = Defaults.LastSaveFolder = "/nonexistent default";
    const QByteArray Written = WriteXmlDocument(SettingsDocument(Settings));
    TSettings Read;
    try {
        Read = SettingsFromDocument(ReadXmlDocument(Written), Defaults);
    } catch (const std::exception&) {
        __builtin_trap(); // written, then refused
    }
    if (!(Read == ReadableAs(Settings, Defaults)))
        __builtin_trap();
    return 0;
}

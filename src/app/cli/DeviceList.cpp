/*
 * Builds the listing as text and prints it; the devices are listed and the device layer shut down
 * before anything is written.
 */
#include "cli/DeviceList.h"

#include "platform/MidiDevices.h"
#include "settings/Settings.h"

#include <cstdio>

QString DeviceListText(const TDeviceNames& Devices)
{
    QString Text = "Wyjścia MIDI:\n";
    for (const QString& Output : Devices.Outputs)
        Text += Output + "\n";
    Text += "Wejścia MIDI:\n";
    for (const QString& Input : Devices.Inputs)
        Text += Input + "\n";
    return Text;
}

int RunListDevices()
{
    const QString Text = DeviceListText(TDeviceNames::Listed());
    ShutdownMidiDevices();
    std::fputs(Text.toLocal8Bit().constData(), stdout);
    // A failed flush, such as a closed output, gives exit status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

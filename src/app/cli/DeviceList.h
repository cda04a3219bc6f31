// --list-devices: the MIDI devices as the settings window names them, the
// output devices (the built-in synthesizer among them where it is offered),
// then the MIDI In devices, each kind under a heading line, one device a line.
#pragma once

#include <QString>

struct TDeviceNames;

QString DeviceListText(const TDeviceNames& Devices);
// Prints the device layer's listing on standard output; the exit status.
int RunListDevices();

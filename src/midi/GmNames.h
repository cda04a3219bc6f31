// The instruments of General MIDI by name, in Polish: the 128 programs, and the
// drum kits of the rhythm part (channel 10, or a drum bank on another channel)
// at the program numbers GS and GM2 give them. A bank's variation of a program
// is shown under its base name.
#pragma once

#include "unitMidiGlobals.h"

#include <cstdint>
#include <string>

// The program's General MIDI name (UTF-8); Program is 0 to 127.
const char* GmProgramName(int Program);
// The drum kit of Program: the kit at that number, or the nearest one below it.
const char* GmDrumKitName(int Program);
// The channel plays drums: channel 10 unless its bank is the melodic one of GM2
// (MSB 121), any channel on a drum bank (GM2's 120, XG's 126 and 127).
bool IsDrumBank(TChannel Channel, uint8_t BankMsb);
// The name of what Program in bank BankMsb plays on Channel.
std::string InstrumentName(TChannel Channel, int Program, uint8_t BankMsb);

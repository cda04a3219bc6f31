// The part that ALSA and JACK outputs share: short messages go out as their bytes,
// Reset is All Notes Off on every channel, and there is no volume of their own.
#pragma once

#include "MidiDeviceLayer.h"

class TMidiByteOutput : public TMidiOutputDevice {
public:
    void ShortMessage(uint32_t Message) override
    {
        const uint8_t Bytes[3] = {static_cast<uint8_t>(Message), static_cast<uint8_t>(Message >> 8),
            static_cast<uint8_t>(Message >> 16)};
        if (Bytes[0] >= 0x80)
            SendBytes(Bytes, ShortMessageLength(Bytes[0]));
    }

    void Reset() override
    {
        for (uint32_t Channel = 0; Channel < 16; ++Channel)
            ShortMessage(0xB0 | Channel | (123u << 8));
    }

    void SetVolume(uint32_t) override {}

protected:
    // Sends one whole message; false when the device could not take it.
    virtual bool SendBytes(const uint8_t* Bytes, size_t Count) = 0;
};

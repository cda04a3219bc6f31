/*
 * Records each message leaving the split per channel. Note Ons set a key bit and raise the
 * channel's loudest velocity, Note Offs clear the bit, bank selects update a pending bank word,
 * and a program change packs the program with that bank into one word. Readers take the keys as a
 * 128-bit set, the velocity with a reset to 0, and the instrument unpacked. Key bits and the
 * velocity change by atomic read-modify-write, so writers on several threads never lose each
 * other's bits or a louder velocity.
 */
#include "ChannelWatch.h"

#include "cmpMidiOutput.h"

namespace {

constexpr uint8_t ccBankMsb = 0, ccBankLsb = 32;
// Bit 24 lies above the bank (bits 8 to 23) and the program (bits 0 to 7), so a chosen program 0
// in bank 0 still packs to a nonzero word, unlike the zero a channel starts with.
constexpr uint32_t ChosenBit = 1u << 24;

// Example: program 5 with bank MSB 1 and LSB 2 (bank word 0x0102) packs to 0x01010205.
uint32_t Packed(uint8_t Program, uint16_t Bank) { return ChosenBit | static_cast<uint32_t>(Bank) << 8 | Program; }

// The bit within one of the two 64-bit words, while Key >> 6 picks the word: key 60 is bit 60 of
// word 0, key 70 is bit 6 of word 1.
uint64_t KeyBit(int Key) { return uint64_t{1} << (Key & 63); }

} // namespace

void TChannelWatch::Passed(const TEventData& Sent)
{
    const TChannel Channel = Sent.Status & 0x0F;
    const uint8_t Data1 = Sent.Data1 & 0x7F, Data2 = Sent.Data2 & 0x7F;
    switch (Sent.Status & 0xF0) {
    case 0x90:
        if (Data2 != 0) {
            Strike(Channel, Data1);
            uint8_t Loudest = FVelocity[Channel].load(std::memory_order_relaxed);
            // Retries only while the new velocity is louder; a failed exchange reloads Loudest, so
            // a louder value stored meanwhile ends the loop.
            while (Data2 > Loudest && !FVelocity[Channel].compare_exchange_weak(Loudest, Data2, std::memory_order_relaxed)) {
            }
            break;
        }
        [[fallthrough]]; // velocity 0 is a Note Off
    case 0x80: Release(Channel, Data1); break;
    case 0xB0: ControllerPassed(Channel, Data1, Data2); break;
    case 0xC0:
        // The bank in force now is frozen into the instrument; later bank selects wait for the
        // next program change.
        FInstrument[Channel].store(Packed(Data1, FBank[Channel].load(std::memory_order_relaxed)), std::memory_order_relaxed);
        break;
    default: break;
    }
}

// A bank select waits for the next program change; the channel mode messages end every note.
void TChannelWatch::ControllerPassed(TChannel Channel, uint8_t Controller, uint8_t Value)
{
    std::atomic<uint16_t>& Bank = FBank[Channel];
    if (Controller == ccBankMsb)
        Bank.store(static_cast<uint16_t>(Value << 8 | (Bank.load(std::memory_order_relaxed) & 0xFF)), std::memory_order_relaxed);
    else if (Controller == ccBankLsb)
        Bank.store(static_cast<uint16_t>((Bank.load(std::memory_order_relaxed) & 0xFF00) | Value), std::memory_order_relaxed);
    else if (Controller == ccAllSoundOff || Controller >= ccAllNotesOff)
        ChannelSilenced(Channel);
}

void TChannelWatch::Strike(TChannel Channel, int Key) { FKeys[Channel][Key >> 6].fetch_or(KeyBit(Key), std::memory_order_relaxed); }

void TChannelWatch::Release(TChannel Channel, int Key) { FKeys[Channel][Key >> 6].fetch_and(~KeyBit(Key), std::memory_order_relaxed); }

void TChannelWatch::ChannelSilenced(TChannel Channel)
{
    for (auto& Word : FKeys[Channel & 0x0F])
        Word.store(0, std::memory_order_relaxed);
}

void TChannelWatch::AllSilenced()
{
    for (TChannel Channel = 0; Channel < 16; ++Channel)
        ChannelSilenced(Channel);
}

TKeySet TChannelWatch::Keys(TChannel Channel) const
{
    const auto& Words = FKeys[Channel & 0x0F];
    // Word 1 holds keys 64 to 127, so it is shifted into the upper half of the set.
    return TKeySet(Words[1].load(std::memory_order_relaxed)) << 64 | TKeySet(Words[0].load(std::memory_order_relaxed));
}

// Reading and zeroing in one exchange keeps a Note On that lands in between for the next call.
uint8_t TChannelWatch::TakeVelocity(TChannel Channel) { return FVelocity[Channel & 0x0F].exchange(0, std::memory_order_relaxed); }

TInstrument TChannelWatch::Instrument(TChannel Channel) const
{
    const uint32_t Word = FInstrument[Channel & 0x0F].load(std::memory_order_relaxed);
    if ((Word & ChosenBit) == 0)
        return {};
    // Bits 16 to 22 are the bank's MSB byte and bits 8 to 14 its LSB byte.
    return {true, static_cast<uint8_t>(Word & 0x7F), static_cast<uint8_t>(Word >> 16 & 0x7F), static_cast<uint8_t>(Word >> 8 & 0x7F)};
}

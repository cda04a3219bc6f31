#include "ChannelSplit.h"

#include "cmpMidiOutput.h"

namespace {

uint16_t ChannelBit(TChannel Channel) { return static_cast<uint16_t>(1u << (Channel & 0x0F)); }

} // namespace

TChannelSplit::TChannelSplit(TMidiOutputPort* PortA, TMidiOutputPort* PortB) : FPortA(PortA), FPortB(PortB) {}

TMidiOutputPort* TChannelSplit::PortOf(TChannel Channel) const
{
    return (FChannelMask.load() & ChannelBit(Channel)) != 0 ? FPortA : FPortB;
}

void TChannelSplit::SetChannelMuted(TChannel Channel, bool Muted)
{
    const uint16_t Bit = ChannelBit(Channel);
    if (!Muted) {
        FMuted.fetch_and(static_cast<uint16_t>(~Bit));
        return;
    }
    FMuted.fetch_or(Bit);
    PortOf(Channel)->SilenceChannel(Channel);
}

void TChannelSplit::RouteShortMessage(const TEventData& Data)
{
    TEventData Copy = Data;
    const TChannel Channel = Copy.Status & 0x0F;
    const uint16_t Bit = ChannelBit(Channel);
    if ((Copy.Status & 0xF0) == 0x90 && Copy.Data2 != 0) {
        FActivity.fetch_or(Bit, std::memory_order_relaxed);
        if ((MutedChannels() & Bit) != 0)
            return;
    }
    TMidiOutputPort* Port = PortOf(Channel);
    const TTransposer::TOutcome Outcome = FTransposer.Apply(Copy);
    for (int Owed = 0; Owed < Outcome.StaleCount; ++Owed)
        Port->SendEvent(MakeShortEvent(static_cast<uint8_t>(0x80 | Channel), static_cast<uint8_t>(Outcome.StaleKey), 0));
    if (Outcome.Send)
        Port->SendEvent(Copy);
}

void TChannelSplit::RouteSysex(const uint8_t* Data, int32_t Length) { FPortA->SendSysex(Data, Length); }

void TChannelSplit::Panic()
{
    FPortA->Panic();
    FPortB->Panic();
}

/*
 * Routes MIDI messages through a matrix that maps each of the 16 channels to a bitset of up to
 * MaxOutputPorts output ports. The chosen matrix is kept, while routing reads a copy limited to
 * the ports in use, stored per channel in relaxed atomics. Mutes are kept per port and solos for
 * all ports. A Note On for a silenced channel is dropped on that port, and muting ends notes
 * already sounding. Song volume values are remembered per port and channel and rescaled by each
 * channel's percent. Note On activity is gathered per port and can fire one wake callback.
 */
#include "ChannelSplit.h"

#include "cmpMidiOutput.h"

#include <algorithm>
#include <bit>

namespace {

constexpr TPortSet PortA = PortBit(0), PortB = PortBit(1);
constexpr uint8_t ccVolume = 7;

// Masked to the low four bits, so a channel number above 15 wraps; for example, 17 gives bit 1.
uint16_t ChannelBit(TChannel Channel) { return static_cast<uint16_t>(1u << (Channel & 0x0F)); }

// A Note On with velocity 0 counts as a Note Off, so it is not treated as a Note On here.
bool IsNoteOn(const TEventData& Data) { return (Data.Status & 0xF0) == 0x90 && Data.Data2 != 0; }

bool IsVolume(const TEventData& Data) { return (Data.Status & 0xF0) == 0xB0 && (Data.Data1 & 0x7F) == ccVolume; }

uint8_t Scaled(int Value, int Percent)
{
    // Rounds to the nearest value and caps at 127. For example, 100 at 150 percent gives (15000 +
    // 50) / 100 = 150, capped to 127, and 64 at 50 percent gives 32.
    return static_cast<uint8_t>(std::min(127, ((Value & 0x7F) * Percent + 50) / 100));
}

// Runs Action for each port of Ports, which holds one at least, Port A first. A
// single port, as every channel of a matrix without layers has, takes no loop.
template <class TAction>
void ForEachPort(TPortSet Ports, TAction&& Action)
{
    unsigned Left = Ports;
    // Left & (Left - 1) clears the lowest bit, so zero means a single port. For example, 0b101
    // runs Action for port 0, then port 2.
    if ((Left & (Left - 1)) == 0) {
        Action(std::countr_zero(Left));
        return;
    }
    do {
        Action(std::countr_zero(Left));
        Left &= Left - 1;
    } while (Left != 0);
}

} // namespace

TChannelPorts ChannelPortsOfMask(uint16_t Mask)
{
    TChannelPorts Matrix{};
    for (size_t Channel = 0; Channel < Matrix.size(); ++Channel)
        Matrix[Channel] = (Mask >> Channel & 1) != 0 ? PortA : PortB;
    return Matrix;
}

uint16_t PortAChannels(const TChannelPorts& Matrix)
{
    uint16_t Mask = 0;
    for (size_t Channel = 0; Channel < Matrix.size(); ++Channel)
        if ((Matrix[Channel] & PortA) != 0)
            Mask |= static_cast<uint16_t>(1u << Channel);
    return Mask;
}

bool IsChannelMask(const TChannelPorts& Matrix)
{
    // True only if every channel sits on exactly A or exactly B, the layouts a 16-bit mask can
    // express.
    return std::all_of(Matrix.begin(), Matrix.end(), [](TPortSet Ports) { return Ports == PortA || Ports == PortB; });
}

TPortSet PortsOfMatrix(const TChannelPorts& Matrix)
{
    TPortSet Ports = 0;
    for (const TPortSet Channel : Matrix)
        Ports |= Channel;
    return Ports;
}

TChannelPorts LimitedToPorts(const TChannelPorts& Matrix, int PortCount)
{
    // The count is clamped to 1 to MaxOutputPorts and turned into a mask of the lowest ports; for
    // example, 3 gives 0b111.
    const auto InUse = static_cast<TPortSet>((1u << std::clamp(PortCount, 1, MaxOutputPorts)) - 1);
    TChannelPorts Limited{};
    for (size_t Channel = 0; Channel < Matrix.size(); ++Channel)
        Limited[Channel] = (Matrix[Channel] & InUse) != 0 ? static_cast<TPortSet>(Matrix[Channel] & InUse) : PortA;
    return Limited;
}

TChannelSplit::TChannelSplit(std::initializer_list<TMidiOutputPort*> Ports)
{
    // Ports beyond FPorts' size are dropped, and FGiven records how many were kept.
    FGiven = static_cast<int>(std::min<size_t>(Ports.size(), FPorts.size()));
    std::copy_n(Ports.begin(), FGiven, FPorts.begin());
    // Fills the in-effect matrix from FChosen before any routing reads it.
    SetChannelPorts(FChosen);
    for (auto& Percent : FVolume)
        Percent.store(FullVolumePercent, std::memory_order_relaxed);
    for (auto& Port : FSentVolume)
        for (auto& Value : Port)
            Value.store(NoVolume, std::memory_order_relaxed);
}

void TChannelSplit::SetPortCount(int Count)
{
    // The count is kept between two (or FGiven, if fewer ports were given) and FGiven; with four
    // ports given, 1 becomes 2 and 9 becomes 4. Re-limiting moves channels on dropped ports to
    // Port A until the count grows again.
    FPortCount.store(std::clamp(Count, std::min(2, FGiven), FGiven), std::memory_order_relaxed);
    SetChannelPorts(FChosen);
}

TChannelPorts TChannelSplit::ChannelPorts() const
{
    TChannelPorts Matrix{};
    for (size_t Channel = 0; Channel < Matrix.size(); ++Channel)
        Matrix[Channel] = PortsOf(static_cast<TChannel>(Channel));
    return Matrix;
}

// Kept as chosen, and in effect limited to the ports in use, so that routing reads one byte.
void TChannelSplit::SetChannelPorts(const TChannelPorts& Matrix)
{
    FChosen = Matrix;
    const TChannelPorts InEffect = LimitedToPorts(Matrix, PortCount());
    for (size_t Channel = 0; Channel < InEffect.size(); ++Channel)
        FChannelPorts[Channel].store(InEffect[Channel], std::memory_order_relaxed);
}

TPortSet TChannelSplit::PortsHolding(TChannel Channel) const
{
    // When SongPorts() is set, every port of PortsInUse() counts as holding the channel, besides
    // its own matrix ports.
    return static_cast<TPortSet>(PortsOf(Channel) | (SongPorts() ? PortsInUse() : 0));
}

void TChannelSplit::SetChannelMuted(TChannel Channel, bool Muted)
{
    const TPortSet Holding = PortsHolding(Channel);
    // A mute sets the channel's bit on every port but ends notes only on ports that may hold the
    // channel; an unmute clears the bit everywhere.
    for (int Port = 0; Port < MaxOutputPorts; ++Port) {
        // Silenced only where it may sound: a port that never carried it hears nothing.
        if (Muted && (Holding & PortBit(Port)) == 0)
            FMuted[Port].fetch_or(ChannelBit(Channel));
        else
            SetChannelMuted(Port, Channel, Muted);
    }
}

void TChannelSplit::SetChannelMuted(int Port, TChannel Channel, bool Muted)
{
    const uint16_t Bit = ChannelBit(Channel);
    std::atomic<uint16_t>& Word = FMuted[static_cast<size_t>(Port)];
    if (!Muted) {
        Word.fetch_and(static_cast<uint16_t>(~Bit));
        return;
    }
    Word.fetch_or(Bit);
    // The bit is set before the notes are silenced, so a Note On routed after that point is
    // already dropped.
    SilenceOn(Port, Channel);
}

void TChannelSplit::SilenceOn(int Port, TChannel Channel)
{
    // A slot without a port still has the watch updated.
    if (TMidiOutputPort* Output = FPorts[static_cast<size_t>(Port)])
        Output->SilenceChannel(Channel);
    ForgetSilencedKeys(Channel);
}

// A layered channel muted on one of its ports still sounds on the others.
void TChannelSplit::ForgetSilencedKeys(TChannel Channel)
{
    bool Sounds = false;
    // Sounds stays false only if every holding port has the channel muted or left out by a solo.
    ForEachPort(PortsHolding(Channel), [&](int Port) { Sounds = Sounds || (SilencedChannels(Port) & ChannelBit(Channel)) == 0; });
    if (!Sounds)
        FWatch.ChannelSilenced(Channel);
}

uint16_t TChannelSplit::SoloSilenced() const
{
    const uint16_t Soloed = SoloedChannels();
    // No solo silences nothing; otherwise every channel not soloed is silenced, so soloing channel
    // 2 alone gives 0xFFFB.
    return Soloed != 0 ? static_cast<uint16_t>(~Soloed) : 0;
}

uint16_t TChannelSplit::SilencedChannels(int Port) const { return MutedChannels(Port) | SoloSilenced(); }

// The channels a solo newly leaves out end their notes on the ports not muting them already.
void TChannelSplit::SetChannelSoloed(TChannel Channel, bool Soloed)
{
    const uint16_t Before = SoloSilenced();
    const uint16_t Bit = ChannelBit(Channel);
    if (Soloed)
        FSoloed.fetch_or(Bit);
    else
        FSoloed.fetch_and(static_cast<uint16_t>(~Bit));
    // Only channels that are silenced now but were not before. Adding a second solo, or releasing
    // the last one, leaves LeftOut empty.
    const auto LeftOut = static_cast<uint16_t>(SoloSilenced() & ~Before);
    for (TChannel Each = 0; Each < 16; ++Each) {
        if ((LeftOut & ChannelBit(Each)) == 0)
            continue;
        ForEachPort(PortsHolding(Each), [&](int Port) {
            // A port already muting the channel ended its notes when the mute was set.
            if ((MutedChannels(Port) & ChannelBit(Each)) == 0)
                SilenceOn(Port, Each);
        });
    }
}

void TChannelSplit::SetChannelVolume(TChannel Channel, int Percent)
{
    Channel &= 0x0F;
    // Clamped to 0 to MaxVolumePercent before it is narrowed to a byte.
    FVolume[Channel].store(static_cast<uint8_t>(std::clamp(Percent, 0, MaxVolumePercent)), std::memory_order_relaxed);
    // Sent again at once on each holding port, rescaled from the last volume the song set there.
    ForEachPort(PortsHolding(Channel), [&](int Port) { SendVolume(Port, Channel); });
}

void TChannelSplit::SendVolume(int Port, TChannel Channel)
{
    const int8_t Value = FSentVolume[Port][Channel].load(std::memory_order_relaxed);
    // Nothing is sent until the song has set a volume on that port, or StartSong has stored the
    // default.
    if (Value != NoVolume && FPorts[static_cast<size_t>(Port)] != nullptr)
        FPorts[static_cast<size_t>(Port)]->SendEvent(
            MakeShortEvent(static_cast<uint8_t>(0xB0 | Channel), ccVolume, Scaled(Value, ChannelVolume(Channel))));
}

uint8_t TChannelSplit::ScaledVolume(int Port, TChannel Channel, uint8_t Value)
{
    // The song's own value is stored unscaled, so a later percent change rescales from it rather
    // than from a scaled value.
    FSentVolume[Port][Channel].store(static_cast<int8_t>(Value & 0x7F), std::memory_order_relaxed);
    return Scaled(Value, ChannelVolume(Channel));
}

uint16_t TChannelSplit::MutedChannels(int Port) const
{
    return FMuted[static_cast<size_t>(Port)].load(std::memory_order_relaxed);
}

uint16_t TChannelSplit::MutedChannels() const
{
    uint16_t Channels = 0;
    for (const auto& Word : FMuted)
        Channels |= Word.load(std::memory_order_relaxed);
    return Channels;
}

std::array<uint16_t, MaxOutputPorts> TChannelSplit::TakePortActivity()
{
    std::array<uint16_t, MaxOutputPorts> Activity{};
    // exchange clears each port's bits as they are read, so each Note On is reported once.
    for (size_t Port = 0; Port < Activity.size(); ++Port)
        Activity[Port] = FActivity[Port].exchange(0, std::memory_order_relaxed);
    return Activity;
}

void TChannelSplit::SetActivityWake(std::function<void()> Wake)
{
    // Disarmed first, so the new callback fires only after ArmActivityWake is called again.
    FWakeArmed.store(false);
    FActivityWake = std::move(Wake);
}

// Armed first, then the activity looked at: a Note On racing with the arming
// either finds it armed or leaves its bit to be seen here.
bool TChannelSplit::ArmActivityWake()
{
    if (!FActivityWake)
        return false;
    FWakeArmed.store(true);
    for (const auto& Activity : FActivity)
        if (Activity.load() != 0) {
            // Activity is already waiting, so the wake is disarmed and false tells the caller to
            // read it now instead of waiting.
            FWakeArmed.store(false);
            return false;
        }
    return true;
}

uint16_t TChannelSplit::TakeChannelActivity()
{
    uint16_t Channels = 0;
    // Ports are merged, so a channel lit on several ports shows once.
    for (const uint16_t Port : TakePortActivity())
        Channels |= Port;
    return Channels;
}

// A Note On lights its channel on each port and goes to the ports where it is not
// muted; the transposition moves a message once, for every port alike, and a
// key struck again under another shift first gets the Note Offs it owes.
void TChannelSplit::SendToChannelPorts(const TEventData& Data)
{
    // Goes to the channel's matrix ports with no mute, solo, transposition or volume handling; the
    // watch still records it.
    ForEachPort(PortsOf(Data.Status & 0x0F), [&](int Index) { FPorts[static_cast<size_t>(Index)]->SendEvent(Data); });
    FWatch.Passed(Data);
}

void TChannelSplit::RouteToPorts(TPortSet Ports, const TEventData& Data)
{
    TEventData Message = Data;
    const TChannel Channel = Message.Status & 0x0F;
    if (IsNoteOn(Message)) {
        const uint16_t Bit = ChannelBit(Channel);
        const uint16_t SoloLeftOut = SoloSilenced();
        ForEachPort(Ports, [&](int Port) {
            FActivity[Port].fetch_or(Bit); // ordered before the look at FWakeArmed
            // Muted or solo-silenced ports leave this message's port set, but their activity bit
            // has already been recorded.
            if (((MutedChannels(Port) | SoloLeftOut) & Bit) != 0)
                Ports &= static_cast<TPortSet>(~PortBit(Port));
        });
        // The plain load skips the exchange when nothing is armed; the exchange lets only one Note
        // On call the wake.
        if (FWakeArmed.load() && FWakeArmed.exchange(false))
            FActivityWake();
        // A Note On silenced on every port stops here, before the transposer sees it.
        if (Ports == 0)
            return;
    }
    // Transposed once, before the per-port loop, so every port gets the same key.
    const TTransposer::TOutcome Outcome = FTransposer.Apply(Message);
    const TEventData StaleOff = MakeShortEvent(static_cast<uint8_t>(0x80 | Channel), static_cast<uint8_t>(Outcome.StaleKey), 0);
    const bool Volume = IsVolume(Message);
    ForEachPort(Ports, [&](int Index) {
        TMidiOutputPort& Port = *FPorts[static_cast<size_t>(Index)];
        // On each port the Note Offs owed for the old key go first, then the message itself if the
        // transposer lets it through.
        for (int Count = 0; Count < Outcome.StaleCount; ++Count)
            Port.SendEvent(StaleOff);
        if (!Outcome.Send)
            return;
        TEventData Sent = Message;
        if (Volume)
            Sent.Data2 = ScaledVolume(Index, Channel, Message.Data2);
        Port.SendEvent(Sent);
    });
    if (Outcome.StaleCount > 0)
        FWatch.Passed(StaleOff);
    if (Outcome.Send)
        FWatch.Passed(Message);
}

void TChannelSplit::RouteSysex(int32_t Route, const uint8_t* Data, int32_t Length)
{
    // Matrix sysex goes to Port A; sysex routed by the song goes to the port that PortOfSongPort
    // maps its song port to.
    const int Port = Route == MatrixRoute ? 0 : PortOfSongPort(Route);
    FPorts[static_cast<size_t>(Port)]->SendSysex(Data, Length);
}

// Every port given, in use or not: one taken out of use may still hold notes.
void TChannelSplit::Panic()
{
    for (int Port = 0; Port < FGiven; ++Port)
        FPorts[static_cast<size_t>(Port)]->Panic();
    FWatch.AllSilenced();
}

void TChannelSplit::StartSong()
{
    for (TChannel Channel = 0; Channel < 16; ++Channel)
        ForEachPort(PortsHolding(Channel), [&](int Port) {
            // Each holding port starts from the controller's default volume, so a channel percent
            // other than full takes effect before the song sends a volume.
            FSentVolume[Port][Channel].store(static_cast<int8_t>(DefaultControllerValues[ccVolume]), std::memory_order_relaxed);
            // At full volume the default needs no message.
            if (ChannelVolume(Channel) != FullVolumePercent)
                SendVolume(Port, Channel);
        });
}

// Notes end on every port before any port's controllers are put back.
void TChannelSplit::EndSong()
{
    for (int Port = 0; Port < FGiven; ++Port)
        FPorts[static_cast<size_t>(Port)]->AllNotesOff();
    for (int Port = 0; Port < FGiven; ++Port)
        FPorts[static_cast<size_t>(Port)]->ResetControllers();
    // Forgotten, so SendVolume sends nothing until the next song sets or stores a volume.
    for (auto& Port : FSentVolume)
        for (auto& Value : Port)
            Value.store(NoVolume, std::memory_order_relaxed);
    FWatch.AllSilenced();
}

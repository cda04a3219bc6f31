#include "QueuedSynthAudio.h"

void TQueuedSynthAudio::SetPlayer(std::function<void(uint32_t Message)> Player)
{
    FRender->SetPlayer(Player);
    FPlayer = std::move(Player);
}

namespace {

bool IsNoteOn(uint32_t Message) { return (Message & 0xF0) == 0x90 && (Message >> 16 & 0x7F) != 0; }

} // namespace

void TQueuedSynthAudio::Now(std::function<void()> Action)
{
    Action();
    FRender->Stir();
}

void TQueuedSynthAudio::Play(uint32_t Message)
{
    if (!FRender->QueueNow(Message))
        Now([this, Message] { FPlayer(Message); });
    if (IsNoteOn(Message))
        NoteHanded();
}

void TQueuedSynthAudio::PlayAt(uint32_t Message, int64_t DueNs)
{
    if (!FRender->Queue(Message, DueNs))
        Now([this, Message] { FPlayer(Message); });
    if (IsNoteOn(Message))
        NoteHanded();
}

// A withdrawal waits in the ring until the audio thread runs, as the notes it withdraws do.
void TQueuedSynthAudio::WithdrawAhead(uint16_t Channels, int64_t NowNs) { FRender->Withdraw(Channels, NowNs); }

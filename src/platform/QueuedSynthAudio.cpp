#include "QueuedSynthAudio.h"

void TQueuedSynthAudio::SetPlayer(std::function<void(uint32_t Message)> Player)
{
    FRender->SetPlayer(Player);
    FPlayer = std::move(Player);
}

void TQueuedSynthAudio::Now(std::function<void()> Action)
{
    Action();
    FRender->Stir();
    Handed();
}

void TQueuedSynthAudio::Play(uint32_t Message)
{
    if (!FRender->QueueNow(Message))
        Now([this, Message] { FPlayer(Message); });
    Handed();
}

void TQueuedSynthAudio::PlayAt(uint32_t Message, int64_t DueNs)
{
    if (!FRender->Queue(Message, DueNs))
        Now([this, Message] { FPlayer(Message); });
    Handed();
}

// A withdrawal waits in the ring as a message does: the audio thread must run to take it.
void TQueuedSynthAudio::WithdrawAhead(uint16_t Channels, int64_t NowNs)
{
    FRender->Withdraw(Channels, NowNs);
    Handed();
}

#include "QuietRender.h"

#include "PeriodicTimer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Below a 16-bit sample's last bit: nothing audible is left of a tail this quiet.
constexpr float InaudibleLevel = 1.0F / 65536;
// How long the output must stay inaudible, with no voice, before rendering stops:
// a reverb's tail may pass through a quiet moment on its way down.
constexpr int QuietFramesToRest = 9600; // 0.2 s at 48 kHz
// FluidSynth applies what it is given at the start of each block of this many frames.
constexpr int BlockFrames = 64;
// How late the sender's thread may wake and still hand a message in time.
constexpr int64_t WakeMarginNs = 2000000;
// A callback further than this from where the frames counted put it starts the estimate afresh.
constexpr int64_t ResyncPeriods = 1;
// The estimate follows the callbacks' moments by this fraction of each difference.
constexpr int64_t SmoothingDivisor = 16;
constexpr int64_t NsPerSecond = 1000000000;
constexpr int MaxOutputs = 32;

float Peak(int Frames, int Outputs, float* Out[])
{
    float Loudest = 0;
    for (int Output = 0; Output < Outputs; ++Output)
        for (int Frame = 0; Frame < Frames; ++Frame)
            Loudest = std::max(Loudest, std::fabs(Out[Output][Frame]));
    return Loudest;
}

bool IsNoteOn(uint32_t Message) { return (Message & 0xF0) == 0x90 && (Message >> 16 & 0x7F) != 0; }

} // namespace

TQuietRender::TQuietRender(fluid_synth_t* Synth, int SampleRate, int64_t LatencyNs)
    : FSynth(Synth), FSampleRate(SampleRate), FLatencyNs(LatencyNs)
{
    FPending.reserve(TMessageRing::Capacity);
}

bool TQuietRender::Queue(uint32_t Message, int64_t DueNs)
{
    return FRing.Push({TTimedEntry::TKind::Message, Message, 0, DueNs});
}

bool TQuietRender::QueueNow(uint32_t Message)
{
    return FRing.Push({TTimedEntry::TKind::AtOnce, Message, 0, MonotonicNanoseconds()});
}

void TQuietRender::Withdraw(uint16_t Channels, int64_t NowNs)
{
    FRing.Push({TTimedEntry::TKind::Withdraw, 0, Channels, NowNs});
}

int64_t TQuietRender::LeadNs() const
{
    const int64_t Period = FLongestPeriod.load(std::memory_order_relaxed);
    return FLatencyNs + Period * NsPerSecond / FSampleRate + WakeMarginNs;
}

void TQuietRender::TakeQueued()
{
    TTimedEntry Entry;
    while (FRing.Pop(Entry)) {
        if (Entry.Kind == TTimedEntry::TKind::Withdraw)
            Withdrawn(Entry);
        else
            Pend(Entry);
    }
}

void TQuietRender::Withdrawn(const TTimedEntry& Withdrawal)
{
    std::erase_if(FPending, [&Withdrawal](const TTimedEntry& Waiting) {
        return IsNoteOn(Waiting.Message) && Waiting.DueNs > Withdrawal.DueNs &&
               (Withdrawal.Channels >> (Waiting.Message & 0x0F) & 1) != 0;
    });
}

// After those due at its time or earlier; with no room left it plays at once.
void TQuietRender::Pend(const TTimedEntry& Entry)
{
    if (FPending.size() == FPending.capacity()) {
        FPlayer(Entry.Message);
        return;
    }
    const auto Later = std::upper_bound(FPending.begin(), FPending.end(), Entry.DueNs,
        [](int64_t DueNs, const TTimedEntry& Waiting) { return DueNs < Waiting.DueNs; });
    FPending.insert(Later, Entry);
}

// The callbacks' moments jitter with the scheduler, the frames do not: the moment
// of the first frame is carried along the frames counted and drawn gently towards
// each callback's moment, or taken afresh when it has run away (a stall, a start).
int64_t TQuietRender::FirstFrameNs(int64_t NowNs, int Frames)
{
    const int64_t Seen = NowNs + FLatencyNs;
    const int64_t PeriodNs = int64_t{Frames} * NsPerSecond / FSampleRate;
    const int64_t Drift = Seen - FNextFirstNs;
    const int64_t FirstNs = FNextFirstNs == 0 || std::abs(Drift) > ResyncPeriods * PeriodNs
        ? Seen
        : FNextFirstNs + Drift / SmoothingDivisor;
    FNextFirstNs = FirstNs + PeriodNs;
    return FirstNs;
}

// Plays the messages whose due sample lies before EndFrame (counted from the
// callback's first frame at FirstNs).
void TQuietRender::PlayDueBefore(int64_t FirstNs, int64_t EndFrame)
{
    auto Due = FPending.begin();
    for (; Due != FPending.end(); ++Due) {
        const bool Late = Due->Kind == TTimedEntry::TKind::AtOnce || Due->DueNs <= FirstNs;
        if (!Late && (Due->DueNs - FirstNs) * FSampleRate / NsPerSecond >= EndFrame)
            break;
        FPlayer(Due->Message);
    }
    FPending.erase(FPending.begin(), Due);
}

// The frames from Done (a block's start) up to the block of the next message waiting:
// FluidSynth renders them in one call, each voice through all its blocks at once.
int TQuietRender::FramesToNextMessage(int64_t FirstNs, int Done, int Frames) const
{
    int64_t Blocks = (Frames - Done + BlockFrames - 1) / BlockFrames;
    if (!FPending.empty()) {
        const int64_t Frame = (FPending.front().DueNs - FirstNs) * FSampleRate / NsPerSecond;
        Blocks = std::clamp<int64_t>((Frame - Done) / BlockFrames, 1, Blocks);
    }
    return static_cast<int>(std::min<int64_t>(Blocks * BlockFrames, Frames - Done));
}

// Steps along FluidSynth's blocks: at the start of each, what is due in it plays.
void TQuietRender::RenderBlocks(int Frames, int Outputs, float* Out[], int64_t FirstNs)
{
    std::array<float*, MaxOutputs> Part{};
    for (int Done = 0; Done < Frames;) {
        int Step = std::min(FBlockLeft, Frames - Done);
        if (FBlockLeft == 0) {
            PlayDueBefore(FirstNs, Done + BlockFrames);
            Step = FramesToNextMessage(FirstNs, Done, Frames);
            FBlockLeft = (BlockFrames - Step % BlockFrames) % BlockFrames + Step;
        }
        for (int Output = 0; Output < Outputs; ++Output)
            Part[Output] = Out[Output] + Done;
        fluid_synth_process(FSynth, Step, 0, nullptr, Outputs, Part.data());
        FBlockLeft -= Step;
        Done += Step;
    }
}

void TQuietRender::Render(int Frames, int Outputs, float* Out[], int64_t NowNs)
{
    if (Frames > FLongestPeriod.load(std::memory_order_relaxed))
        FLongestPeriod.store(Frames, std::memory_order_relaxed);
    const int64_t FirstNs = FirstFrameNs(NowNs, Frames);
    // fluid_synth_process adds to what the buffers hold.
    for (int Output = 0; Output < Outputs; ++Output)
        std::memset(Out[Output], 0, sizeof(float) * static_cast<size_t>(Frames));
    TakeQueued();
    if (FStirred.exchange(false, std::memory_order_acquire) || !FPending.empty())
        FQuietFrames = 0;
    const bool Rest = FQuietFrames >= QuietFramesToRest;
    FResting.store(Rest, std::memory_order_relaxed);
    if (Rest)
        return;
    RenderBlocks(Frames, std::min(Outputs, MaxOutputs), Out, FirstNs);
    // The voices are counted first: while one plays, the samples need no look.
    const bool Quiet = fluid_synth_get_active_voice_count(FSynth) == 0 && Peak(Frames, Outputs, Out) < InaudibleLevel;
    FQuietFrames = Quiet ? FQuietFrames + Frames : 0;
}

// The effects go into the outputs: a driver's effect buffers, should it have any, stay silent.
int TQuietRender::Callback(void* Data, int Frames, int EffectOutputs, float* Effects[], int Outputs, float* Out[])
{
    for (int Output = 0; Output < EffectOutputs; ++Output)
        std::memset(Effects[Output], 0, sizeof(float) * static_cast<size_t>(Frames));
    static_cast<TQuietRender*>(Data)->Render(Frames, Outputs, Out, MonotonicNanoseconds());
    return FLUID_OK;
}

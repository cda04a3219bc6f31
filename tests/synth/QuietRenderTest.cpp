// The synthesizer as an audio driver's callback renders it: it stops computing
// once nothing sounds, and a message sent to it starts it again.
#include "platform/QuietRender.h"
#include "platform/SoundFontLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

const char* const SmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int Period = 256;
constexpr int PeriodsPerSecond = 48000 / Period;

class QuietRender : public testing::Test {
protected:
    void SetUp() override
    {
        if (::access(SmallSoundFont, R_OK) != 0)
            GTEST_SKIP() << SmallSoundFont << " is missing: scripts/setup installs it";
        const std::atomic<bool> NeverCancelled{false};
        FLoaded = LoadSoundFont(SmallSoundFont, NeverCancelled);
        ASSERT_NE(FLoaded.Synth, nullptr) << FLoaded.Error;
        Renderer = std::make_unique<TQuietRender>(Synth(), 48000, 0);
    }

    fluid_synth_t* Synth() const { return FLoaded.Synth.get(); }

    // Renders Periods periods as a driver would, its buffers full of noise before
    // each; the loudest sample.
    float Render(int Periods)
    {
        float Loudest = 0;
        std::vector<float> Left(Period), Right(Period);
        float* Out[] = {Left.data(), Right.data()};
        for (int I = 0; I < Periods; ++I) {
            std::fill(Left.begin(), Left.end(), 0.5F);
            std::fill(Right.begin(), Right.end(), -0.5F);
            TQuietRender::Callback(Renderer.get(), Period, 0, nullptr, 2, Out);
            for (const float* Side : Out)
                for (int Frame = 0; Frame < Period; ++Frame)
                    Loudest = std::max(Loudest, std::fabs(Side[Frame]));
        }
        return Loudest;
    }

    // A note struck and let go, and its tail given time to die away.
    void PlayANoteOut()
    {
        fluid_synth_noteon(Synth(), 0, 60, 100);
        Renderer->Stir();
        ASSERT_GT(Render(PeriodsPerSecond / 4), 0.01F);
        EXPECT_FALSE(Renderer->Resting());
        fluid_synth_noteoff(Synth(), 0, 60);
        Renderer->Stir();
        Render(5 * PeriodsPerSecond);
    }

    TLoadedSoundFont FLoaded;
    std::unique_ptr<TQuietRender> Renderer;
};

TEST_F(QuietRender, RestsInSilenceOnceTheNoteAndItsTailAreGone)
{
    PlayANoteOut();
    EXPECT_TRUE(Renderer->Resting());
    EXPECT_EQ(Render(PeriodsPerSecond), 0.0F);
}

TEST_F(QuietRender, ResumesWhenStirredAndNotBefore)
{
    PlayANoteOut();
    ASSERT_TRUE(Renderer->Resting());
    fluid_synth_noteon(Synth(), 0, 64, 100);
    EXPECT_EQ(Render(PeriodsPerSecond / 4), 0.0F) << "a rest computes nothing";
    Renderer->Stir();
    EXPECT_GT(Render(PeriodsPerSecond / 4), 0.01F);
    EXPECT_FALSE(Renderer->Resting());
}

// A voice still playing keeps it rendering, however quiet it is.
TEST_F(QuietRender, NeverRestsWhileAVoicePlays)
{
    fluid_synth_cc(Synth(), 0, 7, 0);
    fluid_synth_noteon(Synth(), 0, 60, 100);
    Renderer->Stir();
    Render(2 * PeriodsPerSecond);
    EXPECT_FALSE(Renderer->Resting());
}

// Messages handed with due times, rendered by a driver's callback whose moments
// the test gives: period K's callback comes at OriginNs + K periods, and the frame
// counted from the first callback's first frame is the sample of that moment plus
// the latency.
class TimedRender : public testing::Test {
protected:
    static constexpr int Rate = 48000;
    static constexpr int64_t OriginNs = 1000000000;
    static constexpr int64_t LatencyNs = 8000000;

    void SetUp() override
    {
        if (::access(SmallSoundFont, R_OK) != 0)
            GTEST_SKIP() << SmallSoundFont << " is missing: scripts/setup installs it";
        Fresh();
    }

    // A synthesizer and a render of their own, nothing rendered yet.
    void Fresh()
    {
        Renderer.reset();
        FLoaded.Synth.reset(); // before its settings
        const std::atomic<bool> NeverCancelled{false};
        FLoaded = LoadSoundFont(SmallSoundFont, NeverCancelled);
        ASSERT_NE(FLoaded.Synth, nullptr) << FLoaded.Error;
        Left.clear();
        FPeriods = 0;
        Renderer = std::make_unique<TQuietRender>(FLoaded.Synth.get(), Rate, LatencyNs);
        Renderer->SetPlayer([this](uint32_t Message) {
            const int Channel = Message & 0x0F;
            if ((Message & 0xF0) == 0x90)
                fluid_synth_noteon(FLoaded.Synth.get(), Channel, Message >> 8 & 0x7F, Message >> 16 & 0x7F);
            if ((Message & 0xF0) == 0x80)
                fluid_synth_noteoff(FLoaded.Synth.get(), Channel, Message >> 8 & 0x7F);
        });
    }

    static int64_t CallbackNs(int Frames, int Index) { return OriginNs + int64_t{Index} * Frames * 1000000000 / Rate; }
    // The moment of a sample, a little inside it.
    static int64_t SampleNs(int64_t Sample) { return OriginNs + LatencyNs + Sample * 1000000000 / Rate + 1000; }

    // Runs the callback for the next period, its left side appended to Left.
    void RenderPeriod(int Frames)
    {
        std::vector<float> Side(Frames), Other(Frames);
        float* Out[] = {Side.data(), Other.data()};
        Renderer->Render(Frames, 2, Out, CallbackNs(Frames, FPeriods++));
        Left.insert(Left.end(), Side.begin(), Side.end());
    }

    // The first sample that sounds, -1 when none.
    int64_t Onset() const
    {
        const auto Sounding = std::find_if(Left.begin(), Left.end(), [](float Sample) { return Sample != 0; });
        return Sounding == Left.end() ? -1 : Sounding - Left.begin();
    }

    TLoadedSoundFont FLoaded;
    std::unique_ptr<TQuietRender> Renderer;
    std::vector<float> Left;
    int FPeriods = 0;
};

constexpr uint32_t NoteOn(int Channel, int Key) { return 0x90 | Channel | Key << 8 | 100 << 16; }

// However early it was handed, and at whichever period size, a note starts on
// FluidSynth's block of its due sample, never on the block of its hand-over.
TEST_F(TimedRender, ANoteStartsOnTheBlockOfItsDueSample)
{
    struct TCase {
        int Frames;      // the driver's period
        int64_t Sample;  // the due sample
        int HandedAfter; // periods rendered before the hand-over
    };
    const TCase Cases[] = {
        {256, 0, 0}, {256, 63, 0}, {256, 64, 0}, {256, 1000, 0}, {256, 1000, 2}, {256, 1000, 3},
        {256, 4095, 1}, {256, 4096, 15}, {128, 777, 5}, {100, 1000, 4}, {100, 1029, 10},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Frames << "-frame periods, due sample " << Case.Sample
                                        << ", handed after " << Case.HandedAfter << " periods");
        Fresh();
        for (int Done = 0; Done < Case.HandedAfter; ++Done)
            RenderPeriod(Case.Frames);
        ASSERT_TRUE(Renderer->Queue(NoteOn(0, 60), SampleNs(Case.Sample)));
        while (static_cast<int64_t>(Left.size()) < Case.Sample + 2048)
            RenderPeriod(Case.Frames);
        ASSERT_GE(Onset(), 0);
        EXPECT_EQ(Onset() / 64, Case.Sample / 64);
    }
}

// A message already late, or sent without a time (as from MIDI In), plays on the
// first block of the next callback, ahead of the messages waiting for later.
TEST_F(TimedRender, AMessageWithoutATimeOrLatePlaysOnTheNextBlock)
{
    for (const int64_t DueNs : {int64_t{0}, SampleNs(10)}) {
        SCOPED_TRACE(DueNs);
        Fresh();
        for (int Done = 0; Done < 4; ++Done)
            RenderPeriod(256);
        ASSERT_TRUE(Renderer->Queue(NoteOn(1, 40), SampleNs(20000)));
        ASSERT_TRUE(Renderer->Queue(NoteOn(0, 60), DueNs));
        RenderPeriod(256);
        EXPECT_EQ(Onset() / 64, 4 * 256 / 64);
    }
}

// A Note On handed ahead that the audio thread has not reached in time (a late
// callback) is followed, not overtaken, by a Note Off sent at once for its key.
TEST_F(TimedRender, ANoteOffSentAtOnceNeverOvertakesItsLateNoteOn)
{
    for (int Done = 0; Done < 4; ++Done)
        RenderPeriod(256);
    ASSERT_TRUE(Renderer->Queue(NoteOn(0, 60), SampleNs(300)));
    ASSERT_TRUE(Renderer->QueueNow(0x80 | 60 << 8));
    while (Left.size() < 4 * Rate) // the release dies away, a held note would not
        RenderPeriod(256);
    EXPECT_EQ(fluid_synth_get_active_voice_count(FLoaded.Synth.get()), 0) << "the note still sounds";
}

// A withdrawal drops the Note Ons on its channels handed before it and due after
// its moment; those on other channels, due before it, or handed after it still play.
TEST_F(TimedRender, AWithdrawalDropsTheNotesStillToComeOnItsChannels)
{
    struct TCase {
        const char* Name;
        uint16_t Channels;
        int64_t WithdrawnAtSample;
        bool HandedAfterIt;
        bool Sounds;
    };
    const TCase Cases[] = {
        {"its channel", 0x0001, 500, false, false},
        {"another channel", 0x0002, 500, false, true},
        {"due before its moment", 0x0001, 1500, false, true},
        {"handed after it", 0x0001, 500, true, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Fresh();
        RenderPeriod(256);
        if (Case.HandedAfterIt)
            Renderer->Withdraw(Case.Channels, SampleNs(Case.WithdrawnAtSample));
        ASSERT_TRUE(Renderer->Queue(NoteOn(0, 60), SampleNs(1000)));
        if (!Case.HandedAfterIt)
            Renderer->Withdraw(Case.Channels, SampleNs(Case.WithdrawnAtSample));
        while (Left.size() < 4096)
            RenderPeriod(256);
        EXPECT_EQ(Onset() >= 0, Case.Sounds);
    }
}

} // namespace

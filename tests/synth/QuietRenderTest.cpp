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
        Renderer = std::make_unique<TQuietRender>(Synth());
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

} // namespace

// Seeks, pauses and resumes from the main thread while the timer thread plays.
#include "cmpMidiPlayer.h"

#include "Loopback.h"
#include "PlayerFixture.h"
#include "SongFixture.h"

#include <future>
#include <thread>

class PlayerConcurrency : public LoopbackTest {};

TEST_F(PlayerConcurrency, MainThreadSeeksPausesAndResumesWhileTheTimerPlays)
{
    TMidiOutputPort Device(nullptr);
    Device.SetSysexLatency(0);
    Device.SetPortId(0);
    Device.SetActive(true);
    VirtualMIDIPort.OnShortMessage = [&](int32_t, const TEventData& Data) { Device.SendEvent(Data); };
    const auto Song = SongFrom(DenseSong(16, 400, 333333)); // 180 bpm
    TTrackOutputs Routing(nullptr);
    Routing.SetDefaultOutputPort(VirtualPortId);
    Routing.SetMidiData(Song.get());
    Routing.SetActive(true);
    TMidiPlayer Player(nullptr);
    Player.SetTimerResolution(1);
    Player.SetTrackOutputs(&Routing);
    Player.SetFastForward(true);

    for (int Round = 0; Round < 60; ++Round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        switch (Round % 4) {
        case 0: Player.SetPosition((Round * 997) % 20000); break; // the song is 24,000 ticks long
        case 1: Player.SetPaused(true); break;
        case 2: Player.SetFastForward(true); break;
        case 3: Player.SetPosition(Player.Position() + 100); break;
        }
        ASSERT_NE(Player.State(), psStopped) << "round " << Round;
    }
    Player.Stop();
    Routing.SetActive(false);
    VirtualMIDIPort.OnShortMessage = nullptr;
    for (int Channel = 0; Channel < 16; ++Channel)
        for (int Note = 0; Note < 128; ++Note)
            ASSERT_EQ(Device.NoteCount(static_cast<TChannel>(Channel), static_cast<uint8_t>(Note)), 0);
    EXPECT_GT(Sent(0).size(), 100u);
}

// Playback on the timer thread itself: stops, restarts and handlers.

TEST_F(MidiPlayer, StopAndDestructionDoNotWaitForASleepingTimer)
{
    Load(HeldNote(100)); // the Note Off is due after 50 s
    Player.SetTimerResolution(100000);
    auto Stopped = std::async(std::launch::async, [this] {
        Player.SetPlay(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the thread is asleep by now
        Player.Stop();
        TMidiPlayer Another(nullptr);
        Another.SetTimerResolution(100000);
        Another.SetTrackOutputs(&Routing);
        Another.SetPlay(true);
    }); // Another is destroyed while its thread sleeps
    ASSERT_EQ(Stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(Player.State(), psStopped);
}

TEST_F(MidiPlayer, TheTimerWakesWhenTheNextEventIsDueNotOnlyAtItsSteps)
{
    Load(HeldNoteTicks(12)); // 62.5 ms
    Player.SetTimerResolution(100000);
    Player.SetPlay(true);
    ASSERT_TRUE(WaitForStop(std::chrono::seconds(5)));
    EXPECT_EQ(Sent(Synth), (TMessages{{0xB0, 7, 0x50}, {0x90, 0x3C, 0x64}, {0x80, 0x3C, 0}}));
}

namespace {

enum class TRestart { RewindAndPlay, FastForward, SeekToStartAndPlay };

struct TRestartCase {
    std::string Name;
    TRestart Restart;
    std::vector<std::string> Raised;
    size_t NoteOns;
};

class RestartFromOnStop : public MidiPlayer, public testing::WithParamInterface<TRestartCase> {
protected:
    // A member, not a local: the handler still runs on the timer thread after the
    // test has seen the last stop.
    std::atomic<int> Stops{0};
};

} // namespace

// "Repeat": the handler of the end-of-song stop, on the timer thread, starts again.
TEST_P(RestartFromOnStop, AHandlerAtTheSongsEndResumesPlayback)
{
    Load(HeldNoteTicks(12));
    Player.OnStop = [&](void*) {
        Raised("stop");
        if (++Stops > 1)
            return;
        switch (GetParam().Restart) {
        case TRestart::RewindAndPlay: Player.Rewind(); Player.SetPlay(true); break;
        case TRestart::FastForward: Player.SetFastForward(true); break;
        case TRestart::SeekToStartAndPlay: Player.SetPosition(0); Player.SetPlay(true); break;
        }
    };
    Player.SetPlay(true);
    ASSERT_TRUE(WaitForStop(std::chrono::seconds(5), 2));
    EXPECT_EQ(TakeEvents(), GetParam().Raised);
    size_t NoteOns = 0;
    for (const auto& Message : Sent(Synth))
        NoteOns += Message[0] == 0x90 ? 1 : 0;
    EXPECT_EQ(NoteOns, GetParam().NoteOns);
    EXPECT_EQ(Device.NoteCount(0, 0x3C), 0);
}

INSTANTIATE_TEST_SUITE_P(Handlers, RestartFromOnStop,
    testing::Values(TRestartCase{"RewindAndPlay", TRestart::RewindAndPlay, {"play", "stop", "play", "stop"}, 2},
        // From the end there is nothing left to play: it starts and stops again.
        TRestartCase{"FastForward", TRestart::FastForward, {"play", "stop", "fastforward", "stop"}, 1},
        TRestartCase{"SeekToStartAndPlay", TRestart::SeekToStartAndPlay, {"play", "stop", "play", "stop"}, 2}),
    [](const testing::TestParamInfo<TRestartCase>& Info) { return Info.param.Name; });

TEST_F(MidiPlayer, AnOnStopHandlerMayWaitForTheMainThread)
{
    Load(HeldNoteTicks(12));
    // Shared with the handler, which may still run after the test body has returned.
    const auto Asked = std::make_shared<std::promise<void>>();
    const auto Answered = std::make_shared<std::promise<void>>();
    std::future<void> AskedFuture = Asked->get_future();
    Player.OnStop = [Asked, Go = Answered->get_future().share()](void*) {
        Asked->set_value();
        Go.wait(); // the main thread reads the position meanwhile
    };
    Player.SetPlay(true);
    ASSERT_EQ(AskedFuture.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto Read = std::async(std::launch::async, [this] { return Player.Position(); });
    const std::future_status Status = Read.wait_for(std::chrono::seconds(5));
    Answered->set_value();
    ASSERT_EQ(Status, std::future_status::ready) << "the step lock is still held";
    EXPECT_GE(Read.get(), 12);
}

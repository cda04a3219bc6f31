// The built-in synthesizer on JACK, through its own client: what it plays reaches a
// recording port, it deactivates once it has rested, and a message wakes it with the
// connections it had.
#include "Eventually.h"
#include "HangGuard.h"
#include "JackRecorder.h"
#include "JackServerRestart.h"
#include "platform/JackClient.h"
#include "platform/SynthOutput.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

const char* const SmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const std::string Left = "Bivoxa synthesizer:left";
const std::string Right = "Bivoxa synthesizer:right";
constexpr uint32_t NoteOn = 0x643C90;  // middle C, velocity 100, channel 1
constexpr uint32_t NoteOff = 0x003C80;

void IgnoreNotify(uint32_t, uintptr_t, uintptr_t, uintptr_t) {}

size_t ThreadCount()
{
    const std::filesystem::directory_iterator Tasks("/proc/self/task");
    return static_cast<size_t>(std::distance(std::filesystem::begin(Tasks), std::filesystem::end(Tasks)));
}

class SynthJack : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("BIVOXA_SYNTH_AUDIO", "jack", 1);
        SetSoundFontPath(SmallSoundFont);
    }
    void TearDown() override { ::unsetenv("BIVOXA_SYNTH_AUDIO"); }

    static std::unique_ptr<TMidiOutputDevice> OpenSynth()
    {
        auto Synth = OpenSynthOutput(&IgnoreNotify, 0);
        EXPECT_NE(Synth, nullptr) << LastSynthOpenError();
        return Synth;
    }

    // The synthesizer's client is inactive: JACK dropped every connection of its ports.
    static bool Asleep(const TJackRecorder& Recorder)
    {
        return Recorder.Connections(Left).empty() && Recorder.Connections(Right).empty();
    }

    // A short note, and the rest after it until the client has gone to sleep.
    static void PlayNoteAndSleep(TMidiOutputDevice& Synth, TJackRecorder& Recorder)
    {
        Synth.ShortMessage(NoteOn);
        ASSERT_TRUE(Eventually([&Recorder] { return Recorder.Heard(); })) << "the note was not heard";
        Synth.ShortMessage(NoteOff);
        ASSERT_TRUE(Eventually([&Recorder] { return Asleep(Recorder); })) << "the client never went to sleep";
    }
};

TEST_F(SynthJack, PlaysANoteOnPortsConnectedToThePhysicalPlayback)
{
    auto Synth = OpenSynth();
    ASSERT_NE(Synth, nullptr);
    TJackRecorder Recorder;
    EXPECT_EQ(Recorder.Connections(Left), std::set<std::string>{"system:playback_1"});
    EXPECT_EQ(Recorder.Connections(Right), std::set<std::string>{"system:playback_2"});
    ASSERT_TRUE(Recorder.ConnectFrom(Right));
    Synth->ShortMessage(NoteOn);
    EXPECT_TRUE(Eventually([&Recorder] { return Recorder.Heard(); }));
}

TEST_F(SynthJack, SleepsAfterRestingAndAMessageWakesItWithTheConnectionsItHad)
{
    auto Synth = OpenSynth();
    ASSERT_NE(Synth, nullptr);
    TJackRecorder Recorder;
    ASSERT_TRUE(Recorder.ConnectFrom(Left));
    const std::set<std::string> LeftBefore = Recorder.Connections(Left), RightBefore = Recorder.Connections(Right);
    ASSERT_EQ(LeftBefore, (std::set<std::string>{"system:playback_1", Recorder.PortName()}));

    PlayNoteAndSleep(*Synth, Recorder);
    Recorder.Forget();
    Synth->ShortMessage(NoteOn);

    EXPECT_TRUE(Eventually([&Recorder] { return Recorder.Heard(); })) << "the note after the sleep was not heard";
    EXPECT_EQ(Recorder.Connections(Left), LeftBefore);
    EXPECT_EQ(Recorder.Connections(Right), RightBefore);
}

// Only a note wakes it: what cannot sound (a volume, a Note Off, a controller, the
// reset a stop sends) waits for the next note, and the close after a stop finds the
// client asleep; the next note is heard at the volume set meanwhile.
TEST_F(SynthJack, OnlyANoteWakesIt)
{
    auto Synth = OpenSynth();
    ASSERT_NE(Synth, nullptr);
    TJackRecorder Recorder;
    ASSERT_TRUE(Recorder.ConnectFrom(Left));
    PlayNoteAndSleep(*Synth, Recorder);
    Synth->SetVolume(0x80008000);
    Synth->ShortMessage(NoteOff);
    Synth->ShortMessage(0x0040B0); // the sustain pedal up
    Synth->Reset();
    EXPECT_FALSE(Eventually([&Recorder] { return !Asleep(Recorder); }, 1s)) << "woken without a note";
    Recorder.Forget();
    Synth->ShortMessage(NoteOn);
    EXPECT_TRUE(Eventually([&Recorder] { return Recorder.Heard(); })) << "the note after the sleep was not heard";
}

TEST_F(SynthJack, ClosingWhileAsleepLeavesNoThreadBehind)
{
    OpenSynth().reset(); // the first open starts a thread that lives as long as the process
    const size_t ThreadsBefore = ThreadCount();
    {
        auto Synth = OpenSynth();
        ASSERT_NE(Synth, nullptr);
        TJackRecorder Recorder;
        ASSERT_TRUE(Recorder.ConnectFrom(Left));
        PlayNoteAndSleep(*Synth, Recorder);
        RunWithHangGuard("closing the sleeping synthesizer", [&Synth] { Synth.reset(); });
    }
    EXPECT_TRUE(Eventually([ThreadsBefore] { return ThreadCount() == ThreadsBefore; }))
        << ThreadCount() << " threads, " << ThreadsBefore << " before the open";
}

// The server ends at once, as a crash ends it, while the client is awake or asleep:
// a message sent then and the close return, and the server is started again.
class SynthJackServerGone : public SynthJack, public testing::WithParamInterface<bool> {};

TEST_P(SynthJackServerGone, AMessageAndTheCloseReturn)
{
    const bool Sleeping = GetParam();
    auto Synth = OpenSynth();
    ASSERT_NE(Synth, nullptr);
    {
        TJackRecorder Recorder; // closes before the kill (see JackServerRestart.h)
        ASSERT_TRUE(Recorder.ConnectFrom(Left));
        if (Sleeping)
            PlayNoteAndSleep(*Synth, Recorder);
        else
            Synth->ShortMessage(NoteOn);
    }
    ASSERT_TRUE(KillJackServer());
    RunWithHangGuard("the synthesizer after its server's end", [&Synth] {
        Synth->ShortMessage(NoteOn);
        Synth->ShortMessage(NoteOff);
        Synth.reset();
    });
    ASSERT_TRUE(StartJackServer());
}

INSTANTIATE_TEST_SUITE_P(AwakeOrAsleep, SynthJackServerGone, testing::Bool(),
    [](const testing::TestParamInfo<bool>& Info) { return Info.param ? "Asleep" : "Awake"; });

} // namespace

namespace {

// The program's MIDI client looks for the server again at once after its end, while
// the synthesizer's client closes.
TEST_F(SynthJack, TheServerEndingBesideTheProgramsMidiClientBreaksNothing)
{
    auto Synth = OpenSynth();
    ASSERT_NE(Synth, nullptr);
    std::shared_ptr<TJackClient> Midi = TJackClient::Open("Bivoxa");
    ASSERT_NE(Midi, nullptr);
    TJackPort* Port = Midi->Register("Port A", JackPortIsOutput);
    ASSERT_NE(Port, nullptr);
    ASSERT_TRUE(KillJackServer());
    ASSERT_TRUE(Eventually([&Midi] { return Midi->ServerGone(); }));
    std::this_thread::sleep_for(1s); // the MIDI client tries to open again meanwhile
    RunWithHangGuard("closing after the server's end", [&Synth, &Midi, Port] {
        Synth.reset();
        Midi->Unregister(Port);
        Midi.reset();
    });
    ASSERT_TRUE(StartJackServer());
}

} // namespace

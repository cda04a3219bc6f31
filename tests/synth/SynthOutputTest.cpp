// The built-in synthesizer rendered to WAV files: what is heard, and when, is read
// back from the file, whose own time axis is the measure.
#include "SoundFontBytes.h"
#include "TempDir.h"
#include "WavLevels.h"
#include "midi/SendAt.h"
#include "midi/cmpMidiOutput.h"
#include "platform/DeviceLog.h"
#include "platform/MidiDevices.h"
#include "platform/MidiDevicesLoopback.h"
#include "platform/MidiDevicesRtMidi.h"
#include "platform/PeriodicTimer.h"
#include "platform/SynthOutput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

const char* const SmallSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
using Wav::LevelWindowMs;
using Wav::Loudest;
using Wav::Onsets;
using Wav::SilenceLevel;

// The samples of a 16-bit stereo WAV file at the synthesizer's rate.
std::vector<int16_t> ReadWav(const std::string& Path)
{
    Wav::TFile File = Wav::Read(Path);
    EXPECT_EQ(File.Channels, 2u);
    EXPECT_EQ(File.SampleRate, static_cast<uint32_t>(Wav::Rate));
    EXPECT_EQ(File.Bits, 16u);
    EXPECT_EQ(File.DataBytes, File.FileBytes - 44);
    return std::move(File.Samples);
}

void SetAudio(const std::string& Value) { ::setenv("BIVOXA_SYNTH_AUDIO", Value.c_str(), 1); }

using TClock = std::chrono::steady_clock;

// Moments on the file's axis: the open's start is when the device announced it.
using Wav::TFileTime;

// A port that notes when its device announced the open.
class TAnnouncingPort : public TMidiOutputPort {
public:
    using TMidiOutputPort::TMidiOutputPort;
    void DeviceMessage(uint32_t Message, uintptr_t, uintptr_t) override
    {
        if (Message == mnOutputOpen)
            OpenedAt = TClock::now();
    }
    TClock::time_point OpenedAt;
};

// A port on the synthesizer rendering to a WAV file.
class TRendering {
public:
    TRendering()
    {
        SetSoundFontPath(SmallSoundFont);
        SetAudio("file:" + WavPath());
        Port.SetPortId(0);
        Port.SetActive(true);
        FReturnedAt = TClock::now();
    }

    TFileTime Now() const
    {
        const TClock::time_point At = TClock::now();
        return {Ms(At - FReturnedAt), Ms(At - Port.OpenedAt)};
    }

    TFileTime Send(uint8_t Status, uint8_t Data1, uint8_t Data2 = 0)
    {
        const TFileTime At = Now();
        Port.SendEvent(MakeShortEvent(Status, Data1, Data2));
        return At;
    }

    static void Wait(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

    // Sends a message due at DueNs (monotonic), as the sequencer hands one ahead.
    void SendAt(int64_t DueNs, uint8_t Status, uint8_t Data1, uint8_t Data2 = 0)
    {
        const TSendAtScope Stamp(DueNs);
        Port.SendEvent(MakeShortEvent(Status, Data1, Data2));
    }

    // Closes the synthesizer and reads what it rendered.
    std::vector<double> Finish() { return Wav::MillisecondLevels(FinishSamples()); }
    std::vector<int16_t> FinishSamples()
    {
        Port.SetActive(false);
        return ReadWav(WavPath());
    }

    TAnnouncingPort Port{nullptr};

private:
    static double Ms(TClock::duration Span) { return std::chrono::duration<double, std::milli>(Span).count(); }
    std::string WavPath() const { return (FDir.Path() / "out.wav").string(); }

    TTempDir FDir;
    TClock::time_point FReturnedAt;
};

// A note held at channel volume 100, whose dry sound channel volume 0 ends after
// 200 ms, leaving its reverb ringing; released 200 ms later, then RestMs pass. Gives
// the moment the dry sound was silenced.
TFileTime HoldWithReverbOnly(TRendering& Rendering, int RestMs)
{
    Rendering.Send(0xB0, 7, 100);
    Rendering.Send(0x90, 60, 120);
    TRendering::Wait(200);
    const TFileTime DrySilenced = Rendering.Send(0xB0, 7, 0);
    TRendering::Wait(200);
    Rendering.Send(0x80, 60);
    TRendering::Wait(RestMs);
    return DrySilenced;
}

class TLogCapture {
public:
    TLogCapture()
    {
        SetDeviceLogSink([this](const std::string& Line) { FLines.push_back(Line); });
    }
    ~TLogCapture() { SetDeviceLogSink({}); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    bool Has(const std::string& Text) const
    {
        return std::any_of(FLines.begin(), FLines.end(), [&](const std::string& Line) { return Line.find(Text) != std::string::npos; });
    }

private:
    std::vector<std::string> FLines;
};

class SynthRender : public testing::Test {
protected:
    void SetUp() override
    {
        if (::access(SmallSoundFont, R_OK) != 0)
            GTEST_SKIP() << SmallSoundFont << " is missing: scripts/setup installs it";
    }
};

TEST(SynthDevices, ListedFirstWithTheOtherOutputsShiftedByOne)
{
    const std::vector<std::string> Expected{BuiltInSynthName, "Synth A", "Synth B", "Synth C"};
    EXPECT_EQ(MidiDevices().OutputNames(), Expected);
    TMidiOutputPort Port(nullptr);
    Port.SetPortId(2);
    Port.SetActive(true);
    EXPECT_TRUE(LoopbackMidiDevices()->IsOpen(1));
    Port.SetActive(false);
}

TEST(SynthDevices, OnlyDeviceWithoutAlsaOrJack)
{
    if (::access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    ::setenv("JACK_DEFAULT_SERVER", "bivoxa-no-such-server", 1);
    const auto Layer = WithBuiltInSynth(CreateRtMidiDevices(false));
    ::unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_EQ(Layer->OutputNames(), std::vector<std::string>{BuiltInSynthName});
}

TEST_F(SynthRender, BothPortsShareOneSynthesizer)
{
    TRendering Rendering;
    TMidiOutputPort Second(nullptr);
    Second.SetPortId(0);
    Second.SetActive(true);
    EXPECT_EQ(Second.Handle(), Rendering.Port.Handle());
    Second.SetActive(false);
}

TEST_F(SynthRender, NotesStartWithin20msOfTheirNoteOnsAndNotBefore)
{
    TRendering Rendering;
    std::vector<TFileTime> NoteOns;
    Rendering.Send(0xC0, 13); // Xylophone: a sharp attack and a short ring
    TRendering::Wait(150);
    for (uint8_t Note : {60, 64, 67, 72}) {
        NoteOns.push_back(Rendering.Send(0x90, Note, 120));
        TRendering::Wait(100);
        Rendering.Send(0x80, Note);
        TRendering::Wait(200);
    }
    const std::vector<double> Levels = Rendering.Finish();

    const TFileTime First = NoteOns.front();
    EXPECT_LT(Loudest(Levels, 0, First.From()), SilenceLevel);
    EXPECT_GT(Loudest(Levels, First.To(), First.To() + 100), 10 * SilenceLevel);
    const std::vector<double> Found = Onsets(Levels);
    ASSERT_EQ(Found.size(), NoteOns.size());
    for (size_t I = 0; I < NoteOns.size(); ++I) {
        EXPECT_GE(Found[I], NoteOns[I].Earliest) << "note " << I;
        EXPECT_LE(Found[I], NoteOns[I].Latest + 20) << "note " << I;
    }
}

// The first frame from From on whose left sample is louder than a note's start.
size_t OnsetFrame(const std::vector<int16_t>& Samples, size_t From)
{
    for (size_t Frame = From; Frame * 2 < Samples.size(); ++Frame)
        if (std::abs(Samples[Frame * 2]) > 1000)
            return Frame;
    return SIZE_MAX;
}

// Two alike notes 1.5 s apart, a whole number of FluidSynth's blocks: the first handed
// well ahead of its time, the second well after it (a timer thread woken late). Each
// lands on the block of its own time, so their onsets lie exactly 1.5 s apart.
TEST_F(SynthRender, NotesHandedWithTheirTimeLandOnItWhetherEarlyOrLate)
{
    TRendering Rendering;
    Rendering.Send(0xC0, 13); // Xylophone: a sharp attack and a short ring
    TRendering::Wait(150);
    constexpr int64_t Apart = 1500000000, Ms = 1000000;
    const int64_t First = MonotonicNanoseconds() + 50 * Ms;
    Rendering.SendAt(First, 0x90, 60, 120);
    Rendering.SendAt(First + 100 * Ms, 0x80, 60);
    std::this_thread::sleep_for(std::chrono::nanoseconds(First + Apart + 60 * Ms - MonotonicNanoseconds()));
    Rendering.SendAt(First + Apart, 0x90, 60, 120);
    Rendering.SendAt(First + Apart + 100 * Ms, 0x80, 60);
    TRendering::Wait(300);
    const std::vector<int16_t> Samples = Rendering.FinishSamples();

    const size_t FirstOnset = OnsetFrame(Samples, 0);
    ASSERT_NE(FirstOnset, SIZE_MAX);
    const size_t SecondOnset = OnsetFrame(Samples, FirstOnset + Wav::Rate); // the first has rung out a second later
    ASSERT_NE(SecondOnset, SIZE_MAX);
    EXPECT_NEAR(static_cast<double>(SecondOnset - FirstOnset), 1.5 * Wav::Rate, 1);
}

struct TSilencing {
    const char* Name;
    void (*Silence)(TMidiOutputPort& Port);
};

class SynthSilencing : public SynthRender, public testing::WithParamInterface<TSilencing> {};

// Held notes with the sustain pedal down on two channels, one of them an organ that
// never decays by itself, and full reverb: whatever still sounds afterwards is a
// stuck note or an effect ringing on.
TEST_P(SynthSilencing, IsSilentWithin50ms)
{
    TRendering Rendering;
    Rendering.Send(0xC1, 19); // Church Organ
    for (uint8_t Channel : {0, 1}) {
        Rendering.Send(0xB0 | Channel, 91, 127);
        Rendering.Send(0xB0 | Channel, 64, 127);
    }
    for (uint8_t Note : {48, 55, 60, 64})
        Rendering.Send(0x90, Note, 110);
    Rendering.Send(0x91, 67, 110);
    TRendering::Wait(300);
    const TFileTime Silenced = Rendering.Now();
    GetParam().Silence(Rendering.Port);
    TRendering::Wait(300);
    const std::vector<double> Levels = Rendering.Finish();

    EXPECT_GT(Loudest(Levels, Silenced.From() - 50, Silenced.From()), 10 * SilenceLevel) << "nothing sounded before";
    EXPECT_LT(Loudest(Levels, Silenced.To() + 50 + LevelWindowMs, Levels.size()), SilenceLevel);
}

INSTANTIATE_TEST_SUITE_P(StopAndReset, SynthSilencing,
    testing::Values(
        TSilencing{"StopThenDeviceReset",
            [](TMidiOutputPort& Port) {
                Port.AllNotesOff();
                Port.ResetControllers();
                Port.Handle()->Reset();
            }},
        TSilencing{"DeviceReset", [](TMidiOutputPort& Port) { Port.Handle()->Reset(); }}),
    [](const testing::TestParamInfo<TSilencing>& Info) { return std::string(Info.param.Name); });

// The reverb that Reset mutes comes back with the next note. Channel volume 0 ends
// the dry sound of a held note at once and leaves its reverb ringing, as loud after
// a Reset as before it.
TEST_F(SynthRender, ReverbReturnsWithTheNoteAfterAReset)
{
    TRendering Rendering;
    Rendering.Send(0xB0, 91, 127);
    const TFileTime First = HoldWithReverbOnly(Rendering, 0);
    Rendering.Port.Handle()->Reset();
    const TFileTime Second = HoldWithReverbOnly(Rendering, 0);
    const std::vector<double> Levels = Rendering.Finish();

    const double ReverbBefore = Loudest(Levels, First.To() + 30, First.From() + 150);
    EXPECT_GT(ReverbBefore, SilenceLevel);
    EXPECT_GT(Loudest(Levels, Second.To() + 30, Second.From() + 150), ReverbBefore / 2);
}

// Reverb switched off in the settings reaches the synthesizer open: a held note's
// reverb, left alone by channel volume 0, rings before and is silent after.
TEST_F(SynthRender, ReverbChosenWhileOpenTakesEffectAtOnce)
{
    TRendering Rendering;
    Rendering.Send(0xB0, 91, 127);
    constexpr int ReverbDiesAwayMs = 600;
    const TFileTime On = HoldWithReverbOnly(Rendering, ReverbDiesAwayMs);
    SetSynthEffects({false, 90, true, 20});
    const TFileTime Off = HoldWithReverbOnly(Rendering, ReverbDiesAwayMs);
    SetSynthEffects({});
    const std::vector<double> Levels = Rendering.Finish();

    EXPECT_GT(Loudest(Levels, On.To() + 30, On.From() + 150), 3 * SilenceLevel);
    EXPECT_LT(Loudest(Levels, Off.To() + 30, Off.From() + 150), SilenceLevel);
}

// The device volume scales the synthesizer's own level: none is silence, full
// is the level it opened with.
TEST_F(SynthRender, VolumeScalesTheSound)
{
    TRendering Rendering;
    const auto NoteAt = [&Rendering](uint32_t Volume) {
        Rendering.Port.Handle()->SetVolume(Volume);
        const TFileTime NoteOn = Rendering.Send(0x90, 60, 100);
        TRendering::Wait(100);
        Rendering.Send(0x80, 60);
        TRendering::Wait(300);
        return NoteOn.From();
    };
    const size_t Full = NoteAt(0xFFFFFFFF);
    const size_t None = NoteAt(0);
    const size_t Half = NoteAt(0x80008000);
    const std::vector<double> Levels = Rendering.Finish();

    const double FullLevel = Loudest(Levels, Full, Full + 100);
    EXPECT_GT(FullLevel, 3 * SilenceLevel);
    EXPECT_LT(Loudest(Levels, None, None + 100), SilenceLevel);
    EXPECT_NEAR(Loudest(Levels, Half, Half + 100), FullLevel / 2, FullLevel / 10);
}

// The moments of a chord whose dry sound is cut by channel volume 0 while it
// sounds, leaving only its reverb.
struct TNoteMoments {
    TFileTime On;
    TFileTime DryCut;
};

// A loud chord, so that its reverb stands well above silence.
constexpr uint8_t Chord[] = {48, 55, 60, 64, 67};

TNoteMoments PlayNoteThenCutItsDrySound(TRendering& Rendering)
{
    TNoteMoments Moments;
    Moments.On = Rendering.Now();
    for (uint8_t Note : Chord)
        Rendering.Send(0x90, Note, 127);
    TRendering::Wait(300);
    Moments.DryCut = Rendering.Send(0xB0, 7, 0);
    TRendering::Wait(150);
    for (uint8_t Note : Chord)
        Rendering.Send(0x80, Note);
    TRendering::Wait(600); // the reverb dies away
    return Moments;
}

double DryLevel(const std::vector<double>& Levels, const TNoteMoments& Note)
{
    return Loudest(Levels, Note.On.To(), Note.On.From() + 150);
}

double ReverbLevel(const std::vector<double>& Levels, const TNoteMoments& Note)
{
    return Loudest(Levels, Note.DryCut.To() + 30, Note.DryCut.From() + 150);
}

struct TBookController {
    const char* Name;
    uint8_t Controller;
    uint8_t Other; // a value that sounds different from the books' one
    double (*Level)(const std::vector<double>& Levels, const TNoteMoments& Note);
};

class SynthBookControllers : public SynthRender, public testing::WithParamInterface<TBookController> {};

// The ports' books take a device just opened to have these controller values and
// restore them after a song, so the synthesizer must start with them, and a song's
// reset must leave them: else the first song would sound otherwise than the next.
TEST_P(SynthBookControllers, AreWhereAnOpenOrAResetLeavesThem)
{
    const TBookController& Case = GetParam();
    const auto BookValue = static_cast<uint8_t>(DefaultControllerValues[Case.Controller]);
    TRendering Rendering;
    const auto ResetThenSet = [&Rendering, &Case](int Value) {
        const uint8_t GsReset[] = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
        Rendering.Port.SendSysex(GsReset, sizeof GsReset);
        Rendering.Port.FlushSysex();
        if (Value >= 0)
            Rendering.Send(0xB0, Case.Controller, static_cast<uint8_t>(Value));
        return PlayNoteThenCutItsDrySound(Rendering);
    };
    const TNoteMoments AtOpen = PlayNoteThenCutItsDrySound(Rendering);
    const TNoteMoments AfterReset = ResetThenSet(-1);
    const TNoteMoments AtBookValue = ResetThenSet(BookValue);
    const TNoteMoments AtOtherValue = ResetThenSet(Case.Other);
    const std::vector<double> Levels = Rendering.Finish();

    const double Expected = Case.Level(Levels, AtBookValue);
    ASSERT_GT(Expected, 2 * SilenceLevel);
    EXPECT_GT(std::abs(Case.Level(Levels, AtOtherValue) - Expected), 0.15 * Expected) << "the controller is not heard";
    EXPECT_NEAR(Case.Level(Levels, AtOpen), Expected, 0.1 * Expected);
    EXPECT_NEAR(Case.Level(Levels, AfterReset), Expected, 0.1 * Expected);
}

INSTANTIATE_TEST_SUITE_P(Defaults, SynthBookControllers,
    testing::Values(TBookController{"Volume", 7, 127, &DryLevel}, TBookController{"ReverbSend", 91, 0, &ReverbLevel}),
    [](const testing::TestParamInfo<TBookController>& Info) { return std::string(Info.param.Name); });

struct TSystemReset {
    const char* Name;
    std::vector<uint8_t> Bytes;
};

class SynthSystemReset : public SynthRender, public testing::WithParamInterface<TSystemReset> {};

// Channel volume 0 silences a note; a reset through the port restores the volume,
// so the next note is heard only if the synthesizer took the system-exclusive data.
TEST_P(SynthSystemReset, RestoresTheControllers)
{
    TRendering Rendering;
    Rendering.Send(0xB0, 7, 0);
    Rendering.Send(0x90, 60, 100);
    TRendering::Wait(100);
    Rendering.Send(0x80, 60);
    const std::vector<uint8_t>& Reset = GetParam().Bytes;
    Rendering.Port.SendSysex(Reset.data(), static_cast<int32_t>(Reset.size()));
    Rendering.Port.FlushSysex();
    TRendering::Wait(50);
    const TFileTime NoteOn = Rendering.Send(0x90, 60, 100);
    TRendering::Wait(100);
    const std::vector<double> Levels = Rendering.Finish();

    EXPECT_LT(Loudest(Levels, 0, NoteOn.From()), SilenceLevel);
    EXPECT_GT(Loudest(Levels, NoteOn.To(), NoteOn.To() + 50), 3 * SilenceLevel);
}

INSTANTIATE_TEST_SUITE_P(Sysex, SynthSystemReset,
    testing::Values(TSystemReset{"GmSystemOn", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
        TSystemReset{"GsReset", {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}},
        TSystemReset{"XgSystemOn", {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}}),
    [](const testing::TestParamInfo<TSystemReset>& Info) { return std::string(Info.param.Name); });

TEST_F(SynthRender, CutShortSystemExclusiveIsReportedFailed)
{
    TRendering Rendering;
    uint8_t CutShort[] = {0xF0, 0x7E, 0x7F, 0x09};
    TMidiBuffer Buffer;
    Buffer.Data = CutShort;
    Buffer.Length = sizeof CutShort;
    Rendering.Port.Handle()->LongMessage(Buffer);
    EXPECT_EQ(Buffer.Flags.load(), mbDone | mbFailed);
    Rendering.Finish();
}

struct TFailedOpen {
    const char* Name;
    std::string SoundFont; // with {dir} for the test's folder
    std::string Audio;     // BIVOXA_SYNTH_AUDIO, with {dir} for the test's folder
    std::string Reason;    // what the log and LastSynthOpenError say
    TSynthFailure Failure; // what LastSynthOpenFailure says
};

class SynthOpenFailure : public SynthRender, public testing::WithParamInterface<TFailedOpen> {};

TEST_P(SynthOpenFailure, LeavesItClosedAndSaysWhy)
{
    TTempDir Dir;
    Dir.Write("broken.sf2", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'n', 'o', 'n', 'e'});
    Dir.Write("overstated.sf2", SoundFontBytes::Declaring(SoundFontBytes::SoundFont(), "smpl", 0xE0000000));
    Dir.Write("overlapping.sf3", SoundFontBytes::SoundFont({3, 0, 200}));
    Dir.Write("misnamed.sf2", SoundFontBytes::Renamed(SoundFontBytes::SoundFont(), "pbag", "xbag"));
    std::filesystem::create_directory(Dir.Path() / "folder.sf2");
    const TFailedOpen& Case = GetParam();
    const auto InDir = [&Dir](std::string Text) {
        const size_t At = Text.find("{dir}");
        return At == std::string::npos ? Text : Text.replace(At, 5, Dir.Path().string());
    };
    SetSoundFontPath(InDir(Case.SoundFont));
    SetAudio(InDir(Case.Audio));
    TLogCapture Log;
    TMidiOutputPort Port(nullptr);
    Port.SetPortId(0);
    EXPECT_THROW(Port.SetActive(true), EMidiOutputPort);
    EXPECT_FALSE(Port.Active());
    const std::string Reason = InDir(Case.Reason);
    EXPECT_NE(LastSynthOpenError().find(Reason), std::string::npos) << LastSynthOpenError();
    EXPECT_EQ(LastSynthOpenFailure(), Case.Failure);
    EXPECT_EQ(LastSynthOpenFailedOnSoundFont(), IsSoundFontFailure(Case.Failure));
    EXPECT_TRUE(Log.Has(Reason));
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(Open, SynthOpenFailure,
    testing::Values(
        TFailedOpen{"MissingSoundFont", "{dir}/missing.sf2", "file:{dir}/out.wav",
            "the sound font {dir}/missing.sf2 does not exist", TSynthFailure::SoundFontMissing},
        TFailedOpen{"SoundFontInAMissingFolder", "{dir}/missing/x.sf2", "file:{dir}/out.wav",
            "the sound font {dir}/missing/x.sf2 does not exist", TSynthFailure::SoundFontMissing},
        TFailedOpen{"SoundFontThatIsAFolder", "{dir}/folder.sf2", "file:{dir}/out.wav",
            "the sound font {dir}/folder.sf2 is not a file", TSynthFailure::SoundFontUnreadable},
        TFailedOpen{"BrokenSoundFont", "{dir}/broken.sf2", "file:{dir}/out.wav",
            "the sound font {dir}/broken.sf2 cannot be loaded", TSynthFailure::SoundFontInvalid},
        TFailedOpen{"SoundFontThatFluidSynthRefuses", "{dir}/misnamed.sf2", "file:{dir}/out.wav",
            "the sound font {dir}/misnamed.sf2 cannot be loaded: ", TSynthFailure::SoundFontInvalid},
        TFailedOpen{"SoundFontDeclaringGigabytesOfSamples", "{dir}/overstated.sf2", "file:{dir}/out.wav",
            "the sound font {dir}/overstated.sf2 declares more than it holds: its chunk 'smpl'", TSynthFailure::SoundFontOverstated},
        TFailedOpen{"SoundFontWhoseSamplesReadOneByOneOverlap", "{dir}/overlapping.sf3", "file:{dir}/out.wav",
            "the sound font {dir}/overlapping.sf3 declares more than it holds: its 200 samples", TSynthFailure::SoundFontOverstated},
        TFailedOpen{"UnwritableAudioFile", SmallSoundFont, "file:{dir}/no/such/folder/out.wav",
            "the audio file {dir}/no/such/folder/out.wav cannot be written", TSynthFailure::NoAudioOutput},
        TFailedOpen{"UnknownAudioDriver", SmallSoundFont, "no-such-driver", "no audio output could be opened (no-such-driver",
            TSynthFailure::NoAudioOutput}),
    [](const testing::TestParamInfo<TFailedOpen>& Info) { return std::string(Info.param.Name); });

// Sound fonts that hold what they declare open: the plain one, one with the low
// bytes of 24-bit samples, and one whose samples overlap where they are read in one piece.
TEST_F(SynthRender, OpensWithAWholeSoundFontOfEachShape)
{
    for (const SoundFontBytes::TShape& Shape : {SoundFontBytes::TShape{}, SoundFontBytes::TShape{2, 4, 1, true},
             SoundFontBytes::TShape{2, 1, 200}}) {
        TTempDir Dir;
        SetSoundFontPath(Dir.Write("whole.sf2", SoundFontBytes::SoundFont(Shape)));
        SetAudio("file:" + (Dir.Path() / "out.wav").string());
        TMidiOutputPort Port(nullptr);
        Port.SetPortId(0);
        EXPECT_NO_THROW(Port.SetActive(true));
        EXPECT_TRUE(Port.Active()) << "version " << Shape.Major << "." << Shape.Minor << ", " << Shape.Samples << " samples";
        Port.SetActive(false);
    }
}

TEST_F(SynthRender, OpensAgainAfterAFailedOpen)
{
    SetSoundFontPath("/no/such/sound.sf2");
    TMidiOutputPort Port(nullptr);
    Port.SetPortId(0);
    EXPECT_THROW(Port.SetActive(true), EMidiOutputPort);
    TRendering Rendering;
    EXPECT_TRUE(Rendering.Port.Active());
    EXPECT_EQ(LastSynthOpenError(), "");
    EXPECT_EQ(LastSynthOpenFailure(), TSynthFailure::None);
    EXPECT_FALSE(LastSynthOpenFailedOnSoundFont());
    Rendering.Finish();
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("BIVOXA_MIDI_API", "loopback", 1);
    ::setenv("BIVOXA_LOOPBACK_SYNTH", "1", 1);
    LoopbackMidiDevices()->SetDevices({"Synth A", "Synth B", "Synth C"}, {});
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

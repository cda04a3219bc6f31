// Songs rendered to audio files and read back: the same bytes on every run, each
// note where its time puts it, every format libsndfile reads back, stems,
// mutes and transposition as the split applies them, the tails, and no file
// left by a render cancelled or failed.
#include "RenderSongs.h"
#include "render/RenderJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using namespace RenderSongs;

// A few steps of a 16-bit file: the least that FluidSynth's leftovers round to is one.
constexpr float Audible16 = 4.0f / 32768;

// FluidSynth starts a voice at the start of its next block of 64 frames: a note
// sent at its exact frame sounds at most that much later, never earlier.
constexpr size_t FluidSynthBlock = 64;

TBytes FileBytes(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

std::vector<std::string> FilesIn(const TTempDir& Dir)
{
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}

class Render : public testing::Test {
protected:
    // Renders Notes (at 120 beats a minute unless Tempi say otherwise) into Name.
    TRenderResult RenderNotes(const std::vector<TNote>& Notes, const std::string& Name, TRenderRequest Request = {},
        const std::vector<TTempo>& Tempi = {{0, 500000}})
    {
        Request.Song = Dir.Write("song.mid", Song(Tempi, Notes));
        Request.SoundFont = SoundFont;
        Request.Target = Target(Name);
        return RenderSong(Request, Report, Cancel);
    }

    std::string Target(const std::string& Name) const { return (Dir.Path() / Name).string(); }
    TAudio RenderRinging(const std::string& Name, const TSynthEffects& Effects);

    TTempDir Dir;
    const std::string SoundFont = Dir.Write("tiny.sf2", SoundFontBytes::SoundFont());
    TRenderProgressReport Report;
    std::atomic<bool> Cancel{false};
};

TEST_F(Render, GivesTheSameBytesOnEveryRun)
{
    const std::vector<TNote> Notes{{0, 0, 60}, {333, 1, 64}, {1000, 0, 67}};
    for (const TAudioFormat Format : {TAudioFormat::Wav16, TAudioFormat::Flac, TAudioFormat::OggVorbis}) {
        TRenderRequest Request;
        Request.Format = Format;
        ASSERT_EQ(RenderNotes(Notes, "first", Request).Outcome, TRenderOutcome::Written);
        ASSERT_EQ(RenderNotes(Notes, "second", Request).Outcome, TRenderOutcome::Written);
        const TBytes First = FileBytes(Target("first"));
        EXPECT_GT(First.size(), 44u);
        EXPECT_EQ(First, FileBytes(Target("second")));
    }
}

struct TOnsetCase {
    const char* Name;
    std::vector<TTempo> Tempi;
    int32_t Tick;
    int32_t TempoPercent;
    int SampleRate;
    size_t Frame; // where the note is due, worked out by hand
};

class RenderOnsets : public Render, public testing::WithParamInterface<TOnsetCase> {};

TEST_P(RenderOnsets, SoundAtTheirFrame)
{
    const TOnsetCase& Case = GetParam();
    TRenderRequest Request;
    Request.Format = TAudioFormat::Wav24;
    Request.SampleRate = Case.SampleRate;
    Request.TempoPercent = Case.TempoPercent;
    ASSERT_EQ(RenderNotes({{0, 0, 60}, {Case.Tick, 0, 60}}, "out.wav", Request, Case.Tempi).Outcome, TRenderOutcome::Written);
    const TAudio Audio = ReadAudio(Target("out.wav"));
    ASSERT_EQ(Audio.SampleRate, Case.SampleRate);
    const std::vector<size_t> Onsets = RenderSongs::Onsets(Audio);
    ASSERT_EQ(Onsets.size(), 2u);
    EXPECT_LT(Onsets[0], FluidSynthBlock);
    EXPECT_GE(Onsets[1], Case.Frame);
    EXPECT_LT(Onsets[1], Case.Frame + FluidSynthBlock);
}

INSTANTIATE_TEST_SUITE_P(TempiAndPercentages, RenderOnsets,
    testing::Values(TOnsetCase{"Tempo120", {{0, 500000}}, 481, 100, 48000, 24050},
        TOnsetCase{"Tempo120AtHalfSpeed", {{0, 500000}}, 481, 50, 48000, 48100},
        TOnsetCase{"Tempo120AtDoubleSpeed", {{0, 500000}}, 1201, 200, 44100, 27586},
        TOnsetCase{"Tempo150At150Percent", {{0, 400000}}, 723, 150, 44100, 17714},
        TOnsetCase{"TempoChangeAt75Percent", {{0, 500000}, {960, 250000}}, 1441, 75, 44100, 73531}),
    [](const testing::TestParamInfo<TOnsetCase>& Info) { return std::string(Info.param.Name); });

TEST_F(Render, FlacIsTheWavSampleForSampleAndOggHoldsTheSameNotes)
{
    const std::vector<TNote> Notes{{0, 0, 60}, {960, 0, 72}};
    const auto RenderAs = [&](TAudioFormat Format, const std::string& Name) {
        TRenderRequest Request;
        Request.Format = Format;
        Request.SampleRate = 48000;
        EXPECT_EQ(RenderNotes(Notes, Name, Request).Outcome, TRenderOutcome::Written);
        return ReadAudio(Target(Name));
    };
    const TAudio Wav = RenderAs(TAudioFormat::Wav16, "out.wav");
    const TAudio Flac = RenderAs(TAudioFormat::Flac, "out.flac");
    const TAudio Ogg = RenderAs(TAudioFormat::OggVorbis, "out.ogg");
    EXPECT_EQ(Flac.Format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_EQ(Ogg.Format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    ASSERT_GT(Wav.Frames(), 48000u);
    ASSERT_EQ(Flac.Samples.size(), Wav.Samples.size());
    for (size_t Sample = 0; Sample < Wav.Samples.size(); ++Sample) // libsndfile rounds apart by a step at most
        ASSERT_NEAR(Flac.Samples[Sample], Wav.Samples[Sample], 1.0f / 32768) << Sample;
    EXPECT_EQ(Ogg.SampleRate, 48000);
    EXPECT_EQ(Ogg.Channels, 2);
    EXPECT_EQ(Ogg.Frames(), Wav.Frames());
    const std::vector<size_t> WavOnsets = Onsets(Wav, 0.01f), OggOnsets = Onsets(Ogg, 0.01f);
    ASSERT_EQ(WavOnsets.size(), 2u);
    ASSERT_EQ(OggOnsets.size(), 2u);
    for (size_t Note = 0; Note < 2; ++Note)
        EXPECT_NEAR(static_cast<double>(OggOnsets[Note]), static_cast<double>(WavOnsets[Note]), 480.0); // 10 ms
}

TEST_F(Render, CancelledLeavesNoFile)
{
    Report = [this](const TRenderProgress& Progress) {
        if (Progress.Fraction > 0.2)
            Cancel.store(true);
    };
    std::vector<TNote> Notes;
    for (int32_t Beat = 0; Beat < 40; ++Beat)
        Notes.push_back({Beat * Ppqn, 0, 60});
    TRenderRequest Request;
    Request.Stems = true;
    Request.ChannelPorts = ChannelPortsOfMask(0xFFFE); // channel 1 to Port B, the rest to Port A
    const TRenderResult Result = RenderNotes(Notes, "out.wav", Request);
    EXPECT_EQ(Result.Outcome, TRenderOutcome::Cancelled);
    EXPECT_TRUE(Result.Files.empty());
    EXPECT_EQ(FilesIn(Dir), (std::vector<std::string>{"song.mid", "tiny.sf2"}));
}

struct TFailure {
    const char* Name;
    std::string Song;      // with {dir}; empty: a song of the test's
    std::string SoundFont; // with {dir}; empty: the test's sound font
    std::string Target;    // with {dir}
    std::string Error;     // with {dir}
};

class RenderFailure : public Render, public testing::WithParamInterface<TFailure> {
protected:
    std::string InDir(std::string Text) const
    {
        if (const size_t At = Text.find("{dir}"); At != std::string::npos)
            Text.replace(At, 5, Dir.Path().string());
        return Text;
    }
};

TEST_P(RenderFailure, SaysWhyAndLeavesNoFile)
{
    const TFailure& Case = GetParam();
    Dir.Write("broken.sf2", {'R', 'I', 'F', 'F'});
    TRenderRequest Request;
    Request.Song = Case.Song.empty() ? Dir.Write("song.mid", Song({{0, 500000}}, {{0, 0, 60}})) : InDir(Case.Song);
    Request.SoundFont = Case.SoundFont.empty() ? SoundFont : InDir(Case.SoundFont);
    Request.Target = InDir(Case.Target);
    const std::vector<std::string> Before = FilesIn(Dir);
    const TRenderResult Result = RenderSong(Request, {}, Cancel);
    EXPECT_EQ(Result.Outcome, TRenderOutcome::Failed);
    EXPECT_EQ(Result.Error, InDir(Case.Error));
    EXPECT_EQ(FilesIn(Dir), Before);
}

INSTANTIATE_TEST_SUITE_P(Render, RenderFailure,
    testing::Values(TFailure{"MissingSong", "{dir}/missing.mid", "", "{dir}/out.wav", "Nie można wczytać utworu {dir}/missing.mid."},
        TFailure{"MissingSoundFont", "", "{dir}/missing.sf2", "{dir}/out.wav", "Nie ma banku brzmień {dir}/missing.sf2."},
        TFailure{"BrokenSoundFont", "", "{dir}/broken.sf2", "{dir}/out.wav", "Nie można wczytać banku brzmień {dir}/broken.sf2."},
        TFailure{"TargetInAMissingFolder", "", "", "{dir}/missing/out.wav", "Nie można utworzyć pliku {dir}/missing/out.wav."}),
    [](const testing::TestParamInfo<TFailure>& Info) { return std::string(Info.param.Name); });

TEST_F(Render, StemsHoldTheChannelsOfTheirPortOnly)
{
    TRenderRequest Request;
    Request.Stems = true;
    Request.PortCount = 3;
    TChannelPorts Matrix = ChannelPortsOfMask(0xFFFF);
    Matrix[1] = PortBit(2);               // channel 2 to Port C
    Matrix[2] = PortBit(0) | PortBit(2);  // channel 3 layered on Port A and Port C
    Request.ChannelPorts = Matrix;
    const TRenderResult Result = RenderNotes({{0, 0, 60}, {960, 1, 60}, {1920, 2, 60}}, "song.wav", Request);
    ASSERT_EQ(Result.Outcome, TRenderOutcome::Written);
    EXPECT_EQ(Result.Files, (std::vector<std::string>{Target("song-A.wav"), Target("song-C.wav")}));
    const auto NotesIn = [this](const std::string& Name) {
        std::vector<size_t> Beats;
        for (const size_t Frame : Onsets(ReadAudio(Target(Name)), Audible16))
            Beats.push_back(Frame / 22050); // half a second a beat at 44.1 kHz
        return Beats;
    };
    EXPECT_EQ(NotesIn("song-A.wav"), (std::vector<size_t>{0, 4}));
    EXPECT_EQ(NotesIn("song-C.wav"), (std::vector<size_t>{2, 4}));
}

// The saw's periods in Count frames from From: its tops, the peaks above half its height.
size_t Periods(const TAudio& Audio, size_t From, size_t Count)
{
    const auto Left = [&Audio](size_t Frame) { return Audio.Samples[2 * Frame]; };
    float Highest = 0;
    for (size_t Frame = From; Frame < From + Count; ++Frame)
        Highest = std::max(Highest, Left(Frame));
    size_t Found = 0;
    for (size_t Frame = From + 1; Frame + 1 < From + Count; ++Frame)
        if (Left(Frame) > Highest / 2 && Left(Frame) > Left(Frame - 1) && Left(Frame) >= Left(Frame + 1))
            ++Found;
    return Found;
}

TEST_F(Render, MutesAndTransposesAsTheSplitDoes)
{
    TRenderRequest Request;
    Request.MutedChannels = 0x0002; // channel 2
    Request.Transpose = 12;
    ASSERT_EQ(RenderNotes({{0, 0, 60}, {960, 1, 60}}, "moved.wav", Request).Outcome, TRenderOutcome::Written);
    ASSERT_EQ(RenderNotes({{0, 0, 60}, {960, 1, 60}}, "plain.wav").Outcome, TRenderOutcome::Written);
    const TAudio Moved = ReadAudio(Target("moved.wav")), Plain = ReadAudio(Target("plain.wav"));
    EXPECT_EQ(Onsets(Plain, Audible16).size(), 2u);
    ASSERT_EQ(Onsets(Moved, Audible16).size(), 1u);
    const size_t Plainly = Periods(Plain, 200, 1500), Moving = Periods(Moved, 200, 1500);
    EXPECT_GT(Plainly, 10u);
    EXPECT_NEAR(static_cast<double>(Moving), 2.0 * Plainly, 2.0); // an octave up
}

// An eighth note with the channel's reverb send full up, rendered with Effects into a 24-bit file.
TAudio Render::RenderRinging(const std::string& Name, const TSynthEffects& Effects)
{
    const TBytes Ringing = Concat({Header(0, 1, Ppqn),
        TrackOf({{0, {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}}, {0, {0xB0, 91, 127}}, {0, {0x90, 60, 127}}, {240, {0x80, 60, 0}}})});
    TRenderRequest Request;
    Request.Song = Dir.Write("ringing.mid", Ringing);
    Request.SoundFont = SoundFont;
    Request.Target = Target(Name);
    Request.Format = TAudioFormat::Wav24;
    Request.Effects = Effects;
    EXPECT_EQ(RenderSong(Request, {}, Cancel).Outcome, TRenderOutcome::Written);
    return ReadAudio(Target(Name));
}

// The note's end at 120 beats a minute: an eighth.
constexpr size_t RingingNoteOff = 44100 / 4;

// The loudest frame from From to the file's end; 0 when the file ends before.
float PeakFrom(const TAudio& Audio, size_t From)
{
    float Peak = 0;
    for (size_t Frame = From; Frame < Audio.Frames(); ++Frame)
        Peak = std::max(Peak, Audio.Peak(Frame));
    return Peak;
}

// The loudest frame of the Count frames from From.
float PeakIn(const TAudio& Audio, size_t From, size_t Count)
{
    float Peak = 0;
    for (size_t Frame = From; Frame < std::min(From + Count, Audio.Frames()); ++Frame)
        Peak = std::max(Peak, Audio.Peak(Frame));
    return Peak;
}

TEST_F(Render, AppliesTheChannelVolumesAndSoloInForce)
{
    const std::vector<TNote> Notes = {{0, 0, 60}, {960, 1, 60}}; // channel 1, then channel 2 a second later
    TRenderRequest Quieter;
    Quieter.Mix.Volumes[0] = 50;
    TRenderRequest Soloed;
    Soloed.Mix.Soloed = 0x0002;
    ASSERT_EQ(RenderNotes(Notes, "plain.wav").Outcome, TRenderOutcome::Written);
    ASSERT_EQ(RenderNotes(Notes, "quieter.wav", Quieter).Outcome, TRenderOutcome::Written);
    ASSERT_EQ(RenderNotes(Notes, "soloed.wav", Soloed).Outcome, TRenderOutcome::Written);
    const TAudio Plain = ReadAudio(Target("plain.wav")), Quiet = ReadAudio(Target("quieter.wav"));
    const size_t Second = 44100;
    // The song sends no volume of its own: the default one is scaled.
    EXPECT_LT(PeakIn(Quiet, 0, Second), 0.5f * PeakIn(Plain, 0, Second));
    EXPECT_FLOAT_EQ(PeakIn(Quiet, Second, Second), PeakIn(Plain, Second, Second));
    const std::vector<size_t> Heard = Onsets(ReadAudio(Target("soloed.wav")), Audible16);
    ASSERT_EQ(Heard.size(), 1u);
    EXPECT_GE(Heard.front(), Second);
}

TEST_F(Render, RendersTheTailsToSilenceAndNoFurther)
{
    // The reverb left on: its tail rings long after the note.
    const TAudio Audio = RenderRinging("out.wav", {});
    const size_t NoteOff = RingingNoteOff;
    ASSERT_GT(Audio.Frames(), NoteOff + 44100 / 2);
    EXPECT_LT(Audio.Frames(), NoteOff + 10 * 44100 + 4096);
    EXPECT_GT(Audio.Peak(NoteOff + 4410), Audible); // the reverb rings past the note's end
    for (size_t Frame = Audio.Frames() - 1000; Frame < Audio.Frames(); ++Frame)
        ASSERT_LT(Audio.Peak(Frame), 1.0f / 65536) << Frame; // silent in a 16-bit file
}

// The saw of the small sound font ends within 2,000 frames of the note's end: what sounds later is the reverb.
TEST_F(Render, TakesTheReverbAsTheSettingsGiveIt)
{
    const struct {
        const char* Name;
        TSynthEffects Effects;
        bool Rings;
    } Cases[] = {
        {"defaults.wav", {}, true},
        {"off.wav", {false, 90, true, 20}, false},
        {"level0.wav", {true, 0, true, 20}, false},
    };
    float Loudest = 0;
    for (const auto& Case : Cases) {
        const float Tail = PeakFrom(RenderRinging(Case.Name, Case.Effects), RingingNoteOff + 4410);
        EXPECT_EQ(Tail > Audible, Case.Rings) << Case.Name << " " << Tail;
        if (Case.Rings)
            Loudest = Tail;
    }
    // A fuller level rings louder.
    EXPECT_GT(PeakFrom(RenderRinging("full.wav", {true, 100, true, 20}), RingingNoteOff + 4410), Loudest);
}

TEST_F(Render, ReportsProgressUpToTheWhole)
{
    std::vector<double> Fractions;
    Report = [&Fractions](const TRenderProgress& Progress) { Fractions.push_back(Progress.Fraction); };
    ASSERT_EQ(RenderNotes({{0, 0, 60}, {4800, 0, 60}}, "out.wav").Outcome, TRenderOutcome::Written);
    ASSERT_GT(Fractions.size(), 3u);
    EXPECT_TRUE(std::is_sorted(Fractions.begin(), Fractions.end()));
    EXPECT_LT(Fractions.front(), 0.1);
    EXPECT_EQ(Fractions.back(), 1.0);
}

} // namespace

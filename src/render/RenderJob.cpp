/*
 * Runs one render from request to files. RenderSong builds a TRender and calls Run, which loads
 * and walks the song and opens one synthesizer and writer per output file. Run gives every port a
 * synthesizer or a discarding device and sets up a channel split over those ports. It then
 * alternates rendering blocks up to each event's sample with sending that event, renders the tails
 * and commits the files. FRendered, the count of frames rendered, paces all of this and the
 * progress reports; cancelling surfaces as ERenderCancelled from the next block, and RenderSong
 * maps every outcome to a TRenderResult.
 */
#include "RenderJob.h"

#include "RenderError.h"
#include "RenderSynth.h"
#include "SongWalk.h"
#include "midi/SongPorts.h"
#include "midi/cmpMidiOutput.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

// The cancel flag and progress are checked once per block, so at 44100 Hz a cancel takes effect
// within about 93 ms of rendered sound.
constexpr int BlockFrames = 4096;
constexpr int MaxTailSeconds = 10;
// Below the smallest step of a 16-bit sample: what is quieter is silence.
constexpr float SilentPeak = 1.0f / 65536;

// Thrown only by RenderBlock; it is not an ERender, so RenderSong tells it apart from failures.
class ERenderCancelled {};

// Where a port not heard in stems sends its messages.
class TDiscardDevice : public TMidiOutputDevice {
public:
    void ShortMessage(uint32_t) override {}
    // Marks the buffer done, as a device that had played it would.
    void LongMessage(TMidiBuffer& Buffer) override { Buffer.Flags.fetch_or(mbDone); }
    void Reset() override {}
    void SetVolume(uint32_t) override {}
};

// A synthesizer and the file it renders into.
struct TRenderOutput {
    std::unique_ptr<TRenderSynth> Synth;
    std::unique_ptr<TAudioFileWriter> File;
    std::string FileName;
};

class TRender {
public:
    TRender(const TRenderRequest& Request, const TRenderProgressReport& Report, const std::atomic<bool>& Cancel)
        : FRequest(Request), FReport(Report), FCancel(Cancel), FStarted(std::chrono::steady_clock::now())
    {
    }

    std::vector<std::string> Run()
    {
        TMidiData Song(nullptr);
        LoadSong(Song);
        // A song plays on its own ports only when the request allows it and the song names more
        // than one port.
        const bool OwnPorts = FRequest.SongPorts && SongPortUse(Song).NamesSeveralPorts();
        const std::vector<TSongEvent> Events = WalkSong(Song, {FRequest.SendSysex, OwnPorts});
        FLastEventSample = Events.empty() ? 0 : SampleOf(Events.back());
        // Outputs and ports must exist before OpenSplit, which takes the ports' pointers.
        OpenOutputs(PortsHeard(Song, OwnPorts));
        OpenSplit(OwnPorts);
        // Each event is sent after rendering up to its sample, so it takes effect from that frame;
        // events on one sample render nothing between them.
        for (const TSongEvent& Event : Events) {
            RenderUntil(SampleOf(Event));
            Send(Event);
        }
        RenderTails();
        return Commit();
    }

private:
    void LoadSong(TMidiData& Song)
    {
        try {
            Song.SetFileName(FRequest.Song);
            Song.SetActive(true);
        } catch (const Exception&) {
            throw ERender("Nie można wczytać utworu " + FRequest.Song + ".");
        }
    }

    int64_t SampleOf(const TSongEvent& Event) const
    {
        return SampleOfSongTime(Event.SongNs, FRequest.SampleRate, FRequest.TempoPercent);
    }

    // A request of 1 gives 2, and anything above MaxOutputPorts gives MaxOutputPorts.
    int PortCount() const { return std::clamp(FRequest.PortCount, 2, MaxOutputPorts); }

    // The ports whose sound is written: all of them mixed, or in stems those that
    // carry some channel of the matrix or, for a song on its own ports, those it names.
    TPortSet PortsHeard(const TMidiData& Song, bool OwnPorts) const
    {
        TPortSet Ports = PortsOfMatrix(LimitedToPorts(FRequest.ChannelPorts, PortCount()));
        if (OwnPorts)
            for (const int32_t Number : SongPortUse(Song).Ports)
                Ports |= PortBit(Number < PortCount() ? Number : 0);
        return Ports;
    }

    void OpenOutputs(TPortSet Heard)
    {
        if (!FRequest.Stems) {
            AddOutput(FRequest.Target);
            // Mixed, every port plays on the single synthesizer, so all of them sound in one file.
            for (auto& Port : FPorts)
                Port = OpenPort(FOutputs.front().Synth->NewDevice());
            return;
        }
        for (int Port = 0; Port < MaxOutputPorts; ++Port) {
            if ((Heard & PortBit(Port)) == 0) {
                // An unheard port still gets a port object, so the split can send to it; its
                // messages go nowhere and it has no file.
                FPorts[static_cast<size_t>(Port)] = OpenPort(std::make_unique<TDiscardDevice>());
                continue;
            }
            AddOutput(StemFileName(FRequest.Target, Port));
            // The synthesizer is held by unique_ptr, so the device's pointer to it stays valid
            // when FOutputs grows and moves its elements.
            FPorts[static_cast<size_t>(Port)] = OpenPort(FOutputs.back().Synth->NewDevice());
        }
    }

    void AddOutput(const std::string& FileName)
    {
        TRenderOutput Output;
        // The synthesizer, loading the sound font, comes before the writer, which creates the
        // temporary file. A throw from either leaves the earlier outputs in FOutputs, whose
        // writers remove their files when the TRender is destroyed.
        Output.Synth = std::make_unique<TRenderSynth>(FRequest.SoundFont, FRequest.Effects, FRequest.SampleRate, FCancel);
        Output.File = std::make_unique<TAudioFileWriter>(FileName, FRequest.Format, FRequest.SampleRate);
        Output.FileName = FileName;
        FOutputs.push_back(std::move(Output));
    }

    static std::unique_ptr<TMidiOutputPort> OpenPort(std::unique_ptr<TMidiOutputDevice> Device)
    {
        auto Port = std::make_unique<TMidiOutputPort>(nullptr);
        Port->OpenOwnDevice(std::move(Device));
        return Port;
    }

    void OpenSplit(bool OwnPorts)
    {
        auto Port = [this](size_t Index) { return FPorts[Index].get(); };
        // The split is built over eight ports, port A first.
        FSplit = std::make_unique<TChannelSplit>(std::initializer_list<TMidiOutputPort*>{
            Port(0), Port(1), Port(2), Port(3), Port(4), Port(5), Port(6), Port(7)});
        FSplit->SetPortCount(PortCount());
        FSplit->SetChannelPorts(FRequest.ChannelPorts);
        FSplit->SetSongPorts(OwnPorts);
        FSplit->SetTranspose(FRequest.Transpose);
        for (TChannel Channel = 0; Channel < 16; ++Channel) {
            // Bit n of each mask is TChannel n, counting from 0.
            if (((FRequest.MutedChannels >> Channel) & 1) != 0)
                FSplit->SetChannelMuted(Channel, true);
            if (((FRequest.Mix.Soloed >> Channel) & 1) != 0)
                FSplit->SetChannelSoloed(Channel, true);
            FSplit->SetChannelVolume(Channel, FRequest.Mix.Volumes[Channel]);
        }
        FSplit->StartSong(); // a channel whose song sends no volume is scaled from the default one
    }

    void Send(const TSongEvent& Event)
    {
        // The block holds the bytes after the 0xF0 status, which is put back in front in FSysex,
        // reused from event to event. A 0xF7 block goes out as the song holds it.
        if (Event.Data.Status == 0xF0) {
            FSysex.assign(1, 0xF0);
            FSysex.insert(FSysex.end(), Event.Block, Event.Block + Event.Length);
            FSplit->RouteSysex(Event.Route, FSysex.data(), static_cast<int32_t>(FSysex.size()));
        } else if (Event.Data.Status == 0xF7) {
            FSplit->RouteSysex(Event.Route, Event.Block, Event.Length);
        } else {
            FSplit->RouteShortMessage(Event.Route, Event.Data);
        }
    }

    void RenderUntil(int64_t Sample)
    {
        // From FRendered 0 to sample 10000, this renders blocks of 4096, 4096 and 1808 frames.
        while (FRendered < Sample)
            RenderBlock(static_cast<int>(std::min<int64_t>(BlockFrames, Sample - FRendered)));
    }

    // The peak of the block rendered, over every output.
    float RenderBlock(int Frames)
    {
        if (FCancel.load())
            throw ERenderCancelled();
        float Peak = 0;
        // One block of interleaved stereo: two floats per frame.
        FBuffer.assign(static_cast<size_t>(2 * Frames), 0.0f);
        for (TRenderOutput& Output : FOutputs) {
            // Each output renders into a zeroed buffer and writes it to its own file before the
            // next output reuses it.
            std::fill(FBuffer.begin(), FBuffer.end(), 0.0f);
            Output.Synth->Render(Frames, FBuffer.data());
            Output.File->Write(FBuffer.data(), Frames);
            // The peak covers every output's samples, so the tails end only once all files are
            // quiet.
            for (const float Sample : FBuffer)
                Peak = std::max(Peak, std::fabs(Sample));
        }
        FRendered += Frames;
        ReportProgress();
        return Peak;
    }

    // The voices' release and the effects' tails, until every output is silent.
    void RenderTails()
    {
        // At 44100 Hz the tails are capped at 441000 frames after the last event's sample.
        const int64_t End = FRendered + int64_t{MaxTailSeconds} * FRequest.SampleRate;
        while (FRendered < End) {
            const bool Sounding = std::any_of(FOutputs.begin(), FOutputs.end(),
                [](const TRenderOutput& Output) { return Output.Synth->Sounding(); });
            const float Peak = RenderBlock(static_cast<int>(std::min<int64_t>(BlockFrames, End - FRendered)));
            // Sounding is read before the block, and both tests must pass: with no voice left but
            // reverb still above one 16-bit step, the loop goes on. At least one block is always
            // rendered.
            if (!Sounding && Peak < SilentPeak)
                break;
        }
    }

    std::vector<std::string> Commit()
    {
        // The split and ports are destroyed before the files are committed, while the synthesizers
        // their devices point at still exist.
        FSplit.reset();
        for (auto& Port : FPorts)
            Port.reset();
        std::vector<std::string> Files;
        for (TRenderOutput& Output : FOutputs) {
            // A throw here leaves the remaining writers uncommitted, and they remove their
            // temporary files when destroyed.
            Output.File->Commit();
            Files.push_back(Output.FileName);
        }
        return Files;
    }

    // The song's part is the events' span; the tails are guessed at two seconds.
    void ReportProgress()
    {
        if (!FReport)
            return;
        // With the last event at sample 441000 at 44100 Hz, 529200 frames are expected. At 264600
        // rendered the fraction is 0.5, and after 3 s elapsed about 3 s are left.
        const double Expected = static_cast<double>(FLastEventSample) + 2.0 * FRequest.SampleRate;
        // Capped at 0.99, so 1.0 is reported only by RenderSong after the files are committed.
        const double Fraction = std::min(0.99, static_cast<double>(FRendered) / Expected);
        const double Elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStarted).count();
        FReport({Fraction, Fraction > 0 ? Elapsed * (1 - Fraction) / Fraction : 0});
    }

    // These refer to RenderSong's arguments; the TRender lives only within that call.
    const TRenderRequest& FRequest;
    const TRenderProgressReport& FReport;
    const std::atomic<bool>& FCancel;
    const std::chrono::steady_clock::time_point FStarted;
    int64_t FLastEventSample = 0;
    int64_t FRendered = 0;
    std::vector<float> FBuffer;
    std::vector<uint8_t> FSysex;
    std::vector<TRenderOutput> FOutputs;
    // After the outputs: the ports close, sending their last messages, before the synthesizers go.
    std::array<std::unique_ptr<TMidiOutputPort>, MaxOutputPorts> FPorts;
    std::unique_ptr<TChannelSplit> FSplit;
};

} // namespace

TRenderResult RenderSong(const TRenderRequest& Request, const TRenderProgressReport& Report,
    const std::atomic<bool>& Cancel)
{
    TRenderResult Result;
    try {
        // The TRender is a temporary, so its writers are destroyed before any handler runs, and no
        // uncommitted file remains by then.
        Result.Files = TRender(Request, Report, Cancel).Run();
        Result.Outcome = TRenderOutcome::Written;
        if (Report)
            Report({1.0, 0.0});
    } catch (const ERenderCancelled&) {
        Result.Outcome = TRenderOutcome::Cancelled;
    } catch (const ERender& Error) {
        // An ERender raised while the cancel flag is set, such as a sound font load cut short,
        // counts as cancelled; its message is still kept.
        Result.Outcome = Cancel.load() ? TRenderOutcome::Cancelled : TRenderOutcome::Failed;
        Result.Error = Error.Message();
    }
    return Result;
}

std::string StemFileName(const std::string& Target, int Port)
{
    const size_t Slash = Target.rfind('/');
    const size_t Dot = Target.rfind('.');
    // A dot counts as the extension's only after the last slash: "out/song.wav" with port 0 gives
    // "out/song-A.wav", and "my.dir/song" with port 1 gives "my.dir/song-B".
    const size_t Cut = (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) ? Target.size() : Dot;
    return Target.substr(0, Cut) + "-" + static_cast<char>('A' + Port) + Target.substr(Cut);
}

TChannelMix TChannelMix::Of(const TChannelSplit& Split)
{
    TChannelMix Mix;
    // The volumes the split holds in force, channel by channel, and its solo mask.
    for (TChannel Channel = 0; Channel < 16; ++Channel)
        Mix.Volumes[Channel] = Split.ChannelVolume(Channel);
    Mix.Soloed = Split.SoloedChannels();
    return Mix;
}

std::array<int, 16> TChannelMix::FullVolumes()
{
    std::array<int, 16> Volumes;
    // Every channel starts at the split's full volume percentage.
    Volumes.fill(TChannelSplit::FullVolumePercent);
    return Volumes;
}

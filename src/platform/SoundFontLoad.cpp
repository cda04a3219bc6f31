#include "SoundFontLoad.h"

#include "FluidLog.h"
#include "SoundFontCheck.h"
#include "SynthAudio.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t BufferBytes = 64 * 1024; // FluidSynth reads a sound font's headers a few bytes at a time
constexpr size_t PieceBytes = 1 << 20;    // a large read (the samples) goes in pieces, each after a look at the cancel

// The file being loaded on this thread, as FluidSynth's file callbacks see it.
struct TReading {
    std::string Name; // the name FluidSynth is given for it
    int Fd;
    uint64_t Size;
    const std::atomic<bool>& Cancelled;
    TComplaintsScope& Complaints;
    std::string Said; // FluidSynth's complaints while it read the file
};

thread_local TReading* ReadingHere = nullptr;

// One open of the file: it reads at a position of its own, through a buffer of its own.
class TOpenSoundFont {
public:
    explicit TOpenSoundFont(TReading& Reading) : FReading(Reading) {}

    TReading& Reading() { return FReading; }
    int64_t Position() const { return static_cast<int64_t>(FPosition); }

    // Count bytes, all of them; false when the file ends first, cannot be read, or the load is cancelled.
    bool Read(uint8_t* To, uint64_t Count)
    {
        while (Count > 0) {
            if (FReading.Cancelled.load(std::memory_order_relaxed))
                return false;
            size_t Taken = 0;
            if (FPosition >= FBufferAt && FPosition - FBufferAt < FBuffer.size()) {
                Taken = std::min<uint64_t>(Count, FBuffer.size() - (FPosition - FBufferAt));
                std::memcpy(To, FBuffer.data() + (FPosition - FBufferAt), Taken);
            } else if (Count >= BufferBytes) {
                if (!ReadAt(To, std::min<uint64_t>(Count, PieceBytes), Taken))
                    return false;
            } else {
                FBuffer.resize(BufferBytes);
                FBufferAt = FPosition;
                const bool Filled = ReadAt(FBuffer.data(), BufferBytes, Taken);
                FBuffer.resize(Taken);
                if (!Filled)
                    return false;
                continue;
            }
            FPosition += Taken;
            To += Taken;
            Count -= Taken;
        }
        return true;
    }

    bool Seek(int64_t Offset, int Origin)
    {
        const int64_t From = Origin == SEEK_SET ? 0 : Origin == SEEK_CUR ? Position() : static_cast<int64_t>(FReading.Size);
        if ((Origin != SEEK_SET && Origin != SEEK_CUR && Origin != SEEK_END) || From + Offset < 0)
            return false;
        FPosition = static_cast<uint64_t>(From + Offset);
        return true;
    }

private:
    // Up to Count bytes at the position; false at the file's end or on an error.
    bool ReadAt(uint8_t* To, size_t Count, size_t& Got) const
    {
        for (;;) {
            const ssize_t Read = ::pread(FReading.Fd, To, Count, static_cast<off_t>(FPosition));
            if (Read < 0 && errno == EINTR)
                continue;
            Got = Read > 0 ? static_cast<size_t>(Read) : 0;
            return Read > 0;
        }
    }

    TReading& FReading;
    uint64_t FPosition = 0;
    std::vector<uint8_t> FBuffer;
    uint64_t FBufferAt = 0;
};

// FluidSynth's file callbacks for the loader of our own: it opens only the name of
// the file loading on this thread.
void* OpenCallback(const char* Name)
{
    if (ReadingHere == nullptr || ReadingHere->Name != Name)
        return nullptr;
    return new TOpenSoundFont(*ReadingHere);
}

int ReadCallback(void* Buffer, fluid_long_long_t Count, void* Handle)
{
    auto* File = static_cast<TOpenSoundFont*>(Handle);
    return Count >= 0 && File->Read(static_cast<uint8_t*>(Buffer), static_cast<uint64_t>(Count)) ? FLUID_OK : FLUID_FAILED;
}

int SeekCallback(void* Handle, fluid_long_long_t Offset, int Origin)
{
    return static_cast<TOpenSoundFont*>(Handle)->Seek(Offset, Origin) ? FLUID_OK : FLUID_FAILED;
}

fluid_long_long_t TellCallback(void* Handle) { return static_cast<TOpenSoundFont*>(Handle)->Position(); }

// What FluidSynth says after this comes from its other loaders failing to open the name.
int CloseCallback(void* Handle)
{
    auto* File = static_cast<TOpenSoundFont*>(Handle);
    File->Reading().Said += File->Reading().Complaints.Take();
    delete File;
    return FLUID_OK;
}

// A name no file can have (/dev/null is no folder), a new one for each load, so
// that FluidSynth's cache of samples, kept by name, never mixes two loads.
std::string NameForFluidSynth()
{
    static std::atomic<uint64_t> Loads{0};
    return "/dev/null/sound-font-" + std::to_string(++Loads);
}

class TFileDescriptor {
public:
    explicit TFileDescriptor(int Fd) : FFd(Fd) {}
    ~TFileDescriptor()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFileDescriptor(const TFileDescriptor&) = delete;
    TFileDescriptor& operator=(const TFileDescriptor&) = delete;

    int Get() const { return FFd; }

private:
    int FFd;
};

TLoadedSoundFont Failed(TLoadedSoundFont Loaded, TSynthFailure Failure, const std::string& Error)
{
    Loaded.Synth.reset();
    Loaded.Settings.reset();
    Loaded.Failure = Failure;
    Loaded.Error = Error;
    return Loaded;
}

// Why the sound font at Path, open as Fd (-1, with errno, when it would not open),
// may not be loaded; None when it may.
TSynthFailure Refusal(const std::string& Path, int Fd, uint64_t& Size, std::string& Error)
{
    struct stat Status {};
    if (Fd < 0 || ::fstat(Fd, &Status) != 0) {
        const int Cause = errno;
        const bool Missing = Cause == ENOENT || Cause == ENOTDIR;
        Error = "the sound font " + Path
            + (Missing ? " does not exist" : " cannot be read (" + std::string(std::strerror(Cause)) + ")");
        return Missing ? TSynthFailure::SoundFontMissing : TSynthFailure::SoundFontUnreadable;
    }
    // A FIFO or a device would be read until it ends, which may be never.
    if (!S_ISREG(Status.st_mode)) {
        Error = "the sound font " + Path + " is not a file";
        return TSynthFailure::SoundFontUnreadable;
    }
    Size = static_cast<uint64_t>(Status.st_size);
    const TSoundFontCheck Check = CheckSoundFont(Fd);
    switch (Check.Shape) {
    case TSoundFontShape::Whole: return TSynthFailure::None;
    case TSoundFontShape::NotASoundFont:
        Error = "the sound font " + Path + " cannot be loaded: " + Check.Reason;
        return TSynthFailure::SoundFontInvalid;
    case TSoundFontShape::Overstated: break;
    }
    Error = "the sound font " + Path + " declares more than it holds: " + Check.Reason;
    return TSynthFailure::SoundFontOverstated;
}

// FluidSynth reads the open file into Synth through the loader of our own, which
// it tries before its own loaders; what it complained of, should it fail, in Said.
bool ReadInto(fluid_settings_t* Settings, fluid_synth_t* Synth, TReading& File)
{
    fluid_sfloader_t* Loader = new_fluid_defsfloader(Settings);
    if (Loader == nullptr)
        return false;
    fluid_sfloader_set_callbacks(Loader, OpenCallback, ReadCallback, SeekCallback, TellCallback, CloseCallback);
    fluid_synth_add_sfloader(Synth, Loader);
    ReadingHere = &File;
    const bool Loaded = fluid_synth_sfload(Synth, File.Name.c_str(), 1) != FLUID_FAILED;
    ReadingHere = nullptr;
    return Loaded;
}

} // namespace

void TFluidSettingsDeleter::operator()(fluid_settings_t* Settings) const { delete_fluid_settings(Settings); }

void TFluidSynthDeleter::operator()(fluid_synth_t* Synth) const { delete_fluid_synth(Synth); }

bool IsSoundFontFailure(TSynthFailure Failure)
{
    return Failure == TSynthFailure::SoundFontMissing || Failure == TSynthFailure::SoundFontUnreadable
        || Failure == TSynthFailure::SoundFontInvalid || Failure == TSynthFailure::SoundFontOverstated;
}

TLoadedSoundFont LoadSoundFont(const std::string& Path, const std::atomic<bool>& Cancelled, const TFluidSettingsTweak& Tweak)
{
    TLoadedSoundFont Loaded;
    Loaded.Path = Path;
    Loaded.Settings.reset(new_fluid_settings());
    if (Loaded.Settings)
        SetSynthAudioSettings(Loaded.Settings.get());
    if (Loaded.Settings && Tweak)
        Tweak(Loaded.Settings.get());
    Loaded.Synth.reset(Loaded.Settings ? new_fluid_synth(Loaded.Settings.get()) : nullptr);
    if (!Loaded.Synth)
        return Failed(std::move(Loaded), TSynthFailure::Synthesizer, "FluidSynth cannot be started");
    // Opened never waiting, as a FIFO's open would.
    const TFileDescriptor File(::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    uint64_t Size = 0;
    std::string Error;
    if (const TSynthFailure Failure = Refusal(Path, File.Get(), Size, Error); Failure != TSynthFailure::None)
        return Failed(std::move(Loaded), Failure, Error);
    TComplaintsScope Complaints;
    TReading Reading{NameForFluidSynth(), File.Get(), Size, Cancelled, Complaints, {}};
    if (ReadInto(Loaded.Settings.get(), Loaded.Synth.get(), Reading))
        return Loaded;
    if (Cancelled.load())
        return Failed(std::move(Loaded), TSynthFailure::SoundFontInvalid, "the load of the sound font " + Path + " was cancelled");
    return Failed(std::move(Loaded), TSynthFailure::SoundFontInvalid, "the sound font " + Path + " cannot be loaded" + Reading.Said);
}

TSoundFontLoad::TSoundFontLoad(const std::string& Path, TDone Done)
    : FThread([this, Path, Done = std::move(Done)] {
          TLoadedSoundFont Loaded = LoadSoundFont(Path, FCancelled);
          if (!FCancelled.load())
              Done(std::move(Loaded));
      })
{
}

TSoundFontLoad::~TSoundFontLoad()
{
    FCancelled.store(true);
    FThread.join();
}

#include "AudioFileWriter.h"

#include "RenderError.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int SndFileFormat(TAudioFormat Format)
{
    switch (Format) {
    case TAudioFormat::Wav16: return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case TAudioFormat::Wav24: return SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    case TAudioFormat::Flac: return SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    case TAudioFormat::OggVorbis: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    }
    return 0;
}

std::string LowerCase(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

// A hidden name beside Target, unique: "<folder>/.<name>.XXXXXX".
std::string TemporaryPattern(const std::string& Target)
{
    const size_t Slash = Target.rfind('/');
    const std::string Folder = Slash == std::string::npos ? "" : Target.substr(0, Slash + 1);
    const std::string Name = Slash == std::string::npos ? Target : Target.substr(Slash + 1);
    return Folder + "." + Name + ".XXXXXX";
}

} // namespace

std::optional<TAudioFormat> AudioFormatOfFileName(const std::string& FileName)
{
    const size_t Dot = FileName.rfind('.');
    const std::string Extension = Dot == std::string::npos ? "" : LowerCase(FileName.substr(Dot));
    if (Extension == ".wav")
        return TAudioFormat::Wav16;
    if (Extension == ".flac")
        return TAudioFormat::Flac;
    if (Extension == ".ogg" || Extension == ".oga")
        return TAudioFormat::OggVorbis;
    return std::nullopt;
}

TAudioFileWriter::TAudioFileWriter(const std::string& Target, TAudioFormat Format, int SampleRate) : FTarget(Target)
{
    const std::string Pattern = TemporaryPattern(Target);
    std::vector<char> Name(Pattern.begin(), Pattern.end());
    Name.push_back('\0');
    const int Descriptor = ::mkstemp(Name.data());
    if (Descriptor < 0)
        throw ERender("Nie można utworzyć pliku " + Target + ".");
    FTemporary = Name.data();
    ::fchmod(Descriptor, 0644); // as an ordinary file, not the temporary file's private mode
    SF_INFO Info{};
    Info.samplerate = SampleRate;
    Info.channels = 2;
    Info.format = SndFileFormat(Format);
    FFile = sf_open_fd(Descriptor, SFM_WRITE, &Info, SF_TRUE);
    if (FFile == nullptr) {
        ::close(Descriptor);
        std::remove(FTemporary.c_str());
        throw ERender("Nie można zapisać pliku " + Target + ": " + sf_strerror(nullptr));
    }
    sf_command(FFile, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

TAudioFileWriter::~TAudioFileWriter()
{
    Close();
    if (!FCommitted)
        std::remove(FTemporary.c_str());
}

void TAudioFileWriter::Write(const float* Interleaved, int Frames)
{
    if (sf_writef_float(FFile, Interleaved, Frames) != Frames)
        throw ERender("Nie można zapisać pliku " + FTarget + ": " + sf_strerror(FFile));
}

void TAudioFileWriter::Commit()
{
    if (!Close() || std::rename(FTemporary.c_str(), FTarget.c_str()) != 0)
        throw ERender("Nie można zapisać pliku " + FTarget + ".");
    FCommitted = true;
}

bool TAudioFileWriter::Close()
{
    const bool Closed = FFile == nullptr || sf_close(FFile) == 0;
    FFile = nullptr;
    return Closed;
}

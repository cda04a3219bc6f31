// An audio file written through libsndfile: WAV of 16 or 24 bits, FLAC or Ogg
// Vorbis, stereo. It is written to a temporary file beside the target and takes
// the target's name only when committed; a writer destroyed uncommitted (a
// render cancelled or failed) removes what it wrote and leaves no file. The same
// samples give the same bytes in every format.
#pragma once

#include <sndfile.h>

#include <optional>
#include <string>

enum class TAudioFormat { Wav16, Wav24, Flac, OggVorbis };

// The format a file name's extension asks for (.wav: 16 bits), or none.
std::optional<TAudioFormat> AudioFormatOfFileName(const std::string& FileName);

class TAudioFileWriter {
public:
    // Creates the temporary file; raises ERender when it cannot be written.
    TAudioFileWriter(const std::string& Target, TAudioFormat Format, int SampleRate);
    ~TAudioFileWriter();
    TAudioFileWriter(const TAudioFileWriter&) = delete;
    TAudioFileWriter& operator=(const TAudioFileWriter&) = delete;

    // Frames stereo frames, interleaved left and right, full scale at 1.0; raises ERender.
    void Write(const float* Interleaved, int Frames);
    // Closes the file and gives it the target's name; raises ERender.
    void Commit();

private:
    // Whether what was written reached the file.
    bool Close();

    std::string FTarget;
    TAudioFormat FFormat;
    std::string FTemporary;
    SNDFILE* FFile = nullptr;
    bool FCommitted = false;
};

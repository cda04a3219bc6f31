// Whether a file holds together as a sound font, checked before FluidSynth reads
// it. FluidSynth takes a sound font's sizes at their word: it reads the samples a
// file declares, and in a version 3 file (compressed samples) it reads each sample
// on its own, so a file of a few megabytes whose sample headers overlap has it
// read and hold gigabytes.
#pragma once

#include <cstdint>
#include <string>

enum class TSoundFontShape : uint8_t {
    Whole,         // a RIFF file of the form "sfbk" that holds what it declares
    NotASoundFont, // not a RIFF file of the form "sfbk"
    Overstated,    // it declares more than it holds
};

struct TSoundFontCheck {
    TSoundFontShape Shape = TSoundFontShape::Whole;
    std::string Reason; // why it is not whole, for the log
};

// Reads the chunk headers of the open file Fd and, in a version 3 file, its sample
// headers. Every chunk (the RIFF form, the lists INFO, sdta and pdta, the samples
// smpl and sm24, the preset data's sub-chunks) must end within the chunk around it
// and the file, and the samples read one by one must add up to no more than the
// sample chunk holds.
TSoundFontCheck CheckSoundFont(int Fd);

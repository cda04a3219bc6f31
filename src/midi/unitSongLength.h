// The length of a song file in milliseconds, measured without keeping the song.
#pragma once

#include <cstdint>
#include <string>

// The time of the last message of the song (the tempo map is the first track's),
// as a position moved there in the loaded song tells it. Only the first track is
// kept, the others one at a time, so that measuring songs in the background takes
// little memory beside the song being played. Raises as loading the song would.
int64_t MeasureSongLength(const std::string& FileName);

// An entry's memory in a .dpp file: a section after "Files" named Item and the
// entry's place among the keys of "Files" (the k-th key in file order, from 0),
// holding only what differs from a song opened afresh:
//
//     [Item3]
//     Tempo=85
//     Transpose=-2
//     Muted=4,10
//     LoopStart=1920
//     LoopEnd=7680
//     Loop=1
//     Encoding=CP1252
//
// Channels count from 1, the marks are ticks, the encoding one of those the
// lyrics' menu offers. A reader that knows nothing of
// these sections skips them, and a file without them reads as before.
#pragma once

class TProfileFile;
struct TSongMemory;

// The memory of the song listed at Place. A value that is malformed or out of
// range is left at its default and named in the log; a LoopEnd that is not after
// LoopStart drops both marks.
TSongMemory ReadSongMemory(const TProfileFile& PlayList, int Place);
// The section of the song listed at Place, with the keys that differ from their
// defaults; nothing at all for a memory that is all defaults.
void WriteSongMemory(TProfileFile& PlayList, int Place, const TSongMemory& Memory);
// Removes the sections of every entry, so that a list written over an older file
// keeps none of the old entries' memories.
void EraseSongMemories(TProfileFile& PlayList);

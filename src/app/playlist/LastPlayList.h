// The playlist the program closed with, kept as a .dpp file in the user's data
// folder ($XDG_DATA_HOME/Bivoxa) and opened at the next start that names no files,
// with the entry played last selected. That entry has a section of its own after
// the playlist's: the file reads as any other playlist.
#pragma once

#include <QString>

class TPlayListModel;
class TProfileFile;

QString LastPlayListPath();

// The kept playlist to open at the start; empty when it is larger than any the
// program writes, which could hold the start for as long as it takes to read.
QString KeptPlayListToOpen();

// The place among the songs of the kept playlist of the entry to select; -1 when none.
int KeptEntry(const TProfileFile& PlayList);

// Writes the playlist afresh through a temporary file, leaving out the songs
// whose names a .dpp file cannot hold; those and a failure are only logged, as
// the program is closing. The entry kept is the current one (played last), else
// the one at SelectedRow.
void KeepLastPlayList(const TPlayListModel& PlayList, int SelectedRow);

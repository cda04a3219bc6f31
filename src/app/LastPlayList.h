// The playlist the program closed with, kept as a .dpp file in the user's data
// folder ($XDG_DATA_HOME/Bivoxa) and opened at the next start that names no files.
#pragma once

#include <QString>

class TPlayListModel;

QString LastPlayListPath();

// Writes the playlist through a temporary file; a failure is only logged, as
// the program is closing.
void KeepLastPlayList(const TPlayListModel& PlayList);

// The command "bivoxa --render SONG -o OUT.wav|.flac|.ogg [--sound-font F]
// [--tempo P] [--transpose N]": the song rendered to an audio file by the
// built-in synthesizer's sound, without a window or a display. A fault is told in
// one line on standard error; the exit status is 0 when the file is written, 2
// for a bad option or a missing file, 1 for a render that failed.
#pragma once

#include <QStringList>

// Args: the program's arguments after its name, "--render SONG" (or "--render=SONG") among them.
int RunRenderCommand(const QStringList& Args);

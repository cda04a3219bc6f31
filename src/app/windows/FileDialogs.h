// The file dialogs: what to open, where to save a playlist, and which sound font the built-in synthesizer loads.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The filter an open dialog starts with.
enum TOpenFilter { ofSongs, ofPlayLists };

// The files chosen in an open dialog starting in Folder; empty when cancelled.
QStringList ChooseFilesToOpen(QWidget* Parent, const QString& Folder, TOpenFilter Filter);
// The playlist file chosen in a save dialog starting in Folder (it asks before
// overwriting); empty when cancelled.
QString ChoosePlayListToSave(QWidget* Parent, const QString& Folder);
// The sound font chosen in an open dialog starting at Current (a file or a
// folder); empty when cancelled.
QString ChooseSoundFont(QWidget* Parent, const QString& Current);

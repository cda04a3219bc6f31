// The file dialogs: what to open, where to save a playlist, and which sound font the built-in synthesizer loads.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QFileDialog;
class QWidget;

// The filter an open dialog starts with.
enum TOpenFilter { ofSongs, ofPlayLists };

// The open dialog for songs and playlists, starting in Folder with Filter chosen.
std::unique_ptr<QFileDialog> OpenFilesDialog(QWidget* Parent, const QString& Folder, TOpenFilter Filter);
// The save dialog for a playlist, starting in Folder and proposing PlayListFileName(PlayListName).
std::unique_ptr<QFileDialog> SavePlayListDialog(QWidget* Parent, const QString& Folder, const QString& PlayListName);
// The open dialog for a sound font, starting at Current (a file or a folder).
std::unique_ptr<QFileDialog> SoundFontDialog(QWidget* Parent, const QString& Current);
// The playlist's name as a file name: what a file name cannot hold on this
// system or another (a '/', a '\', ':', control characters and the like)
// becomes '_', without a leading dot or blanks at either end, cut to fit a
// file name's 255 bytes with ".dpp" added when it does not end so already; the
// default list's name when nothing is left.
QString PlayListFileName(const QString& PlayListName);

// The files chosen in an open dialog starting in Folder; empty when cancelled.
QStringList ChooseFilesToOpen(QWidget* Parent, const QString& Folder, TOpenFilter Filter);
// The playlist file chosen in a save dialog starting in Folder (it asks before
// overwriting); empty when cancelled.
QString ChoosePlayListToSave(QWidget* Parent, const QString& Folder, const QString& PlayListName);
// The sound font chosen in an open dialog starting at Current (a file or a
// folder); empty when cancelled.
QString ChooseSoundFont(QWidget* Parent, const QString& Current);

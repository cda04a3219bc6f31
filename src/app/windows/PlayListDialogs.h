// The playlist's commands that ask the user first, in dialogs over the main
// window: the songs to add and the playlists to open, chosen in the folder
// opened last; the file to save the list to, chosen in the folder saved to last,
// and the box of a list that could not be saved; the list's new name; and
// clearing a list of more than one song once confirmed.
#pragma once

#include <QString>

class QWidget;
class TPlayListLoader;
class TPlayListModel;

class TPlayListDialogs {
public:
    // The dialogs start in folders kept by Window's settings: songs are added from
    // OpenFolder, playlists opened from and saved to SaveFolder; a choice moves the
    // folder to the chosen files' one.
    TPlayListDialogs(QWidget& Window, TPlayListModel& PlayList, TPlayListLoader& Loader, QString& OpenFolder,
        QString& SaveFolder);

    void AddChosenSongs();
    // The chosen playlists replace the list.
    void OpenChosenPlayLists();
    void SaveToChosenFile();
    // A playlist that cannot be saved is refused in a box.
    void SaveTo(const QString& Path);
    void Rename();
    // A whole playlist is not thrown away by a slip of the keyboard.
    void ClearConfirmed();

private:
    QWidget& FWindow;
    TPlayListModel& FPlayList;
    TPlayListLoader& FLoader;
    QString& FOpenFolder;
    QString& FSaveFolder;
};

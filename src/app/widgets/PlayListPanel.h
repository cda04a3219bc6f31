// The playlist's part of the main window: its name on a button that the window
// answers with the rename dialog, the column of file buttons beside the list of
// songs with its context menu, the option boxes under them (with "Pętla", the
// loop of the song playing) and the count of songs at the foot.
#pragma once

#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QListView;
class QMenu;
class QPushButton;
class QToolButton;
class TPlayListModel;
class TTransport;

// The actions the panel's buttons and context menu trigger.
struct TPlayListActions {
    QAction* OpenPlayList;
    QAction* Save;
    QAction* AddFile;
    QAction* RemoveFile;
    QAction* ClearList;
    QAction* Play;
    QAction* Stop;
    QAction* SongInfo;
    QAction* SaveAudio;
};

class TPlayListPanel : public QWidget {
public:
    TPlayListPanel(TPlayListModel& PlayList, const TPlayListActions& Actions, QWidget* Parent);

    QPushButton* pnlPlayListCaption;
    QToolButton* btnOpenPlayList;
    QToolButton* btnsave;
    QToolButton* btnAddFile;
    QToolButton* btnRemoveFile;
    QListView* lbFiles; // over the playlist
    QMenu* pmnFiles;
    QCheckBox* chkAuto;
    QCheckBox* chkRandom;
    QCheckBox* chkRepeat;
    QCheckBox* chkRepeatSong; // "Powtarzaj utwór": the song starts again at its end
    QCheckBox* chkLoop;       // "Pętla": the playback display keeps it to the controller's loop
    QCheckBox* chkLyrics; // whether a song's words are shown
    QLabel* lblStatus;

    // The transport, made over lbFiles' selection after the panel, takes the
    // boxes' options from here on and plays the rows asked for.
    void DriveTransport(TTransport& Transport);
    // A double-click on a row, or Enter: the row plays whatever the options.
    void lbFilesDblClick();
    // Files were added: they stand in the order given, so "Losowo" is unticked,
    // and the list takes the keyboard.
    void FilesAdded();
    // The count of songs at the foot.
    void ShowSongCount();

private:
    QLayout* BuildFiles(const TPlayListActions& Actions);
    void BuildMenu(const TPlayListActions& Actions);
    QLayout* BuildBoxes();

    TPlayListModel& FPlayList;
    TTransport* FTransport = nullptr;
    int FShownCount = -1; // the count the label shows
};

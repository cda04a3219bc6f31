// The main window: it lays out the playlist panel, the lyrics, the play controls
// and the transport panel, and forwards the user's actions, dropped files and the
// command line to the playlist loader and dialogs, the transport and the
// controller it makes over the engine it is given, whose events the playback
// display shows.
#pragma once

#include "playlist/PlayListModel.h"
#include "settings/SettingsSession.h"
#include "playback/Transport.h"

#include <QListView>
#include <QWidget>

#include <cstdint>
#include <memory>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QToolButton;
class TDurationService;
class TEngine;
class TfrmChannels;
class TfrmKaraoke;
class TfrmSetup;
class TfrmSongInfo;
class TLyricsPanel;
class TPlaybackDisplay;
class TPlayControls;
class TPlayer;
class TPlayListDialogs;
class TPlayListLoader;
class TPlayListPanel;
class TPositionBar;
class TTransport;
class TTransportPanel;
class TWindowPlacer;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Engine outlives the window; the window's controller drives it until the close.
    explicit TfrmMain(TEngine& Engine, QWidget* Parent = nullptr);
    ~TfrmMain() override;

    TfrmSetup* frmSetup() const { return FSetup; }
    TfrmSongInfo* frmSongInfo() const { return FSongInfo; }
    TfrmChannels* frmChannels() const { return FChannels; }
    TfrmKaraoke* frmKaraoke() const { return FKaraoke; }
    // The controller; nullptr once the window has closed.
    TPlayer* Player() const { return FPlayer; }
    const TSettingsSession& Session() const { return FSession; }
    TPlayListModel& PlayList() { return FPlayList; }
    TPlayListLoader& PlayListLoader() { return *FLoader; }
    TPlayListDialogs& PlayListDialogs() { return *FDialogs; }
    TTransport& Transport() { return *FTransport; }

    // Controls.
    TPlayListPanel* pnlPlayList;
    QListView* lbFiles; // over PlayList()
    QCheckBox* chkAuto;
    QCheckBox* chkRandom;
    QCheckBox* chkRepeat;
    QCheckBox* chkRepeatSong; // "Powtarzaj utwór"
    QSlider* sldVolume; // the master volume, "Głośność"
    QCheckBox* chkLoop;       // "Pętla"
    QCheckBox* chkLyrics; // shows the lyrics panel for songs with words
    TPositionBar* progBar;
    QLabel* lblTime;
    TLyricsPanel* pnlLyrics;
    TTransportPanel* pnlTransport;
    TPlayControls* pnlPlayControls; // tempo, transposition, channel lights, panic
    QToolButton* btnSetup;
    QToolButton* btnStop;
    QToolButton* btnFirst;
    QToolButton* btnPlay;
    QToolButton* btnNext;
    QToolButton* btnAbout;
    QToolButton* btnOpenPlayList;
    QToolButton* btnsave;
    QToolButton* btnAddFile;
    QToolButton* btnRemoveFile;
    QPushButton* pnlPlayListCaption;
    QMenu* pmnFiles;

    QAction* acPlay;
    QAction* acPause;
    QAction* acPlayPause; // Space: pauses a playing song, else plays
    QAction* acStop;
    QAction* acPrevious;
    QAction* acNext;
    QAction* acSetup;
    QAction* acAbout;
    QAction* acAddFile;
    QAction* acRemoveFile;
    QAction* acClearList;
    QAction* acSave;
    QAction* acOpenPlayList;
    QAction* acSongInfo;
    QAction* acChannels; // Ctrl+K: the channels window
    QAction* acKaraoke; // F11: the karaoke view shown or hidden
    QAction* acSaveAudio;
    // Moving about the song loaded and its loop's marks.
    QAction* acLoopStart;  // [: A at the position
    QAction* acLoopEnd;    // ]: B at the position
    QAction* acLoop;       // L: "Pętla" clicked
    QAction* acPrevMarker; // PageUp
    QAction* acNextMarker; // PageDown
    QAction* acBack;       // Left: 5 s back
    QAction* acForward;    // Right: 5 s on
    QAction* acToStart;    // Home
    static constexpr int64_t StepMs = 5000; // Left and Right, in playing time
    QAction* acStopAfterSong; // checked: the song playing is the last before a stop

    int32_t CurrentIndex() const { return FPlayList.CurrentIndex(); }
    QString FLastOpenFolder; // where songs were last added from
    QString FLastSaveFolder; // where playlists were last opened from or saved to

    // The settings window's choices take effect (its OK): the controller applies them.
    void ApplySettings();
    // A close asked for by SIGTERM or SIGINT: as the user's, but nothing waits for a click.
    void CloseBySignal();

    // Playlist.
    QStringList CommandLineFiles; // the songs and playlists named on the command line, added at the first show
    void AddFiles(const QStringList& Paths, bool AutoPlay);

    // Actions.
    void ActionList1Update();
    void acPlayExecute();
    void acPauseExecute();
    void acPlayPauseExecute();
    void acStopExecute();
    void acNextExecute();
    void acPreviousExecute();
    void acSetupExecute();
    void acAboutExecute();
    void acAddFileExecute();
    void acOpenPlayListExecute();
    void acRemoveFileExecute();
    void acClearListExecute();
    void acSaveExecute();
    void acSongInfoExecute();
    void acChannelsExecute();
    void acKaraokeExecute();
    void acSaveAudioExecute();
    void acLoopStartExecute();
    void acLoopEndExecute();
    void acLoopExecute();
    void acPrevMarkerExecute();
    void acNextMarkerExecute();
    void acBackExecute();
    void acForwardExecute();
    void acToStartExecute();
    void acStopAfterSongExecute();

    // Shown, restored when minimized, and brought to the front.
    void BringToFront();
    // Files a later start handed over: added and played as the command line's
    // are, but only added while a modal window is open, as the settings are
    // changed while nothing plays.
    void TakeHandedOverFiles(const QStringList& Paths);

signals:
    // The controller played, paused or stopped; the window has shown it.
    void PlaybackChanged();
    // The close is under way: playback has ended and the playlist is still there.
    void Closing();

protected:
    bool event(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void BuildActions();
    void BuildTransport();
    void SetTabOrder();
    QSlider* BuildVolume();
    QWidget* VolumeRow(QSlider* Slider);
    void BuildPlayList();
    void ConnectPlayList();
    void ConnectTransport();
    void ConnectPlayerEvents();
    void ApplyWindowSettings(const TSettings& Settings);
    TWindowSettings WindowSettings() const;
    void SoundFontLoaded(const TPlayerErrors& Failures);
    void LoadParamsUnlessSoundFontLoads();
    void KeepRoomForPanels();

    TPlayListModel FPlayList;
    TSettingsSession FSession; // reads config.xml before the widgets are made
    TWindowPlacer* FPlacer;
    TfrmSetup* FSetup = nullptr;
    TfrmSongInfo* FSongInfo = nullptr;
    TfrmChannels* FChannels = nullptr;
    TfrmKaraoke* FKaraoke = nullptr;
    TPlayer* FPlayer = nullptr;
    TPlaybackDisplay* FDisplay = nullptr;
    TTransport* FTransport = nullptr;
    TDurationService* FDurations;
    TPlayListLoader* FLoader = nullptr;
    std::unique_ptr<TPlayListDialogs> FDialogs;
    bool FShown = false;
    bool FLoadParamsHeld = false; // the command line's files wait for the sound font loading
};

// The main window: it owns the sequencer chain's components, shows the
// playlist and the transport panel, and forwards the user's actions, dropped
// files and the command line to the playlist loader and the transport.
#pragma once

#include "playlist/PlayListModel.h"
#include "settings/Settings.h"
#include "playback/Transport.h"
#include "platform/Component.h"

#include <QListView>
#include <QWidget>

#include <cstdint>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TDurationService;
class TfrmSetup;
class TfrmSongInfo;
class TLyricsPanel;
class TMidiData;
class TMidiInput;
class TMidiOutputPort;
class TMidiPlayer;
class TPlayControls;
class TPlayer;
class TPlayListLoader;
class TPositionBar;
class TSongProgress;
class TTrackOutputs;
class TTransport;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The sequencer chain, owned through FComponents.
    TComponent FComponents{nullptr};
    TMidiInput* MidiInput;
    TMidiOutputPort* midiPortA;
    TMidiOutputPort* midiPortB;
    TMidiData* MidiData;
    TTrackOutputs* TrackOutputs;
    TMidiPlayer* MidiPlayer;

    TfrmSetup* frmSetup() const { return FSetup; }
    TfrmSongInfo* frmSongInfo() const { return FSongInfo; }
    TPlayer* Player() const { return FPlayer; }
    TPlayListModel& PlayList() { return FPlayList; }
    TPlayListLoader& PlayListLoader() { return *FLoader; }
    TTransport& Transport() { return *FTransport; }

    // Controls.
    QListView* lbFiles; // over PlayList()
    QCheckBox* chkAuto;
    QCheckBox* chkRandom;
    QCheckBox* chkRepeat;
    QCheckBox* chkLyrics; // shows the lyrics panel for songs with words
    TPositionBar* progBar;
    QLabel* lblTime;
    TLyricsPanel* pnlLyrics;
    QWidget* pnlTransport;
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

    int32_t CurrentIndex() const { return FPlayList.CurrentIndex(); }
    int32_t NextIndex() const;
    int32_t PrevIndex() const;
    bool ForceNext() const;
    QString FLastOpenFolder;
    QString FLastSaveFolder;

    // The settings in effect with the window's own state; config.xml is written from them.
    TSettings Settings() const;
    // The settings window's choices take effect (its OK): the controller applies them.
    void ApplySettings();
    // Lists the devices again for the settings window and the controller.
    void RefreshDevices();
    // A close asked for by SIGTERM or SIGINT: as the user's, but nothing waits for a click.
    void CloseBySignal();
    // False when the settings could not be written at the close.
    bool SettingsSaved() const { return FSettingsSaved; }

    // Playlist.
    QStringList CommandLineFiles; // the songs and playlists named on the command line, added at the first show
    void AddFiles(const QStringList& Paths, bool AutoPlay);
    // A playlist that cannot be saved is refused in a box.
    void SavePlayList(const QString& Path);

    // Transport.
    void UpdateNextPrev();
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
    void lbFilesDblClick();
    void SeekToX(int X);
    void pnlPlayListCaptionClick();

    // The transport's queue: posted work runs on the event loop, or at once through ProcessMessages.
    void PostMessage(TWindowMessage Message);
    void ProcessMessages();

    // Loads the pictures called Name, Name+"H" and Name+"D" into a button.
    void LoadButtonPictures(QToolButton* Button, const QString& Name);

    // Shown, restored when minimized, and brought to the front.
    void BringToFront();
    // Files a later start handed over: added and played as the command line's
    // are, but only added while a modal window is open, as the settings are
    // changed while nothing plays.
    void TakeHandedOverFiles(const QStringList& Paths);

signals:
    // The close is under way: playback has ended and the playlist is still there.
    void Closing();

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    void BuildEngine();
    void BuildActions();
    void BuildTransport();
    QWidget* BuildPlayList();
    void ConnectPlayList();
    void ConnectTransport();
    void pnlTransportResize();
    void BindPlayButton(QAction* Action, const QString& Pictures);
    void PlayerStarted();
    void PlayerPaused();
    void PlayerStopped();
    void PlayerPositionChanged(int32_t Position);
    // The bar, the time and the lyrics at Position.
    void ShowPosition(int32_t Position);
    // While playing, every FFollowTimer period: the position the sequencer has reached.
    void FollowPlayback();
    void UpdateLyricsVisibility();
    void KeepRoomForLyrics();
    void SongLoaded(int32_t SongLength);
    void ConnectPlayerEvents();
    void ApplyWindowSettings(const TSettings& Settings);
    void ApplyPlacement(const TWindowPlacement& Stored);
    void RestorePlacementOnScreen();
    void ApplyRestoredPlacement();
    void FrameArrived();
    void MaximizeIfRestored();
    TWindowPlacement Placement() const;
    QMargins FrameMargins() const;
    void WriteSettings();

    TPlayListModel FPlayList;
    TDeviceNames FDevices;
    TSettings FInEffect; // the devices, inputs and mask the controller was last given
    TfrmSetup* FSetup = nullptr;
    TfrmSongInfo* FSongInfo = nullptr;
    TSongProgress* FProgress = nullptr;
    QTimer* FFollowTimer = nullptr;
    TPlayer* FPlayer = nullptr;
    TTransport* FTransport = nullptr;
    TDurationService* FDurations;
    TPlayListLoader* FLoader = nullptr;
    bool FShown = false;
    bool FSynthByFirstStart = false; // the first start chose the synthesizer: its first apply falls back quietly
    QRect FRestoredOuter;    // the stored outer rectangle, applied once the frame is known; null if none
    bool FRestoreMaximized = false;
    bool FAwaitingFrame = false; // shown with FRestoredOuter, the window manager's frame not yet known
    bool FSettingsWritten = false;
    bool FMayWriteSettings = true; // false over an unreadable file that could not be set aside
    bool FSettingsSaved = true;
    bool FClosingBySignal = false;
    QLabel* FStatus;
};

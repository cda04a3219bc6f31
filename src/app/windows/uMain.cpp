/*
 * Builds and runs the main window. It creates the player controller, the duration service, the
 * panels, the actions and the secondary windows, and wires them so that the actions drive the
 * transport and the controller while the display follows the controller's callbacks. The actions'
 * enabled states are worked out again after every round of events, from the controller's state and
 * the playlist's selection. The first show places the window, applies the settings, connects the
 * controller's callbacks and, once no sound font is loading, posts the loading of the command
 * line's files. A close tears down the transport, the display and the controller in that order,
 * and the handlers reached after it, such as ActionList1Update, return early once FPlayer is null.
 */
#include "windows/uMain.h"

#include "playlist/DurationService.h"
#include "playlist/PlayListLoader.h"
#include "windows/PlayListDialogs.h"
#include "windows/uAbout.h"
#include "widgets/LyricsPanel.h"
#include "widgets/KaraokeView.h"
#include "windows/uKaraoke.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/Pictures.h"
#include "widgets/PlaybackDisplay.h"
#include "widgets/PlayControls.h"
#include "widgets/PlayListPanel.h"
#include "widgets/PortStatus.h"
#include "windows/uSetup.h"
#include "windows/uSongInfo.h"
#include "windows/uChannels.h"
#include "windows/AudioExportDialog.h"
#include "windows/AudioExportProgress.h"
#include "widgets/SongProgress.h"
#include "widgets/TransportPanel.h"
#include "windows/WindowPlacer.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "MasterVolume.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QAbstractEventDispatcher>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TfrmMain::TfrmMain(TEngine& Engine, QWidget* Parent) : QWidget(Parent), FPlacer(new TWindowPlacer(*this))
{
    setObjectName("frmMain");
    // Created first: the transport panel, the volume slider, the port status and the display all
    // take the controller, so none of the steps below may run before it exists.
    FPlayer = new TPlayer(Engine);
    // Posted: a box shown from inside the controller's signal could see a close destroy the controller under it.
    connect(FPlayer, &TPlayer::SoundFontLoaded, this, &TfrmMain::SoundFontLoaded, Qt::QueuedConnection);
    FDurations = new TDurationService(this);

    setAcceptDrops(true);
    setWindowIcon(QIcon(NamedPicture("Bivoxa", 64)));
    // The actions come before the panels, which receive them in lists.
    BuildActions();
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    BuildPlayList();
    Layout->addWidget(pnlPlayList, 1);
    pnlLyrics = new TLyricsPanel(this);
    pnlLyrics->hide();
    Layout->addWidget(pnlLyrics);
    BuildTransport();
    sldVolume = BuildVolume();
    Layout->addWidget(VolumeRow(sldVolume));
    Layout->addWidget(pnlTransport);
    Layout->addWidget(new TPortStatus(*FPlayer, this));

    setWindowTitle("Bivoxa OEM");
    setMinimumSize(TWindowPlacer::MinimumWidth, TWindowPlacer::MinimumHeight);
    resize(353, 301);
    pnlPlayControls = new TPlayControls(*FPlayer, this);
    // Index 1 puts the play controls between the playlist panel (0) and the lyrics panel, which
    // was added second.
    Layout->insertWidget(1, pnlPlayControls);
    pnlPlayControls->LeaveKeyboardTo(*lbFiles, {acPlayPause, acPrevious, acNext, acLoopStart, acLoopEnd, acLoop,
                                                    acPrevMarker, acNextMarker, acBack, acForward, acToStart});
    // Made before the display, which takes its view.
    FKaraoke = new TfrmKaraoke(this);
    pnlLyrics->AddMenuAction(acKaraoke);
    FDisplay = new TPlaybackDisplay(
        *FPlayer, *pnlTransport, *pnlLyrics, *FKaraoke->View, *pnlPlayControls->pnlLights, *chkLyrics, *chkLoop, this);
    // The transport follows the list's selection model, so the playlist panel must already be
    // built.
    FTransport = new TTransport(FPlayList, *lbFiles->selectionModel(), *FPlayer, this);
    // ConnectTransport comes first: the playlist loader it is followed by takes the transport, and
    // its callbacks use the display made just above.
    ConnectTransport();
    ConnectPlayList();
    FSetup = new TfrmSetup(FSession.Devices(), this); // opens centred over this window
    connect(FPlayer, &TPlayer::PortsChanged, FSetup, &TfrmSetup::ShowPortStates);
    FSetup->ShowSettings(FSession.Stored());
    // The settings in effect are the ones the setup window reads back from the stored settings it
    // was just given.
    FSession.SetInEffect(FSetup->Settings());
    ensurePolished(); // the theme's fonts decide the heights
    KeepRoomForPanels();
    // Sets the controller's volume, and the slider built above follows it through VolumeChanged.
    ApplyWindowSettings(FSession.Stored());
    FSongInfo = new TfrmSongInfo(this);
    FChannels = new TfrmChannels(*FPlayer, *pnlPlayControls->pnlLights, this);
    connect(pnlPlayControls->btnChannels, &QToolButton::clicked, acChannels, &QAction::trigger);

    // After each round of events, before the main thread sleeps: whatever changed the
    // actions' state came as an event, and nothing wakes the thread while nothing happens.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
        &TfrmMain::ActionList1Update);
    // Run once by hand, because aboutToBlock fires only once the event loop runs.
    ActionList1Update();
    // Last, because the order includes widgets of the play controls and of the transport.
    SetTabOrder();
}

// Down the window, as it reads: the playlist with its buttons and options, the song's
// adjustments, the transport from left to right; from the last back to the first.
void TfrmMain::SetTabOrder()
{
    QWidget* const Order[] = {pnlPlayListCaption, btnOpenPlayList, btnsave, btnAddFile, btnRemoveFile, lbFiles, chkAuto,
        chkRandom, chkLyrics, chkRepeat, chkRepeatSong, chkLoop, pnlPlayControls->edTempo, pnlPlayControls->edTranspose,
        pnlPlayControls->chkLock, pnlPlayControls->btnChannels, pnlPlayControls->btnPanic, sldVolume, btnSetup, btnStop, btnFirst, btnPlay, btnNext, btnAbout};
    // Each step links two neighbours, so the 24 widgets give 23 links, the first from the caption
    // to the button that opens a playlist.
    for (size_t Index = 1; Index < std::size(Order); ++Index)
        setTabOrder(Order[Index - 1], Order[Index]);
}

TfrmMain::~TfrmMain()
{
    disconnect(QAbstractEventDispatcher::instance(), nullptr, this, nullptr); // a wait below may run events
    // The transport and the display close before the controller they use is deleted.
    FTransport->Close();
    FDisplay->Close();
    delete FDurations; // waits for the running measurements
    FDurations = nullptr;
    // After a close, FPlayer is already null here and this delete does nothing.
    delete FPlayer;
    FPlayer = nullptr;
    // The current index is dropped before the items go.
    FPlayList.SetCurrentIndex(-1);
    FPlayList.Clear();
    FSession.WriteAtClose(WindowSettings());
    // Deleted here, before the base destructor deletes the remaining children.
    delete FSetup;
    FSetup = nullptr;
}

void TfrmMain::BuildActions()
{
    // One row per action: the member it fills, its object name, caption, tooltip, shortcut and
    // handler.
    const struct {
        QAction** Action;
        const char* Name;
        const char* Caption;
        const char* Hint;
        QKeySequence Shortcut;
        void (TfrmMain::*Execute)();
    } Actions[] = {
        {&acPlay, "acPlay", "Odtwarzaj", "Odtwarza wybrane nagranie", {}, &TfrmMain::acPlayExecute},
        {&acPause, "acPause", "Pauza", "Pauza", {}, &TfrmMain::acPauseExecute},
        {&acStop, "acStop", "Zatrzymaj", "Zatrzymuje odtwarzanie", {}, &TfrmMain::acStopExecute},
        {&acPlayPause, "acPlayPause", "Odtwarzaj / pauza", "Odtwarza lub wstrzymuje nagranie", QKeySequence(Qt::Key_Space),
            &TfrmMain::acPlayPauseExecute},
        {&acPrevious, "acPrevious", "Poprzedni utwór", "Poprzedni utwór z playlisty", QKeySequence("Ctrl+Left"), &TfrmMain::acPreviousExecute},
        {&acNext, "acNext", "Następny utwór", "Następny utwór z playlisty", QKeySequence("Ctrl+Right"), &TfrmMain::acNextExecute},
        {&acSetup, "acSetup", "Ustawienia", "Ustawienia programu", {}, &TfrmMain::acSetupExecute},
        {&acAbout, "acAbout", "O programie", "O programie...", QKeySequence(Qt::Key_F1), &TfrmMain::acAboutExecute},
        {&acAddFile, "acAddFile", "Dodaj do playlisty", "Dodaje pliki do bieżącej playlisty", QKeySequence("Ctrl+O"),
            &TfrmMain::acAddFileExecute},
        {&acRemoveFile, "acRemoveFile", "Usuń z playlisty", "Usuwa wybrane pliki z playlisty", QKeySequence(Qt::Key_Delete),
            &TfrmMain::acRemoveFileExecute},
        {&acClearList, "acClearList", "Usuń wszystkie", "Usuwa wszystkie nagrania z playlisty", QKeySequence("Ctrl+Del"),
            &TfrmMain::acClearListExecute},
        {&acSave, "acSave", "Zapisz playlistę", "Zapisuje bieżącą playlistę", QKeySequence("Ctrl+S"), &TfrmMain::acSaveExecute},
        {&acOpenPlayList, "acOpenPlayList", "Wczytaj playlistę", "Wczytuje playlistę", QKeySequence("Ctrl+Shift+O"),
            &TfrmMain::acOpenPlayListExecute},
        {&acSongInfo, "acSongInfo", "Informacje o utworze", "Pokazuje, co wybrany utwór mówi o sobie", QKeySequence("Ctrl+I"),
            &TfrmMain::acSongInfoExecute},
        {&acChannels, "acChannels", "Kanały", "Pokazuje okno kanałów: instrumenty, głośność, solo i wyciszenie (Ctrl+K)",
            QKeySequence("Ctrl+K"), &TfrmMain::acChannelsExecute},
        {&acKaraoke, "acKaraoke", "Widok karaoke", "Pokazuje tekst utworu w osobnym oknie dla śpiewających (F11)",
            QKeySequence(Qt::Key_F11), &TfrmMain::acKaraokeExecute},
        {&acSaveAudio, "acSaveAudio", "Zapisz jako plik audio...", "Zapisuje wybrane utwory jako pliki audio", {},
            &TfrmMain::acSaveAudioExecute},
        {&acLoopStart, "acLoopStart", "Początek pętli (A)", "Ustawia znacznik A w bieżącym miejscu utworu",
            QKeySequence(Qt::Key_BracketLeft), &TfrmMain::acLoopStartExecute},
        {&acLoopEnd, "acLoopEnd", "Koniec pętli (B)", "Ustawia znacznik B w bieżącym miejscu utworu",
            QKeySequence(Qt::Key_BracketRight), &TfrmMain::acLoopEndExecute},
        {&acPrevMarker, "acPrevMarker", "Poprzedni znacznik", "Przechodzi do poprzedniego znacznika utworu",
            QKeySequence(Qt::Key_PageUp), &TfrmMain::acPrevMarkerExecute},
        {&acNextMarker, "acNextMarker", "Następny znacznik", "Przechodzi do następnego znacznika utworu",
            QKeySequence(Qt::Key_PageDown), &TfrmMain::acNextMarkerExecute},
        {&acBack, "acBack", "5 s wstecz", "Cofa utwór o 5 sekund", QKeySequence(Qt::Key_Left), &TfrmMain::acBackExecute},
        {&acForward, "acForward", "5 s naprzód", "Przesuwa utwór o 5 sekund naprzód", QKeySequence(Qt::Key_Right),
            &TfrmMain::acForwardExecute},
        {&acToStart, "acToStart", "Na początek", "Przechodzi na początek utworu", QKeySequence(Qt::Key_Home),
            &TfrmMain::acToStartExecute},
        {&acLoop, "acLoop", "Pętla", "Włącza lub wyłącza pętlę między znacznikami A i B", QKeySequence(Qt::Key_L),
            &TfrmMain::acLoopExecute},
        {&acStopAfterSong, "acStopAfterSong", "Zatrzymaj po utworze", "Kończy odtwarzanie po bieżącym utworze (Ctrl+.)",
            QKeySequence("Ctrl+."), &TfrmMain::acStopAfterSongExecute},
    };
    for (const auto& Entry : Actions) {
        auto* Action = new QAction(Entry.Caption, this);
        Action->setObjectName(Entry.Name);
        Action->setToolTip(Entry.Hint);
        Action->setShortcut(Entry.Shortcut);
        // WindowShortcut limits each shortcut to this window, so F11 here triggers acKaraoke.
        // Inside the karaoke window, a window of its own, F11 reaches that window's keyPressEvent
        // instead.
        Action->setShortcutContext(Qt::WindowShortcut);
        connect(Action, &QAction::triggered, this, Entry.Execute);
        // The action must belong to a widget for its shortcut to work.
        addAction(Action);
        *Entry.Action = Action;
    }
    // The only checkable action; ActionList1Update sets its check from the transport.
    acStopAfterSong->setCheckable(true);
}

void TfrmMain::BuildPlayList()
{
    // The panel owns the widgets; the members below only point into it, for the actions' updates
    // and the tab order.
    pnlPlayList = new TPlayListPanel(
        FPlayList, {acOpenPlayList, acSave, acAddFile, acRemoveFile, acClearList, acPlay, acStop, acSongInfo, acSaveAudio}, this);
    pnlPlayListCaption = pnlPlayList->pnlPlayListCaption;
    btnOpenPlayList = pnlPlayList->btnOpenPlayList;
    btnsave = pnlPlayList->btnsave;
    btnAddFile = pnlPlayList->btnAddFile;
    btnRemoveFile = pnlPlayList->btnRemoveFile;
    lbFiles = pnlPlayList->lbFiles;
    pmnFiles = pnlPlayList->pmnFiles;
    chkAuto = pnlPlayList->chkAuto;
    chkRandom = pnlPlayList->chkRandom;
    chkRepeat = pnlPlayList->chkRepeat;
    chkRepeatSong = pnlPlayList->chkRepeatSong;
    chkLoop = pnlPlayList->chkLoop;
    chkLyrics = pnlPlayList->chkLyrics;
}

void TfrmMain::BuildTransport()
{
    // Needs the controller's engine, so it runs after FPlayer exists.
    pnlTransport = new TTransportPanel(FPlayer->Engine(), {acSetup, acStop, acPrevious, acPlay, acPause, acNext, acAbout, acStopAfterSong}, this);
    progBar = pnlTransport->Progress->progBar;
    lblTime = pnlTransport->Progress->lblTime;
    btnSetup = pnlTransport->btnSetup;
    btnStop = pnlTransport->btnStop;
    btnFirst = pnlTransport->btnFirst;
    btnPlay = pnlTransport->btnPlay;
    btnNext = pnlTransport->btnNext;
    btnAbout = pnlTransport->btnAbout;
}

void TfrmMain::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    // The placer hears of each move and resize after the base class has handled it.
    FPlacer->GeometryChanged();
}

void TfrmMain::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FPlacer->GeometryChanged();
}

void TfrmMain::BringToFront()
{
    // Only the minimised bit is cleared, so a maximised or full-screen state survives.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::TakeHandedOverFiles(const QStringList& Paths)
{
    BringToFront();
    // The added files start playing only while no modal window is open.
    if (!Paths.isEmpty())
        AddFiles(Paths, QApplication::activeModalWidget() == nullptr);
}

// A panel shown or hidden (the lyrics, the ports' faults) asks for the layout again.
bool TfrmMain::event(QEvent* Event)
{
    // The base class handles the request first, so KeepRoomForPanels reads the sizes worked out
    // again.
    const bool Handled = QWidget::event(Event);
    if (Event->type() == QEvent::LayoutRequest)
        KeepRoomForPanels();
    return Handled;
}

// The window is never lower than its panels need as they show now, so that none
// is squeezed (a line of the ports' faults grows it). The lyrics panel comes and
// goes with the song, its place kept while the user's box asks for words: the
// window keeps room for it from the start, so that a song with words neither
// squeezes the rows below it out of sight nor has to grow a window already placed.
void TfrmMain::KeepRoomForPanels()
{
    // For example, a layout minimum of 250 with the lyrics hidden and a hint of 60 for them gives
    // 310, unless TWindowPlacer::MinimumHeight is larger. When the lyrics keep their size while
    // hidden, the layout already counts them and nothing is added.
    int Needed = layout()->totalMinimumSize().height();
    if (pnlLyrics->isHidden() && !pnlLyrics->sizePolicy().retainSizeWhenHidden())
        Needed += pnlLyrics->minimumSizeHint().height();
    setMinimumHeight(std::max(TWindowPlacer::MinimumHeight, Needed));
}

void TfrmMain::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // Only the first show goes on; a window shown again after being minimised or hidden does
    // nothing more.
    if (FShown)
        return;
    FShown = true;
    FPlacer->RestoreOnScreen();
    // Runs while FLoadParamsHeld is still false, so the files are not posted from inside it; they
    // are posted only below, after the callbacks are connected.
    ApplySettings();
    if (FPlayer == nullptr)
        return; // a signal closed the window under the box of a port that failed
    ConnectPlayerEvents();
    // The files are held until LoadParamsUnlessSoundFontLoads posts them, which happens at most
    // once.
    FLoadParamsHeld = true;
    LoadParamsUnlessSoundFontLoads();
}

// The command line's files are added once no sound font loads, so that their songs
// do not start before the built-in synthesizer can be heard.
void TfrmMain::LoadParamsUnlessSoundFontLoads()
{
    // While a sound font loads, nothing happens here; SoundFontLoaded calls again when the loading
    // ends.
    if (!FLoadParamsHeld || FPlayer == nullptr || FPlayer->LoadingSoundFont())
        return;
    FLoadParamsHeld = false;
    // Posted rather than called; the transport's OnLoadParams adds the command line's files later,
    // with autoplay.
    FTransport->PostMessage(WM_LOADPARAMS);
}

// The ports waiting for the built-in synthesizer's sound font have been opened.
void TfrmMain::SoundFontLoaded(const TPlayerErrors& Failures)
{
    if (FPlayer == nullptr)
        return; // closed since
    // The controller may have been deleted since this queued call was posted.
    ShowPlayerErrors(FSession.Shown(Failures));
    LoadParamsUnlessSoundFontLoads();
}

void TfrmMain::ConnectPlayerEvents()
{
    // Each callback tells the display and emits PlaybackChanged; a stop also tells the transport,
    // and positions only reach the display. The void* argument is ignored.
    FPlayer->OnPlay = [this](void*) {
        FDisplay->PlayerStarted();
        emit PlaybackChanged();
    };
    FPlayer->OnPause = [this](void*) {
        FDisplay->PlayerPaused();
        emit PlaybackChanged();
    };
    FPlayer->OnStop = [this](void*) {
        FDisplay->PlayerStopped();
        FTransport->SongStopped();
        emit PlaybackChanged();
    };
    FPlayer->OnPosition = [this](void*, int32_t Position) { FDisplay->ShowPosition(Position); };
}

void TfrmMain::ConnectPlayList()
{
    // The loader needs the transport and the duration service, so it is built after
    // ConnectTransport.
    FLoader = new TPlayListLoader(FPlayList, *FTransport, *FDurations, this);
    connect(FLoader, &TPlayListLoader::FilesAdded, pnlPlayList, &TPlayListPanel::FilesAdded);
    FDialogs = std::make_unique<TPlayListDialogs>(*this, FPlayList, *FLoader, FLastOpenFolder, FLastSaveFolder);
    connect(pnlPlayListCaption, &QPushButton::clicked, this, [this] { FDialogs->Rename(); });
}

void TfrmMain::ConnectTransport()
{
    FTransport->OnSongLoaded = [this](int32_t SongLength) { FDisplay->SongLoaded(SongLength); };
    // Besides the refresh after each round of events, every change in the transport refreshes the
    // actions at once.
    FTransport->OnChanged = [this] { ActionList1Update(); };
    FTransport->OnLoadParams = [this] {
        // Autoplay is always asked here, unlike with files handed over while a modal window is
        // open.
        if (!CommandLineFiles.isEmpty())
            AddFiles(CommandLineFiles, true);
    };
    pnlPlayList->DriveTransport(*FTransport);
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    // A modal window (settings, About, a file dialog) ends first; the close
    // follows once its loop has returned.
    if (QWidget* Modal = QApplication::activeModalWidget(); Modal != nullptr && Modal != this) {
        Modal->close();
        Event->ignore();
        // The queued close comes back through this handler, which checks again for a modal window.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Never refused: the controller goes first, releasing the devices; nothing
    // posted from here on reaches it.
    FTransport->Close();
    FDisplay->Close();
    // Every handler that can run after this point checks FPlayer against null.
    delete FPlayer;
    FPlayer = nullptr;
    // Emitted once the controller is gone.
    emit Closing();
    FPlayList.SetCurrentIndex(-1);
    FPlayList.Clear();
    Event->accept();
    // Written after the playlist has been emptied.
    FSession.WriteAtClose(WindowSettings());
}

// --- Settings ---

TWindowSettings TfrmMain::WindowSettings() const
{
    // The placement, the two folders, three of the playlist's options and the slider's volume, in
    // the order TWindowSettings takes them.
    return {FPlacer->Placement(), FLastOpenFolder, FLastSaveFolder, chkAuto->isChecked(), chkRandom->isChecked(),
        chkRepeat->isChecked(), sldVolume->value()};
}

void TfrmMain::ApplySettings()
{
    // The settings in effect are updated even when the controller is gone.
    FSession.SetInEffect(FSetup->Settings());
    if (FPlayer == nullptr)
        return;
    FTransport->SetSongGap(FSession.InEffect().SongGapSeconds);
    ShowPlayerErrors(FSession.ApplyTo(*FPlayer));
    // A sound font loaded by the new settings keeps the command line's files held.
    LoadParamsUnlessSoundFontLoads();
}

void TfrmMain::CloseBySignal()
{
    // The session is marked before close() runs closeEvent, which writes the window's settings.
    FSession.SetClosingBySignal();
    close();
}

void TfrmMain::ApplyWindowSettings(const TSettings& Settings)
{
    FPlacer->Apply(Settings.MainWindow);
    FLastOpenFolder = Settings.LastOpenFolder;
    FLastSaveFolder = Settings.LastSaveFolder;
    chkAuto->setChecked(Settings.Auto);
    chkRandom->setChecked(Settings.Random);
    chkRepeat->setChecked(Settings.Repeat);
    FPlayer->SetVolume(Settings.Volume);
}

// The master volume's slider, 0 to 100 %, above the transport buttons; it follows
// the controller's volume, which the desktop may change too.
QSlider* TfrmMain::BuildVolume()
{
    auto* Slider = new QSlider(Qt::Horizontal, this);
    Slider->setObjectName("sldVolume");
    Slider->setRange(0, FullMasterVolume);
    Slider->setPageStep(10);
    // Set before the connections below, so building the slider does not call SetVolume.
    Slider->setValue(FPlayer->Volume());
    Slider->setAccessibleName("Głośność");
    const auto ShowVolume = [Slider](int Percent) {
        Slider->setValue(Percent);
        Slider->setToolTip(QString("Głośność: %1 %").arg(Percent));
    };
    ShowVolume(FPlayer->Volume());
    connect(Slider, &QSlider::valueChanged, FPlayer, &TPlayer::SetVolume);
    // No loop: SetVolume's VolumeChanged brings back the value the slider already has, and QSlider
    // emits valueChanged only when its value changes.
    connect(FPlayer, &TPlayer::VolumeChanged, Slider, ShowVolume);
    return Slider;
}

// The slider under its caption, so that it is not taken for a second position bar.
QWidget* TfrmMain::VolumeRow(QSlider* Slider)
{
    auto* Row = new QWidget(this);
    auto* RowLayout = new QHBoxLayout(Row);
    RowLayout->setContentsMargins(6, 2, 6, 2);
    auto* Caption = new QLabel("Głośność:", Row);
    Caption->setBuddy(Slider);
    RowLayout->addWidget(Caption);
    RowLayout->addWidget(Slider, 1);
    return Row;
}

// The devices are listed afresh: new ones appear, and the settings in effect find a
// device that came back (or lose one that has gone) before the window shows them.
void TfrmMain::acSetupExecute()
{
    // The refresh may reopen ports on the controller and returns the failures.
    const TPlayerErrors Failures = FSession.RefreshDevices(FPlayer);
    FSetup->ShowDevices(FSession.Devices());
    ShowPlayerErrors(Failures);
    // Showing the failures may open a box, during which the window can close.
    if (FPlayer == nullptr)
        return; // a signal closed the window under the box of a port that failed
    if (FSetup->exec() == QDialog::Accepted)
        ApplySettings();
    else
        FSetup->ShowSettings(FSession.InEffect());
}

// --- Transport ---

void TfrmMain::ActionList1Update()
{
    // Still called after a close, from aboutToBlock, until the destructor disconnects it.
    if (FPlayer == nullptr)
        return;
    const TPlaybackState S = FPlayer->State();
    const bool RowSelected = lbFiles->selectionModel()->hasSelection();
    acRemoveFile->setEnabled(RowSelected);
    // Play is possible with a row selected or with a song ready.
    acPlay->setEnabled(RowSelected || S == pbReady);
    acSave->setEnabled(FPlayList.Count() > 0);
    acPrevious->setEnabled(S != pbIdle && FTransport->PrevIndex() >= 0);
    acNext->setEnabled(S != pbIdle && FTransport->NextIndex() >= 0);
    // Stop also stays possible while the transport waits, with the controller idle.
    acStop->setEnabled(S != pbIdle || FTransport->Waiting());
    acStopAfterSong->setChecked(FTransport->StopAfterSong());
    acPause->setEnabled(S == pbPlaying);
    // Must follow the two lines that set Play and Pause.
    acPlayPause->setEnabled(acPlay->isEnabled() || acPause->isEnabled());
    pnlTransport->Progress->setEnabled(S != pbIdle);
    // The settings open only while nothing plays.
    acSetup->setEnabled(S == pbIdle);
    acSongInfo->setEnabled(RowSelected);
    acSaveAudio->setEnabled(RowSelected);
    // Idle, the keys are the playlist's own again (Home, PageUp, PageDown, L for a row's name).
    for (QAction* Moving : {acLoopStart, acLoopEnd, acLoop, acPrevMarker, acNextMarker, acBack, acForward, acToStart})
        Moving->setEnabled(S != pbIdle);
    chkLoop->setEnabled(S != pbIdle);
    pnlPlayList->ShowSongCount();
}

void TfrmMain::acPlayExecute() { FTransport->Play(); }

void TfrmMain::acPauseExecute()
{
    if (FPlayer != nullptr)
        FTransport->Pause();
}

void TfrmMain::acPlayPauseExecute()
{
    // Only a playing song is paused; a paused or ready one, or none, goes to Play.
    if (FPlayer != nullptr && FPlayer->State() == pbPlaying)
        acPauseExecute();
    else
        acPlayExecute();
}

void TfrmMain::acStopExecute() { FTransport->Stop(); }

void TfrmMain::acNextExecute() { FTransport->Next(); }

void TfrmMain::acPreviousExecute() { FTransport->Previous(); }

// --- Moving about the song ---

void TfrmMain::acLoopStartExecute() { FPlayer->SetLoop(FPlayer->Loop().WithStart(FPlayer->Engine().Sequencer().Position())); }

// The loop's end moves to the sequencer's current position.
void TfrmMain::acLoopEndExecute() { FPlayer->SetLoop(FPlayer->Loop().WithEnd(FPlayer->Engine().Sequencer().Position())); }

// A click flips the box and sends its signals, as a mouse click would.
void TfrmMain::acLoopExecute() { chkLoop->click(); }

void TfrmMain::acPrevMarkerExecute() { FPlayer->SeekToPreviousMarker(); }

void TfrmMain::acNextMarkerExecute() { FPlayer->SeekToNextMarker(); }

void TfrmMain::acBackExecute() { FPlayer->SeekBy(-StepMs); }

void TfrmMain::acForwardExecute() { FPlayer->SeekBy(StepMs); }

void TfrmMain::acToStartExecute() { FPlayer->Seek(0); }

void TfrmMain::acAboutExecute()
{
    // Modal and on the stack; it is destroyed when exec returns.
    TfrmAbout About(this);
    About.exec();
}

// --- Dropped files ---

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event)
{
    // Only drops that carry URLs are accepted.
    if (Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* Event)
{
    QStringList Names;
    for (const QUrl& Url : Event->mimeData()->urls())
        if (Url.isLocalFile())
            Names.append(Url.toLocalFile());
    FLoader->DropFiles(Names);
    Event->acceptProposedAction();
}

// --- Playlist ---

void TfrmMain::AddFiles(const QStringList& Paths, bool AutoPlay) { FLoader->AddFiles(Paths, AutoPlay); }

void TfrmMain::acRemoveFileExecute()
{
    // The current row decides; it is -1 when there is none.
    const int Row = lbFiles->currentIndex().row();
    if (Row >= 0)
        FTransport->DeleteRow(Row);
}

void TfrmMain::acClearListExecute() { FDialogs->ClearConfirmed(); }

void TfrmMain::acAddFileExecute() { FDialogs->AddChosenSongs(); }

void TfrmMain::acOpenPlayListExecute() { FDialogs->OpenChosenPlayLists(); }

void TfrmMain::acSongInfoExecute()
{
    // Nothing happens without a selected row.
    if (const int Row = FTransport->SelectedRow(); Row >= 0)
        FSongInfo->ShowSongFile(FPlayList.Items(Row)->FileName, FSession.InEffect().SongPorts);
}

void TfrmMain::acChannelsExecute()
{
    // An open window comes forward too, since show alone leaves it where it is.
    FChannels->show();
    FChannels->raise();
    FChannels->activateWindow();
}
void TfrmMain::acKaraokeExecute() { FKaraoke->Toggle(); }
// The selected songs, each with its entry's tempo, transposition and mutes, the channels'
// volumes and solo in force, through the settings in effect.
void TfrmMain::acSaveAudioExecute()
{
    QModelIndexList Rows = lbFiles->selectionModel()->selectedRows();
    if (Rows.isEmpty())
        return;
    // Sorted so that the songs are rendered in the playlist's order; the first song's folder is
    // where the dialog starts.
    std::sort(Rows.begin(), Rows.end());
    const QString FirstSong = FPlayList.Items(Rows.front().row())->FileName;
    TAudioExportDialog Options(QFileInfo(FirstSong).absolutePath(), this);
    if (Options.exec() != QDialog::Accepted)
        return;
    const TAudioExportChoice Choice = Options.Choice();
    std::vector<TRenderRequest> Requests;
    // Taken once, so every song gets the same channel volumes and solo.
    const TChannelMix Mix = TChannelMix::Of(FPlayer->Split());
    QStringList Names;
    for (const QModelIndex& Row : Rows) {
        const TItem& Item = *FPlayList.Items(Row.row());
        Requests.push_back(AudioExportRequest(Item.FileName, Item.Memory, FSession.InEffect(), Mix, Choice));
        Names << Item.DisplayName();
    }
    TAudioExportProgress Progress(std::move(Requests), Names, this);
    // Modal: it returns once the rendering of the requests ends.
    Progress.exec();
}

void TfrmMain::acSaveExecute() { FDialogs->SaveToChosenFile(); }

// By the time triggered runs, the action's check has already flipped.
void TfrmMain::acStopAfterSongExecute() { FTransport->SetStopAfterSong(acStopAfterSong->isChecked()); }

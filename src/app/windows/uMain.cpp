#include "windows/uMain.h"

#include "playlist/DurationService.h"
#include "playlist/PlayListLoader.h"
#include "windows/FileDialogs.h"
#include "support/TeskUtils.h"
#include "cmpMidiData.h"
#include "cmpMidiInput.h"
#include "cmpMidiOutput.h"
#include "cmpMidiPlayer.h"
#include "cmpTrackOutputs.h"
#include "windows/uAbout.h"
#include "widgets/LyricsPanel.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uNameInput.h"
#include "widgets/Pictures.h"
#include "widgets/PlayControls.h"
#include "widgets/PlayListView.h"
#include "widgets/PositionBar.h"
#include "windows/uSetup.h"
#include "windows/uSongInfo.h"
#include "widgets/SongProgress.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The smallest rectangle taken back from config.xml. The window itself may need
// more height than this when its panels show (the lyrics), and then it grows.
constexpr int StoredMinimumWidth = 350;
constexpr int StoredMinimumHeight = 335;

QToolButton* PictureButton(QWidget* Parent, const QString& Name, QAction* Action, int Size)
{
    auto* Button = new QToolButton(Parent);
    Button->setObjectName(Name);
    Button->setDefaultAction(Action);
    Button->setCursor(Qt::PointingHandCursor);
    Button->setFixedSize(Size, Size);
    Button->setIconSize(QSize(Size, Size));
    Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return Button;
}

constexpr int FrameWaitMs = 500; // how long a shown window waits for the window manager's frame

// The box of a playlist that was not saved.
QString SaveFailureText(const TPlayListSaveFailure& Failure)
{
    // Why a name cannot go into a .dpp file: it would not read back the same.
    const QString Unwritable = "nie da się zapisać w pliku .dpp tak, by wróciła taka sama (znak końca wiersza, "
                               "spacja na początku lub końcu, cudzysłowy wokół całej nazwy, bajty spoza UTF-8 "
                               "albo ponad 2047 znaków).";
    switch (Failure.Cause) {
    case TPlayListSaveFailure::ListNameUnwritable:
        return "Nie można zapisać playlisty: jej nazwy\r\n" + Failure.What + "\r\n" + Unwritable;
    case TPlayListSaveFailure::SongNameUnwritable:
        return "Nie można zapisać playlisty: nazwy utworu\r\n" + Failure.What + "\r\n" + Unwritable
            + "\r\nUsuń ten utwór z playlisty i zapisz ją ponownie.";
    case TPlayListSaveFailure::WriteFailed: break;
    }
    return Failure.What;
}

} // namespace

// --- TfrmMain ---

TfrmMain::TfrmMain(QWidget* Parent) : QWidget(Parent), FDevices(TDeviceNames::Listed())
{
    setObjectName("frmMain");
    BuildEngine();
    FDurations = new TDurationService(this);

    setAcceptDrops(true);
    setWindowIcon(QIcon(NamedPicture("Bivoxa", 64)));
    BuildActions();
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(BuildPlayList(), 1);
    pnlLyrics = new TLyricsPanel(this);
    pnlLyrics->hide();
    Layout->addWidget(pnlLyrics);
    BuildTransport();
    Layout->addWidget(pnlTransport);
    for (auto [Button, Name] : {std::pair{btnPlay, "Play"}, {btnFirst, "First"}, {btnNext, "Next"}, {btnStop, "Stop"},
             {btnSetup, "Setup"}, {btnAbout, "About"}, {btnAddFile, "AddFile"}, {btnRemoveFile, "RemoveFile"},
             {btnOpenPlayList, "OpenPlayList"}, {btnsave, "Save"}})
        LoadButtonPictures(Button, Name);
    acPause->setIcon(ButtonIcon("Pause", 48));

    setWindowTitle("Bivoxa OEM");
    setMinimumSize(StoredMinimumWidth, StoredMinimumHeight);
    resize(353, 301);
    FPlayer = new TPlayer({MidiInput, midiPortA, midiPortB, MidiData, TrackOutputs, MidiPlayer, &VirtualMIDIPort});
    pnlPlayControls = new TPlayControls(*FPlayer, this);
    connect(FPlayer, &TPlayer::AdjustmentsChanged, FProgress, &TSongProgress::Refresh);
    Layout->insertWidget(1, pnlPlayControls);
    FTransport = new TTransport(FPlayList, *lbFiles->selectionModel(), *FPlayer, this);
    ConnectTransport();
    ConnectPlayList();
    const bool FirstStart = IsFirstStart();
    const auto [Settings, MayWrite] = FirstStart ? TSettingsRead{FirstStartSettings(FDevices)} : ReadSettingsFile(DefaultSettings());
    FMayWriteSettings = MayWrite;
    FSynthByFirstStart = FirstStart && !Settings.PortA.isEmpty();
    FSetup = new TfrmSetup(FDevices, this); // opens centred over this window
    FSetup->ShowSettings(Settings);
    FInEffect = FSetup->Settings();
    KeepRoomForLyrics();
    ApplyWindowSettings(Settings);
    FSongInfo = new TfrmSongInfo(this);

    auto* Idle = new QTimer(this);
    connect(Idle, &QTimer::timeout, this, &TfrmMain::ActionList1Update);
    Idle->start(100);
    ActionList1Update();
}

void TfrmMain::BuildEngine()
{
    MidiInput = new TMidiInput(&FComponents);
    MidiInput->SetEchoPort(VirtualPortId);
    MidiInput->SetStepMode(true);
    MidiInput->SetChannelOverride(-1);
    midiPortA = new TMidiOutputPort(&FComponents);
    midiPortA->SetPortId(DefaultPortId);
    midiPortA->SetRole("Port A");
    midiPortB = new TMidiOutputPort(&FComponents);
    midiPortB->SetPortId(DefaultPortId);
    midiPortB->SetRole("Port B");
    MidiData = new TMidiData(&FComponents);
    TrackOutputs = new TTrackOutputs(&FComponents);
    TrackOutputs->SetDefaultOutputPort(VirtualPortId);
    TrackOutputs->SetMidiData(MidiData);
    MidiPlayer = new TMidiPlayer(&FComponents);
    MidiPlayer->SetTimerPeriod(1);
    MidiPlayer->SetTimerResolution(4);
    MidiPlayer->SetTrackOutputs(TrackOutputs);
    MidiPlayer->SetBoostPriority(true);
}

TfrmMain::~TfrmMain()
{
    FTransport->Close();
    delete FDurations; // waits for the running measurements
    FDurations = nullptr;
    delete FPlayer;
    FPlayer = nullptr;
    FPlayList.SetCurrentIndex(-1);
    FPlayList.Clear();
    WriteSettings();
    delete FSetup;
    FSetup = nullptr;
}

void TfrmMain::BuildActions()
{
    const struct {
        QAction** Action;
        const char* Name;
        const char* Caption;
        const char* Hint;
        QKeySequence Shortcut;
        void (TfrmMain::*Execute)();
    } Actions[] = {
        {&acPlay, "acPlay", "Odtwarzaj", "Odtwarza wybrane nagranie", {}, &TfrmMain::acPlayExecute},
        {&acPause, "acPause", "", "Pauza", {}, &TfrmMain::acPauseExecute},
        {&acStop, "acStop", "Zatrzymaj", "Zatrzymuje odtwarzanie", {}, &TfrmMain::acStopExecute},
        {&acPlayPause, "acPlayPause", "Odtwarzaj / pauza", "Odtwarza lub wstrzymuje nagranie", QKeySequence(Qt::Key_Space),
            &TfrmMain::acPlayPauseExecute},
        {&acPrevious, "acPrevious", "", "Poprzedni utwór z playlisty", QKeySequence("Ctrl+Left"), &TfrmMain::acPreviousExecute},
        {&acNext, "acNext", "", "Następny utwór z playlisty", QKeySequence("Ctrl+Right"), &TfrmMain::acNextExecute},
        {&acSetup, "acSetup", "", "Ustawienia programu", {}, &TfrmMain::acSetupExecute},
        {&acAbout, "acAbout", "?", "O programie...", QKeySequence(Qt::Key_F1), &TfrmMain::acAboutExecute},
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
    };
    for (const auto& Entry : Actions) {
        auto* Action = new QAction(Entry.Caption, this);
        Action->setObjectName(Entry.Name);
        Action->setToolTip(Entry.Hint);
        Action->setShortcut(Entry.Shortcut);
        Action->setShortcutContext(Qt::WindowShortcut);
        connect(Action, &QAction::triggered, this, Entry.Execute);
        addAction(Action);
        *Entry.Action = Action;
    }
}

QWidget* TfrmMain::BuildPlayList()
{
    auto* Panel = new QWidget(this);
    Panel->setObjectName("pnlPlayList");
    Panel->setMinimumSize(160, 200);
    auto* Layout = new QVBoxLayout(Panel);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    pnlPlayListCaption = new QPushButton(DefaultPlayListName, Panel);
    pnlPlayListCaption->setObjectName("pnlPlayListCaption");
    pnlPlayListCaption->setCursor(Qt::PointingHandCursor);
    pnlPlayListCaption->setToolTip("Kliknij, aby zmienić nazwę playlisty");
    connect(pnlPlayListCaption, &QPushButton::clicked, this, &TfrmMain::pnlPlayListCaptionClick);
    connect(&FPlayList, &TPlayListModel::NameChanged, pnlPlayListCaption, &QPushButton::setText);
    Layout->addWidget(pnlPlayListCaption);

    auto* Middle = new QHBoxLayout;
    Middle->setContentsMargins(4, 4, 4, 4);
    auto* Column = new QVBoxLayout;
    btnOpenPlayList = PictureButton(Panel, "btnOpenPlayList", acOpenPlayList, 32);
    btnsave = PictureButton(Panel, "btnsave", acSave, 32);
    btnAddFile = PictureButton(Panel, "btnAddFile", acAddFile, 32);
    btnRemoveFile = PictureButton(Panel, "btnRemoveFile", acRemoveFile, 32);
    for (QToolButton* Button : {btnOpenPlayList, btnsave, btnAddFile, btnRemoveFile})
        Column->addWidget(Button);
    Column->addStretch();
    Middle->addLayout(Column);
    auto* View = new TPlayListView(FPlayList, Panel);
    View->OnEnter = [this] { lbFilesDblClick(); };
    lbFiles = View;
    lbFiles->setObjectName("lbFiles");
    lbFiles->setToolTip("Lista plików");
    connect(lbFiles, &QAbstractItemView::doubleClicked, this, &TfrmMain::lbFilesDblClick);
    Middle->addWidget(lbFiles, 1);
    Layout->addLayout(Middle, 1);

    pmnFiles = new QMenu(lbFiles);
    pmnFiles->addActions({acAddFile, acRemoveFile, acClearList});
    pmnFiles->addSeparator();
    pmnFiles->addActions({acSave, acOpenPlayList});
    pmnFiles->addSeparator();
    pmnFiles->addActions({acPlay, acStop});
    pmnFiles->addSeparator();
    pmnFiles->addAction(acSongInfo);
    lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lbFiles, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& Where) { pmnFiles->popup(lbFiles->viewport()->mapToGlobal(Where)); });

    auto* Boxes = new QHBoxLayout;
    Boxes->setContentsMargins(44, 0, 4, 4);
    chkAuto = new QCheckBox("Autostart", Panel);
    chkRandom = new QCheckBox("Losowo", Panel);
    chkRepeat = new QCheckBox("Powtarzaj", Panel);
    chkLyrics = new QCheckBox("Tekst", Panel);
    chkLyrics->setToolTip("Pokazuje tekst piosenki, jeśli utwór go zawiera");
    chkLyrics->setChecked(true);
    for (QCheckBox* Box : {chkAuto, chkRandom, chkRepeat, chkLyrics})
        Boxes->addWidget(Box);
    Boxes->addStretch();
    connect(chkAuto, &QCheckBox::toggled, this, [this](bool On) { FTransport->SetAutostart(On); });
    connect(chkRepeat, &QCheckBox::toggled, this, [this](bool On) { FTransport->SetRepeat(On); });
    connect(chkLyrics, &QCheckBox::toggled, this, &TfrmMain::UpdateLyricsVisibility);
    connect(chkAuto, &QCheckBox::clicked, this, &TfrmMain::UpdateNextPrev);
    connect(chkRepeat, &QCheckBox::clicked, this, &TfrmMain::UpdateNextPrev);
    connect(chkRandom, &QCheckBox::clicked, this, [this] {
        if (chkRandom->isChecked())
            FTransport->Shuffle();
    });
    Layout->addLayout(Boxes);
    FStatus = new QLabel(Panel);
    FStatus->setObjectName("lblStatus");
    Layout->addWidget(FStatus);
    return Panel;
}

void TfrmMain::BuildTransport()
{
    pnlTransport = new QWidget(this);
    pnlTransport->setObjectName("pnlTransport");
    pnlTransport->setFixedHeight(68);
    FProgress = new TSongProgress(*MidiData, *MidiPlayer, pnlTransport);
    progBar = FProgress->progBar;
    lblTime = FProgress->lblTime;
    progBar->OnSeek = [this](int X) { SeekToX(X); };
    FFollowTimer = new QTimer(this);
    FFollowTimer->setInterval(40);
    connect(FFollowTimer, &QTimer::timeout, this, &TfrmMain::FollowPlayback);
    btnSetup = PictureButton(pnlTransport, "btnSetup", acSetup, 32);
    btnStop = PictureButton(pnlTransport, "btnStop", acStop, 32);
    btnFirst = PictureButton(pnlTransport, "btnFirst", acPrevious, 32);
    btnPlay = PictureButton(pnlTransport, "btnPlay", acPlay, 48);
    btnNext = PictureButton(pnlTransport, "btnNext", acNext, 32);
    btnAbout = PictureButton(pnlTransport, "btnAbout", acAbout, 32);
    btnSetup->move(16, 26);
}

// Keeps the transport buttons centred on the panel.
void TfrmMain::pnlTransportResize()
{
    const int W = pnlTransport->width();
    FProgress->setGeometry(0, 0, W, 16);
    const int Top = 18;
    btnPlay->move(W / 2, Top);
    btnNext->move(btnPlay->x() + btnPlay->width() + btnNext->width() / 2, Top + 8);
    btnFirst->move(btnPlay->x() - btnFirst->width() - btnFirst->width() / 2, Top + 8);
    btnStop->move(btnFirst->x() - btnStop->width() - btnStop->width() / 2, Top + 8);
    btnAbout->move(W - static_cast<int>(1.5 * btnAbout->width()), Top + 8);
}

void TfrmMain::moveEvent(QMoveEvent* Event)
{
    QWidget::moveEvent(Event);
    if (FAwaitingFrame && !FrameMargins().isNull())
        FrameArrived();
}

void TfrmMain::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    if (FAwaitingFrame && !FrameMargins().isNull())
        FrameArrived();
    pnlTransportResize();
}

void TfrmMain::LoadButtonPictures(QToolButton* Button, const QString& Name)
{
    Button->defaultAction()->setIcon(ButtonIcon(Name, Button->width()));
}

void TfrmMain::BringToFront()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::TakeHandedOverFiles(const QStringList& Paths)
{
    BringToFront();
    if (!Paths.isEmpty())
        AddFiles(Paths, QApplication::activeModalWidget() == nullptr);
}

void TfrmMain::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    pnlTransportResize();
    if (FShown)
        return;
    FShown = true;
    RestorePlacementOnScreen();
    ApplySettings();
    ConnectPlayerEvents();
    PostMessage(WM_LOADPARAMS);
}

void TfrmMain::ConnectPlayerEvents()
{
    FPlayer->OnPlay = [this](void*) { PlayerStarted(); };
    FPlayer->OnPause = [this](void*) { PlayerPaused(); };
    FPlayer->OnStop = [this](void*) { PlayerStopped(); };
    FPlayer->OnPosition = [this](void*, int32_t Position) { PlayerPositionChanged(Position); };
}

// The loader fills the list; after files are added they stand in the order given
// (so "Losowo" is unticked) and the list takes the keyboard.
void TfrmMain::ConnectPlayList()
{
    FLoader = new TPlayListLoader(FPlayList, *FTransport, *FDurations, this);
    connect(FLoader, &TPlayListLoader::FilesAdded, this, [this] {
        chkRandom->setChecked(false);
        if (FPlayList.Count() > 0)
            lbFiles->setFocus();
    });
}

void TfrmMain::ConnectTransport()
{
    FTransport->OnSongLoaded = [this](int32_t SongLength) { SongLoaded(SongLength); };
    FTransport->OnChanged = [this] { ActionList1Update(); };
    FTransport->OnLoadParams = [this] {
        if (!CommandLineFiles.isEmpty())
            AddFiles(CommandLineFiles, true);
    };
    FTransport->SetAutostart(chkAuto->isChecked());
    FTransport->SetRepeat(chkRepeat->isChecked());
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    // A modal window (settings, About, a file dialog) ends first; the close
    // follows once its loop has returned.
    if (QWidget* Modal = QApplication::activeModalWidget(); Modal != nullptr && Modal != this) {
        Modal->close();
        Event->ignore();
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    // Never refused: the controller goes first, releasing the devices; nothing
    // posted from here on reaches it.
    FTransport->Close();
    delete FPlayer;
    FPlayer = nullptr;
    emit Closing();
    FPlayList.SetCurrentIndex(-1);
    FPlayList.Clear();
    Event->accept();
    WriteSettings();
}

// --- Settings ---

TSettings TfrmMain::Settings() const
{
    TSettings Settings = FInEffect;
    Settings.MainWindow = Placement();
    Settings.LastOpenFolder = FLastOpenFolder;
    Settings.LastSaveFolder = FLastSaveFolder;
    Settings.Auto = chkAuto->isChecked();
    Settings.Random = chkRandom->isChecked();
    Settings.Repeat = chkRepeat->isChecked();
    return Settings;
}

void TfrmMain::ApplySettings()
{
    FInEffect = FSetup->Settings();
    if (FPlayer == nullptr)
        return;
    if (!std::exchange(FSynthByFirstStart, false)) {
        ShowPlayerErrors(FPlayer->ApplySettings(FInEffect, FDevices));
        return;
    }
    // The user did not choose the synthesizer of a first start: when it cannot
    // open, the ports are left without a device and only the device log says why.
    if (FPlayer->ApplySettings(FInEffect, FDevices).isEmpty())
        return;
    FInEffect.PortA = FInEffect.PortB = QString();
    FSetup->ShowSettings(FInEffect);
}

void TfrmMain::WriteSettings()
{
    if (FSettingsWritten || !FMayWriteSettings)
        return;
    FSettingsWritten = true;
    FSettingsSaved = WriteSettingsFile(Settings(), FClosingBySignal ? TErrorReport::StandardError : TErrorReport::Box);
}

void TfrmMain::CloseBySignal()
{
    FClosingBySignal = true;
    close();
}

void TfrmMain::ApplyWindowSettings(const TSettings& Settings)
{
    ApplyPlacement(Settings.MainWindow);
    FLastOpenFolder = Settings.LastOpenFolder;
    FLastSaveFolder = Settings.LastSaveFolder;
    chkAuto->setChecked(Settings.Auto);
    chkRandom->setChecked(Settings.Random);
    chkRepeat->setChecked(Settings.Repeat);
}

// The stored rectangle is used where it fits the work area; it is the outer one,
// which Qt knows only once the window is shown, so the inner size follows then.
void TfrmMain::ApplyPlacement(const TWindowPlacement& Stored)
{
    const auto [L, T, W, H, Maximized] = Stored;
    const QRect WorkArea = QGuiApplication::primaryScreen()->availableGeometry();
    QRect Outer = frameGeometry();
    // In 64 bits: a stored size near the integer limit must not wrap round into range.
    const bool UseHorizontal = W >= StoredMinimumWidth && L >= WorkArea.left() && int64_t{L} + W <= WorkArea.width();
    const bool UseVertical = H > StoredMinimumHeight && T >= WorkArea.top() && int64_t{T} + H <= WorkArea.height();
    if (UseHorizontal)
        Outer.setRect(L, Outer.top(), W, Outer.height());
    if (UseVertical)
        Outer.setRect(Outer.left(), T, Outer.width(), H);
    move(Outer.topLeft());
    resize(Outer.size());
    FRestoredOuter = UseHorizontal || UseVertical ? Outer : QRect();
    FRestoreMaximized = Maximized;
}

// A window manager frames the window only after it is shown. Until the frame is known
// the stored outer rectangle is applied as if there were none; once the window moves or
// resizes with its frame, it is applied again without the frame, so that the frame is
// never added to the stored size. Maximizing waits for the frame, or for a moment when
// no frame comes.
void TfrmMain::RestorePlacementOnScreen()
{
    const bool FrameKnown = !FrameMargins().isNull();
    ApplyRestoredPlacement();
    if (FrameKnown) {
        FRestoredOuter = QRect();
        MaximizeIfRestored();
        return;
    }
    FAwaitingFrame = true;
    QTimer::singleShot(FrameWaitMs, this, &TfrmMain::MaximizeIfRestored);
}

void TfrmMain::ApplyRestoredPlacement()
{
    if (!FRestoredOuter.isNull() && !isMaximized())
        setGeometry(FRestoredOuter.marginsRemoved(FrameMargins()));
}

void TfrmMain::FrameArrived()
{
    FAwaitingFrame = false;
    ApplyRestoredPlacement();
    FRestoredOuter = QRect();
    MaximizeIfRestored();
}

void TfrmMain::MaximizeIfRestored()
{
    if (FRestoreMaximized) // after the normal rectangle, so that it is the one kept
        QMetaObject::invokeMethod(this, [this] { setWindowState(windowState() | Qt::WindowMaximized); }, Qt::QueuedConnection);
    FRestoreMaximized = false;
}

QMargins TfrmMain::FrameMargins() const
{
    const QRect Outer = frameGeometry();
    const QRect Inner = geometry();
    return {Inner.left() - Outer.left(), Inner.top() - Outer.top(), Outer.right() - Inner.right(), Outer.bottom() - Inner.bottom()};
}

// The normal rectangle with its frame, also while maximized.
TWindowPlacement TfrmMain::Placement() const
{
    const bool Maximized = isMaximized();
    const QRect Outer = (Maximized ? normalGeometry() : geometry()).marginsAdded(FrameMargins());
    return {Outer.left(), Outer.top(), Outer.width(), Outer.height(), Maximized};
}

// The devices are listed afresh: new ones appear, and the settings in effect find a
// device that came back (or lose one that has gone) before the window shows them.
void TfrmMain::RefreshDevices()
{
    FDevices = TDeviceNames::Listed();
    FSetup->ShowDevices(FDevices);
    if (FPlayer != nullptr)
        ShowPlayerErrors(FPlayer->ApplySettings(FInEffect, FDevices));
}

void TfrmMain::acSetupExecute()
{
    RefreshDevices();
    if (FPlayer == nullptr)
        return; // a signal closed the window under the box of a port that failed
    if (FSetup->exec() == QDialog::Accepted)
        ApplySettings();
    else
        FSetup->ShowSettings(FInEffect);
}

// --- Messages ---

void TfrmMain::PostMessage(TWindowMessage Message) { FTransport->PostMessage(Message); }

void TfrmMain::ProcessMessages() { FTransport->ProcessMessages(); }

// --- Controller events ---

// The big button plays or pauses: it carries one action at a time.
void TfrmMain::BindPlayButton(QAction* Action, const QString& Pictures)
{
    for (QAction* Old : btnPlay->actions())
        btnPlay->removeAction(Old);
    btnPlay->setDefaultAction(Action);
    LoadButtonPictures(btnPlay, Pictures);
}

void TfrmMain::PlayerStarted()
{
    BindPlayButton(acPause, "Pause");
    FFollowTimer->start();
}

void TfrmMain::PlayerPaused()
{
    FFollowTimer->stop();
    BindPlayButton(acPlay, "Play");
}

void TfrmMain::PlayerPositionChanged(int32_t Position) { ShowPosition(Position); }

void TfrmMain::ShowPosition(int32_t Position)
{
    FProgress->ShowPosition(Position);
    pnlLyrics->ShowTick(Position);
}

void TfrmMain::FollowPlayback() { ShowPosition(MidiPlayer->Position()); }

void TfrmMain::PlayerStopped()
{
    FFollowTimer->stop();
    BindPlayButton(acPlay, "Play");
    FProgress->SongStopped();
    pnlLyrics->ShowTick(0);
    FTransport->SongStopped();
}

void TfrmMain::SongLoaded(int32_t SongLength)
{
    FProgress->SongLoaded(SongLength);
    pnlLyrics->SetLyrics(TLyrics::FromSong(*MidiData));
    UpdateLyricsVisibility();
}

// Songs without words leave no empty panel behind.
void TfrmMain::UpdateLyricsVisibility() { pnlLyrics->setVisible(chkLyrics->isChecked() && !pnlLyrics->Lyrics().Empty()); }

// The lyrics panel comes and goes with the song. The window keeps room for it
// from the start, so that a song with words neither squeezes the rows below it
// out of sight nor has to grow a window already placed on the screen.
void TfrmMain::KeepRoomForLyrics()
{
    ensurePolished(); // the theme's fonts decide the heights
    int Needed = layout()->totalMinimumSize().height();
    if (pnlLyrics->isHidden())
        Needed += pnlLyrics->minimumSizeHint().height();
    setMinimumHeight(std::max(StoredMinimumHeight, Needed));
}

// --- Transport ---

int32_t TfrmMain::NextIndex() const { return FTransport->NextIndex(); }

int32_t TfrmMain::PrevIndex() const { return FTransport->PrevIndex(); }

bool TfrmMain::ForceNext() const { return FTransport->ForceNext(); }

void TfrmMain::UpdateNextPrev() { FTransport->UpdateNextPrev(); }

void TfrmMain::ActionList1Update()
{
    if (FPlayer == nullptr)
        return;
    const TPlaybackState S = FPlayer->State();
    const bool RowSelected = lbFiles->selectionModel()->hasSelection();
    acRemoveFile->setEnabled(RowSelected);
    acPlay->setEnabled(RowSelected || S == pbReady);
    acSave->setEnabled(FPlayList.Count() > 0);
    acPrevious->setEnabled(S != pbIdle && PrevIndex() >= 0);
    acNext->setEnabled(S != pbIdle && NextIndex() >= 0);
    acStop->setEnabled(S != pbIdle);
    acPause->setEnabled(S == pbPlaying);
    acPlayPause->setEnabled(acPlay->isEnabled() || acPause->isEnabled());
    FProgress->setEnabled(S != pbIdle);
    acSetup->setEnabled(S == pbIdle);
    acSongInfo->setEnabled(RowSelected);
    FStatus->setText(SongCountText(FPlayList.Count()));
}

void TfrmMain::acPlayExecute() { FTransport->Play(); }

void TfrmMain::acPauseExecute()
{
    if (FPlayer != nullptr)
        FTransport->Pause();
}

void TfrmMain::acPlayPauseExecute()
{
    if (FPlayer != nullptr && FPlayer->State() == pbPlaying)
        acPauseExecute();
    else
        acPlayExecute();
}

void TfrmMain::acStopExecute() { FTransport->Stop(); }

void TfrmMain::acNextExecute() { FTransport->Next(); }

void TfrmMain::acPreviousExecute() { FTransport->Previous(); }

void TfrmMain::lbFilesDblClick() { FTransport->PlayRow(lbFiles->currentIndex().row()); }

void TfrmMain::SeekToX(int X)
{
    if (FPlayer == nullptr || FPlayer->State() == pbIdle)
        return;
    auto Report = std::move(FPlayer->OnPosition);
    FPlayer->OnPosition = nullptr;
    FPlayer->Seek(progBar->ValueAt(X));
    FPlayer->OnPosition = std::move(Report);
    ShowPosition(MidiPlayer->Position());
}

void TfrmMain::acAboutExecute()
{
    TfrmAbout About(this);
    About.exec();
}

// --- Dropped files ---

void TfrmMain::dragEnterEvent(QDragEnterEvent* Event)
{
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
    const int Row = lbFiles->currentIndex().row();
    if (Row >= 0)
        FTransport->DeleteRow(Row);
}

// A whole playlist is not thrown away by a slip of the keyboard.
void TfrmMain::acClearListExecute()
{
    const int Count = FPlayList.Count();
    if (Count > 1 && !AskYesNo(QString("Usunąć wszystkie utwory (%1) z playlisty?").arg(Count), "Bivoxa"))
        return;
    FLoader->ClearList();
}

void TfrmMain::SavePlayList(const QString& Path)
{
    if (const auto Failure = FPlayList.SaveToFile(Path))
        MsgBox({SaveFailureText(*Failure)}, "Bivoxa", mbIconError);
}

void TfrmMain::acAddFileExecute()
{
    const QStringList Files = ChooseFilesToOpen(this, FLastOpenFolder, ofSongs);
    if (Files.isEmpty())
        return;
    FLastOpenFolder = QFileInfo(Files.first()).path();
    AddFiles(Files, false);
}

void TfrmMain::acOpenPlayListExecute()
{
    const QStringList Files = ChooseFilesToOpen(this, FLastOpenFolder, ofPlayLists);
    if (Files.isEmpty())
        return;
    FLastOpenFolder = QFileInfo(Files.first()).path();
    FLoader->OpenFiles(Files);
}

void TfrmMain::acSongInfoExecute()
{
    if (const int Row = FTransport->SelectedRow(); Row >= 0)
        FSongInfo->ShowSongFile(FPlayList.Items(Row)->FileName);
}

void TfrmMain::acSaveExecute()
{
    const QString Path = ChoosePlayListToSave(this, FLastSaveFolder);
    if (Path.isEmpty())
        return;
    FLastSaveFolder = QFileInfo(Path).path();
    SavePlayList(Path);
}

void TfrmMain::pnlPlayListCaptionClick()
{
    TfrmNameInput Dialog(this);
    Dialog.edName->setText(FPlayList.Name());
    if (Dialog.exec() == QDialog::Accepted)
        FPlayList.SetName(Dialog.edName->text());
}

#include "windows/uMain.h"

#include "playlist/DurationService.h"
#include "playlist/PlayListLoader.h"
#include "windows/FileDialogs.h"
#include "support/TeskUtils.h"
#include "cmpMidiPlayer.h"
#include "playback/Engine.h"
#include "windows/uAbout.h"
#include "widgets/ChannelLights.h"
#include "widgets/LyricsPanel.h"
#include "playback/uMIDIPlayer.h"
#include "windows/uNameInput.h"
#include "widgets/Pictures.h"
#include "widgets/PlayControls.h"
#include "widgets/PlayListView.h"
#include "widgets/PortStatus.h"
#include "widgets/PositionBar.h"
#include "windows/uSetup.h"
#include "windows/uSongInfo.h"
#include "widgets/SongProgress.h"
#include "widgets/TransportPanel.h"
#include "windows/WindowPlacer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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

TfrmMain::TfrmMain(TEngine& Engine, QWidget* Parent) : QWidget(Parent), FPlacer(new TWindowPlacer(*this))
{
    setObjectName("frmMain");
    FPlayer = new TPlayer(Engine);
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
    Layout->addWidget(new TPortStatus(*FPlayer, this));
    for (auto [Button, Name] : {std::pair{btnAddFile, "AddFile"}, {btnRemoveFile, "RemoveFile"},
             {btnOpenPlayList, "OpenPlayList"}, {btnsave, "Save"}})
        LoadButtonPictures(Button, Name);

    setWindowTitle("Bivoxa OEM");
    setMinimumSize(TWindowPlacer::MinimumWidth, TWindowPlacer::MinimumHeight);
    resize(353, 301);
    pnlPlayControls = new TPlayControls(*FPlayer, this);
    connect(FPlayer, &TPlayer::AdjustmentsChanged, FProgress, &TSongProgress::Refresh);
    Layout->insertWidget(1, pnlPlayControls);
    FTransport = new TTransport(FPlayList, *lbFiles->selectionModel(), *FPlayer, this);
    ConnectTransport();
    ConnectPlayList();
    FSetup = new TfrmSetup(FSession.Devices(), this); // opens centred over this window
    connect(FPlayer, &TPlayer::PortsChanged, FSetup, &TfrmSetup::ShowPortStates);
    FSetup->ShowSettings(FSession.Stored());
    FSession.SetInEffect(FSetup->Settings());
    KeepRoomForLyrics();
    ApplyWindowSettings(FSession.Stored());
    FSongInfo = new TfrmSongInfo(this);

    auto* Idle = new QTimer(this);
    connect(Idle, &QTimer::timeout, this, &TfrmMain::ActionList1Update);
    Idle->start(100);
    ActionList1Update();
    // The one display timer; the lights count their glow in its periods.
    auto* DisplayTimer = new QTimer(this);
    connect(DisplayTimer, &QTimer::timeout, this, &TfrmMain::RefreshDisplay);
    DisplayTimer->start(TChannelLights::PollMs);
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
    FSession.WriteAtClose(WindowSettings());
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
    pnlTransport = new TTransportPanel(FPlayer->Engine(), {acSetup, acStop, acPrevious, acPlay, acPause, acNext, acAbout}, this);
    FProgress = pnlTransport->Progress;
    progBar = FProgress->progBar;
    lblTime = FProgress->lblTime;
    progBar->OnSeek = [this](int X) { SeekToX(X); };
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
    FPlacer->GeometryChanged();
}

void TfrmMain::resizeEvent(QResizeEvent* Event)
{
    QWidget::resizeEvent(Event);
    FPlacer->GeometryChanged();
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
    if (FShown)
        return;
    FShown = true;
    FPlacer->RestoreOnScreen();
    ApplySettings();
    ConnectPlayerEvents();
    FTransport->PostMessage(WM_LOADPARAMS);
}

void TfrmMain::ConnectPlayerEvents()
{
    FPlayer->OnPlay = [this](void*) { PlayerStarted(); };
    FPlayer->OnPause = [this](void*) { PlayerPaused(); };
    FPlayer->OnStop = [this](void*) { PlayerStopped(); };
    FPlayer->OnPosition = [this](void*, int32_t Position) { ShowPosition(Position); };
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
    FSession.WriteAtClose(WindowSettings());
}

// --- Settings ---

TWindowSettings TfrmMain::WindowSettings() const
{
    return {FPlacer->Placement(), FLastOpenFolder, FLastSaveFolder, chkAuto->isChecked(), chkRandom->isChecked(),
        chkRepeat->isChecked()};
}

void TfrmMain::ApplySettings()
{
    FSession.SetInEffect(FSetup->Settings());
    if (FPlayer == nullptr)
        return;
    ShowPlayerErrors(FSession.ApplyTo(*FPlayer));
}

void TfrmMain::CloseBySignal()
{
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
}

// The devices are listed afresh: new ones appear, and the settings in effect find a
// device that came back (or lose one that has gone) before the window shows them.
void TfrmMain::acSetupExecute()
{
    const TPlayerErrors Failures = FSession.RefreshDevices(FPlayer);
    FSetup->ShowDevices(FSession.Devices());
    ShowPlayerErrors(Failures);
    if (FPlayer == nullptr)
        return; // a signal closed the window under the box of a port that failed
    if (FSetup->exec() == QDialog::Accepted)
        ApplySettings();
    else
        FSetup->ShowSettings(FSession.InEffect());
}

// --- Messages ---

void TfrmMain::ProcessMessages() { FTransport->ProcessMessages(); }

// --- Controller events ---

void TfrmMain::PlayerStarted()
{
    pnlTransport->ShowPlaying(true);
    emit PlaybackChanged();
}

void TfrmMain::PlayerPaused()
{
    pnlTransport->ShowPlaying(false);
    emit PlaybackChanged();
}

void TfrmMain::PlayerStopped()
{
    pnlTransport->ShowPlaying(false);
    FProgress->SongStopped();
    pnlLyrics->ShowTick(0);
    FTransport->SongStopped();
    emit PlaybackChanged();
}

void TfrmMain::ShowPosition(int32_t Position)
{
    FProgress->ShowPosition(Position);
    pnlLyrics->ShowTick(Position);
}

// The split records Note Ons for the lights; while a song plays, the bar, the time
// and the lyrics follow the position the sequencer has reached.
void TfrmMain::RefreshDisplay()
{
    if (FPlayer == nullptr)
        return; // closed: the controls went with the controller
    pnlPlayControls->pnlLights->Poll();
    if (FPlayer->State() == pbPlaying)
        ShowPosition(FPlayer->Engine().Sequencer().Position());
}

void TfrmMain::SongLoaded(int32_t SongLength)
{
    FProgress->SongLoaded(SongLength);
    pnlLyrics->SetLyrics(TLyrics::FromSong(FPlayer->Engine().Data()));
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
    setMinimumHeight(std::max(TWindowPlacer::MinimumHeight, Needed));
}

// --- Transport ---

int32_t TfrmMain::NextIndex() const { return FTransport->NextIndex(); }

int32_t TfrmMain::PrevIndex() const { return FTransport->PrevIndex(); }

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
    ShowPosition(FPlayer->Engine().Sequencer().Position());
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

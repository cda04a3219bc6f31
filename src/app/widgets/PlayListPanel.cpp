/*
 * Builds the playlist part of the window from top to bottom: the name button, the column of file
 * buttons beside the list view, the option boxes and the song count label, plus the list's context
 * menu. The buttons and menu only show the actions passed in. The options take effect once
 * DriveTransport hands over the transport, which must happen before a row is played, as
 * lbFilesDblClick calls through it.
 */
#include "widgets/PlayListPanel.h"

#include "playback/Transport.h"
#include "playlist/PlayListModel.h"
#include "widgets/Pictures.h"
#include "widgets/PlayListView.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

TPlayListPanel::TPlayListPanel(TPlayListModel& PlayList, const TPlayListActions& Actions, QWidget* Parent)
    : QWidget(Parent), FPlayList(PlayList)
{
    setObjectName("pnlPlayList");
    setMinimumSize(160, 200);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    pnlPlayListCaption = new QPushButton(DefaultPlayListName, this);
    pnlPlayListCaption->setObjectName("pnlPlayListCaption");
    pnlPlayListCaption->setCursor(Qt::PointingHandCursor);
    pnlPlayListCaption->setToolTip("Kliknij, aby zmienić nazwę playlisty");
    pnlPlayListCaption->setAccessibleDescription("Nazwa playlisty; naciśnij, aby ją zmienić");
    // The caption follows each rename in the model.
    connect(&FPlayList, &TPlayListModel::NameChanged, pnlPlayListCaption, &QPushButton::setText);
    Layout->addWidget(pnlPlayListCaption);
    // Stretch 1 gives the list all the spare height.
    Layout->addLayout(BuildFiles(Actions), 1);
    // Must come after BuildFiles, as the menu is parented to lbFiles and attached to it.
    BuildMenu(Actions);
    Layout->addLayout(BuildBoxes());
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setAccessibleDescription("Liczba utworów na playliście");
    Layout->addWidget(lblStatus);
}

// The file buttons in a column on the left of the list.
QLayout* TPlayListPanel::BuildFiles(const TPlayListActions& Actions)
{
    auto* Middle = new QHBoxLayout;
    Middle->setContentsMargins(4, 4, 4, 4);
    auto* Column = new QVBoxLayout;
    btnOpenPlayList = PictureButton(this, "btnOpenPlayList", Actions.OpenPlayList, 32);
    btnsave = PictureButton(this, "btnsave", Actions.Save, 32);
    btnAddFile = PictureButton(this, "btnAddFile", Actions.AddFile, 32);
    btnRemoveFile = PictureButton(this, "btnRemoveFile", Actions.RemoveFile, 32);
    for (QToolButton* Button : {btnOpenPlayList, btnsave, btnAddFile, btnRemoveFile})
        Column->addWidget(Button);
    Column->addStretch();
    Middle->addLayout(Column);
    // The pictures go in after PictureButton has fixed each button at 32 pixels, the size they are
    // drawn at.
    for (auto [Button, Name] : {std::pair{btnAddFile, "AddFile"}, {btnRemoveFile, "RemoveFile"},
             {btnOpenPlayList, "OpenPlayList"}, {btnsave, "Save"}})
        LoadButtonPictures(Button, Name);

    auto* View = new TPlayListView(FPlayList, this);
    // Enter plays the current row just as a double-click does.
    View->OnEnter = [this] { lbFilesDblClick(); };
    lbFiles = View;
    lbFiles->setObjectName("lbFiles");
    lbFiles->setToolTip("Lista plików");
    lbFiles->setAccessibleName("Playlista");
    lbFiles->setAccessibleDescription("Utwory playlisty; Enter odtwarza wybrany, Delete usuwa go z listy");
    connect(lbFiles, &QAbstractItemView::doubleClicked, this, &TPlayListPanel::lbFilesDblClick);
    Middle->addWidget(lbFiles, 1);
    return Middle;
}

void TPlayListPanel::BuildMenu(const TPlayListActions& Actions)
{
    pmnFiles = new QMenu(lbFiles);
    pmnFiles->addActions({Actions.AddFile, Actions.RemoveFile, Actions.ClearList});
    pmnFiles->addSeparator();
    pmnFiles->addActions({Actions.Save, Actions.OpenPlayList});
    pmnFiles->addSeparator();
    pmnFiles->addActions({Actions.Play, Actions.Stop});
    pmnFiles->addSeparator();
    pmnFiles->addActions({Actions.SongInfo, Actions.SaveAudio});
    lbFiles->setContextMenuPolicy(Qt::CustomContextMenu);
    // With a custom policy the requested point is in the viewport's coordinates, so it is mapped
    // from the viewport, not from the list, to place the menu.
    connect(lbFiles, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& Where) { pmnFiles->popup(lbFiles->viewport()->mapToGlobal(Where)); });
}

// Two rows, so that the narrowest window holds them: the list's options and the
// words, then what repeats: the list, the song, the section between A and B.
QLayout* TPlayListPanel::BuildBoxes()
{
    auto* Boxes = new QGridLayout;
    Boxes->setContentsMargins(44, 0, 4, 4);
    Boxes->setVerticalSpacing(0);
    chkAuto = new QCheckBox("Autostart", this);
    chkAuto->setObjectName("chkAuto");
    chkRandom = new QCheckBox("Losowo", this);
    chkRandom->setObjectName("chkRandom");
    chkRepeat = new QCheckBox("Powtarzaj", this);
    chkRepeat->setObjectName("chkRepeat");
    chkRepeatSong = new QCheckBox("Powtarzaj utwór", this);
    chkRepeatSong->setObjectName("chkRepeatSong");
    chkRepeatSong->setToolTip("Po końcu utworu odtwarza go od początku");
    chkLoop = new QCheckBox("Pętla", this);
    chkLoop->setObjectName("chkLoop");
    chkLoop->setToolTip("Odtwarza w kółko odcinek między znacznikami A i B (L)\r\n"
                        "Znaczniki: klawisze [ i ] albo menu paska pozycji");
    chkLyrics = new QCheckBox("Tekst", this);
    chkLyrics->setObjectName("chkLyrics");
    chkLyrics->setToolTip("Pokazuje tekst piosenki, jeśli utwór go zawiera");
    // Words are shown by default; the other boxes start unticked.
    chkLyrics->setChecked(true);
    QCheckBox* const Rows[2][3] = {{chkAuto, chkRandom, chkLyrics}, {chkRepeat, chkRepeatSong, chkLoop}};
    for (int Row = 0; Row < 2; ++Row)
        for (int Column = 0; Column < 3; ++Column)
            Boxes->addWidget(Rows[Row][Column], Row, Column);
    // The empty fourth column takes the spare width, keeping the boxes packed to the left.
    Boxes->setColumnStretch(3, 1);
    return Boxes;
}

void TPlayListPanel::DriveTransport(TTransport& Transport)
{
    FTransport = &Transport;
    // The transport gets the boxes' current state now, since toggled reports only later changes.
    Transport.SetAutostart(chkAuto->isChecked());
    Transport.SetRepeat(chkRepeat->isChecked());
    connect(chkAuto, &QCheckBox::toggled, this, [&Transport](bool On) { Transport.SetAutostart(On); });
    connect(chkRepeat, &QCheckBox::toggled, this, [&Transport](bool On) { Transport.SetRepeat(On); });
    connect(chkRepeatSong, &QCheckBox::toggled, this, [&Transport](bool On) { Transport.SetRepeatSong(On); });
    // clicked fires for the user's clicks but not for setChecked, so the next and previous states
    // are updated on those alone.
    connect(chkAuto, &QCheckBox::clicked, &Transport, &TTransport::UpdateNextPrev);
    connect(chkRepeat, &QCheckBox::clicked, &Transport, &TTransport::UpdateNextPrev);
    connect(chkRandom, &QCheckBox::clicked, this, [this] {
        // Ticking shuffles the list; unticking leaves the order as it is. FilesAdded unticks with
        // setChecked, which emits no clicked, so it shuffles nothing.
        if (chkRandom->isChecked())
            FTransport->Shuffle();
    });
}

// With no current row the row passed is -1.
void TPlayListPanel::lbFilesDblClick() { FTransport->PlayRow(lbFiles->currentIndex().row()); }

void TPlayListPanel::FilesAdded()
{
    chkRandom->setChecked(false);
    // An empty list does not take the focus.
    if (FPlayList.Count() > 0)
        lbFiles->setFocus();
}

void TPlayListPanel::ShowSongCount()
{
    // std::exchange stores the new count and returns the old one, so the label is rewritten only
    // on a change: shown 3 and now 5 rewrites it, 3 and 3 does not. FShownCount starts at -1, so
    // the first call always writes it.
    if (std::exchange(FShownCount, FPlayList.Count()) != FPlayList.Count())
        lblStatus->setText(SongCountText(FPlayList.Count()));
}

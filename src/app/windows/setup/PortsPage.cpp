/*
 * Builds the settings window's ports page and keeps its count of output ports. The constructor
 * fills a grid with the input list, the Port A and Port B device lists, the column of further
 * ports, the synthesizer options and the bottom row, then calls ShowPortCount. That call needs
 * pnlMorePorts, the rows in FMorePortRows and FPortsGrid to be set already. CheckPortEntry keeps
 * each output list to one checked entry, which SelectedPortA and SelectedPortB read back. Dodaj
 * port and Usuń port move FPortCount between 2 and MaxOutputPorts through ShowPortCount and then
 * report the new count with PortCountChanged.
 */
#include "windows/setup/PortsPage.h"

#include "windows/FileDialogs.h"
#include "windows/setup/PageParts.h"
#include "platform/SynthOutput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Scans from the top and returns the first checked row's index, or -1 when no row is checked or
// the list is empty.
int FirstChecked(const QListWidget* List)
{
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->checkState() == Qt::Checked)
            return I;
    return -1;
}

} // namespace

void CheckPortEntry(QListWidget* List, int Row)
{
    // setCheckState emits itemChanged, which is wired back to this function, so without the
    // blocker each change would call it again. Example: Row 2 of four entries leaves only entry 2
    // checked; Row -1 unchecks all entries and clears the current row.
    const QSignalBlocker Quiet(List);
    for (int I = 0; I < List->count(); ++I)
        List->item(I)->setCheckState(I == Row ? Qt::Checked : Qt::Unchecked);
    List->setCurrentRow(Row); // the highlight shows the choice
}

TPortsPage::TPortsPage(QDialog* Dialog)
{
    setObjectName("AdvOfficePage1");
    setToolTip("Ustawienia portów MIDI");
    auto* Grid = new QGridLayout(this);
    lbInputs = NewList(this, "lbInputs", "Zaznacz aktywne porty MIDI");
    lbOutputsA = NewList(this, "lbOutputsA", "Przypisz port MIDI do wirtualnego portu A");
    lbOutputsB = NewList(this, "lbOutputsB", "Przypisz port MIDI do wirtualnego portu B");
    lbInputs->setAccessibleName("Wejścia MIDI In");
    lbOutputsA->setAccessibleName("Urządzenie Portu A");
    lbOutputsB->setAccessibleName("Urządzenie Portu B");
    Grid->addWidget(Header(this, "MIDI In"), 0, 0);
    Grid->addWidget(Header(this, "MIDI Out - <span style='color:red'>Port A</span><br><i>(Transmisja sysex)</i>"), 0, 1);
    Grid->addWidget(Header(this, "MIDI Out - <span style='color:red'>Port B</span>"), 0, 2);
    Grid->addWidget(lbInputs, 1, 0);
    Grid->addWidget(lbOutputsA, 1, 1);
    Grid->addWidget(lbOutputsB, 1, 2);
    Grid->addWidget(BuildMorePorts(), 0, 3, 2, 1);
    // ShowPortCount, called at the end of the constructor, sets column 3's stretch through this
    // pointer, so it must be stored first.
    FPortsGrid = Grid;
    const int Stretches[] = {2, 3, 3}; // the inputs' names are short, the outputs' long; the fourth column as shown
    for (int Column = 0; Column < 3; ++Column)
        Grid->setColumnStretch(Column, Stretches[Column]);
    Grid->addLayout(BuildSynthOptions(), 2, 0, 1, 4);
    Grid->addWidget(Rule(this), 3, 0, 1, 4);
    labTab0 = new QLabel(this);
    labTab0->setObjectName("labTab0");
    labTab0->setWordWrap(true);
    labTab0->setText("Zaznacz aktywne porty MIDI In\r\nWybierz MIDI Out dla każdego portu");
    btnAddPort = new QPushButton("&Dodaj port", this);
    btnAddPort->setObjectName("btnAddPort");
    btnAddPort->setToolTip("Dodaje kolejny port wyjściowy (do Portu H)");
    btnRemovePort = new QPushButton("&Usuń port", this);
    btnRemovePort->setObjectName("btnRemovePort");
    btnRemovePort->setToolTip("Usuwa ostatni dodany port; kanały grające tylko na nim wracają do Portu A");
    connect(btnAddPort, &QPushButton::clicked, this, &TPortsPage::btnAddPortClick);
    connect(btnRemovePort, &QPushButton::clicked, this, &TPortsPage::btnRemovePortClick);
    btnTab0OK = OkButton(Dialog, this, "btnTab0OK");
    btnTab0Cancel = CancelButton(Dialog, this, "btnTab0Cancel");
    Grid->addLayout(BottomRow(labTab0, {btnAddPort, btnRemovePort}, btnTab0OK, btnTab0Cancel), 4, 0, 1, 4);
    for (QListWidget* Ports : {lbOutputsA, lbOutputsB}) {
        // Ports is captured by value, so each list's handlers check entries in that same list; a
        // click, an activation or a tick makes the entry the only checked one.
        const auto Choose = [Ports](QListWidgetItem* Entry) { CheckPortEntry(Ports, Ports->row(Entry)); };
        connect(Ports, &QListWidget::itemChanged, this, Choose); // one radio mark per list
        connect(Ports, &QListWidget::itemClicked, this, Choose); // the name chooses, not only the mark
        connect(Ports, &QListWidget::itemActivated, this, Choose); // Enter or a double-click
    }
    // Applies the starting count of two: every further port and its column are hidden, and Usuń
    // port is disabled.
    ShowPortCount(FPortCount);
}

// Ports C to H beside Port B, each a device list shown while the port is in use;
// the column shows only while one of them is.
QWidget* TPortsPage::BuildMorePorts()
{
    pnlMorePorts = new QWidget(this);
    pnlMorePorts->setObjectName("pnlMorePorts");
    auto* Column = new QVBoxLayout(pnlMorePorts);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(2);
    Column->addWidget(Header(pnlMorePorts, "MIDI Out - <span style='color:red'>dalsze porty</span>"));
    Column->addSpacing(4);
    // Each port from 2 to MaxOutputPorts - 1 gets a row stored at index Port - 2, so Port 2 is
    // entry 0 of both arrays.
    for (int Port = 2; Port < MaxOutputPorts; ++Port) {
        auto* Row = new QWidget(pnlMorePorts);
        auto* Line = new QHBoxLayout(Row);
        Line->setContentsMargins(0, 0, 0, 0);
        auto* Caption = new QLabel(PortName(Port) + ":", Row);
        Caption->setStyleSheet("color:red");
        Caption->setMinimumWidth(Caption->fontMetrics().horizontalAdvance("Port M:")); // the lists line up
        auto* Devices = new QComboBox(Row);
        Devices->setObjectName("cbPort" + PortLetter(Port));
        Devices->setAccessibleName("Urządzenie Portu " + PortLetter(Port));
        Devices->setToolTip("Przypisz port MIDI do wirtualnego portu " + PortLetter(Port));
        Devices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        Devices->setMinimumContentsLength(10);
        Caption->setBuddy(Devices);
        Line->addWidget(Caption);
        Line->addWidget(Devices, 1);
        // Every row starts hidden; ShowPortCount shows the rows of ports below the count.
        Row->setVisible(false);
        Column->addWidget(Row);
        FMorePorts[static_cast<size_t>(Port - 2)] = Devices;
        FMorePortRows[static_cast<size_t>(Port - 2)] = Row;
    }
    Column->addStretch();
    return pnlMorePorts;
}

// The sound font of the built-in synthesizer, whether a song's system-exclusive data goes out,
// whether its own loop becomes its marks and whether its port events choose its ports;
// beneath, the synthesizer's reverb and chorus.
QVBoxLayout* TPortsPage::BuildSynthOptions()
{
    auto* Row = new QHBoxLayout;
    auto* Caption = new QLabel("Bank brzmień:", this);
    edSoundFont = new QLineEdit(this);
    edSoundFont->setObjectName("edSoundFont");
    // While the field is empty the placeholder shows the default path, which is what an empty
    // result from SoundFont() stands for.
    edSoundFont->setPlaceholderText(DefaultSoundFontPath);
    edSoundFont->setToolTip("Plik SoundFont (*.sf2, *.sf3) syntezatora wbudowanego\r\nPuste pole: domyślny bank General MIDI");
    edSoundFont->setAccessibleName("Bank brzmień");
    Caption->setBuddy(edSoundFont);
    btnSoundFont = new QToolButton(this);
    btnSoundFont->setObjectName("btnSoundFont");
    btnSoundFont->setText("...");
    btnSoundFont->setFixedHeight(edSoundFont->sizeHint().height());
    btnSoundFont->setToolTip("Wybierz plik banku brzmień");
    btnSoundFont->setAccessibleName("Wybierz plik banku brzmień");
    connect(btnSoundFont, &QToolButton::clicked, this, &TPortsPage::btnSoundFontClick);
    chkSendSysex = new QCheckBox("Wysyłaj sysex z utworu", this);
    chkSendSysex->setObjectName("chkSendSysex");
    chkSendSysex->setToolTip("Komunikaty systemowe (sysex) zapisane w utworze są wysyłane do Portu A");
    chkSongLoops = new QCheckBox("Pętle z utworu", this);
    chkSongLoops->setObjectName("chkSongLoops");
    chkSongLoops->setToolTip("Pętla zaznaczona w utworze (znaczniki loopStart i loopEnd albo kontroler 111)\r\n"
                             "staje się jego znacznikami A i B po wczytaniu");
    chkSongPorts = new QCheckBox("Porty z utworu", this);
    chkSongPorts->setObjectName("chkSongPorts");
    chkSongPorts->setToolTip("Utwór, którego ścieżki wskazują co najmniej dwa porty (zdarzenie MIDI Port), gra każdą ścieżkę"
                             "\r\nna jej porcie: 0 - Port A, 1 - Port B, ... 7 - Port H; port nieużywany: Port A"
                             "\r\nBez zaznaczenia kanały każdego utworu rozdziela macierz z drugiej karty");
    Row->addWidget(Caption);
    Row->addWidget(edSoundFont, 1);
    Row->addWidget(btnSoundFont);
    Row->addSpacing(12);
    Row->addWidget(chkSendSysex);
    Row->addWidget(chkSongLoops);
    Row->addWidget(chkSongPorts);
    auto* Rows = new QVBoxLayout;
    Rows->addLayout(Row);
    // The reverb and chorus sit on a second row, under the sound font and the switches.
    Rows->addLayout(BuildEffectOptions());
    return Rows;
}

// An effect's switch and its level, named for the screen reader.
void TPortsPage::AddEffect(QHBoxLayout* Row, QCheckBox*& Switch, QSpinBox*& Level, const QString& Name, const QString& Key)
{
    Switch = new QCheckBox(Name, this);
    Switch->setObjectName("chk" + Key);
    Switch->setToolTip(Name + " syntezatora wbudowanego, na żywo i w plikach audio");
    Level = new QSpinBox(this);
    Level->setObjectName("ed" + Key + "Level");
    // Levels run from 0 to TSynthEffects::MaxLevel and are shown with a percent suffix.
    Level->setRange(0, TSynthEffects::MaxLevel);
    Level->setSuffix(" %");
    Level->setAccessibleName("Poziom: " + Name);
    // The spin box's inner line edit is what takes focus, so the screen reader gets the level's
    // name from it.
    Level->findChild<QLineEdit*>()->setAccessibleName(Level->accessibleName()); // the field the keyboard reaches
    Level->setToolTip("Poziom efektu " + Name.toLower() + " (100 % to największy poziom FluidSynth)");
    // Each toggle of Switch enables or disables Level: it is enabled while the switch is ticked.
    connect(Switch, &QCheckBox::toggled, Level, &QSpinBox::setEnabled);
    Row->addWidget(Switch);
    Row->addWidget(Level);
}

QHBoxLayout* TPortsPage::BuildEffectOptions()
{
    auto* Row = new QHBoxLayout;
    Row->addWidget(new QLabel("Efekty syntezatora:", this));
    AddEffect(Row, chkReverb, edReverbLevel, "Pogłos", "Reverb");
    Row->addSpacing(12);
    AddEffect(Row, chkChorus, edChorusLevel, "Chorus", "Chorus");
    Row->addStretch();
    return Row;
}

int TPortsPage::InputCount() const { return lbInputs->count(); }

bool TPortsPage::InputActive(int Index) const
{
    // item returns null for a row out of range, so such an Index reads as inactive instead of
    // failing.
    const QListWidgetItem* Entry = lbInputs->item(Index);
    return Entry != nullptr && Entry->checkState() == Qt::Checked;
}

// Returns -1 when nothing is checked; otherwise the row index as it appears on screen.
int TPortsPage::SelectedPortA() const { return FirstChecked(lbOutputsA); }

int TPortsPage::SelectedPortB() const { return FirstChecked(lbOutputsB); }

// The path in the field to the byte; a field of blanks alone asks for the default bank.
QString TPortsPage::SoundFont() const
{
    const QString Path = edSoundFont->text();
    // Example: a field of three blanks gives an empty string, which means the default bank, while
    // a path with blanks around it is returned exactly as typed.
    return Path.trimmed().isEmpty() ? QString() : Path;
}

void TPortsPage::btnSoundFontClick()
{
    const QString Shown = SoundFont();
    // The dialog opens at the field's path, or at DefaultSoundFontPath when the field is blank; an
    // empty result leaves the field as it was.
    const QString Chosen = ChooseSoundFont(this, Shown.isEmpty() ? QString(DefaultSoundFontPath) : Shown);
    if (!Chosen.isEmpty())
        edSoundFont->setText(Chosen);
}

void TPortsPage::btnAddPortClick()
{
    // At the maximum the button is disabled by ShowPortCount, and this check stops a direct call
    // from indexing past the last device list.
    if (FPortCount == MaxOutputPorts)
        return;
    // FPortCount is the index of the next port: with 2 ports in use this is Port C's list, stored
    // at entry 0.
    QComboBox* Devices = MorePortDevices(FPortCount);
    Devices->setCurrentIndex(0); // "(Brak)"
    // The row is shown before the setFocus below, because a hidden widget cannot take focus.
    ShowPortCount(FPortCount + 1);
    emit PortCountChanged(FPortCount);
    Devices->setFocus();
}

void TPortsPage::btnRemovePortClick()
{
    // Ports A and B always stay, so at a count of 2 nothing is removed.
    if (FPortCount == 2)
        return;
    // The removed port's list keeps its choice but is hidden; btnAddPortClick resets it to the
    // first entry when that port is added again.
    ShowPortCount(FPortCount - 1);
    emit PortCountChanged(FPortCount);
}

// The ports in use: their device lists show.
void TPortsPage::ShowPortCount(int Count)
{
    FPortCount = Count;
    for (int Port = 2; Port < MaxOutputPorts; ++Port)
        FMorePortRows[static_cast<size_t>(Port - 2)]->setVisible(Port < Count);
    pnlMorePorts->setVisible(Count > 2);
    FPortsGrid->setColumnStretch(3, Count > 2 ? 3 : 0); // an empty column takes no room
    // The buttons are enabled exactly within the limits that btnAddPortClick and
    // btnRemovePortClick check.
    btnAddPort->setEnabled(Count < MaxOutputPorts);
    btnRemovePort->setEnabled(Count > 2);
}

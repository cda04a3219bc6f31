#include "windows/uSetup.h"

#include "windows/FileDialogs.h"
#include "windows/setup/PageParts.h"
#include "platform/SynthOutput.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString MarkedUnavailable(const QString& Device) { return Device + (Device == BuiltInSynthName ? SynthMissingMark : MissingMark); }

QString EntryText(const QString& Device, bool Available)
{
    return Device.isEmpty() ? QString(NoDevice) : Available ? Device : MarkedUnavailable(Device);
}

// An entry holds its device's name (empty for "(Brak)"); a device missing or not
// opening shows greyed, with the mark.
void AddEntry(QListWidget* List, const QString& Device, bool Available = true)
{
    auto* Entry = new QListWidgetItem(EntryText(Device, Available), List);
    Entry->setData(Qt::UserRole, Device);
    Entry->setFlags(Entry->flags() | Qt::ItemIsUserCheckable);
    Entry->setCheckState(Qt::Unchecked);
    if (!Available)
        Entry->setForeground(List->palette().brush(QPalette::Disabled, QPalette::Text));
}

void AddEntry(QComboBox* List, const QString& Device, bool Available = true)
{
    List->addItem(EntryText(Device, Available), Device);
    if (!Available)
        List->setItemData(List->count() - 1, List->palette().brush(QPalette::Disabled, QPalette::Text), Qt::ForegroundRole);
}

// The listed devices, then the chosen ones that are not listed.
template <class TList>
void AddEntries(TList* List, const QStringList& Listed, const QStringList& Chosen, const QStringList& Unopened = {})
{
    for (const QString& Device : Listed)
        AddEntry(List, Device, !Unopened.contains(Device));
    for (const QString& Device : Chosen)
        if (!Device.isEmpty() && !Listed.contains(Device))
            AddEntry(List, Device, false);
}

QString DeviceOf(const QListWidgetItem* Entry) { return Entry->data(Qt::UserRole).toString(); }

int FirstChecked(const QListWidget* List)
{
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->checkState() == Qt::Checked)
            return I;
    return -1;
}

QString ChosenDevice(const QListWidget* List)
{
    const int Row = FirstChecked(List);
    return Row >= 0 ? DeviceOf(List->item(Row)) : QString();
}

// The path in the field to the byte; a field of blanks alone asks for the default bank.
QString SoundFontOf(const QLineEdit* Field)
{
    const QString Path = Field->text();
    return Path.trimmed().isEmpty() ? QString() : Path;
}

int RowOf(const QListWidget* List, const QString& Device)
{
    for (int I = 0; I < List->count(); ++I)
        if (DeviceOf(List->item(I)) == Device)
            return I;
    return 0;
}
} // namespace

const char* const MissingMark = " (niedostępne)";
const char* const SynthMissingMark = " (niedostępny)";

void CheckPortEntry(QListWidget* List, int Row)
{
    const QSignalBlocker Quiet(List);
    for (int I = 0; I < List->count(); ++I)
        List->item(I)->setCheckState(I == Row ? Qt::Checked : Qt::Unchecked);
    List->setCurrentRow(Row); // the highlight shows the choice
}

TfrmSetup::TfrmSetup(const TDeviceNames& Devices, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), FDevices(Devices),
      FShown(DefaultSettings())
{
    setObjectName("frmSetup");
    setWindowTitle("Ustawienia");
    setFixedSize(609, 328);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    pagSetup = new QTabWidget(this);
    pagSetup->setObjectName("pagSetup");
    pagSetup->setToolTip("Ustawienia portów MIDI");
    pagSetup->setAccessibleName("Karty ustawień");
    Layout->addWidget(pagSetup);

    auto* Ports = new QWidget;
    Ports->setObjectName("AdvOfficePage1");
    Ports->setToolTip("Ustawienia portów MIDI");
    BuildPorts(Ports);
    pagSetup->addTab(Ports, "Porty  MIDI");
    pagSetup->setTabToolTip(0, "<b>Ustawienia portów MIDI</b><br>Zaznacz wejścia - porty MIDI In, które mają być aktywne"
                               "<br>Wybierz wyjście - port MIDI Out dla wirtualnego portu A oraz portu B");
    FChannelsPage = new TChannelsPage(this);
    pagSetup->addTab(FChannelsPage, "Kanały MIDI");
    auto* PlayOn = new QWidget;
    PlayOn->setObjectName("tabPlayOn");
    BuildPlayOn(PlayOn);
    pagSetup->addTab(PlayOn, "Odtwarzanie");
    FormCreate();
}

void TfrmSetup::BuildPorts(QWidget* Page)
{
    auto* Grid = new QGridLayout(Page);
    lbInputs = NewList(Page, "lbInputs", "Zaznacz aktywne porty MIDI");
    lbOutputsA = NewList(Page, "lbOutputsA", "Przypisz port MIDI do wirtualnego portu A");
    lbOutputsB = NewList(Page, "lbOutputsB", "Przypisz port MIDI do wirtualnego portu B");
    lbInputs->setAccessibleName("Wejścia MIDI In");
    lbOutputsA->setAccessibleName("Urządzenie Portu A");
    lbOutputsB->setAccessibleName("Urządzenie Portu B");
    Grid->addWidget(Header(Page, "MIDI In"), 0, 0);
    Grid->addWidget(Header(Page, "MIDI Out - <span style='color:red'>Port A</span><br><i>(Transmisja sysex)</i>"), 0, 1);
    Grid->addWidget(Header(Page, "MIDI Out - <span style='color:red'>Port B</span>"), 0, 2);
    Grid->addWidget(lbInputs, 1, 0);
    Grid->addWidget(lbOutputsA, 1, 1);
    Grid->addWidget(lbOutputsB, 1, 2);
    Grid->addWidget(BuildMorePorts(Page), 0, 3, 2, 1);
    FPortsGrid = Grid;
    const int Stretches[] = {2, 3, 3}; // the inputs' names are short, the outputs' long; the fourth column as shown
    for (int Column = 0; Column < 3; ++Column)
        Grid->setColumnStretch(Column, Stretches[Column]);
    Grid->addLayout(BuildSynthOptions(Page), 2, 0, 1, 4);
    Grid->addWidget(Rule(Page), 3, 0, 1, 4);
    labTab0 = new QLabel(Page);
    labTab0->setObjectName("labTab0");
    labTab0->setWordWrap(true);
    btnAddPort = new QPushButton("&Dodaj port", Page);
    btnAddPort->setObjectName("btnAddPort");
    btnAddPort->setToolTip("Dodaje kolejny port wyjściowy (do Portu H)");
    btnRemovePort = new QPushButton("&Usuń port", Page);
    btnRemovePort->setObjectName("btnRemovePort");
    btnRemovePort->setToolTip("Usuwa ostatni dodany port; kanały grające tylko na nim wracają do Portu A");
    connect(btnAddPort, &QPushButton::clicked, this, &TfrmSetup::btnAddPortClick);
    connect(btnRemovePort, &QPushButton::clicked, this, &TfrmSetup::btnRemovePortClick);
    btnTab0OK = OkButton(this, Page, "btnTab0OK");
    btnTab0Cancel = CancelButton(this, Page, "btnTab0Cancel");
    Grid->addLayout(BottomRow(labTab0, {btnAddPort, btnRemovePort}, btnTab0OK, btnTab0Cancel), 4, 0, 1, 4);
    for (QListWidget* Ports : {lbOutputsA, lbOutputsB}) {
        const auto Choose = [Ports](QListWidgetItem* Entry) { CheckPortEntry(Ports, Ports->row(Entry)); };
        connect(Ports, &QListWidget::itemChanged, this, Choose); // one radio mark per list
        connect(Ports, &QListWidget::itemClicked, this, Choose); // the name chooses, not only the mark
        connect(Ports, &QListWidget::itemActivated, this, Choose); // Enter or a double-click
    }
}

// Ports C to H beside Port B, each a device list shown while the port is in use;
// the column shows only while one of them is.
QWidget* TfrmSetup::BuildMorePorts(QWidget* Page)
{
    pnlMorePorts = new QWidget(Page);
    pnlMorePorts->setObjectName("pnlMorePorts");
    auto* Column = new QVBoxLayout(pnlMorePorts);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(2);
    Column->addWidget(Header(pnlMorePorts, "MIDI Out - <span style='color:red'>dalsze porty</span>"));
    Column->addSpacing(4);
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
QVBoxLayout* TfrmSetup::BuildSynthOptions(QWidget* Page)
{
    auto* Row = new QHBoxLayout;
    auto* Caption = new QLabel("Bank brzmień:", Page);
    edSoundFont = new QLineEdit(Page);
    edSoundFont->setObjectName("edSoundFont");
    edSoundFont->setPlaceholderText(DefaultSoundFontPath);
    edSoundFont->setToolTip("Plik SoundFont (*.sf2, *.sf3) syntezatora wbudowanego\r\nPuste pole: domyślny bank General MIDI");
    edSoundFont->setAccessibleName("Bank brzmień");
    Caption->setBuddy(edSoundFont);
    btnSoundFont = new QToolButton(Page);
    btnSoundFont->setObjectName("btnSoundFont");
    btnSoundFont->setText("...");
    btnSoundFont->setFixedHeight(edSoundFont->sizeHint().height());
    btnSoundFont->setToolTip("Wybierz plik banku brzmień");
    btnSoundFont->setAccessibleName("Wybierz plik banku brzmień");
    connect(btnSoundFont, &QToolButton::clicked, this, &TfrmSetup::btnSoundFontClick);
    chkSendSysex = new QCheckBox("Wysyłaj sysex z utworu", Page);
    chkSendSysex->setObjectName("chkSendSysex");
    chkSendSysex->setToolTip("Komunikaty systemowe (sysex) zapisane w utworze są wysyłane do Portu A");
    chkSongLoops = new QCheckBox("Pętle z utworu", Page);
    chkSongLoops->setObjectName("chkSongLoops");
    chkSongLoops->setToolTip("Pętla zaznaczona w utworze (znaczniki loopStart i loopEnd albo kontroler 111)\r\n"
                             "staje się jego znacznikami A i B po wczytaniu");
    chkSongPorts = new QCheckBox("Porty z utworu", Page);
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
    Rows->addLayout(BuildEffectOptions(Page));
    return Rows;
}

// An effect's switch and its level, named for the screen reader.
void TfrmSetup::AddEffect(QWidget* Page, QHBoxLayout* Row, QCheckBox*& Switch, QSpinBox*& Level, const QString& Name, const QString& Key)
{
    Switch = new QCheckBox(Name, Page);
    Switch->setObjectName("chk" + Key);
    Switch->setToolTip(Name + " syntezatora wbudowanego, na żywo i w plikach audio");
    Level = new QSpinBox(Page);
    Level->setObjectName("ed" + Key + "Level");
    Level->setRange(0, TSynthEffects::MaxLevel);
    Level->setSuffix(" %");
    Level->setAccessibleName("Poziom: " + Name);
    Level->findChild<QLineEdit*>()->setAccessibleName(Level->accessibleName()); // the field the keyboard reaches
    Level->setToolTip("Poziom efektu " + Name.toLower() + " (100 % to największy poziom FluidSynth)");
    connect(Switch, &QCheckBox::toggled, Level, &QSpinBox::setEnabled);
    Row->addWidget(Switch);
    Row->addWidget(Level);
}

QHBoxLayout* TfrmSetup::BuildEffectOptions(QWidget* Page)
{
    auto* Row = new QHBoxLayout;
    Row->addWidget(new QLabel("Efekty syntezatora:", Page));
    AddEffect(Page, Row, chkReverb, edReverbLevel, "Pogłos", "Reverb");
    Row->addSpacing(12);
    AddEffect(Page, Row, chkChorus, edChorusLevel, "Chorus", "Chorus");
    Row->addStretch();
    return Row;
}

void TfrmSetup::btnSoundFontClick()
{
    const QString Shown = SoundFontOf(edSoundFont);
    const QString Chosen = ChooseSoundFont(this, Shown.isEmpty() ? QString(DefaultSoundFontPath) : Shown);
    if (!Chosen.isEmpty())
        edSoundFont->setText(Chosen);
}

void TfrmSetup::btnAddPortClick()
{
    if (FPortCount == MaxOutputPorts)
        return;
    QComboBox* Devices = MorePortDevices(FPortCount);
    Devices->setCurrentIndex(0); // "(Brak)"
    ShowPortCount(FPortCount + 1);
    FChannelsPage->ShowPortCount(FPortCount);
    Devices->setFocus();
}

void TfrmSetup::btnRemovePortClick()
{
    if (FPortCount == 2)
        return;
    ShowPortCount(FPortCount - 1);
    FChannelsPage->ShowPortCount(FPortCount);
}

// The ports in use: their device lists show.
void TfrmSetup::ShowPortCount(int Count)
{
    FPortCount = Count;
    for (int Port = 2; Port < MaxOutputPorts; ++Port)
        FMorePortRows[static_cast<size_t>(Port - 2)]->setVisible(Port < Count);
    pnlMorePorts->setVisible(Count > 2);
    FPortsGrid->setColumnStretch(3, Count > 2 ? 3 : 0); // an empty column takes no room
    btnAddPort->setEnabled(Count < MaxOutputPorts);
    btnRemovePort->setEnabled(Count > 2);
}

// How a list plays on: the gap before the next song and the count-in.
void TfrmSetup::BuildPlayOn(QWidget* Page)
{
    auto* Layout = new QVBoxLayout(Page);
    auto* Form = new QFormLayout;
    edSongGap = new QSpinBox(Page);
    edSongGap->setObjectName("edSongGap");
    edSongGap->setRange(0, TSettings::MaxSongGapSeconds);
    edSongGap->setSuffix(" s");
    edSongGap->setToolTip("Z włączonym Autostartem: tyle sekund czeka następny utwór");
    Form->addRow("Przerwa między utworami:", edSongGap);
    chkCountIn = new QCheckBox("Odliczanie", Page);
    chkCountIn->setObjectName("chkCountIn");
    chkCountIn->setToolTip("Przed utworem odtwarzanym od początku: jeden takt stuknięć na kanale 10,\r\n"
                           "w pierwszym tempie i metrum utworu");
    Form->addRow(chkCountIn);
    Layout->addLayout(Form);
    Layout->addStretch();
    Layout->addWidget(Rule(Page));
    btnTab2OK = OkButton(this, Page, "btnTab2OK");
    btnTab2Cancel = CancelButton(this, Page, "btnTab2Cancel");
    Layout->addLayout(BottomRow(new QLabel(Page), {}, btnTab2OK, btnTab2Cancel));
}

void TfrmSetup::FormCreate()
{
    FillDeviceLists(FShown);
    labTab0->setText("Zaznacz aktywne porty MIDI In\r\nWybierz MIDI Out dla każdego portu");
    pagSetup->setCurrentIndex(0);
    ShowPortCount(2);
}

void TfrmSetup::closeEvent(QCloseEvent* Event)
{
    hide(); // hidden between visits, never freed here
    Event->ignore();
    if (result() != QDialog::Accepted)
        reject();
}

int TfrmSetup::InputCount() const { return lbInputs->count(); }

bool TfrmSetup::InputActive(int Index) const
{
    const QListWidgetItem* Entry = lbInputs->item(Index);
    return Entry != nullptr && Entry->checkState() == Qt::Checked;
}

int TfrmSetup::SelectedPortA() const { return FirstChecked(lbOutputsA); }

int TfrmSetup::SelectedPortB() const { return FirstChecked(lbOutputsB); }

// --- The settings value ---

void TfrmSetup::FillDeviceLists(const TSettings& Chosen)
{
    lbInputs->clear();
    AddEntries(lbInputs, FDevices.Inputs, Chosen.ActiveInputs);
    for (int I = 0; I < lbInputs->count(); ++I)
        if (Chosen.ActiveInputs.contains(DeviceOf(lbInputs->item(I))))
            lbInputs->item(I)->setCheckState(Qt::Checked);
    const std::pair<QListWidget*, QString> Ports[] = {{lbOutputsA, Chosen.PortA}, {lbOutputsB, Chosen.PortB}};
    for (const auto& [List, Device] : Ports) {
        {
            const QSignalBlocker Quiet(List);
            List->clear();
            AddEntry(List, QString());
            AddEntries(List, FDevices.Outputs, {Device}, FUnopened);
        }
        CheckPortEntry(List, RowOf(List, Device));
    }
    for (int Port = 2; Port < MaxOutputPorts; ++Port) {
        QComboBox* Devices = MorePortDevices(Port);
        const QString Device = Chosen.MorePorts.value(Port - 2);
        const QSignalBlocker Quiet(Devices);
        Devices->clear();
        AddEntry(Devices, QString());
        AddEntries(Devices, FDevices.Outputs, {Device}, FUnopened);
        Devices->setCurrentIndex(std::max(0, Devices->findData(Device)));
    }
}

void TfrmSetup::ShowSettings(const TSettings& Value)
{
    FShown = Value;
    FillDeviceLists(Value);
    edSoundFont->setText(Value.SoundFont);
    chkSendSysex->setChecked(Value.SendSysex);
    ShowEffects(Value.Effects);
    edSongGap->setValue(Value.SongGapSeconds);
    chkCountIn->setChecked(Value.CountIn);
    chkSongLoops->setChecked(Value.SongLoops);
    chkSongPorts->setChecked(Value.SongPorts);
    const int PortCount = static_cast<int>(std::min<qsizetype>(2 + Value.MorePorts.size(), MaxOutputPorts));
    ShowPortCount(PortCount);
    FChannelsPage->ShowChannelPorts(Value.ChannelPorts, PortCount);
}

void TfrmSetup::ShowEffects(const TSynthEffects& Effects)
{
    chkReverb->setChecked(Effects.Reverb);
    edReverbLevel->setValue(Effects.ReverbLevel);
    edReverbLevel->setEnabled(Effects.Reverb);
    chkChorus->setChecked(Effects.Chorus);
    edChorusLevel->setValue(Effects.ChorusLevel);
    edChorusLevel->setEnabled(Effects.Chorus);
}

void TfrmSetup::ShowDevices(const TDeviceNames& Devices)
{
    const TSettings OnScreen = Settings();
    FDevices = Devices;
    FillDeviceLists(OnScreen);
}

void TfrmSetup::ShowPortStates(const TPortStates& States)
{
    FUnopened.clear();
    for (const TPortState& Port : States)
        if (Port.Faulty())
            FUnopened << Port.Device;
    FillDeviceLists(Settings());
}

TSettings TfrmSetup::Settings() const
{
    TSettings Value = FShown;
    Value.ActiveInputs.clear();
    for (int I = 0; I < InputCount(); ++I)
        if (InputActive(I))
            Value.ActiveInputs << DeviceOf(lbInputs->item(I));
    Value.PortA = ChosenDevice(lbOutputsA);
    Value.PortB = ChosenDevice(lbOutputsB);
    Value.SoundFont = SoundFontOf(edSoundFont);
    Value.SendSysex = chkSendSysex->isChecked();
    Value.Effects = {chkReverb->isChecked(), edReverbLevel->value(), chkChorus->isChecked(), edChorusLevel->value()};
    Value.SongLoops = chkSongLoops->isChecked();
    Value.SongGapSeconds = edSongGap->value();
    Value.CountIn = chkCountIn->isChecked();
    Value.MorePorts.clear();
    for (int Port = 2; Port < FPortCount; ++Port)
        Value.MorePorts << MorePortDevices(Port)->currentData().toString();
    Value.SongPorts = chkSongPorts->isChecked();
    Value.ChannelPorts = FChannelsPage->ChannelPorts();
    return Value;
}

#include "windows/uSetup.h"

#include "windows/FileDialogs.h"
#include "platform/SynthOutput.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QFormLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The window shows the matrix as Port A and Port B: a channel the user moved goes
// to that port alone, the others keep their ports of the matrix shown.
TChannelPorts WithPortAChannels(TChannelPorts Matrix, uint16_t Mask)
{
    const uint16_t Moved = PortAChannels(Matrix) ^ Mask;
    const TChannelPorts Chosen = ChannelPortsOfMask(Mask);
    for (size_t Channel = 0; Channel < Matrix.size(); ++Channel)
        if ((Moved >> Channel & 1) != 0)
            Matrix[Channel] = Chosen[Channel];
    return Matrix;
}

QListWidget* NewList(QWidget* Parent, const QString& Name, const QString& Hint)
{
    auto* List = new QListWidget(Parent);
    List->setObjectName(Name);
    List->setToolTip(Hint);
    return List;
}

QLabel* Header(QWidget* Parent, const QString& Html)
{
    auto* Label = new QLabel(Html, Parent);
    Label->setAlignment(Qt::AlignCenter);
    Label->setTextFormat(Qt::RichText);
    return Label;
}

QFrame* Rule(QWidget* Parent)
{
    auto* Line = new QFrame(Parent);
    Line->setFrameShape(QFrame::HLine);
    Line->setFrameShadow(QFrame::Sunken);
    return Line;
}

// A button that closes Dialog through Slot (accept or reject).
QPushButton* ClosingButton(QDialog* Dialog, QWidget* Parent, const QString& Name, const QString& Text,
    const QString& ToolTip, void (QDialog::*Slot)())
{
    auto* Button = new QPushButton(Text, Parent);
    Button->setObjectName(Name);
    Button->setToolTip(ToolTip);
    QObject::connect(Button, &QPushButton::clicked, Dialog, Slot);
    return Button;
}

QPushButton* OkButton(QDialog* Dialog, QWidget* Parent, const QString& Name)
{
    return ClosingButton(Dialog, Parent, Name, "OK", "Zamknij", &QDialog::accept);
}

QPushButton* CancelButton(QDialog* Dialog, QWidget* Parent, const QString& Name)
{
    return ClosingButton(Dialog, Parent, Name, "Anuluj", "Zamknij bez zmian", &QDialog::reject);
}

// OK and Anuluj side by side at the page's bottom right.
QHBoxLayout* DialogButtons(QPushButton* Ok, QPushButton* Cancel)
{
    auto* Row = new QHBoxLayout;
    Row->addStretch();
    Row->addWidget(Ok);
    Row->addWidget(Cancel);
    return Row;
}

QString MarkedUnavailable(const QString& Device) { return Device + (Device == BuiltInSynthName ? SynthMissingMark : MissingMark); }

// An entry holds its device's name (empty for "(Brak)"); a device missing or not
// opening shows greyed, with the mark.
void AddEntry(QListWidget* List, const QString& Device, bool Available = true)
{
    auto* Entry = new QListWidgetItem(Device.isEmpty() ? QString(NoDevice) : Available ? Device : MarkedUnavailable(Device), List);
    Entry->setData(Qt::UserRole, Device);
    Entry->setFlags(Entry->flags() | Qt::ItemIsUserCheckable);
    Entry->setCheckState(Qt::Unchecked);
    if (!Available)
        Entry->setForeground(List->palette().brush(QPalette::Disabled, QPalette::Text));
}

// The listed devices, then the chosen ones that are not listed.
void AddEntries(QListWidget* List, const QStringList& Listed, const QStringList& Chosen, const QStringList& Unopened = {})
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

void AddChannel(QListWidget* List, const QString& Number)
{
    auto* Entry = new QListWidgetItem(Number, List);
    Entry->setTextAlignment(Qt::AlignCenter);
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
    Layout->addWidget(pagSetup);

    auto* Ports = new QWidget;
    Ports->setObjectName("AdvOfficePage1");
    Ports->setToolTip("Ustawienia portów MIDI");
    BuildPorts(Ports);
    pagSetup->addTab(Ports, "Porty  MIDI");
    pagSetup->setTabToolTip(0, "<b>Ustawienia portów MIDI</b><br>Zaznacz wejścia - porty MIDI In, które mają być aktywne"
                               "<br>Wybierz wyjście - port MIDI Out dla wirtualnego portu A oraz portu B");
    auto* Channels = new QWidget;
    Channels->setObjectName("tabMIDIPlayer");
    Channels->setToolTip("Ustawienia podziału kanałów MIDI");
    BuildChannels(Channels);
    pagSetup->addTab(Channels, "Kanały MIDI");
    auto* PlayOn = new QWidget;
    PlayOn->setObjectName("tabPlayOn");
    BuildPlayOn(PlayOn);
    pagSetup->addTab(PlayOn, "Odtwarzanie");

    auto* Idle = new QTimer(this);
    connect(Idle, &QTimer::timeout, this, &TfrmSetup::aclSetupUpdate);
    Idle->start(100);
    FormCreate();
}

void TfrmSetup::BuildPorts(QWidget* Page)
{
    auto* Grid = new QGridLayout(Page);
    lbInputs = NewList(Page, "lbInputs", "Zaznacz aktywne porty MIDI");
    lbOutputsA = NewList(Page, "lbOutputsA", "Przypisz port MIDI do wirtualnego portu A");
    lbOutputsB = NewList(Page, "lbOutputsB", "Przypisz port MIDI do wirtualnego portu B");
    Grid->addWidget(Header(Page, "MIDI In"), 0, 0);
    Grid->addWidget(Header(Page, "MIDI Out - <span style='color:red'>Port A</span><br><i>(Transmisja sysex)</i>"), 0, 1);
    Grid->addWidget(Header(Page, "MIDI Out - <span style='color:red'>Port B</span>"), 0, 2);
    Grid->addWidget(lbInputs, 1, 0);
    Grid->addWidget(lbOutputsA, 1, 1);
    Grid->addWidget(lbOutputsB, 1, 2);
    Grid->addLayout(BuildSynthOptions(Page), 2, 0, 1, 3);
    Grid->addWidget(Rule(Page), 3, 0, 1, 3);
    labTab0 = new QLabel(Page);
    labTab0->setObjectName("labTab0");
    labTab0->setWordWrap(true);
    Grid->addWidget(labTab0, 4, 0, 1, 2);
    btnTab0OK = OkButton(this, Page, "btnTab0OK");
    btnTab0Cancel = CancelButton(this, Page, "btnTab0Cancel");
    Grid->addLayout(DialogButtons(btnTab0OK, btnTab0Cancel), 4, 2, Qt::AlignRight | Qt::AlignBottom);
    for (QListWidget* Ports : {lbOutputsA, lbOutputsB}) {
        const auto Choose = [Ports](QListWidgetItem* Entry) { CheckPortEntry(Ports, Ports->row(Entry)); };
        connect(Ports, &QListWidget::itemChanged, this, Choose); // one radio mark per list
        connect(Ports, &QListWidget::itemClicked, this, Choose); // the name chooses, not only the mark
        connect(Ports, &QListWidget::itemActivated, this, Choose); // Enter or a double-click
    }
}

// The sound font of the built-in synthesizer, whether a song's system-exclusive data goes out, and
// whether its own loop becomes its marks.
QHBoxLayout* TfrmSetup::BuildSynthOptions(QWidget* Page)
{
    auto* Row = new QHBoxLayout;
    auto* Caption = new QLabel("Bank brzmień:", Page);
    edSoundFont = new QLineEdit(Page);
    edSoundFont->setObjectName("edSoundFont");
    edSoundFont->setPlaceholderText(DefaultSoundFontPath);
    edSoundFont->setToolTip("Plik SoundFont (*.sf2, *.sf3) syntezatora wbudowanego\r\nPuste pole: domyślny bank General MIDI");
    Caption->setBuddy(edSoundFont);
    btnSoundFont = new QToolButton(Page);
    btnSoundFont->setObjectName("btnSoundFont");
    btnSoundFont->setText("...");
    btnSoundFont->setFixedHeight(edSoundFont->sizeHint().height());
    btnSoundFont->setToolTip("Wybierz plik banku brzmień");
    connect(btnSoundFont, &QToolButton::clicked, this, &TfrmSetup::btnSoundFontClick);
    chkSendSysex = new QCheckBox("Wysyłaj sysex z utworu", Page);
    chkSendSysex->setObjectName("chkSendSysex");
    chkSendSysex->setToolTip("Komunikaty systemowe (sysex) zapisane w utworze są wysyłane do Portu A");
    chkSongLoops = new QCheckBox("Pętle z utworu", Page);
    chkSongLoops->setObjectName("chkSongLoops");
    chkSongLoops->setToolTip("Pętla zaznaczona w utworze (znaczniki loopStart i loopEnd albo kontroler 111)\r\n"
                             "staje się jego znacznikami A i B po wczytaniu");
    Row->addWidget(Caption);
    Row->addWidget(edSoundFont, 1);
    Row->addWidget(btnSoundFont);
    Row->addSpacing(12);
    Row->addWidget(chkSendSysex);
    Row->addWidget(chkSongLoops);
    return Row;
}

void TfrmSetup::btnSoundFontClick()
{
    const QString Shown = SoundFontOf(edSoundFont);
    const QString Chosen = ChooseSoundFont(this, Shown.isEmpty() ? QString(DefaultSoundFontPath) : Shown);
    if (!Chosen.isEmpty())
        edSoundFont->setText(Chosen);
}

void TfrmSetup::BuildChannels(QWidget* Page)
{
    auto* Grid = new QGridLayout(Page);
    lbSMFA = NewList(Page, "lbSMFA",
        "Wybierz kanały MIDI kierowane do wirtualnego portu A\r\nMożesz użyć przycisków ze strzałkami lub kliknąć dwa razy"
        " w numer kanału,\r\naby go przenieść do portu B");
    lbSMFB = NewList(Page, "lbSMFB",
        "Wybierz kanały MIDI kierowane do wirtualnego portu B\r\nMożesz użyć przycisków ze strzałkami lub kliknąć dwa razy"
        " w numer kanału,\r\naby go przenieść do portu A");
    for (QListWidget* List : {lbSMFA, lbSMFB})
        List->setSortingEnabled(true);
    Grid->addWidget(Header(Page, "Transmisja do<br><span style='color:red'>Portu MIDI A</span>"), 0, 0);
    Grid->addWidget(Header(Page, "Transmisja do<br><span style='color:red'>Portu MIDI B</span>"), 0, 2);
    Grid->addWidget(lbSMFA, 1, 0);
    Grid->addWidget(lbSMFB, 1, 2);

    const struct {
        QAction** Action;
        const char* Name;
        const char* Arrow;
        const char* Hint;
        void (TfrmSetup::*Execute)();
    } Actions[] = {
        {&acOneToB, "acOneToB", "›", "Przenosi przekierowanie wybranego kanału do Portu B", &TfrmSetup::acOneToBExecute},
        {&acOneToA, "acOneToA", "‹", "Przenosi przekierowanie wybranego kanału do Portu A", &TfrmSetup::acOneToAExecute},
        {&acAllToB, "acAllToB", "»", "Przenosi przekierowanie wszystkich kanałów do Portu B", &TfrmSetup::acAllToBExecute},
        {&acAllToA, "acAllToA", "«", "Przenosi przekierowanie wszystkich kanałów do Portu A", &TfrmSetup::acAllToAExecute},
    };
    auto* Arrows = new QVBoxLayout;
    Arrows->addStretch();
    for (const auto& Entry : Actions) {
        auto* Action = new QAction(Entry.Arrow, this);
        Action->setObjectName(Entry.Name);
        Action->setToolTip(Entry.Hint);
        connect(Action, &QAction::triggered, this, Entry.Execute);
        auto* Button = new QToolButton(Page);
        Button->setDefaultAction(Action);
        Button->setFixedSize(32, 28);
        Button->setProperty("channelArrow", true); // the theme draws it framed, with a large glyph
        Arrows->addWidget(Button);
        *Entry.Action = Action;
    }
    Arrows->addStretch();
    Grid->addLayout(Arrows, 1, 1);
    Grid->addWidget(Rule(Page), 2, 0, 1, 3);
    labTab1 = new QLabel(Page);
    labTab1->setObjectName("labTab1");
    labTab1->setWordWrap(true);
    Grid->addWidget(labTab1, 3, 0, 1, 2);
    btnTab1OK = OkButton(this, Page, "btnTab1OK");
    btnTab1Cancel = CancelButton(this, Page, "btnTab1Cancel");
    Grid->addLayout(DialogButtons(btnTab1OK, btnTab1Cancel), 3, 2, Qt::AlignRight | Qt::AlignBottom);
    connect(lbSMFA, &QListWidget::itemDoubleClicked, this, &TfrmSetup::acOneToBExecute);
    connect(lbSMFB, &QListWidget::itemDoubleClicked, this, &TfrmSetup::acOneToAExecute);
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
    Layout->addLayout(DialogButtons(btnTab2OK, btnTab2Cancel));
}

void TfrmSetup::FormCreate()
{
    FillDeviceLists(FShown);
    labTab0->setText("Zaznacz aktywne porty MIDI In\r\nWybierz MIDI Out dla Portu A i Portu B");
    labTab1->setText("Przypisz kanały MIDI do wirtualnych\r\nPortów A i B");
    pagSetup->setCurrentIndex(0);
    SetChannelMask(0xFFFF);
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

void TfrmSetup::SetChannelMask(uint16_t Mask)
{
    FChannelMask = Mask;
    BeginChannelUpdate();
    lbSMFA->clear();
    lbSMFB->clear();
    for (int I = 0; I < 16; ++I)
        AddChannel((Mask >> I) & 1 ? lbSMFA : lbSMFB, QString::asprintf("%2.2d", I + 1));
    EndChannelUpdate();
}

void TfrmSetup::UpdateChannelMask()
{
    FChannelMask = 0;
    for (int I = 0; I < lbSMFA->count(); ++I)
        FChannelMask |= static_cast<uint16_t>(1u << (lbSMFA->item(I)->text().toInt() - 1));
}

void TfrmSetup::BeginChannelUpdate()
{
    for (QListWidget* List : {lbSMFA, lbSMFB}) {
        List->setSortingEnabled(false);
        List->setUpdatesEnabled(false);
    }
}

void TfrmSetup::EndChannelUpdate()
{
    for (QListWidget* List : {lbSMFA, lbSMFB}) {
        List->setUpdatesEnabled(true);
        List->setSortingEnabled(true); // sorts them again
        List->sortItems();
    }
}

void TfrmSetup::MoveSelected(QListWidget* From, QListWidget* To)
{
    QListWidgetItem* Selected = From->currentItem();
    if (Selected == nullptr || !Selected->isSelected())
        return;
    BeginChannelUpdate();
    AddChannel(To, Selected->text());
    delete From->takeItem(From->row(Selected));
    UpdateChannelMask();
    EndChannelUpdate();
}

void TfrmSetup::MoveAll(QListWidget* From, QListWidget* To)
{
    if (From->count() == 0)
        return;
    BeginChannelUpdate();
    while (From->count() > 0) {
        AddChannel(To, From->item(0)->text());
        delete From->takeItem(0);
    }
    UpdateChannelMask();
    EndChannelUpdate();
}

void TfrmSetup::acOneToAExecute() { MoveSelected(lbSMFB, lbSMFA); }
void TfrmSetup::acOneToBExecute() { MoveSelected(lbSMFA, lbSMFB); }
void TfrmSetup::acAllToAExecute() { MoveAll(lbSMFB, lbSMFA); }
void TfrmSetup::acAllToBExecute() { MoveAll(lbSMFA, lbSMFB); }

void TfrmSetup::aclSetupUpdate()
{
    const auto HasSelection = [](const QListWidget* List) { return !List->selectedItems().isEmpty(); };
    const std::pair<QAction*, bool> Usable[] = {
        {acOneToA, lbSMFB->hasFocus() && HasSelection(lbSMFB)},
        {acOneToB, lbSMFA->hasFocus() && HasSelection(lbSMFA)},
        {acAllToA, lbSMFB->count() > 0},
        {acAllToB, lbSMFA->count() > 0},
    };
    for (auto [Action, Enabled] : Usable)
        Action->setEnabled(Enabled); // greyed, never hidden: the arrows keep their places
}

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
}

void TfrmSetup::ShowSettings(const TSettings& Value)
{
    FShown = Value;
    FillDeviceLists(Value);
    edSoundFont->setText(Value.SoundFont);
    chkSendSysex->setChecked(Value.SendSysex);
    edSongGap->setValue(Value.SongGapSeconds);
    chkCountIn->setChecked(Value.CountIn);
    chkSongLoops->setChecked(Value.SongLoops);
    if (PortAChannels(Value.ChannelPorts) != FChannelMask)
        SetChannelMask(PortAChannels(Value.ChannelPorts));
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
    Value.SongLoops = chkSongLoops->isChecked();
    Value.ChannelPorts = WithPortAChannels(FShown.ChannelPorts, FChannelMask);
    Value.SongGapSeconds = edSongGap->value();
    Value.CountIn = chkCountIn->isChecked();
    return Value;
}

/*
 * Fills the settings dialog's pages from a settings value and reads one back from them. FShown
 * holds the last value shown. Settings() starts from it, so fields no page edits pass through
 * unchanged, then overwrites each field the controls own. FillDeviceLists rebuilds the device
 * lists from FDevices and FUnopened whenever the settings, the device list or the port states
 * change. ShowDevices and ShowPortStates rebuild from the choices on screen, so unsaved picks
 * survive. Closing the window only hides it.
 */
#include "windows/uSetup.h"

#include "windows/setup/PageParts.h"
#include "platform/SynthOutput.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The built-in synthesizer gets its own suffix; any other device gets MissingMark.
QString MarkedUnavailable(const QString& Device) { return Device + (Device == BuiltInSynthName ? SynthMissingMark : MissingMark); }

QString EntryText(const QString& Device, bool Available)
{
    // An empty name is the "(Brak)" entry and is never marked, so AddEntry with an empty name
    // always shows NoDevice.
    return Device.isEmpty() ? QString(NoDevice) : Available ? Device : MarkedUnavailable(Device);
}

// An entry holds its device's name (empty for "(Brak)"); a device missing or not
// opening shows greyed, with the mark.
void AddEntry(QListWidget* List, const QString& Device, bool Available = true)
{
    auto* Entry = new QListWidgetItem(EntryText(Device, Available), List);
    // The shown text may carry a mark, so the plain device name is kept in UserRole, and DeviceOf
    // reads it back from there.
    Entry->setData(Qt::UserRole, Device);
    // Every entry gets a check box, unchecked; FillDeviceLists checks the active inputs
    // afterwards.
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
    // A listed device that the ports failed to open is shown as unavailable.
    for (const QString& Device : Listed)
        AddEntry(List, Device, !Unopened.contains(Device));
    // A chosen device that the system does not list is still added, marked, so the choice is not
    // lost; empty names and listed ones are skipped. For example, Listed {Y} and Chosen {X} give
    // Y, then a marked X.
    for (const QString& Device : Chosen)
        if (!Device.isEmpty() && !Listed.contains(Device))
            AddEntry(List, Device, false);
}

QString DeviceOf(const QListWidgetItem* Entry) { return Entry->data(Qt::UserRole).toString(); }

// The device of the entry at Row, none for -1.
QString DeviceAt(const QListWidget* List, int Row)
{
    // Row -1 means nothing is selected and maps to an empty device, the same value as "(Brak)".
    return Row >= 0 ? DeviceOf(List->item(Row)) : QString();
}

int RowOf(const QListWidget* List, const QString& Device)
{
    for (int I = 0; I < List->count(); ++I)
        if (DeviceOf(List->item(I)) == Device)
            return I;
    // An unknown device falls back to row 0, which in the output lists is the "(Brak)" entry added
    // first.
    return 0;
}

} // namespace

const char* const MissingMark = " (niedostępne)";
const char* const SynthMissingMark = " (niedostępny)";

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

    FPortsPage = new TPortsPage(this);
    pagSetup->addTab(FPortsPage, "Porty  MIDI");
    pagSetup->setTabToolTip(0, "<b>Ustawienia portów MIDI</b><br>Zaznacz wejścia - porty MIDI In, które mają być aktywne"
                               "<br>Wybierz wyjście - port MIDI Out dla wirtualnego portu A oraz portu B");
    FChannelsPage = new TChannelsPage(this);
    pagSetup->addTab(FChannelsPage, "Kanały MIDI");
    pagSetup->addTab(BuildPlayOn(), "Odtwarzanie");
    // The channels page is told whenever the ports page's port count changes; ShowSettings also
    // tells it directly.
    connect(FPortsPage, &TPortsPage::PortCountChanged, FChannelsPage, &TChannelsPage::ShowPortCount);

    // The lists start from the default settings until ShowSettings supplies real ones.
    FillDeviceLists(FShown);
    pagSetup->setCurrentIndex(0);
}

// How a list plays on: the gap before the next song and the count-in.
QWidget* TfrmSetup::BuildPlayOn()
{
    auto* Page = new QWidget;
    Page->setObjectName("tabPlayOn");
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
    return Page;
}

void TfrmSetup::closeEvent(QCloseEvent* Event)
{
    // Ignoring the event hides the dialog instead of closing it. reject() then runs unless OK has
    // already accepted, so a close from the title bar counts as a cancel.
    hide(); // hidden between visits, never freed here
    Event->ignore();
    if (result() != QDialog::Accepted)
        reject();
}

// --- The settings value ---

void TfrmSetup::FillDeviceLists(const TSettings& Chosen)
{
    QListWidget* Inputs = FPortsPage->lbInputs;
    Inputs->clear();
    AddEntries(Inputs, FDevices.Inputs, Chosen.ActiveInputs);
    // Inputs are checked only after all entries exist, so a chosen input that the system no longer
    // lists is checked too.
    for (int I = 0; I < Inputs->count(); ++I)
        if (Chosen.ActiveInputs.contains(DeviceOf(Inputs->item(I))))
            Inputs->item(I)->setCheckState(Qt::Checked);
    const std::pair<QListWidget*, QString> Ports[] = {{FPortsPage->lbOutputsA, Chosen.PortA}, {FPortsPage->lbOutputsB, Chosen.PortB}};
    for (const auto& [List, Device] : Ports) {
        {
            // Signals are blocked while the list is emptied and refilled. CheckPortEntry runs
            // after the blocker ends, so its effects are not silenced.
            const QSignalBlocker Quiet(List);
            List->clear();
            // Row 0 is always the "(Brak)" entry, the row RowOf falls back on.
            AddEntry(List, QString());
            // Only output lists take FUnopened, and the single chosen device is the one added if
            // it is unlisted.
            AddEntries(List, FDevices.Outputs, {Device}, FUnopened);
        }
        CheckPortEntry(List, RowOf(List, Device));
    }
    // Ports 0 and 1 are A and B above. Combos cover ports 2 to MaxOutputPorts - 1, and MorePorts
    // holds them from index 0, so port 2 reads MorePorts[0]. value() gives an empty name past the
    // end, which selects "(Brak)".
    for (int Port = 2; Port < MaxOutputPorts; ++Port) {
        QComboBox* Devices = FPortsPage->MorePortDevices(Port);
        const QString Device = Chosen.MorePorts.value(Port - 2);
        const QSignalBlocker Quiet(Devices);
        Devices->clear();
        AddEntry(Devices, QString());
        AddEntries(Devices, FDevices.Outputs, {Device}, FUnopened);
        // findData returns -1 for an absent device, which is clamped to row 0.
        Devices->setCurrentIndex(std::max(0, Devices->findData(Device)));
    }
}

void TfrmSetup::ShowSettings(const TSettings& Value)
{
    FShown = Value;
    FillDeviceLists(Value);
    FPortsPage->edSoundFont->setText(Value.SoundFont);
    FPortsPage->chkSendSysex->setChecked(Value.SendSysex);
    ShowEffects(Value.Effects);
    edSongGap->setValue(Value.SongGapSeconds);
    chkCountIn->setChecked(Value.CountIn);
    FPortsPage->chkSongLoops->setChecked(Value.SongLoops);
    FPortsPage->chkSongPorts->setChecked(Value.SongPorts);
    // A and B plus the added ports, capped at MaxOutputPorts; for example, three added ports give
    // a count of 5.
    const int PortCount = static_cast<int>(std::min<qsizetype>(2 + Value.MorePorts.size(), MaxOutputPorts));
    FPortsPage->ShowPortCount(PortCount);
    FChannelsPage->ShowChannelPorts(Value.ChannelPorts, PortCount);
}

void TfrmSetup::ShowEffects(const TSynthEffects& Effects)
{
    FPortsPage->chkReverb->setChecked(Effects.Reverb);
    FPortsPage->edReverbLevel->setValue(Effects.ReverbLevel);
    FPortsPage->edReverbLevel->setEnabled(Effects.Reverb);
    FPortsPage->chkChorus->setChecked(Effects.Chorus);
    FPortsPage->edChorusLevel->setValue(Effects.ChorusLevel);
    FPortsPage->edChorusLevel->setEnabled(Effects.Chorus);
}

void TfrmSetup::ShowDevices(const TDeviceNames& Devices)
{
    // The on-screen choices are read before FDevices is replaced, because Settings() reads the
    // entries that the rebuild discards.
    const TSettings OnScreen = Settings();
    FDevices = Devices;
    FillDeviceLists(OnScreen);
}

void TfrmSetup::ShowPortStates(const TPortStates& States)
{
    // Rebuilt from scratch, so a port that has opened since the last call is no longer marked.
    FUnopened.clear();
    for (const TPortState& Port : States)
        if (Port.Faulty())
            FUnopened << Port.Device;
    FillDeviceLists(Settings());
}

TSettings TfrmSetup::Settings() const
{
    const TPortsPage& Ports = *FPortsPage;
    // Starting from FShown keeps every field that the window does not edit as it was shown.
    TSettings Value = FShown;
    Value.ActiveInputs.clear();
    for (int I = 0; I < Ports.InputCount(); ++I)
        if (Ports.InputActive(I))
            Value.ActiveInputs << DeviceOf(Ports.lbInputs->item(I));
    Value.PortA = DeviceAt(Ports.lbOutputsA, Ports.SelectedPortA());
    Value.PortB = DeviceAt(Ports.lbOutputsB, Ports.SelectedPortB());
    Value.SoundFont = Ports.SoundFont();
    Value.SendSysex = Ports.chkSendSysex->isChecked();
    Value.Effects = {Ports.chkReverb->isChecked(), Ports.edReverbLevel->value(), Ports.chkChorus->isChecked(), Ports.edChorusLevel->value()};
    Value.SongLoops = Ports.chkSongLoops->isChecked();
    Value.SongGapSeconds = edSongGap->value();
    Value.CountIn = chkCountIn->isChecked();
    Value.MorePorts.clear();
    // Only ports below the page's current count are read, so the combos of ports taken out of use
    // are dropped from MorePorts.
    for (int Port = 2; Port < Ports.PortCount(); ++Port)
        Value.MorePorts << Ports.MorePortDevices(Port)->currentData().toString();
    Value.SongPorts = Ports.chkSongPorts->isChecked();
    Value.ChannelPorts = FChannelsPage->ChannelPorts();
    return Value;
}

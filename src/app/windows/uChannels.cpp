/*
 * Shows a non-modal window with one row for each MIDI channel: its ports, instrument, volume, solo
 * and mute, activity meter and held keys. The controls write through TPlayer, while the display
 * reads the player's split and the channel lights. A timer calls Poll only while the window is
 * shown. ShowInstrument and ShowPorts skip values that have not changed, and the controls are set
 * under signal blockers, so a refresh does not repaint needlessly or send values back to the
 * player.
 */
#include "windows/uChannels.h"

#include "ChannelSplit.h"
#include "GmNames.h"
#include "playback/uMIDIPlayer.h"
#include "settings/Settings.h"
#include "widgets/ChannelLights.h"
#include "widgets/KeyboardView.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QStringList>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <bit>
#include <utility>

namespace {

// These values give the grid column of each widget in a row, and they also index the header texts,
// from colNumber to colKeys.
enum EColumn { colNumber, colPorts, colInstrument, colVolume, colVolumeText, colSolo, colMute, colMeter, colKeys };

constexpr const char* NoInstrument = "—";

QString VolumeText(int Percent) { return QString("%1 %").arg(Percent); }

// Kind ("solo", "mute") chooses the theme's colour of the button pressed.
QToolButton* NewToggle(const QString& Text, const char* Kind, const QString& AccessibleName, QWidget* Parent)
{
    auto* Button = new QToolButton(Parent);
    Button->setProperty("channelToggle", Kind);
    Button->setFocusPolicy(Qt::StrongFocus);
    Button->setText(Text);
    Button->setCheckable(true);
    Button->setAccessibleName(AccessibleName);
    Button->setToolTip(AccessibleName);
    return Button;
}

} // namespace

TfrmChannels::TfrmChannels(TPlayer& Player, const TChannelLights& Lights, QWidget* Parent)
    : QDialog(Parent), FPlayer(Player), FSplit(Player.Split()), FLights(Lights), FTimer(new QTimer(this))
{
    setObjectName("frmChannels");
    setWindowTitle("Kanały");
    setAccessibleName("Kanały");
    setModal(false);
    auto* Grid = new QGridLayout(this);
    Grid->setHorizontalSpacing(8);
    Grid->setVerticalSpacing(2);
    const char* Headers[] = {"Kanał", "Porty", "Instrument", "Głośność", "", "", "", "Aktywność", "Klawisze"};
    // There are nine headers, one for each EColumn value; columns 4 to 6 (volume text, Solo,
    // Wycisz) have empty headers.
    for (int Column = 0; Column <= colKeys; ++Column)
        Grid->addWidget(new QLabel(Headers[Column], this), 0, Column);
    for (int Channel = 0; Channel < 16; ++Channel)
        BuildRow(Channel);
    Grid->setColumnStretch(colKeys, 1);
    // The instrument column is made wide enough for a long sample name, so the grid does not
    // reflow as names change.
    Grid->setColumnMinimumWidth(colInstrument, fontMetrics().horizontalAdvance("Syntezator prowadzący 3 (kaliope)"));
    FTimer->setInterval(PollMs);
    connect(FTimer, &QTimer::timeout, this, &TfrmChannels::Poll);
    // Every control acts on the controller: when the closing window destroys it, this window goes too.
    connect(&FPlayer, &QObject::destroyed, this, [this] { delete this; });
}

void TfrmChannels::BuildRow(int Channel)
{
    const auto Number = static_cast<TChannel>(Channel);
    const QString Name = QString::number(Channel + 1);
    TRow& Row = FRows[static_cast<size_t>(Channel)];
    Row.Number = new QLabel(Name, this);
    Row.Number->setAccessibleName("Kanał " + Name);
    Row.Ports = new QLabel(this);
    Row.Ports->setTextFormat(Qt::RichText);
    Row.Instrument = new QLabel(NoInstrument, this);
    Row.Instrument->setAccessibleName(QString("Instrument kanału %1: brak").arg(Name));
    Row.Volume = new QSlider(Qt::Horizontal, this);
    Row.Volume->setRange(0, TChannelSplit::MaxVolumePercent);
    Row.Volume->setPageStep(10);
    Row.Volume->setMinimumWidth(100);
    Row.Volume->setAccessibleName("Głośność kanału " + Name);
    Row.Volume->setToolTip("Głośność kanału " + Name + " w procentach głośności utworu (0-127 %)");
    Row.VolumeText = new QLabel(this);
    Row.VolumeText->setMinimumWidth(fontMetrics().horizontalAdvance("127 %"));
    Row.VolumeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Row.Solo = NewToggle("Solo", "solo", "Solo kanału " + Name, this);
    Row.Mute = NewToggle("Wycisz", "mute", "Wycisz kanał " + Name, this);
    Row.Meter = new QProgressBar(this);
    Row.Meter->setRange(0, 127);
    Row.Meter->setValue(0);
    Row.Meter->setTextVisible(false);
    Row.Meter->setFixedSize(60, 10);
    Row.Meter->setAccessibleName("Aktywność kanału " + Name);
    Row.Keys = new TKeyboardView(this);
    Row.Keys->setAccessibleName("Klawisze kanału " + Name);
    // The row's starting state is shown before the connections below are made, and ShowVolume and
    // ShowButtons block signals too, so these calls never reach the player.
    ShowVolume(Channel, FSplit.ChannelVolume(Number));
    ShowPorts(Channel);
    ShowButtons(Channel);
    // The text label follows the slider at once, and ShowVolume's blocker stops its setValue from
    // running this handler again.
    connect(Row.Volume, &QSlider::valueChanged, this, [this, Channel, Number](int Percent) {
        FPlayer.SetChannelVolume(Number, Percent);
        ShowVolume(Channel, Percent);
    });
    connect(Row.Solo, &QToolButton::toggled, this, [this, Number](bool On) { FPlayer.SetChannelSoloed(Number, On); });
    connect(Row.Mute, &QToolButton::toggled, this, [this, Number](bool On) { FPlayer.SetChannelMuted(Number, On); });
    auto* Grid = static_cast<QGridLayout*>(layout());
    const int Line = Channel + 1;
    Grid->addWidget(Row.Number, Line, colNumber, Qt::AlignRight);
    Grid->addWidget(Row.Ports, Line, colPorts);
    Grid->addWidget(Row.Instrument, Line, colInstrument);
    Grid->addWidget(Row.Volume, Line, colVolume);
    Grid->addWidget(Row.VolumeText, Line, colVolumeText);
    Grid->addWidget(Row.Solo, Line, colSolo);
    Grid->addWidget(Row.Mute, Line, colMute);
    Grid->addWidget(Row.Meter, Line, colMeter);
    Grid->addWidget(Row.Keys, Line, colKeys);
}

bool TfrmChannels::Polling() const { return FTimer->isActive(); }

// First shown to the right of the main window where the screen has room, else where the system puts it.
void TfrmChannels::PlaceBesideParent()
{
    const QWidget* Main = parentWidget();
    const QScreen* Screen = Main != nullptr ? Main->screen() : nullptr;
    if (Screen == nullptr)
        return;
    const QRect Room = Screen->availableGeometry();
    // QRect's topRight is the last pixel column, so adding 1 puts the window just past the
    // parent's frame; a frame from x 0 to 799 gives x 800.
    const QPoint Beside = Main->frameGeometry().topRight() + QPoint(1, 0);
    // The window moves only when its whole frame fits in the screen's available area; otherwise
    // the system's position stays.
    if (Room.contains(QRect(Beside, frameGeometry().size())))
        move(Beside);
}

void TfrmChannels::showEvent(QShowEvent* Event)
{
    // exchange returns the old flag and sets it, so only the first show places the window and
    // later shows keep where it was left.
    if (!std::exchange(FPlaced, true))
        PlaceBesideParent();
    QDialog::showEvent(Event);
    // Polling at once fills the rows before the first tick, which comes PollMs later.
    Poll();
    FTimer->start();
}

void TfrmChannels::hideEvent(QHideEvent* Event)
{
    // Stopping the timer here means no polling happens while the window is hidden; showEvent
    // starts it again.
    FTimer->stop();
    QDialog::hideEvent(Event);
}

void TfrmChannels::Poll()
{
    for (int Channel = 0; Channel < 16; ++Channel) {
        const auto Number = static_cast<TChannel>(Channel);
        const TRow& Row = FRows[static_cast<size_t>(Channel)];
        ShowInstrument(Channel, FSplit.Watch().Instrument(Number));
        ShowPorts(Channel);
        ShowButtons(Channel);
        ShowMeter(Channel);
        Row.Keys->SetKeys(FSplit.Watch().Keys(Number));
    }
}

void TfrmChannels::ShowInstrument(int Channel, const TInstrument& Instrument)
{
    TInstrument& Shown = FShownInstruments[static_cast<size_t>(Channel)];
    // An unchanged instrument returns early, so each poll touches only the labels that changed.
    if (Instrument == Shown)
        return;
    Shown = Instrument;
    const QString Name = Instrument.Chosen
        ? QString::fromUtf8(InstrumentName(static_cast<TChannel>(Channel), Instrument.Program, Instrument.BankMsb))
        : QString(NoInstrument);
    QLabel& Label = *FRows[static_cast<size_t>(Channel)].Instrument;
    Label.setText(Name);
    Label.setAccessibleName(QString("Instrument kanału %1: %2").arg(Channel + 1).arg(Instrument.Chosen ? Name : "brak"));
}

// A square in each port's colour and the port's letter, as the lights show the channel.
void TfrmChannels::ShowPorts(int Channel)
{
    const TPortSet Ports = FLights.ShownPorts(Channel);
    TRow& Row = FRows[static_cast<size_t>(Channel)];
    // The lights are read on each poll, but only a changed port set rebuilds the text. Example:
    // ports 0 and 2 give two coloured squares with their letters and a name starting "Porty"; a
    // single port gives "Port".
    if (Ports == FShownPorts[static_cast<size_t>(Channel)])
        return;
    FShownPorts[static_cast<size_t>(Channel)] = Ports;
    QStringList Shown, Letters;
    for (int Port = 0; Port < MaxOutputPorts; ++Port)
        if ((Ports & PortBit(Port)) != 0) {
            Shown << QString("<span style=\"color:%1\">&#9632;</span>%2").arg(TChannelLights::PortColour(Port, true).name(), PortLetter(Port));
            Letters << PortLetter(Port);
        }
    Row.Ports->setText(Shown.join(" "));
    Row.Ports->setAccessibleName(QString("%1 kanału %2: %3").arg(Letters.size() == 1 ? "Port" : "Porty").arg(Channel + 1).arg(Letters.join(", ")));
    // The keyboard takes the colour of the lowest port in the set.
    Row.Keys->SetColour(TChannelLights::PortColour(std::countr_zero(static_cast<unsigned>(Ports)), true));
}

void TfrmChannels::ShowVolume(int Channel, int Percent)
{
    const TRow& Row = FRows[static_cast<size_t>(Channel)];
    // Blocks valueChanged, which would otherwise call SetChannelVolume with the value just shown.
    const QSignalBlocker Quiet(Row.Volume);
    Row.Volume->setValue(Percent);
    Row.VolumeText->setText(VolumeText(Percent));
    Row.Volume->setAccessibleDescription(VolumeText(Percent));
}

// The mutes may change elsewhere too: a click on the lights, a song's entry.
void TfrmChannels::ShowButtons(int Channel)
{
    const TRow& Row = FRows[static_cast<size_t>(Channel)];
    // Example: channel 3 tests bit 0x0008 of both the soloed and the muted masks.
    const auto Bit = static_cast<uint16_t>(1u << Channel);
    for (const auto& [Button, On] : {std::pair{Row.Solo, (FSplit.SoloedChannels() & Bit) != 0}, std::pair{Row.Mute, (FSplit.MutedChannels() & Bit) != 0}}) {
        // Without the blocker, setChecked would fire toggled and write the same state back to the
        // player.
        const QSignalBlocker Quiet(Button);
        Button->setChecked(On);
    }
}

// The loudest Note On since the last poll, falling back slowly.
void TfrmChannels::ShowMeter(int Channel)
{
    QProgressBar& Meter = *FRows[static_cast<size_t>(Channel)].Meter;
    const int Velocity = FSplit.Watch().TakeVelocity(static_cast<TChannel>(Channel));
    // The meter jumps straight to a louder velocity and otherwise drops by MeterFallPerPoll on
    // each poll. Example: a meter at 100 with no new note (velocity 0) drops by that fall, and a
    // result below 0 is clamped to 0.
    const int Level = std::max(Velocity, Meter.value() - MeterFallPerPoll);
    // setValue is skipped when the level is unchanged, such as a meter already at 0 with no new
    // notes.
    if (Level != Meter.value())
        Meter.setValue(std::max(Level, 0));
}

/*
 * Draws the sixteen MIDI channels as a row of round lights. Each light is split into slices for
 * the output ports its channel goes to, lit in a port's colour while that port plays it, and
 * greyed and struck through while muted. Poll takes the split's per-port activity bits and keeps a
 * glow count per port and channel that fades over GlowPolls polls. It repaints only what changed.
 * A click toggles a channel's mute through the player, hovering shows its ports, and mute and port
 * changes are announced to accessibility.
 */
#include "widgets/ChannelLights.h"

#include "ChannelSplit.h"
#include "playback/uMIDIPlayer.h"
#include "settings/Settings.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStringList>
#include <QToolTip>

#include <algorithm>
#include <utility>

namespace {

// Light n starts at x = 1 + 15n and is 12 pixels wide, so channel 2 starts at 31 and the whole row
// is 239 by 14 pixels.
constexpr int LightSize = 12, LightGap = 3, Margin = 1;

// Each port's colour, dark and lit: Port A blue and Port B amber as ever, then
// green, violet, red, teal, yellow and pink.
constexpr struct {
    QRgb Dark, Lit;
} PortColours[MaxOutputPorts] = {
    {0x2A62A8, 0x3CB4FF},
    {0xB06A10, 0xFFC030},
    {0x2E8B3A, 0x5CE070},
    {0x6A3CA8, 0xB080FF},
    {0xA82A2A, 0xFF5A5A},
    {0x1E8C8C, 0x40E0D8},
    {0x9C9420, 0xF0E640},
    {0xA83C7C, 0xFF80C8},
};

} // namespace

TChannelLights::TChannelLights(TPlayer& Player, QWidget* Parent) : QWidget(Parent), FPlayer(Player), FSplit(Player.Split())
{
    setObjectName("pnlChannelLights");
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TChannelLights::sizeHint() const
{
    return {2 * Margin + 16 * LightSize + 15 * LightGap, 2 * Margin + LightSize};
}

QRect TChannelLights::LightRect(int Channel) const
{
    return {Margin + Channel * (LightSize + LightGap), Margin, LightSize, LightSize};
}

int TChannelLights::ChannelAt(const QPoint& Point) const
{
    for (int Channel = 0; Channel < 16; ++Channel)
        if (LightRect(Channel).contains(Point))
            return Channel;
    return -1;
}

bool TChannelLights::IsLit(int Channel) const
{
    return std::any_of(FGlow.begin(), FGlow.end(), [Channel](const auto& Port) { return Port[static_cast<size_t>(Channel)] > 0; });
}

bool TChannelLights::AnyLit() const
{
    return std::any_of(FGlow.begin(), FGlow.end(),
        [](const auto& Port) { return std::any_of(Port.begin(), Port.end(), [](int Glow) { return Glow > 0; }); });
}

TPortSet TChannelLights::ShownPorts(int Channel) const
{
    // Without song ports, a channel shows the ports the split assigns it. With song ports, it
    // shows the ports the song has been heard on so far, or the first port until it has played
    // anything.
    if (!FSplit.SongPorts())
        return FSplit.PortsOf(static_cast<TChannel>(Channel));
    const TPortSet Played = FPlayedPorts[static_cast<size_t>(Channel)];
    return Played != 0 ? Played : PortBit(0);
}

std::array<TPortSet, 16> TChannelLights::PortsNow() const
{
    std::array<TPortSet, 16> Ports{};
    for (int Channel = 0; Channel < 16; ++Channel)
        Ports[static_cast<size_t>(Channel)] = ShownPorts(Channel);
    return Ports;
}

bool TChannelLights::Muted(int Channel) const { return (FSplit.MutedChannels() >> Channel & 1) != 0; }

QString TChannelLights::PortsText(int Channel) const
{
    QStringList Letters;
    for (int Port = 0; Port < MaxOutputPorts; ++Port)
        if ((ShownPorts(Channel) & PortBit(Port)) != 0)
            Letters << PortLetter(Port);
    // One port reads "Port " and its letter; several read "Porty " and the letters joined by
    // commas.
    return Letters.size() == 1 ? "Port " + Letters.front() : "Porty " + Letters.join(", ");
}

QString TChannelLights::LightToolTip(int Channel) const
{
    // Channels are shown counted from 1: channel 0 is "Kanał 1".
    return QString("Kanał %1: %2%3").arg(Channel + 1).arg(PortsText(Channel)).arg(Muted(Channel) ? " (wyciszony)" : "");
}

QString TChannelLights::LightDescription(int Channel) const
{
    const char* State = Muted(Channel) ? "wyciszony" : IsLit(Channel) ? "gra" : "cisza";
    return PortsText(Channel) + ", " + State;
}

void TChannelLights::ToggleMute(int Channel)
{
    // The mute lives in the player; update repaints at once rather than waiting for the next Poll.
    FPlayer.SetChannelMuted(static_cast<TChannel>(Channel), !Muted(Channel));
    update();
}

void TChannelLights::Poll()
{
    const std::array<uint16_t, MaxOutputPorts> Activity = FSplit.TakePortActivity();
    if (!FSplit.SongPorts())
        FPlayedPorts.fill(0); // the next song naming its ports starts afresh
    QRegion Changed; // only the lights that went on or off are painted again
    for (size_t Port = 0; Port < Activity.size(); ++Port)
        for (int Channel = 0; Channel < 16; ++Channel) {
            const bool Played = (Activity[Port] >> Channel & 1) != 0;
            int& Glow = FGlow[Port][static_cast<size_t>(Channel)];
            const int Was = Glow;
            // A played channel glows for GlowPolls polls and then fades by one per poll: with
            // GlowPolls at 3, it stays lit through two silent polls and goes dark on the third.
            Glow = Played ? GlowPolls : std::max(0, Glow - 1);
            // Only a light that turns on or off needs repainting, since a fading glow looks the
            // same until it reaches 0.
            if ((Was > 0) != (Glow > 0))
                Changed += LightRect(Channel);
            if (Played && FSplit.SongPorts())
                FPlayedPorts[static_cast<size_t>(Channel)] |= PortBit(static_cast<int>(Port));
        }
    // FShownMuted and FShownPorts hold the state recorded at the last paint, so a mute or port
    // change repaints every light, because each light's slices and strike depend on them.
    if (FShownMuted != FSplit.MutedChannels() || FShownPorts != PortsNow())
        update();
    else if (!Changed.isEmpty())
        update(Changed);
    // Change events are worked out only while an assistive technology is listening.
    if (QAccessible::isActive())
        ReportChanges();
}

QColor TChannelLights::PortColour(int Port, bool Lit)
{
    const auto& Colour = PortColours[static_cast<size_t>(Port)];
    return QColor::fromRgb(Lit ? Colour.Lit : Colour.Dark);
}

std::vector<QColor> TChannelLights::LightColours(int Channel) const
{
    std::vector<QColor> Colours;
    for (int Port = 0; Port < MaxOutputPorts; ++Port)
        if ((ShownPorts(Channel) & PortBit(Port)) != 0) {
            const bool Lit = IsLit(Port, Channel);
            Colours.push_back(Muted(Channel) ? (Lit ? QColor(0xD0, 0xD0, 0xD0) : QColor(0x90, 0x90, 0x90)) : PortColour(Port, Lit));
        }
    return Colours;
}

// One port fills the circle; several share it in slices from the top,
// anticlockwise: two ports are a left and a right half.
void TChannelLights::PaintLight(QPainter& Painter, int Channel) const
{
    const QRect Light = LightRect(Channel).adjusted(0, 0, -1, -1);
    const std::vector<QColor> Colours = LightColours(Channel);
    // Angles count sixteenths of a degree from three o'clock, and the first slice starts at 1440
    // (the top); two ports take 2880 each, three take 1920 (120 degrees).
    const int Slice = 360 * 16 / static_cast<int>(Colours.size());
    Painter.setPen(Qt::NoPen);
    for (size_t Index = 0; Index < Colours.size(); ++Index) {
        Painter.setBrush(Colours[Index]);
        Painter.drawPie(Light, 90 * 16 + static_cast<int>(Index) * Slice, Slice);
    }
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(QColor(0x1D, 0x3F, 0x6E), 1));
    Painter.drawEllipse(Light);
    if (Muted(Channel)) {
        Painter.setPen(QPen(QColor(0xC0, 0x10, 0x10), 2));
        // The strike runs from the top-right to the bottom-left corner, one pixel inside each.
        Painter.drawLine(LightRect(Channel).topRight() + QPoint(-1, 1), LightRect(Channel).bottomLeft() + QPoint(1, -1));
    }
}

// Only the mute and the ports: a light's sound comes and goes too often to be told.
void TChannelLights::ReportChanges()
{
    // FToldMuted and FToldPorts hold what was last announced, kept apart from what was last
    // painted.
    const uint16_t MutedBefore = std::exchange(FToldMuted, FSplit.MutedChannels());
    const std::array<TPortSet, 16> PortsBefore = std::exchange(FToldPorts, PortsNow());
    if (MutedBefore == FToldMuted && PortsBefore == FToldPorts)
        return;
    QAccessibleInterface* Lights = QAccessible::queryAccessibleInterface(this);
    for (int Channel = 0; Channel < 16; ++Channel) {
        QAccessibleInterface* Light = Lights ? Lights->child(Channel) : nullptr;
        // Without per-light children there is nothing to notify, so the loop ends.
        if (!Light)
            return;
        if ((MutedBefore >> Channel & 1) != (FToldMuted >> Channel & 1)) {
            // A mute change is reported as a change of the light's checked state.
            QAccessible::State Checked;
            Checked.checked = true;
            QAccessibleStateChangeEvent Event(Light, Checked);
            QAccessible::updateAccessibility(&Event);
        }
        if (PortsBefore[static_cast<size_t>(Channel)] != FToldPorts[static_cast<size_t>(Channel)]) {
            QAccessibleEvent Event(Light, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&Event);
        }
    }
}

void TChannelLights::paintEvent(QPaintEvent* Event)
{
    if (Event->region().contains(rect())) { // what every light shows is painted
        FShownPorts = PortsNow();
        FShownMuted = FSplit.MutedChannels();
    }
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    for (int Channel = 0; Channel < 16; ++Channel)
        if (Event->region().intersects(LightRect(Channel)))
            PaintLight(Painter, Channel);
}

void TChannelLights::mousePressEvent(QMouseEvent* Event)
{
    const int Channel = ChannelAt(Event->position().toPoint());
    // Other buttons, and presses between or outside the lights, go to QWidget.
    if (Event->button() != Qt::LeftButton || Channel < 0)
        return QWidget::mousePressEvent(Event);
    ToggleMute(Channel);
}

bool TChannelLights::event(QEvent* Event)
{
    if (Event->type() != QEvent::ToolTip)
        return QWidget::event(Event);
    auto* Help = static_cast<QHelpEvent*>(Event);
    const int Channel = ChannelAt(Help->pos());
    if (Channel < 0)
        QToolTip::hideText();
    else
        QToolTip::showText(Help->globalPos(), LightToolTip(Channel), this, LightRect(Channel));
    return true;
}

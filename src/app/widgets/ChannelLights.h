// Sixteen lights, one per MIDI channel, so that the user sees the split work:
// each coloured by the port the channel goes to (a colour for each of Port A to
// Port H; a channel on several ports is cut into slices, one in each port's
// colour), a slice lit for a moment by each Note On its port plays of the song or
// of live input, grey and struck through while muted. A click mutes a channel on
// every port, another click unmutes it. A screen reader finds each light as a
// toggle button of its own (TChannelLightsAccessible).
#pragma once

#include "ChannelSplit.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class TChannelSplit;
class TPlayer;

class TChannelLights : public QWidget {
public:
    static constexpr int PollMs = 40;   // the split records Note Ons in atomics; the lights are polled this often
    static constexpr int GlowPolls = 3; // how long a light stays lit after a Note On

    // Shows Player's split; a click mutes through Player, so that the song's entry remembers it.
    TChannelLights(TPlayer& Player, QWidget* Parent);

    // Every PollMs (the main window's display timer): the Note Ons since the last poll.
    // Repaints only when a light or the split it shows changed.
    void Poll();

    bool IsLit(int Channel) const;
    bool AnyLit() const;
    bool IsLit(int Port, int Channel) const { return FGlow[static_cast<size_t>(Port)][static_cast<size_t>(Channel)] > 0; }
    // The ports a channel's light shows: those of the matrix, or, while the song
    // plays on the ports its tracks name, those the channel has played on (Port A before any).
    TPortSet ShownPorts(int Channel) const;
    // The colours of a light's slices, one for each port shown, Port A's first.
    std::vector<QColor> LightColours(int Channel) const;
    static QColor PortColour(int Port, bool Lit);
    QRect LightRect(int Channel) const;
    QString LightToolTip(int Channel) const;
    // The ports a light shows, "Port A" or "Porty A, C".
    QString PortsText(int Channel) const;
    // What a screen reader says of a light besides its channel: its ports and whether
    // it sounds, "Port A, gra", "Porty A, C, cisza", "Port B, wyciszony".
    QString LightDescription(int Channel) const;
    bool Muted(int Channel) const;
    // A click's work: the channel muted on every port, or back.
    void ToggleMute(int Channel);
    QSize sizeHint() const override;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    int ChannelAt(const QPoint& Point) const;
    // Tells a screen reader of the lights whose mute or ports have changed since it was last told.
    void ReportChanges();
    std::array<TPortSet, 16> PortsNow() const;
    void PaintLight(QPainter& Painter, int Channel) const;

    TPlayer& FPlayer;
    TChannelSplit& FSplit;
    std::array<std::array<int, 16>, MaxOutputPorts> FGlow{}; // polls left until a port's slice goes dark
    std::array<TPortSet, 16> FPlayedPorts{}; // while the song names its ports: where each channel has played
    std::array<TPortSet, 16> FShownPorts{};
    uint16_t FShownMuted = 0;
    std::array<TPortSet, 16> FToldPorts{}; // as a screen reader was last told
    uint16_t FToldMuted = 0;
};

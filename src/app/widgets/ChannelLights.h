// Sixteen lights, one per MIDI channel, so that the user sees the split work:
// coloured by the port the channel goes to, lit for a moment by each Note On
// of the song or of live input, grey and struck through while muted. A click
// mutes a channel, another click unmutes it.
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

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

    bool IsLit(int Channel) const { return FGlow[static_cast<size_t>(Channel)] > 0; }
    QRect LightRect(int Channel) const;
    QString LightToolTip(int Channel) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    int ChannelAt(const QPoint& Point) const;
    bool OnPortA(int Channel) const;
    bool Muted(int Channel) const;
    QColor LightColour(int Channel) const;

    TPlayer& FPlayer;
    TChannelSplit& FSplit;
    std::array<int, 16> FGlow{}; // polls left until the light goes dark
    uint16_t FShownMask = 0;
    uint16_t FShownMuted = 0;
};

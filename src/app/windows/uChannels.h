// The non-modal window "Kanały": a row for each channel with its number, the
// ports it goes to in the lights' colours, the instrument the song has chosen on
// it (its General MIDI name), a volume slider (0 to 127 %), "Solo" and "Wycisz"
// (the lights' mute), a meter of its loudest Note Ons and a keyboard of the keys
// sounding. It reads the split's atomics on a 40 ms timer that runs only while
// the window is visible, and acts through the controller as the lights do.
#pragma once

#include "ChannelWatch.h"

#include <QDialog>

#include <array>

class QLabel;
class QProgressBar;
class QSlider;
class QTimer;
class QToolButton;
class TChannelLights;
class TChannelSplit;
class TKeyboardView;
class TPlayer;

class TfrmChannels : public QDialog {
public:
    static constexpr int PollMs = 40; // the lights' rate
    static constexpr int MeterFallPerPoll = 6; // a full meter empties in about 0.85 s

    // Shows Player's split; the ports shown are those Lights shows.
    TfrmChannels(TPlayer& Player, const TChannelLights& Lights, QWidget* Parent);

    struct TRow {
        QLabel* Number;
        QLabel* Ports;
        QLabel* Instrument;
        QSlider* Volume;
        QLabel* VolumeText;
        QToolButton* Solo;
        QToolButton* Mute;
        QProgressBar* Meter;
        TKeyboardView* Keys;
    };
    const TRow& Row(int Channel) const { return FRows[static_cast<size_t>(Channel)]; }
    bool Polling() const;
    // Every PollMs while visible: what each channel does now.
    void Poll();

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    void BuildRow(int Channel);
    void PlaceBesideParent();
    void ShowInstrument(int Channel, const TInstrument& Instrument);
    void ShowPorts(int Channel);
    void ShowVolume(int Channel, int Percent);
    void ShowButtons(int Channel);
    void ShowMeter(int Channel);

    TPlayer& FPlayer;
    TChannelSplit& FSplit;
    const TChannelLights& FLights;
    QTimer* FTimer;
    std::array<TRow, 16> FRows{};
    std::array<TInstrument, 16> FShownInstruments{};
    std::array<uint8_t, 16> FShownPorts{};
    bool FPlaced = false;
};

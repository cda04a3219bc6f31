// The settings window: its pages are the ports (TPortsPage: MIDI In devices, the
// devices behind Port A, Port B and the ports added after them, up to Port H, the
// built-in synthesizer's sound font and effects, whether a song's system-exclusive
// data is sent, whether its own loop becomes its marks, whether a song's port events
// choose its ports), the channels (TChannelsPage: the matrix of the sixteen channels
// by the ports in use, with Port A and Port B alone also as two lists with arrows
// between them), and how a list plays on (the gap between songs, the count-in). It
// shows a settings value on them and produces one from the user's choices.
#pragma once

#include "playback/PlayerError.h"
#include "settings/Settings.h"
#include "windows/setup/ChannelsPage.h"
#include "windows/setup/PortsPage.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QPushButton;
class QTabWidget;

class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    // Lists the devices with nothing chosen and every channel on Port A.
    explicit TfrmSetup(const TDeviceNames& Devices, QWidget* Parent = nullptr);

    // Shows the devices, inputs, ports in use, sound font, sysex, song loops and song
    // ports options, matrix, gap and count-in of Settings; the other fields are kept
    // as they are. Leaving the window without OK shows the
    // settings in effect again. A chosen device that is not listed stays chosen, marked
    // with MissingMark.
    void ShowSettings(const TSettings& Value);
    // Lists these devices instead, keeping the choices on screen.
    void ShowDevices(const TDeviceNames& Devices);
    // A chosen output device that is listed but did not open is marked as a missing one is.
    void ShowPortStates(const TPortStates& States);
    // The settings shown, with the choices made on screen.
    TSettings Settings() const;

    TPortsPage* PortsPage() const { return FPortsPage; }
    TChannelsPage* ChannelsPage() const { return FChannelsPage; }

    QTabWidget* pagSetup = nullptr;
    QSpinBox* edSongGap = nullptr; // "Przerwa", in seconds
    QCheckBox* chkCountIn = nullptr; // "Odliczanie"
    QPushButton* btnTab2OK = nullptr;
    QPushButton* btnTab2Cancel = nullptr;

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    QWidget* BuildPlayOn();
    void ShowEffects(const TSynthEffects& Effects);
    void FillDeviceLists(const TSettings& Chosen);

    TDeviceNames FDevices;
    QStringList FUnopened; // listed output devices that the ports could not open
    TSettings FShown;
    TPortsPage* FPortsPage = nullptr;
    TChannelsPage* FChannelsPage = nullptr;
};

// Appended to the name of a chosen device that the system does not list now, or that did not open.
extern const char* const MissingMark;
// The same for the built-in synthesizer, a masculine noun in Polish.
extern const char* const SynthMissingMark;

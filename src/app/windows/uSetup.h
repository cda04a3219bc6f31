// The settings window: MIDI In devices, the devices behind Port A, Port B and
// the ports added after them (up to Port H), the built-in synthesizer's sound
// font, whether a song's system-exclusive data is sent, whether its own loop
// becomes its marks, whether a song's port events choose its ports, the channels
// page (TChannelsPage: the matrix of the sixteen channels by the ports in use, with
// Port A and Port B alone also as two lists with arrows between them), and how a
// list plays on (the gap between songs, the count-in). It shows a settings value
// and produces one from the user's choices.
#pragma once

#include "playback/PlayerError.h"
#include "settings/Settings.h"
#include "windows/setup/ChannelsPage.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QVBoxLayout;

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

    // What the lists show: rows as on screen, "(Brak)" first in the port lists.
    int InputCount() const;
    bool InputActive(int Index) const;
    int SelectedPortA() const;
    int SelectedPortB() const;

    // The ports in use on screen (2 up to 8).
    int PortCount() const { return FPortCount; }
    // The device list of Port (2: Port C, ... 7: Port H).
    QComboBox* MorePortDevices(int Port) const { return FMorePorts[static_cast<size_t>(Port - 2)]; }
    TChannelsPage* ChannelsPage() const { return FChannelsPage; }

    QTabWidget* pagSetup = nullptr;
    QListWidget* lbInputs = nullptr;
    QListWidget* lbOutputsA = nullptr;
    QListWidget* lbOutputsB = nullptr;
    QLineEdit* edSoundFont = nullptr; // empty: the default sound font
    QToolButton* btnSoundFont = nullptr; // "...": the file dialog
    QCheckBox* chkSendSysex = nullptr;
    QCheckBox* chkReverb = nullptr;     // "Pogłos"
    QSpinBox* edReverbLevel = nullptr;  // its level in percent
    QCheckBox* chkChorus = nullptr;     // "Chorus"
    QSpinBox* edChorusLevel = nullptr;
    QCheckBox* chkSongLoops = nullptr; // "Pętle z utworu"
    QPushButton* btnAddPort = nullptr;    // "Dodaj port": the next port, on "(Brak)"
    QPushButton* btnRemovePort = nullptr; // "Usuń port": the last port added
    QWidget* pnlMorePorts = nullptr;      // the device lists of Port C to Port H
    QCheckBox* chkSongPorts = nullptr;    // "Porty z utworu"
    QLabel* labTab0 = nullptr;
    QPushButton* btnTab0OK = nullptr;
    QPushButton* btnTab0Cancel = nullptr; // "Anuluj": back to what is in effect
    QSpinBox* edSongGap = nullptr; // "Przerwa", in seconds
    QCheckBox* chkCountIn = nullptr; // "Odliczanie"
    QPushButton* btnTab2OK = nullptr;
    QPushButton* btnTab2Cancel = nullptr;

    void btnSoundFontClick();
    void btnAddPortClick();
    void btnRemovePortClick();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildPorts(QWidget* Page);
    QVBoxLayout* BuildSynthOptions(QWidget* Page);
    QHBoxLayout* BuildEffectOptions(QWidget* Page);
    void AddEffect(QWidget* Page, QHBoxLayout* Row, QCheckBox*& Switch, QSpinBox*& Level, const QString& Name, const QString& Key);
    void ShowEffects(const TSynthEffects& Effects);
    QWidget* BuildMorePorts(QWidget* Page);
    void BuildPlayOn(QWidget* Page);
    void ShowPortCount(int Count);
    void FormCreate();
    void FillDeviceLists(const TSettings& Chosen);

    TDeviceNames FDevices;
    QStringList FUnopened; // listed output devices that the ports could not open
    TSettings FShown;
    QGridLayout* FPortsGrid = nullptr; // the first page's
    int FPortCount = 2;
    std::array<QComboBox*, MaxOutputPorts - 2> FMorePorts{};
    std::array<QWidget*, MaxOutputPorts - 2> FMorePortRows{};
    TChannelsPage* FChannelsPage = nullptr;
};

// Checks exactly one entry of a port list, the one at Row, and highlights it.
void CheckPortEntry(QListWidget* List, int Row);

// Appended to the name of a chosen device that the system does not list now, or that did not open.
extern const char* const MissingMark;
// The same for the built-in synthesizer, a masculine noun in Polish.
extern const char* const SynthMissingMark;

// The settings window: MIDI In devices, the devices behind Port A and Port B,
// the built-in synthesizer's sound font, whether a song's system-exclusive data
// is sent and whether its own loop becomes its marks, the split of the sixteen
// channels between them, and how a list plays on (the gap between songs, the
// count-in). It shows a settings value and produces one from the user's choices.
#pragma once

#include "playback/PlayerError.h"
#include "settings/Settings.h"

#include <QDialog>

#include <cstdint>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

class TfrmSetup : public QDialog {
    Q_OBJECT
public:
    // Lists the devices with nothing chosen and every channel on Port A.
    explicit TfrmSetup(const TDeviceNames& Devices, QWidget* Parent = nullptr);

    // Shows the devices, inputs, sound font, song options, channel mask, gap and
    // count-in of Settings; the other fields are kept as they are. Leaving the window without OK shows the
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
    uint16_t ChannelMask() const { return FChannelMask; }
    int InputCount() const;
    bool InputActive(int Index) const;
    int SelectedPortA() const;
    int SelectedPortB() const;

    void SetChannelMask(uint16_t Mask);

    // The arrows' enabling; runs whenever the application is idle.
    void aclSetupUpdate();

    QTabWidget* pagSetup = nullptr;
    QListWidget* lbInputs = nullptr;
    QListWidget* lbOutputsA = nullptr;
    QListWidget* lbOutputsB = nullptr;
    QLineEdit* edSoundFont = nullptr; // empty: the default sound font
    QToolButton* btnSoundFont = nullptr; // "...": the file dialog
    QCheckBox* chkSendSysex = nullptr;
    QCheckBox* chkSongLoops = nullptr; // "Pętle z utworu"
    QListWidget* lbSMFA = nullptr;
    QListWidget* lbSMFB = nullptr;
    QLabel* labTab0 = nullptr;
    QLabel* labTab1 = nullptr;
    QPushButton* btnTab0OK = nullptr;
    QPushButton* btnTab1OK = nullptr;
    QPushButton* btnTab0Cancel = nullptr; // "Anuluj": back to what is in effect
    QPushButton* btnTab1Cancel = nullptr;
    QSpinBox* edSongGap = nullptr; // "Przerwa", in seconds
    QCheckBox* chkCountIn = nullptr; // "Odliczanie"
    QPushButton* btnTab2OK = nullptr;
    QPushButton* btnTab2Cancel = nullptr;
    QAction* acOneToA = nullptr;
    QAction* acOneToB = nullptr;
    QAction* acAllToA = nullptr;
    QAction* acAllToB = nullptr;

    void acOneToAExecute();
    void acOneToBExecute();
    void acAllToAExecute();
    void acAllToBExecute();
    void btnSoundFontClick();

protected:
    void closeEvent(QCloseEvent* Event) override;

private:
    void BuildPorts(QWidget* Page);
    QHBoxLayout* BuildSynthOptions(QWidget* Page);
    void BuildChannels(QWidget* Page);
    void BuildPlayOn(QWidget* Page);
    void FormCreate();
    void FillDeviceLists(const TSettings& Chosen);
    void UpdateChannelMask();
    void BeginChannelUpdate();
    void EndChannelUpdate();
    void MoveSelected(QListWidget* From, QListWidget* To);
    void MoveAll(QListWidget* From, QListWidget* To);

    TDeviceNames FDevices;
    QStringList FUnopened; // listed output devices that the ports could not open
    TSettings FShown;
    uint16_t FChannelMask = 0xFFFF;
};

// Checks exactly one entry of a port list, the one at Row, and highlights it.
void CheckPortEntry(QListWidget* List, int Row);

// Appended to the name of a chosen device that the system does not list now, or that did not open.
extern const char* const MissingMark;
// The same for the built-in synthesizer, a masculine noun in Polish.
extern const char* const SynthMissingMark;

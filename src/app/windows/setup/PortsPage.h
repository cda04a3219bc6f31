// The settings window's ports page: the MIDI In devices, the devices behind Port A
// and Port B, and those of the ports added after them (up to Port H: "Dodaj port",
// "Usuń port"); under them the built-in synthesizer's sound font, whether a song's
// system-exclusive data is sent, whether its own loop becomes its marks, whether its
// port events choose its ports, and the synthesizer's reverb and chorus.
#pragma once

#include "settings/Settings.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

class TPortsPage : public QWidget {
    Q_OBJECT
public:
    // Empty lists and two ports; OK and Anuluj close Dialog.
    explicit TPortsPage(QDialog* Dialog);

    // What the lists show: rows as on screen, "(Brak)" first in the port lists.
    int InputCount() const;
    bool InputActive(int Index) const;
    int SelectedPortA() const;
    int SelectedPortB() const;
    // The path in the sound font's field; empty for the default sound font.
    QString SoundFont() const;

    // The ports in use on screen (2 up to 8): their device lists show.
    int PortCount() const { return FPortCount; }
    void ShowPortCount(int Count);
    // The device list of Port (2: Port C, ... 7: Port H).
    QComboBox* MorePortDevices(int Port) const { return FMorePorts[static_cast<size_t>(Port - 2)]; }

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

    void btnSoundFontClick();
    void btnAddPortClick();
    void btnRemovePortClick();

signals:
    // The user added or removed a port.
    void PortCountChanged(int Count);

private:
    QWidget* BuildMorePorts();
    QVBoxLayout* BuildSynthOptions();
    QHBoxLayout* BuildEffectOptions();
    void AddEffect(QHBoxLayout* Row, QCheckBox*& Switch, QSpinBox*& Level, const QString& Name, const QString& Key);

    QGridLayout* FPortsGrid = nullptr;
    int FPortCount = 2;
    std::array<QComboBox*, MaxOutputPorts - 2> FMorePorts{};
    std::array<QWidget*, MaxOutputPorts - 2> FMorePortRows{};
};

// Checks exactly one entry of a port list, the one at Row, and highlights it.
void CheckPortEntry(QListWidget* List, int Row);

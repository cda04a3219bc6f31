// The settings window's channels page: the matrix of the sixteen channels by the
// ports in use (a check box a channel and port; a channel's last port cannot be
// unticked) and, with Port A and Port B alone and one port a channel, the two
// lists of Port A's and Port B's channels with arrows between them instead,
// unless "Macierz" is ticked.
#pragma once

#include "settings/Settings.h"

#include <QWidget>

#include <array>
#include <cstdint>

class QAction;
class QCheckBox;
class QDialog;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

class TChannelsPage : public QWidget {
    Q_OBJECT
public:
    // Every channel on Port A of two ports; OK and Anuluj close Dialog.
    explicit TChannelsPage(QDialog* Dialog);

    // The matrix shown for the first PortCount ports; a channel left without a port goes to Port A.
    void ShowChannelPorts(const TChannelPorts& Matrix, int PortCount);
    // The matrix shown for the first Count ports.
    void ShowPortCount(int Count);
    TChannelPorts ChannelPorts() const { return FMatrix; }

    // The channels of the Port A list; those moved to or from it play on their list's port alone.
    uint16_t ChannelMask() const { return FChannelMask; }
    void SetChannelMask(uint16_t Mask);

    // The cell of the matrix that sends Channel (0 for channel 1) to Port (0: Port A).
    QCheckBox* MatrixCell(int Port, int Channel) const;
    // The page shows the matrix, not the lists.
    bool ShowsMatrix() const;

    // The arrows' enabling; runs whenever the application is idle.
    void UpdateArrows();

    QStackedWidget* stkChannels = nullptr; // the lists with arrows, or the matrix
    QCheckBox* chkMatrix = nullptr;        // with Port A and Port B alone: the matrix instead of the lists
    QListWidget* lbSMFA = nullptr;
    QListWidget* lbSMFB = nullptr;
    QLabel* labTab1 = nullptr;
    QPushButton* btnTab1OK = nullptr;
    QPushButton* btnTab1Cancel = nullptr; // "Anuluj": back to what is in effect
    QAction* acOneToA = nullptr;
    QAction* acOneToB = nullptr;
    QAction* acAllToA = nullptr;
    QAction* acAllToB = nullptr;

    void acOneToAExecute();
    void acOneToBExecute();
    void acAllToAExecute();
    void acAllToBExecute();

private:
    QWidget* BuildChannelLists();
    QWidget* BuildMatrix();
    void ShowMatrix();
    void MatrixCellToggled(int Port, int Channel, bool Checked);
    void SetMatrix(const TChannelPorts& Matrix);
    void ShowChannelLists(uint16_t Mask);
    void UpdateChannelMask();
    void BeginChannelUpdate();
    void EndChannelUpdate();
    void MoveSelected(QListWidget* From, QListWidget* To);
    void MoveAll(QListWidget* From, QListWidget* To);

    uint16_t FChannelMask = 0xFFFF;
    int FPortCount = 2;
    TChannelPorts FMatrix = ChannelPortsOfMask(0xFFFF);
    std::array<std::array<QCheckBox*, 16>, MaxOutputPorts> FCells{};
    std::array<QWidget*, MaxOutputPorts> FMatrixRowLabels{};
};

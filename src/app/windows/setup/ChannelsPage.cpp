/*
 * Builds the settings page that routes the sixteen MIDI channels to output ports. A stacked widget
 * shows them either as two lists with arrow buttons, for Ports A and B only, or as a grid with one
 * check box per port and channel. FMatrix is the state both views follow: FChannelMask mirrors its
 * Port A channels for the lists, and FPortCount decides which port rows show. Cell toggles return
 * through MatrixCellToggled and SetMatrix, and list moves through UpdateChannelMask. Redraws block
 * widget signals so that syncing a view never re-enters these handlers. The matrix view is forced
 * when more than two ports are in use or when IsChannelMask rejects the matrix.
 */
#include "windows/setup/ChannelsPage.h"

#include "windows/setup/PageParts.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page shows the matrix as Port A and Port B: a channel the user moved goes
// to that port alone, the others keep their ports of the matrix shown.
TChannelPorts WithPortAChannels(TChannelPorts Matrix, uint16_t Mask)
{
    // XOR marks channels whose Port A membership differs: Port A holding channels 1 and 2 (0b011)
    // against a mask of 2 and 3 (0b110) gives 0b101, so channels 1 and 3 moved.
    const uint16_t Moved = PortAChannels(Matrix) ^ Mask;
    const TChannelPorts Chosen = ChannelPortsOfMask(Mask);
    for (size_t Channel = 0; Channel < Matrix.size(); ++Channel)
        if ((Moved >> Channel & 1) != 0)
            Matrix[Channel] = Chosen[Channel];
    return Matrix;
}

// A channel's cell is named for the screen reader as "Kanał 3 → Port C".
QString CellName(int Port, int Channel) { return QString("Kanał %1 → %2").arg(Channel + 1).arg(PortName(Port)); }

void AddChannel(QListWidget* List, const QString& Number)
{
    auto* Entry = new QListWidgetItem(Number, List);
    Entry->setTextAlignment(Qt::AlignCenter);
}

} // namespace

// The lists with arrows (Port A and Port B alone) or the matrix.
TChannelsPage::TChannelsPage(QDialog* Dialog)
{
    setObjectName("tabMIDIPlayer");
    setToolTip("Ustawienia podziału kanałów MIDI");
    auto* Grid = new QGridLayout(this);
    stkChannels = new QStackedWidget(this);
    stkChannels->setObjectName("stkChannels");
    // The lists are index 0 and the matrix index 1; ShowsMatrix and ShowMatrix depend on this
    // order.
    stkChannels->addWidget(BuildChannelLists());
    stkChannels->addWidget(BuildMatrix());
    Grid->addWidget(stkChannels, 0, 0, 1, 3);
    Grid->addWidget(Rule(this), 1, 0, 1, 3);
    labTab1 = new QLabel(this);
    labTab1->setObjectName("labTab1");
    labTab1->setWordWrap(true);
    chkMatrix = new QCheckBox("&Macierz", this);
    chkMatrix->setObjectName("chkMatrix");
    chkMatrix->setToolTip("Pokazuje kanały jako macierz: kanał może grać na kilku portach naraz"
                          "\r\nPrzy więcej niż dwóch portach lub kanale na kilku portach macierz jest zawsze widoczna");
    connect(chkMatrix, &QCheckBox::toggled, this, &TChannelsPage::ShowMatrix);
    btnTab1OK = OkButton(Dialog, this, "btnTab1OK");
    btnTab1Cancel = CancelButton(Dialog, this, "btnTab1Cancel");
    Grid->addLayout(BottomRow(labTab1, {chkMatrix}, btnTab1OK, btnTab1Cancel), 2, 0, 1, 3);

    // The arrows follow the lists after each round of events, not on a timer that would
    // wake the idle program.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
        &TChannelsPage::UpdateArrows);
    // Fills both views from the current FChannelMask and FPortCount, so the page is complete
    // before any ShowChannelPorts call.
    ShowChannelLists(FChannelMask);
    ShowPortCount(FPortCount);
}

QWidget* TChannelsPage::BuildChannelLists()
{
    auto* Page = new QWidget;
    auto* Grid = new QGridLayout(Page);
    Grid->setContentsMargins(0, 0, 0, 0);
    lbSMFA = NewList(Page, "lbSMFA",
        "Wybierz kanały MIDI kierowane do wirtualnego portu A\r\nMożesz użyć przycisków ze strzałkami lub kliknąć dwa razy"
        " w numer kanału,\r\naby go przenieść do portu B");
    lbSMFB = NewList(Page, "lbSMFB",
        "Wybierz kanały MIDI kierowane do wirtualnego portu B\r\nMożesz użyć przycisków ze strzałkami lub kliknąć dwa razy"
        " w numer kanału,\r\naby go przenieść do portu A");
    lbSMFA->setAccessibleName("Kanały Portu A");
    lbSMFB->setAccessibleName("Kanały Portu B");
    // The texts are two-digit, "01" to "16", so sorting them as text keeps channel order after
    // every move.
    for (QListWidget* List : {lbSMFA, lbSMFB})
        List->setSortingEnabled(true);
    Grid->addWidget(Header(Page, "Transmisja do<br><span style='color:red'>Portu MIDI A</span>"), 0, 0);
    Grid->addWidget(Header(Page, "Transmisja do<br><span style='color:red'>Portu MIDI B</span>"), 0, 2);
    Grid->addWidget(lbSMFA, 1, 0);
    Grid->addWidget(lbSMFB, 1, 2);

    const struct {
        QAction** Action;
        const char* Name;
        const char* Arrow;
        const char* Hint;
        void (TChannelsPage::*Execute)();
    } Actions[] = {
        {&acOneToB, "acOneToB", "›", "Przenosi przekierowanie wybranego kanału do Portu B", &TChannelsPage::acOneToBExecute},
        {&acOneToA, "acOneToA", "‹", "Przenosi przekierowanie wybranego kanału do Portu A", &TChannelsPage::acOneToAExecute},
        {&acAllToB, "acAllToB", "»", "Przenosi przekierowanie wszystkich kanałów do Portu B", &TChannelsPage::acAllToBExecute},
        {&acAllToA, "acAllToA", "«", "Przenosi przekierowanie wszystkich kanałów do Portu A", &TChannelsPage::acAllToAExecute},
    };
    auto* Arrows = new QVBoxLayout;
    Arrows->addStretch();
    // Each entry creates its action and button and stores the action through the member pointer,
    // so UpdateArrows can enable or grey it later.
    for (const auto& Entry : Actions) {
        auto* Action = new QAction(Entry.Arrow, this);
        Action->setObjectName(Entry.Name);
        Action->setToolTip(Entry.Hint);
        connect(Action, &QAction::triggered, this, Entry.Execute);
        auto* Button = new QToolButton(Page);
        Button->setDefaultAction(Action);
        Button->setAccessibleName(Entry.Hint);
        Button->setFixedSize(32, 28);
        Button->setProperty("channelArrow", true); // the theme draws it framed, with a large glyph
        Arrows->addWidget(Button);
        *Entry.Action = Action;
    }
    Arrows->addStretch();
    Grid->addLayout(Arrows, 1, 1);
    // MoveSelected works on the current item, so a double-click on a channel moves it to the other
    // port.
    connect(lbSMFA, &QListWidget::itemDoubleClicked, this, &TChannelsPage::acOneToBExecute);
    connect(lbSMFB, &QListWidget::itemDoubleClicked, this, &TChannelsPage::acOneToAExecute);
    return Page;
}

// Sixteen columns of channels by a row of check boxes for each port; the rows of
// ports not in use are hidden.
QWidget* TChannelsPage::BuildMatrix()
{
    auto* Page = new QWidget;
    Page->setObjectName("pnlMatrix");
    auto* Grid = new QGridLayout(Page);
    Grid->setContentsMargins(0, 0, 0, 0);
    Grid->setHorizontalSpacing(4);
    Grid->setVerticalSpacing(2);
    Grid->addWidget(new QLabel("Kanał", Page), 0, 0);
    // The channel columns start at column 1 because column 0 holds the port captions.
    for (int Channel = 0; Channel < 16; ++Channel)
        Grid->addWidget(Header(Page, QString::number(Channel + 1)), 0, Channel + 1);
    for (int Port = 0; Port < MaxOutputPorts; ++Port) {
        auto* Caption = new QLabel(PortName(Port), Page);
        Caption->setStyleSheet("color:red");
        Grid->addWidget(Caption, Port + 1, 0);
        FMatrixRowLabels[static_cast<size_t>(Port)] = Caption;
        for (int Channel = 0; Channel < 16; ++Channel) {
            auto* Cell = new QCheckBox(Page);
            Cell->setObjectName(QString("chkPort%1Channel%2").arg(PortLetter(Port)).arg(Channel + 1));
            Cell->setAccessibleName(CellName(Port, Channel));
            Cell->setToolTip(CellName(Port, Channel));
            // Port and Channel are captured by value, so each cell reports its own coordinates.
            connect(Cell, &QCheckBox::toggled, this, [this, Port, Channel](bool Checked) { MatrixCellToggled(Port, Channel, Checked); });
            Grid->addWidget(Cell, Port + 1, Channel + 1, Qt::AlignCenter);
            FCells[static_cast<size_t>(Port)][static_cast<size_t>(Channel)] = Cell;
        }
    }
    // The stretch below the last possible port row keeps the visible rows at the top when unused
    // rows are hidden.
    Grid->setRowStretch(MaxOutputPorts + 1, 1);
    return Page;
}

void TChannelsPage::ShowChannelPorts(const TChannelPorts& Matrix, int PortCount)
{
    // The count is stored first because SetMatrix, through ShowMatrix, reads FPortCount.
    FPortCount = PortCount;
    SetMatrix(LimitedToPorts(Matrix, PortCount));
}

// The current matrix is shown again under the new count.
void TChannelsPage::ShowPortCount(int Count) { ShowChannelPorts(FMatrix, Count); }

// A mask from outside moves only the channels whose Port A membership changed.
void TChannelsPage::SetChannelMask(uint16_t Mask) { SetMatrix(WithPortAChannels(FMatrix, Mask)); }

QCheckBox* TChannelsPage::MatrixCell(int Port, int Channel) const { return FCells[static_cast<size_t>(Port)][static_cast<size_t>(Channel)]; }

bool TChannelsPage::ShowsMatrix() const { return stkChannels->currentIndex() == 1; }

// A channel keeps one port at least: taking away its last one is refused, and told.
void TChannelsPage::MatrixCellToggled(int Port, int Channel, bool Checked)
{
    // The change is made on a copy, so a refused toggle leaves FMatrix untouched.
    TChannelPorts Matrix = FMatrix;
    TPortSet& Ports = Matrix[static_cast<size_t>(Channel)];
    // Example: a channel on A and B unchecked at B keeps A; unchecking A when it is the only port
    // leaves 0, which is refused below.
    Ports = Checked ? Ports | PortBit(Port) : Ports & static_cast<TPortSet>(~PortBit(Port));
    if (Ports == 0) {
        // The blocker stops the re-check from firing toggled and calling this handler again.
        const QSignalBlocker Quiet(MatrixCell(Port, Channel));
        MatrixCell(Port, Channel)->setChecked(true);
        labTab1->setText(QString("Kanał %1 musi grać co najmniej na jednym porcie").arg(Channel + 1));
        return;
    }
    SetMatrix(Matrix);
}

// The matrix on screen: the lists show its Port A channels, the cells every port.
void TChannelsPage::SetMatrix(const TChannelPorts& Matrix)
{
    FMatrix = Matrix;
    // The lists are rebuilt only when the Port A set changed, so an unrelated cell toggle keeps
    // their selection.
    if (PortAChannels(Matrix) != FChannelMask)
        ShowChannelLists(PortAChannels(Matrix));
    ShowMatrix();
}

// The cells of the ports in use; the matrix is shown whenever the lists cannot say it.
void TChannelsPage::ShowMatrix()
{
    for (int Port = 0; Port < MaxOutputPorts; ++Port) {
        const bool InUse = Port < FPortCount;
        FMatrixRowLabels[static_cast<size_t>(Port)]->setVisible(InUse);
        for (int Channel = 0; Channel < 16; ++Channel) {
            QCheckBox* Cell = MatrixCell(Port, Channel);
            // Blocked so that syncing the cells does not reach MatrixCellToggled.
            const QSignalBlocker Quiet(Cell);
            Cell->setChecked((FMatrix[static_cast<size_t>(Channel)] & PortBit(Port)) != 0);
            Cell->setVisible(InUse);
        }
    }
    // Two ports with a plain split can use the lists; more ports, or a matrix IsChannelMask
    // rejects, need the grid.
    const bool Needed = FPortCount > 2 || !IsChannelMask(FMatrix);
    {
        const QSignalBlocker Quiet(chkMatrix);
        if (Needed)
            chkMatrix->setChecked(true);
    }
    // While the grid is needed the box is checked and disabled; otherwise the user's own choice is
    // left as it was.
    chkMatrix->setEnabled(!Needed);
    stkChannels->setCurrentIndex(chkMatrix->isChecked() ? 1 : 0);
    labTab1->setText(ShowsMatrix() ? "Zaznacz porty każdego kanału MIDI\r\n(kanał może grać na kilku portach)"
                                   : "Przypisz kanały MIDI do wirtualnych\r\nPortów A i B");
}

void TChannelsPage::ShowChannelLists(uint16_t Mask)
{
    FChannelMask = Mask;
    BeginChannelUpdate();
    lbSMFA->clear();
    lbSMFB->clear();
    for (int I = 0; I < 16; ++I)
        AddChannel((Mask >> I) & 1 ? lbSMFA : lbSMFB, QString::asprintf("%2.2d", I + 1));
    EndChannelUpdate();
}

// The lists' Port A channels, after a move: each channel moved goes to its list's port alone.
void TChannelsPage::UpdateChannelMask()
{
    FChannelMask = 0;
    for (int I = 0; I < lbSMFA->count(); ++I)
        FChannelMask |= static_cast<uint16_t>(1u << (lbSMFA->item(I)->text().toInt() - 1));
    FMatrix = WithPortAChannels(FMatrix, FChannelMask);
    // Only the grid needs redrawing; the lists already show the move.
    ShowMatrix();
}

void TChannelsPage::BeginChannelUpdate()
{
    for (QListWidget* List : {lbSMFA, lbSMFB}) {
        // Sorting is off while items are added and removed, so rows do not reorder under the
        // loops' indexes; updates are off to avoid a repaint per item.
        List->setSortingEnabled(false);
        List->setUpdatesEnabled(false);
    }
}

void TChannelsPage::EndChannelUpdate()
{
    for (QListWidget* List : {lbSMFA, lbSMFB}) {
        List->setUpdatesEnabled(true);
        List->setSortingEnabled(true); // sorts them again
        List->sortItems();
    }
}

void TChannelsPage::MoveSelected(QListWidget* From, QListWidget* To)
{
    QListWidgetItem* Selected = From->currentItem();
    // The current item can be deselected, for instance after a Ctrl-click, and then nothing moves.
    if (Selected == nullptr || !Selected->isSelected())
        return;
    BeginChannelUpdate();
    AddChannel(To, Selected->text());
    // takeItem only detaches the item, so deleting it here frees it.
    delete From->takeItem(From->row(Selected));
    UpdateChannelMask();
    EndChannelUpdate();
}

void TChannelsPage::MoveAll(QListWidget* From, QListWidget* To)
{
    if (From->count() == 0)
        return;
    BeginChannelUpdate();
    while (From->count() > 0) {
        AddChannel(To, From->item(0)->text());
        // Row 0 is taken each time until From is empty, whatever order the items are in.
        delete From->takeItem(0);
    }
    UpdateChannelMask();
    EndChannelUpdate();
}

void TChannelsPage::acOneToAExecute() { MoveSelected(lbSMFB, lbSMFA); }
void TChannelsPage::acOneToBExecute() { MoveSelected(lbSMFA, lbSMFB); }
void TChannelsPage::acAllToAExecute() { MoveAll(lbSMFB, lbSMFA); }
void TChannelsPage::acAllToBExecute() { MoveAll(lbSMFA, lbSMFB); }

void TChannelsPage::UpdateArrows()
{
    const auto HasSelection = [](const QListWidget* List) { return !List->selectedItems().isEmpty(); };
    // A single-channel arrow needs focus and a selection in its source list; an all-channels arrow
    // needs only a non-empty source list.
    const std::pair<QAction*, bool> Usable[] = {
        {acOneToA, lbSMFB->hasFocus() && HasSelection(lbSMFB)},
        {acOneToB, lbSMFA->hasFocus() && HasSelection(lbSMFA)},
        {acAllToA, lbSMFB->count() > 0},
        {acAllToB, lbSMFA->count() > 0},
    };
    for (auto [Action, Enabled] : Usable)
        Action->setEnabled(Enabled); // greyed, never hidden: the arrows keep their places
}

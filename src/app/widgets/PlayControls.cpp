/*
 * Builds the tempo and transposition boxes, the lock box, the channel lights and the panic action
 * and button, and lays them out in two rows. Each box change goes straight to the player, and the
 * player's AdjustmentsChanged signal writes its values back into the boxes, so they follow changes
 * made elsewhere. The panel deletes itself when the player is destroyed.
 */
#include "widgets/PlayControls.h"

#include "widgets/AdjustmentBox.h"
#include "widgets/ChannelLights.h"
#include "playback/uMIDIPlayer.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shows a positive shift with its sign: "+2", as musicians write it.
class TSignedSpinBox : public TAdjustmentBox {
public:
    using TAdjustmentBox::TAdjustmentBox;

protected:
    // For example 2 shows as "+2", while 0 and -3 show as "0" and "-3".
    QString textFromValue(int Value) const override { return Value > 0 ? QString("+%1").arg(Value) : QString::number(Value); }
};

} // namespace

TPlayControls::TPlayControls(TPlayer& Player, QWidget* Parent) : QWidget(Parent), FPlayer(Player)
{
    setObjectName("pnlPlayControls");
    BuildAdjustments();
    BuildPanic();
    pnlLights = new TChannelLights(FPlayer, this);
    btnChannels = new QToolButton(this);
    btnChannels->setObjectName("btnChannels");
    btnChannels->setText("…"); // small: the lights and the panic button fill the narrowest window
    btnChannels->setAccessibleName("Kanały");
    btnChannels->setToolTip("Kanały: instrumenty, głośność, solo i wyciszenie (Ctrl+K)");
    btnChannels->setCursor(Qt::PointingHandCursor);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 3, 4, 3);
    Layout->setSpacing(3);
    auto* Adjustments = new QHBoxLayout;
    for (QWidget* Control : std::initializer_list<QWidget*>{edTempo, edTranspose, chkLock})
        Adjustments->addWidget(Control);
    Adjustments->addStretch();
    Layout->addLayout(Adjustments);
    auto* Channels = new QHBoxLayout;
    Channels->addWidget(pnlLights);
    // The negative spacing pulls the small button two pixels closer to the lights.
    Channels->addSpacing(-2);
    Channels->addWidget(btnChannels);
    Channels->addStretch();
    Channels->addWidget(btnPanic);
    Layout->addLayout(Channels);
    connect(&FPlayer, &TPlayer::AdjustmentsChanged, this, &TPlayControls::ShowAdjustments);
    // Every control acts on the controller: when the closing window destroys it, they go too.
    connect(&FPlayer, &QObject::destroyed, this, [this] { delete this; });
    // Fills the boxes once from the player, since the signal reports only later changes.
    ShowAdjustments();
}

void TPlayControls::LeaveKeyboardTo(QWidget& Home, const QList<QAction*>& Transport)
{
    QList<QKeySequence> Keys;
    // Every shortcut of every transport action is gathered, so an action with several keys passes
    // all of them.
    for (const QAction* Action : Transport)
        Keys += Action->shortcuts();
    for (TAdjustmentBox* Box : {FTempo, FTranspose}) {
        // Home is captured by reference, so it must outlive both boxes.
        Box->OnPointerStep = [&Home] { Home.setFocus(Qt::OtherFocusReason); };
        Box->TransportKeys = Keys;
    }
}

void TPlayControls::BuildAdjustments()
{
    FTempo = new TAdjustmentBox(this);
    // Only the transposition box shows a plus sign. FTempo and FTranspose are the same objects as
    // edTempo and edTranspose, kept with their TAdjustmentBox type for LeaveKeyboardTo.
    FTranspose = new TSignedSpinBox(this);
    edTempo = FTempo;
    edTempo->setObjectName("edTempo");
    edTempo->setRange(TPlayer::MinTempoPercent, TPlayer::MaxTempoPercent);
    // Each arrow step or wheel notch moves the tempo by 5 percent.
    edTempo->setSingleStep(5);
    edTempo->setPrefix("Tempo: ");
    edTempo->setSuffix(" %");
    edTempo->setToolTip("Tempo odtwarzania w procentach tempa utworu");
    edTempo->setAccessibleName("Tempo");
    edTranspose = FTranspose;
    edTranspose->setObjectName("edTranspose");
    edTranspose->setRange(TTransposer::MinSemitones, TTransposer::MaxSemitones);
    edTranspose->setPrefix("Transpozycja: ");
    edTranspose->setToolTip("Transpozycja w półtonach (bez kanału 10 - perkusji)");
    edTranspose->setAccessibleName("Transpozycja");
    chkLock = new QCheckBox("Zablokuj", this);
    chkLock->setObjectName("chkLock");
    chkLock->setToolTip("Zachowuje tempo, transpozycję i wyciszone kanały dla następnych utworów\r\n"
                        "zamiast zapamiętanych przy każdym utworze listy");
    connect(edTempo, &QSpinBox::valueChanged, this, [this](int Value) { FPlayer.SetTempoPercent(Value); });
    connect(edTranspose, &QSpinBox::valueChanged, this, [this](int Value) { FPlayer.SetTranspose(Value); });
    connect(chkLock, &QCheckBox::toggled, this, [this](bool On) { FPlayer.SetAdjustmentsLocked(On); });
}

void TPlayControls::BuildPanic()
{
    acPanic = new QAction("Panika", this);
    acPanic->setObjectName("acPanic");
    acPanic->setToolTip("Wycisza wszystkie dźwięki na obu portach i przywraca kontrolery (Ctrl+P)");
    acPanic->setShortcut(QKeySequence("Ctrl+P"));
    // Ctrl+P works anywhere in the panel's window once the action is added to the panel below.
    acPanic->setShortcutContext(Qt::WindowShortcut);
    connect(acPanic, &QAction::triggered, this, [this] { FPlayer.Panic(); });
    addAction(acPanic);
    btnPanic = new QToolButton(this);
    btnPanic->setObjectName("btnPanic");
    btnPanic->setDefaultAction(acPanic);
    btnPanic->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnPanic->setCursor(Qt::PointingHandCursor);
}

void TPlayControls::ShowAdjustments()
{
    // setValue emits valueChanged only when the value differs, so writing back the player's own
    // value does not call the player again.
    edTempo->setValue(FPlayer.TempoPercent());
    edTranspose->setValue(FPlayer.Transpose());
}

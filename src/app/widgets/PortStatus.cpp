/*
 * A warning strip for ports that cannot sound. ShowPorts turns the player's port states into fault
 * lines, joins their short texts for the elided label and their tips for the tooltip, and hides
 * the frame when no line is left. The player's PlayingSilently signal calls FlashSilentSong, which
 * puts up the silent-song message only over a hidden strip and then runs FlashCount timed flashes.
 * Each flash flips the dynamic "flash" property, so the style sheet can restyle the frame and its
 * text.
 */
#include "widgets/PortStatus.h"

#include "playback/PortFaultLines.h"
#include "playback/uMIDIPlayer.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

namespace {

const char* const SilentSong = "Utwór gra bez dźwięku: jego kanały nie trafiają do żadnego działającego urządzenia. "
                               "Wybierz urządzenia portów w ustawieniach.";

// Style sheet selectors on dynamic properties are checked again only at polish time, so a changed
// "flash" shows only after an unpolish and a polish.
void Repolish(QWidget* Widget)
{
    Widget->style()->unpolish(Widget);
    Widget->style()->polish(Widget);
}

} // namespace

TPortStatus::TPortStatus(const TPlayer& Player, QWidget* Parent)
    : QFrame(Parent), FIcon(new QLabel(this)), FText(new TElidedLabel(this)), FFlashTimer(new QTimer(this))
{
    setObjectName("pnlPortStatus");
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(6, 3, 6, 3);
    FIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    FIcon->setAlignment(Qt::AlignTop);
    FText->setObjectName("lblPortStatus");
    Layout->addWidget(FIcon);
    Layout->addWidget(FText, 1);
    FFlashTimer->setInterval(FlashMs);
    connect(FFlashTimer, &QTimer::timeout, this, &TPortStatus::Flash);
    connect(&Player, &TPlayer::PortsChanged, this, &TPortStatus::ShowPorts);
    connect(&Player, &TPlayer::PlayingSilently, this, &TPortStatus::FlashSilentSong);
    // The strip starts hidden. Only ShowPorts with at least one fault line, or a silent song,
    // shows it.
    hide();
}

void TPortStatus::ShowPorts(const TPortStates& States)
{
    QStringList Texts, Tips;
    for (const TPortFaultLine& Line : PortFaultLines(States)) {
        Texts << Line.Text;
        Tips << Line.Tip;
    }
    FText->SetFullText(Texts.join('\n'));
    setToolTip(Tips.join("\n\n"));
    setVisible(!Texts.isEmpty());
}

void TPortStatus::FlashSilentSong()
{
    // Only a hidden strip takes the silent-song text. Port faults already on show explain the
    // silence, so they stay and just flash.
    if (isHidden()) {
        FText->SetFullText(SilentSong);
        setToolTip(SilentSong);
        show();
    }
    FFlashesLeft = FlashCount;
    // The first flip happens at once rather than one FlashMs later. A new call restarts the count.
    Flash();
    FFlashTimer->start();
}

QString TPortStatus::Text() const { return FText->FullText(); }

bool TPortStatus::Flashing() const { return FFlashTimer->isActive(); }

void TPortStatus::Flash()
{
    // The count is decremented after it is tested. With FlashCount 8, the calls leave 7, 6, …, 0,
    // which sets flash to true, false, …, false: eight flips, ending unflashed. The ninth call
    // finds 0 and stops the timer.
    if (FFlashesLeft-- <= 0) {
        FFlashTimer->stop();
        return;
    }
    setProperty("flash", FFlashesLeft % 2 == 1);
    Repolish(this);
    Repolish(FText);
}

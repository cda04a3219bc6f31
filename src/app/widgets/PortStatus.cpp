#include "widgets/PortStatus.h"

#include "playback/uMIDIPlayer.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

#include <vector>

namespace {

const char* const SilentSong = "Utwór gra bez dźwięku: jego kanały nie trafiają do żadnego działającego urządzenia. "
                               "Wybierz urządzenia portów w ustawieniach.";

// "Port A: Syntezator wbudowany — brak wyjścia audio"; the tooltip's paragraph adds what to do.
struct TStatusLine {
    QString Text;
    QString Tip;
};

TStatusLine LineWithTip(const QString& Text, const QStringList& Details)
{
    return {Text, QStringList(QStringList{Text} + Details).join('\n')};
}

TStatusLine StatusLine(const QString& Ports, const TPortState& Port)
{
    return LineWithTip(Ports + ": " + Port.Device + " — " + Port.Fault.Short, Port.Fault.Details);
}

QChar PortLetter(size_t Port) { return QChar(static_cast<char16_t>(u'A' + Port)); }

// "A", "A i B", "A, C i D"
QString LetterList(const QList<size_t>& Ports)
{
    QStringList Letters;
    for (size_t Port : Ports)
        Letters << PortLetter(Port);
    const QString Last = Letters.takeLast();
    return Letters.isEmpty() ? Last : Letters.join(", ") + " i " + Last;
}

// "porty A i B czekają", "porty A, C i D czekają", "port B czeka"
QString WaitingPorts(const QList<size_t>& Ports)
{
    return Ports.size() == 1 ? "port " + LetterList(Ports) + " czeka" : "porty " + LetterList(Ports) + " czekają";
}

// "Port C", "Porty A, B i E"
QString PortsNamed(const QList<size_t>& Ports) { return (Ports.size() == 1 ? "Port " : "Porty ") + LetterList(Ports); }

bool WaitsForServer(const TPortState& Port) { return Port.Faulty() && Port.Fault.WaitsForServer; }

bool FailsOnItsOwn(const TPortState& Port) { return Port.Faulty() && !Port.Fault.WaitsForServer; }

// "Serwer JACK zatrzymany — porty A i B czekają na jego powrót", for every port waiting.
QList<TStatusLine> ServerGoneLines(const TPortStates& States)
{
    QList<size_t> Waiting;
    for (size_t Port = 0; Port < States.size(); ++Port)
        if (WaitsForServer(States[Port]))
            Waiting << Port;
    if (Waiting.isEmpty())
        return {};
    return {LineWithTip("Serwer JACK zatrzymany — " + WaitingPorts(Waiting) + " na jego powrót", States[Waiting.front()].Fault.Details)};
}

bool FailAlike(const TPortState& One, const TPortState& Other) { return One.Device == Other.Device && One.Fault.Short == Other.Fault.Short; }

// The ports waiting for the JACK server first, in one line; then a line for each
// failure of its own, naming every port that fails alike on one device, in the
// order of their first ports.
QList<TStatusLine> StatusLines(const TPortStates& States)
{
    QList<TStatusLine> Lines = ServerGoneLines(States);
    std::vector<bool> Told(States.size(), false);
    for (size_t Port = 0; Port < States.size(); ++Port) {
        if (Told[Port] || !FailsOnItsOwn(States[Port]))
            continue;
        QList<size_t> Alike;
        for (size_t Other = Port; Other < States.size(); ++Other)
            if (FailsOnItsOwn(States[Other]) && FailAlike(States[Port], States[Other])) {
                Alike << Other;
                Told[Other] = true;
            }
        Lines << StatusLine(PortsNamed(Alike), States[Port]);
    }
    return Lines;
}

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
    hide();
}

void TPortStatus::ShowPorts(const TPortStates& States)
{
    QStringList Texts, Tips;
    for (const TStatusLine& Line : StatusLines(States)) {
        Texts << Line.Text;
        Tips << Line.Tip;
    }
    FText->SetFullText(Texts.join('\n'));
    setToolTip(Tips.join("\n\n"));
    setVisible(!Texts.isEmpty());
}

void TPortStatus::FlashSilentSong()
{
    if (isHidden()) {
        FText->SetFullText(SilentSong);
        setToolTip(SilentSong);
        show();
    }
    FFlashesLeft = FlashCount;
    Flash();
    FFlashTimer->start();
}

QString TPortStatus::Text() const { return FText->FullText(); }

bool TPortStatus::Flashing() const { return FFlashTimer->isActive(); }

void TPortStatus::Flash()
{
    if (FFlashesLeft-- <= 0) {
        FFlashTimer->stop();
        return;
    }
    setProperty("flash", FFlashesLeft % 2 == 1);
    Repolish(this);
    Repolish(FText);
}

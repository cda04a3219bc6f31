#include "widgets/PortStatus.h"

#include "playback/uMIDIPlayer.h"
#include "widgets/ElidedLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>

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

// "porty A i B czekają", "porty A, C i D czekają", "port B czeka"
QString WaitingPorts(const QList<size_t>& Ports)
{
    if (Ports.size() == 1)
        return QString("port %1 czeka").arg(PortLetter(Ports.front()));
    QStringList Letters;
    for (size_t Port : Ports)
        Letters << PortLetter(Port);
    const QString Last = Letters.takeLast();
    return "porty " + Letters.join(", ") + " i " + Last + " czekają";
}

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

// The ports waiting for the JACK server first, in one line; then one line for Port A
// and Port B when they fail alike on one device, else one for each; then the others.
QList<TStatusLine> StatusLines(const TPortStates& States)
{
    const TPortState& A = States[0];
    const TPortState& B = States[1];
    QList<TStatusLine> Lines = ServerGoneLines(States);
    const bool OneLineForAAndB = FailsOnItsOwn(A) && FailsOnItsOwn(B) && A.Device == B.Device && A.Fault.Short == B.Fault.Short;
    if (OneLineForAAndB)
        Lines << StatusLine("Porty A i B", A);
    for (size_t Port = OneLineForAAndB ? 2 : 0; Port < States.size(); ++Port)
        if (FailsOnItsOwn(States[Port]))
            Lines << StatusLine(QString("Port %1").arg(PortLetter(Port)), States[Port]);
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

#include "playback/PortFaultLines.h"

#include <vector>

namespace {

// "Port A: Syntezator wbudowany — brak wyjścia audio"; its tip adds what to do.
TPortFaultLine LineWithTip(const QString& Text, const QStringList& Details)
{
    return {Text, QStringList(QStringList{Text} + Details).join('\n')};
}

TPortFaultLine StatusLine(const QString& Ports, const TPortState& Port)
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
QList<TPortFaultLine> ServerGoneLines(const TPortStates& States)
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

} // namespace

QList<TPortFaultLine> PortFaultLines(const TPortStates& States)
{
    QList<TPortFaultLine> Lines = ServerGoneLines(States);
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

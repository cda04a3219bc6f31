// SIGTERM and SIGINT in the program's own process: the first one ends the modal
// window in the way and asks for the close once; the next one is the system's.
#include "AppTest.h"

#include "desktop/CloseSignals.h"

#include <QDialog>

#include <csignal>

namespace {

bool HandledBySystem(int Signal)
{
    struct sigaction Current {};
    return ::sigaction(Signal, nullptr, &Current) == 0 && Current.sa_handler == SIG_DFL;
}

} // namespace

class CloseSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstSignalEndsTheModalWindowAndAsksForTheClose_data()
    {
        QTest::addColumn<int>("Signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void theFirstSignalEndsTheModalWindowAndAsksForTheClose()
    {
        QFETCH(int, Signal);
        const int Other = Signal == SIGTERM ? SIGINT : SIGTERM;
        {
            TCloseSignals Signals;
            int Closes = 0;
            Signals.OnFirstSignal = [&Closes] { ++Closes; };
            QDialog Modal;
            Modal.setModal(true);
            Modal.show();
            QCOMPARE(QApplication::activeModalWidget(), &Modal);
            QVERIFY(!HandledBySystem(Signal) && !HandledBySystem(Other));
            ::raise(Signal);
            QVERIFY(WaitFor([&Signals] { return Signals.Received(); }));
            QVERIFY(!Modal.isVisible());
            QCOMPARE(Closes, 1);
            QVERIFY(HandledBySystem(Signal)); // a second one ends the program
            QVERIFY(!HandledBySystem(Other));
        }
        QVERIFY(HandledBySystem(Other));
    }
};

BIVOXA_APP_TEST(CloseSignalsTest)
#include "CloseSignalsTest.moc"

// The duration workers: every request is answered on the main thread with its
// serial number, a long list is measured through a bounded number of running
// tasks, and the close does not wait for a measurement that hangs.
#include "AppTest.h"

#include "playlist/DurationService.h"

#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {

// A measurement held until the test lets it go, or until a long time has passed.
struct THeldMeasurement {
    std::mutex Lock;
    std::condition_variable Changed;
    bool Started = false;
    bool LetGo = false;
    bool TimedOut = false;
    bool Returned = false;

    int Measure()
    {
        std::unique_lock Guard(Lock);
        Started = true;
        Changed.notify_all();
        TimedOut = !Changed.wait_for(Guard, std::chrono::seconds(10), [this] { return LetGo; });
        Returned = true;
        Changed.notify_all();
        return 1;
    }
    void WaitUntilStarted()
    {
        std::unique_lock Guard(Lock);
        Changed.wait(Guard, [this] { return Started; });
    }
    // Lets the measurement go; true when it was still waiting for that.
    bool ReleaseInTime()
    {
        std::unique_lock Guard(Lock);
        LetGo = true;
        Changed.notify_all();
        Changed.wait(Guard, [this] { return Returned; });
        return !TimedOut;
    }
};

} // namespace

class DurationServiceTest : public QObject {
    Q_OBJECT

private slots:
    void everyRequestIsAnsweredWithItsSerialWhileFewRun()
    {
        std::atomic<int> Running = 0, MostRunning = 0;
        TDurationService Service(nullptr, [&](const QString& FileName) {
            MostRunning = std::max(MostRunning.load(), ++Running);
            QThread::usleep(200);
            --Running;
            return FileName.toInt() * 10;
        });
        std::map<uint64_t, int64_t> Requested, Answered;
        Service.OnMeasured = [&](uint64_t Serial, int64_t Milliseconds) { Answered[Serial] = Milliseconds; };
        for (int I = 0; I < 500; ++I)
            Requested[Service.Measure(QString::number(I))] = I * 10;
        Service.WaitForDone();
        QCOMPARE(Answered, Requested);
        QVERIFY(MostRunning <= std::max(1, QThread::idealThreadCount()));
    }

    void droppedRequestsAreNotMeasured()
    {
        std::atomic<bool> Go = false;
        std::atomic<int> Measured = 0;
        TDurationService Service(nullptr, [&](const QString&) {
            while (!Go)
                QThread::usleep(100);
            return ++Measured;
        });
        int Answered = 0;
        Service.OnMeasured = [&Answered](uint64_t, int64_t) { ++Answered; };
        for (int I = 0; I < 1000; ++I)
            Service.Measure(QString::number(I));
        Service.DropQueued();
        Go = true;
        Service.WaitForDone();
        // At most one request per worker had been taken before the drop.
        QVERIFY(Measured <= std::max(1, QThread::idealThreadCount()));
        QCOMPARE(Answered, Measured.load());
    }

    void theCloseAbandonsAMeasurementThatHangs()
    {
        static THeldMeasurement Held; // outlives the abandoned worker
        bool Answered = false;
        {
            TDurationService Service(nullptr, [](const QString&) { return Held.Measure(); });
            Service.OnMeasured = [&Answered](uint64_t, int64_t) { Answered = true; };
            Service.Measure("fifo.mid");
            Held.WaitUntilStarted();
        }
        // Had the service waited for its worker, the measurement would have run out its time by now.
        QVERIFY(Held.ReleaseInTime());
        QThread::msleep(50); // its result, were it posted, would arrive now
        QCoreApplication::processEvents();
        QVERIFY(!Answered);
    }
};

BIVOXA_APP_TEST(DurationServiceTest)
#include "DurationServiceTest.moc"

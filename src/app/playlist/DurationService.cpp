#include "playlist/DurationService.h"

#include "support/TeskUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <mutex>

// What the workers share with the service: the requests not yet taken, and
// where results go. It outlives the service for a worker left behind at close.
struct TDurationService::TShared {
    TShared(TDurationService* Owner, TMeasureFile MeasureFile) : Service(Owner), Measure(std::move(MeasureFile)) {}

    std::mutex Lock;
    TDurationService* Service; // nullptr once the service is gone
    std::deque<TRequest> Queued;
    int Workers = 0; // tasks in the pool, each taking requests until none are left
    const TMeasureFile Measure;
};

TDurationService::TDurationService(QObject* Parent, TMeasureFile MeasureFile)
    : QObject(Parent), FPool(new QThreadPool(this)),
      FShared(std::make_shared<TShared>(this, MeasureFile ? std::move(MeasureFile) : GetMediaLength))
{
    FPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TDurationService::~TDurationService()
{
    DropQueued();
    {
        const std::lock_guard Lock(FShared->Lock);
        FShared->Service = nullptr;
    }
    if (FPool->waitForDone(CloseWaitMs))
        return;
    // A worker stuck in the file system must not hold the close: its pool is
    // left to it (the pool's destructor would wait), and its result goes nowhere.
    FPool->setParent(nullptr);
}

uint64_t TDurationService::Measure(const QString& FileName)
{
    const uint64_t Serial = FNextSerial++;
    bool StartWorker = false;
    {
        const std::lock_guard Lock(FShared->Lock);
        FShared->Queued.push_back({Serial, FileName});
        StartWorker = FShared->Workers < FPool->maxThreadCount();
        FShared->Workers += StartWorker ? 1 : 0;
    }
    // A long playlist is not handed to the pool request by request: a few
    // workers take the requests from the queue, so adding it stays quick.
    if (StartWorker)
        FPool->start([Shared = FShared] { Work(*Shared); });
    return Serial;
}

void TDurationService::Work(TShared& Shared)
{
    for (;;) {
        TRequest Request;
        {
            const std::lock_guard Lock(Shared.Lock);
            if (Shared.Queued.empty()) {
                --Shared.Workers;
                return;
            }
            Request = std::move(Shared.Queued.front());
            Shared.Queued.pop_front();
        }
        const int64_t Milliseconds = Shared.Measure(Request.FileName);
        const std::lock_guard Lock(Shared.Lock);
        if (TDurationService* Service = Shared.Service)
            QMetaObject::invokeMethod(
                Service, [Service, Serial = Request.Serial, Milliseconds] { Service->Deliver(Serial, Milliseconds); },
                Qt::QueuedConnection);
    }
}

void TDurationService::Deliver(uint64_t Serial, int64_t Milliseconds)
{
    if (OnMeasured)
        OnMeasured(Serial, Milliseconds);
}

void TDurationService::DropQueued()
{
    const std::lock_guard Lock(FShared->Lock);
    FShared->Queued.clear();
}

void TDurationService::WaitForDone()
{
    FPool->waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

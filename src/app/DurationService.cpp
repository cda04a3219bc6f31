/*
 * Measures song durations on a thread pool, queueing requests beyond its thread count in order.
 * Tasks report through a shared outbox whose service pointer the destructor clears, and results
 * return as queued calls to Deliver on the service's thread, which starts the next request before
 * calling OnMeasured.
 */
#include "DurationService.h"

#include "TeskUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <mutex>

// Shared with every task; Lock keeps the destructor's clearing of Service from overlapping a
// task's posting of its result.
struct TDurationService::TOutbox {
    explicit TOutbox(TDurationService* Owner) : Service(Owner) {}
    std::mutex Lock;
    TDurationService* Service;
};

TDurationService::TDurationService(QObject* Parent, TMeasureFile MeasureFile)
    : QObject(Parent), FMeasureFile(MeasureFile ? std::move(MeasureFile) : GetMediaLength), FPool(new QThreadPool(this)),
      FOutbox(std::make_shared<TOutbox>(this))
{
    FPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TDurationService::~TDurationService()
{
    {
        const std::lock_guard Lock(FOutbox->Lock);
        FOutbox->Service = nullptr;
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
    FQueued.push_back({Serial, FileName});
    StartQueued();
    return Serial;
}

void TDurationService::StartQueued()
{
    // FRunning counts tasks started but not yet delivered, so a slot frees only when Deliver runs,
    // not when the worker ends.
    while (FRunning < FPool->maxThreadCount() && !FQueued.empty()) {
        TRequest Request = std::move(FQueued.front());
        FQueued.pop_front();
        ++FRunning;
        FPool->start([Outbox = FOutbox, Measure = FMeasureFile, Request] {
            const int Milliseconds = Measure(Request.FileName);
            const std::lock_guard Lock(Outbox->Lock);
            if (TDurationService* Service = Outbox->Service)
                QMetaObject::invokeMethod(
                    Service, [Service, Serial = Request.Serial, Milliseconds] { Service->Deliver(Serial, Milliseconds); },
                    Qt::QueuedConnection);
        });
    }
}

void TDurationService::Deliver(uint64_t Serial, int Milliseconds)
{
    --FRunning;
    StartQueued();
    if (OnMeasured)
        OnMeasured(Serial, Milliseconds);
}

void TDurationService::WaitForDone()
{
    // Loops since each Deliver may start queued requests; sendPostedEvents runs the pending
    // Deliver calls without an event loop.
    while (FRunning > 0) {
        FPool->waitForDone();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

#include "DurationService.h"

#include "TeskUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

TDurationService::TDurationService(QObject* Parent) : QObject(Parent), FPool(new QThreadPool(this))
{
    FPool->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TDurationService::~TDurationService()
{
    FPool->clear();
    FPool->waitForDone();
}

uint64_t TDurationService::Measure(const QString& FileName)
{
    const uint64_t Serial = FNextSerial++;
    FPool->start([this, Serial, FileName] {
        const int Milliseconds = GetMediaLength(FileName);
        QMetaObject::invokeMethod(this, [this, Serial, Milliseconds] { Deliver(Serial, Milliseconds); }, Qt::QueuedConnection);
    });
    return Serial;
}

void TDurationService::Deliver(uint64_t Serial, int Milliseconds)
{
    if (OnMeasured)
        OnMeasured(Serial, Milliseconds);
}

void TDurationService::WaitForDone()
{
    FPool->waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

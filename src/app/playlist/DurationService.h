// Song durations measured in the background: a small worker pool, a serial
// number per request, and the results delivered on the main thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QThreadPool;

class TDurationService : public QObject {
    Q_OBJECT
public:
    // The measurement of one file in ms, run on a worker.
    using TMeasureFile = std::function<int64_t(const QString& FileName)>;

    explicit TDurationService(QObject* Parent = nullptr, TMeasureFile MeasureFile = {});
    // Drops the requests not yet started and waits briefly for the running ones;
    // a measurement that goes on longer is abandoned and its result dropped.
    ~TDurationService() override;

    // Queues a file for measuring; the result comes with the serial number returned here.
    uint64_t Measure(const QString& FileName);
    // Drops the requests not yet started: their entries have left the playlist.
    void DropQueued();
    // Waits until every request has been measured and delivered (tests and benchmarks).
    void WaitForDone();

    // On the main thread: the duration in ms of the request with that serial number.
    std::function<void(uint64_t Serial, int64_t Milliseconds)> OnMeasured;

    // How long the close waits for running measurements.
    static constexpr int CloseWaitMs = 200;

private:
    struct TRequest {
        uint64_t Serial = 0;
        QString FileName;
    };
    struct TShared;

    // A worker: measures queued requests until none are left, posting each result.
    static void Work(TShared& Shared);
    void Deliver(uint64_t Serial, int64_t Milliseconds);

    QThreadPool* FPool;
    std::shared_ptr<TShared> FShared;
    uint64_t FNextSerial = 1;
};

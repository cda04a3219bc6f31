// Song durations measured in the background: a small worker pool, a serial
// number per request, and the results delivered on the main thread.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QThreadPool;

class TDurationService : public QObject {
    Q_OBJECT
public:
    explicit TDurationService(QObject* Parent = nullptr);
    // Drops the requests not yet started and waits for the running ones.
    ~TDurationService() override;

    // Starts measuring a file; the result comes with the serial number returned here.
    uint64_t Measure(const QString& FileName);
    // Waits until every request has been measured and delivered (tests and benchmarks).
    void WaitForDone();

    // On the main thread: the duration in ms of the request with that serial number.
    std::function<void(uint64_t Serial, int Milliseconds)> OnMeasured;

private:
    void Deliver(uint64_t Serial, int Milliseconds);

    QThreadPool* FPool;
    uint64_t FNextSerial = 1;
};

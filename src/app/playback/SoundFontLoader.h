// The built-in synthesizer's sound font loaded off the main thread, one load at a
// time, so that the window stays responsive while a large one loads. A load no
// longer wanted (another sound font chosen, the ports moved off the synthesizer,
// the close) is abandoned: it stops at its next read and is never reported.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>

class TSoundFontLoad;

class TSoundFontLoader : public QObject {
    Q_OBJECT
public:
    explicit TSoundFontLoader(QObject* Parent);
    // Cancels.
    ~TSoundFontLoader() override;

    // Starts loading the chosen sound font (SoundFontPath) unless a load is under way.
    void Load();
    // Abandons the load under way, waiting for its thread to stop at its next read,
    // and drops what an earlier one left for the synthesizer's open.
    void Cancel();
    bool Loading() const { return FLoad != nullptr; }

signals:
    // The load has ended; the synthesizer's next open takes what it left.
    void Loaded();

private:
    void Finish(uint64_t Serial);

    std::unique_ptr<TSoundFontLoad> FLoad;
    uint64_t FSerial = 0; // of the load under way; a report of an earlier one finds it changed
};

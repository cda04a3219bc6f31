// A JACK client of a test's own with one audio input, noting when it first received
// something audible: what the built-in synthesizer plays on JACK, heard.
#pragma once

#include "platform/PeriodicTimer.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>

class TJackRecorder {
public:
    // A note at velocity 100 peaks far above this; the silence handed back while resting is 0.
    static constexpr float HeardLevel = 0.01F;

    TJackRecorder()
    {
        FClient = jack_client_open("recorder", JackNoStartServer, nullptr);
        if (FClient == nullptr)
            throw std::runtime_error("no JACK server");
        FIn = jack_port_register(FClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(FClient, &TJackRecorder::Process, this);
        jack_activate(FClient);
    }
    ~TJackRecorder() { jack_client_close(FClient); }
    TJackRecorder(const TJackRecorder&) = delete;
    TJackRecorder& operator=(const TJackRecorder&) = delete;

    std::string PortName() const { return jack_port_name(FIn); }
    bool ConnectFrom(const std::string& Port) { return jack_connect(FClient, Port.c_str(), PortName().c_str()) == 0; }
    // Whether a sample louder than HeardLevel came since the start or the last Forget.
    bool Heard() const { return FHeardNs.load() != 0; }
    // When it came (MonotonicNanoseconds, at the start of its cycle), 0 before.
    int64_t HeardNs() const { return FHeardNs.load(); }
    void Forget() { FHeardNs.store(0); }

    // The ports of any client connected to Port.
    std::set<std::string> Connections(const std::string& Port) const
    {
        std::set<std::string> Names;
        jack_port_t* Handle = jack_port_by_name(FClient, Port.c_str());
        if (Handle == nullptr)
            return Names;
        if (const char** Ports = jack_port_get_all_connections(FClient, Handle)) {
            for (const char** Other = Ports; *Other != nullptr; ++Other)
                Names.insert(*Other);
            jack_free(Ports);
        }
        return Names;
    }

private:
    static int Process(jack_nframes_t Frames, void* Self)
    {
        auto& Recorder = *static_cast<TJackRecorder*>(Self);
        const int64_t NowNs = MonotonicNanoseconds();
        const auto* In = static_cast<const float*>(jack_port_get_buffer(Recorder.FIn, Frames));
        const bool Loud = std::any_of(In, In + Frames, [](float Sample) { return std::abs(Sample) > HeardLevel; });
        if (Loud && Recorder.FHeardNs.load() == 0)
            Recorder.FHeardNs.store(NowNs);
        return 0;
    }

    jack_client_t* FClient = nullptr;
    jack_port_t* FIn = nullptr;
    std::atomic<int64_t> FHeardNs{0};
};

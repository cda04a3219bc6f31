#include "FluidLog.h"

#include "DeviceLog.h"

#include <fluidsynth.h>

#include <mutex>

namespace {

// While an open runs, FluidSynth's complaints on that thread are gathered here as
// the reason of a failure instead of going to the log one by one.
thread_local TComplaintsScope* OpenComplaints = nullptr;

std::string LogSource; // set once, before FluidSynth can log

// Later warnings concern single notes (polyphony exceeded, a missing preset) and
// would flood the log; errors go there, each once in a row. This may run on
// FluidSynth's audio thread, so the line goes the real-time way.
void ReceiveFluidLog(int Level, const char* Message, void*)
{
    if (OpenComplaints != nullptr) {
        OpenComplaints->Add(Message);
        return;
    }
    if (Level <= FLUID_ERR)
        DeviceLogFromRealTime(LogSource.c_str(), Message);
}

} // namespace

void RouteFluidLog(const std::string& Source)
{
    static std::once_flag Once;
    std::call_once(Once, [&Source] {
        LogSource = Source;
        for (int Level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN})
            fluid_set_log_function(Level, &ReceiveFluidLog, nullptr);
        for (int Level : {FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(Level, nullptr, nullptr);
    });
}

TComplaintsScope::TComplaintsScope() { OpenComplaints = this; }

TComplaintsScope::~TComplaintsScope() { OpenComplaints = nullptr; }

void TComplaintsScope::Add(const char* Complaint)
{
    if (FKept == KeptComplaints) {
        ++FUntold;
        return;
    }
    FText += (FKept == 0 ? ": " : "; ");
    FText += Complaint;
    ++FKept;
}

std::string TComplaintsScope::Take()
{
    std::string Said = FText;
    if (FUntold > 0)
        Said += "; ... and " + std::to_string(FUntold) + " more";
    FText.clear();
    FKept = 0;
    FUntold = 0;
    return Said;
}

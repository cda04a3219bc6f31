// FluidSynth's own messages: errors go to the device log, each once in a row,
// and while an open runs they are gathered as the reason of its failure.
#pragma once

#include <cstdint>
#include <string>

// Routes FluidSynth's messages from now on, each logged line prefixed with Source.
void RouteFluidLog(const std::string& Source);

// While it lives, FluidSynth's complaints on this thread are kept for Take
// instead of going to the log: the first few of them, and a count of the rest
// (a broken sound font may complain once for each of its thousands of samples).
class TComplaintsScope {
public:
    TComplaintsScope();
    ~TComplaintsScope();
    TComplaintsScope(const TComplaintsScope&) = delete;
    TComplaintsScope& operator=(const TComplaintsScope&) = delete;

    // Keeps Complaint, or counts it when enough are kept.
    void Add(const char* Complaint);
    // What FluidSynth said since the last Take, as ": text", or nothing.
    std::string Take();

private:
    static constexpr int KeptComplaints = 5;

    std::string FText;
    int FKept = 0;
    int64_t FUntold = 0;
};

// FluidSynth's own messages: errors go to the device log, each once in a row,
// and while an open runs they are gathered as the reason of its failure.
#pragma once

#include <string>

// Routes FluidSynth's messages from now on, each logged line prefixed with Source.
void RouteFluidLog(const std::string& Source);

// While it lives, FluidSynth's complaints on this thread are kept for Take
// instead of going to the log.
class TComplaintsScope {
public:
    TComplaintsScope();
    ~TComplaintsScope();
    TComplaintsScope(const TComplaintsScope&) = delete;
    TComplaintsScope& operator=(const TComplaintsScope&) = delete;

    // What FluidSynth said since the last Take, as ": text", or nothing.
    std::string Take();

private:
    std::string FText;
};

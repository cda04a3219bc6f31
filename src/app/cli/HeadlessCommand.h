// --headless: the player without a window, run to its end. The files and the
// devices named are checked first (a missing one ends it with UsageExitStatus);
// the settings come from config.xml, read and never written, with what the
// command line names in their place. SIGTERM and SIGINT stop it with nothing
// sounding and exit status 0.
#pragma once

#include "cli/CommandLine.h"

// Argc and Argv are the program's own, for the event loop's application object.
int RunHeadless(const THeadlessOptions& Options, int& Argc, char** Argv);

// The tests' JACK server ended at once, as a crash ends it, and started again.
// The test's own clients close before the kill: once a server has ended, the next
// attempt to open a client in the process (the program's, looking for the server)
// makes libjack free every client still open on the dead server, and closing one
// of them afterwards would free it twice.
#pragma once

#include <cstdlib>
#include <string>

// Runs the fixture script on the tests' server; false when it fails.
inline bool RunJackFixture(const char* Action)
{
    const std::string Command =
        std::string("'" BIVOXA_JACK_FIXTURE "' ") + Action + " '" BIVOXA_JACK_SERVER "' >/dev/null";
    return std::system(Command.c_str()) == 0;
}

inline bool KillJackServer() { return RunJackFixture("kill"); }
inline bool StartJackServer() { return RunJackFixture("start"); }

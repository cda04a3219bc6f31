// The program's JACK clients opened and closed safely across the end of their server,
// and whether a server runs, for those who must not start one by asking.
//
// Once a server has gone, libjack frees every client of it still open at the next
// jack_client_open in the process, even one that fails; a client closed after that
// would be freed twice. Every client of the program opens and closes here: the clients
// open when a shutdown was reported count as freed by the next open, and are not
// closed again.
#pragma once

#include <jack/jack.h>

#include <string>

// A client that never starts a server; nullptr when none runs.
jack_client_t* OpenJackClient(const std::string& Name);
// Closes Client, unless libjack has freed it since its server went.
void CloseJackClient(jack_client_t* Client);
// A client's shutdown callback reports its server's end here. Any thread; never waits.
void ReportJackServerGone();

// The probe never starts a server.
bool JackServerRunning();

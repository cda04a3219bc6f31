// Whether a JACK server runs, for those who must not start one by asking.
#pragma once

// The probe never starts a server.
bool JackServerRunning();

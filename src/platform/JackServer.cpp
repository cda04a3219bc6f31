#include "JackServer.h"

#include <jack/jack.h>

bool JackServerRunning()
{
    jack_client_t* Client = jack_client_open("Bivoxa probe", JackNoStartServer, nullptr);
    if (Client == nullptr)
        return false;
    jack_client_close(Client);
    return true;
}

// The program's JACK clients across their server's end: libjack frees every client of
// a server that has gone at the next open in the process, and such a client must not
// be closed again.
#include "HangGuard.h"
#include "JackServerRestart.h"
#include "platform/JackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

void ServerGone(void* Flag)
{
    ReportJackServerGone();
    static_cast<std::atomic<bool>*>(Flag)->store(true);
}

TEST(JackClients, AClientFreedByTheNextOpenAfterItsServerWentIsNotClosedAgain)
{
    std::atomic<bool> Gone{false};
    jack_client_t* Client = OpenJackClient("gone");
    ASSERT_NE(Client, nullptr);
    jack_on_shutdown(Client, &ServerGone, &Gone);
    ASSERT_EQ(jack_activate(Client), 0);
    ASSERT_TRUE(KillJackServer());
    const auto Deadline = std::chrono::steady_clock::now() + 20s;
    while (!Gone.load() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(Gone.load()) << "the shutdown was never reported";

    EXPECT_FALSE(JackServerRunning()); // an open, which frees Client
    RunWithHangGuard("closing a client freed by libjack", [Client] { CloseJackClient(Client); });
    ASSERT_TRUE(StartJackServer());
}

} // namespace

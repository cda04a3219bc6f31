// Test program entry for tests against the JACK server that CTest starts.
#include <gtest/gtest.h>

#include <cstdlib>

// libjack is not built with ThreadSanitizer: it hands the port buffers from one
// client's process thread to the next, and a ring buffer's bytes from its writer to
// its reader, through synchronisation the sanitizer cannot see. The bytes that its
// functions copy there are left out of the race checks; everything else is checked.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:jack_midi_event_write\n"
           "race:jack_ringbuffer_write\n"
           "race:jack_ringbuffer_read\n"
           "race:jack_ringbuffer_peek\n";
}

int main(int argc, char** argv)
{
    ::setenv("BIVOXA_MIDI_API", "jack", 1);
    ::setenv("JACK_DEFAULT_SERVER", BIVOXA_JACK_SERVER, 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

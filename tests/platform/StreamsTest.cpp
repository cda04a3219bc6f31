/*
 * Tests the stream classes: short reads raising EReadError, a memory stream that grows on write,
 * open errors that name the file and the system's reason, and refusal of files that are not
 * regular files.
 */
#include "platform/Streams.h"
#include "platform/SysUtils.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(Streams, ShortReadRaisesStreamReadError)
{
    const uint8_t Bytes[3] = {1, 2, 3};
    TMemoryStream Stream(Bytes, 3);
    uint8_t Out[4];
    try {
        // ReadBuffer wants all 4 bytes of a 3-byte stream, so it throws instead of reading part.
        Stream.ReadBuffer(Out, 4);
        FAIL() << "no exception";
    } catch (const EReadError& Error) {
        EXPECT_STREQ(Error.what(), "Stream read error");
    }
    Stream.SetPosition(1);
    Stream.ReadBuffer(Out, 2);
    EXPECT_EQ(Out[0], 2);
    EXPECT_EQ(Out[1], 3);
    // Read, unlike ReadBuffer, returns the count it got: 0 at the end.
    EXPECT_EQ(Stream.Read(Out, 1), 0);
}

TEST(Streams, MemoryStreamGrowsAsItIsWritten)
{
    TMemoryStream Stream;
    const uint8_t Bytes[2] = {7, 8};
    Stream.SetPosition(4);
    // Writing at 4 in an empty stream fills bytes 0 to 3 with zeros, so the size is 4 plus 2.
    Stream.WriteBuffer(Bytes, 2);
    EXPECT_EQ(Stream.Size(), 6);
    EXPECT_EQ(Stream.Memory()[0], 0);
    EXPECT_EQ(Stream.Memory()[5], 8);
}

TEST(Streams, FileOpenErrorNamesTheFileAndTheSystemsReason)
{
    try {
        TFileStream Stream("/nonexistent/song.mid", fmOpenRead);
        FAIL() << "no exception";
    } catch (const EFOpenError& Error) {
        EXPECT_EQ(std::string(Error.what()), "Cannot open file \"/nonexistent/song.mid\". No such file or directory");
    }
}

TEST(Streams, FileStreamReadsWritesAndSeeks)
{
    TTempDir Dir;
    const std::string Path = (Dir.Path() / "data.bin").string();
    {
        // Scoped so the writer is closed before the file is opened for reading.
        TFileStream Out(Path, fmCreate);
        Out.WriteBuffer("abcdef", 6);
    }
    TFileStream In(Path, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(In.Size(), 6);
    In.SetPosition(2);
    char Text[3] = {};
    In.ReadBuffer(Text, 2);
    EXPECT_STREQ(Text, "cd");
    EXPECT_EQ(In.Position(), 4);
    // From position 4 only 2 bytes remain, fewer than the 3 asked for.
    EXPECT_THROW(In.ReadBuffer(Text, 3), EReadError);
}

// A song replaced by a FIFO once made a duration worker, and the window that
// waited for it at close, wait forever in open().
TEST(Streams, AFileThatIsNotARegularFileIsRefusedWithoutWaiting)
{
    TTempDir Dir;
    const std::string Fifo = (Dir.Path() / "song.mid").string();
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    std::atomic<bool> WriterCame{false};
    std::thread Writer([&] { // a writer, late: it would free a reader that waits
        std::this_thread::sleep_for(std::chrono::seconds(2));
        WriterCame = true;
        // O_NONBLOCK keeps the writer from waiting for a reader; with none, open fails and nothing
        // is closed.
        const int Handle = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (Handle >= 0)
            ::close(Handle);
    });
    try {
        TFileStream Stream(Fifo, fmOpenRead | fmShareDenyWrite);
        ADD_FAILURE() << "a FIFO was opened as a song";
    } catch (const EFOpenError& Error) {
        EXPECT_EQ(std::string(Error.what()), "Cannot open file \"" + Fifo + "\". Not a regular file");
    }
    // A blocking open would have returned only after the writer came two seconds later.
    EXPECT_FALSE(WriterCame.load()) << "the open waited for a writer";
    Writer.join();
    EXPECT_THROW(TFileStream(Dir.Path().string(), fmOpenRead), EFOpenError) << "a folder";
}

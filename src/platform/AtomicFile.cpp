/*
 * Replaces a file in one step. The bytes go to a temporary file in the same folder and are flushed
 * with fsync, then the temporary file is renamed over the target. On any failure the temporary
 * file is removed and Exception is raised.
 */
#include "AtomicFile.h"

#include "SysUtils.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool WriteAll(int File, const std::string& Bytes)
{
    size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Written = ::write(File, Bytes.data() + Done, Bytes.size() - Done);
        // A write cut short by a signal is retried. Zero bytes written counts as a failure, so the
        // loop cannot spin.
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
            return false;
        Done += static_cast<size_t>(Written);
    }
    return true;
}

bool WriteFile(const std::string& FileName, const std::string& Bytes)
{
    const int File = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (File < 0)
        return false;
    // fsync before close, so the data is on disk before the rename makes it the file.
    const bool Written = WriteAll(File, Bytes) && ::fsync(File) == 0;
    return ::close(File) == 0 && Written;
}

// A short name beside FileName: a long file name plus a suffix would pass the
// system's limit on the length of a name.
std::string TemporaryName(const std::string& FileName)
{
    static std::atomic<unsigned> Serial{0};
    const size_t Slash = FileName.rfind('/');
    const std::string Folder = Slash == std::string::npos ? std::string() : FileName.substr(0, Slash + 1);
    // The process id and a counter keep names apart between processes and between saves in this
    // process.
    return Folder + ".bivoxa-" + std::to_string(::getpid()) + "-" + std::to_string(++Serial) + ".tmp";
}

} // namespace

void SaveFileAtomically(const std::string& FileName, const std::string& Bytes)
{
    const std::string Temporary = TemporaryName(FileName);
    if (!WriteFile(Temporary, Bytes) || std::rename(Temporary.c_str(), FileName.c_str()) != 0) {
        std::remove(Temporary.c_str());
        throw Exception("Unable to write to " + FileName);
    }
}

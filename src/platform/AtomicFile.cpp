#include "AtomicFile.h"

#include "SysUtils.h"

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
    const bool Written = WriteAll(File, Bytes) && ::fsync(File) == 0;
    return ::close(File) == 0 && Written;
}

} // namespace

void SaveFileAtomically(const std::string& FileName, const std::string& Bytes)
{
    const std::string Temporary = FileName + ".tmp-" + std::to_string(::getpid());
    if (!WriteFile(Temporary, Bytes) || std::rename(Temporary.c_str(), FileName.c_str()) != 0) {
        std::remove(Temporary.c_str());
        throw Exception("Unable to write to " + FileName);
    }
}

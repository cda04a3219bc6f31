/*
 * Builds the exception classes, each fixed-message one handing its text to Exception, which keeps
 * it so that what() stays valid while the exception lives; also words errno codes and upper-cases
 * file extensions.
 */
#include "SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

Exception::Exception(std::string Message) : FMessage(std::move(Message)) {}

const char* Exception::what() const noexcept { return FMessage.c_str(); }

EReadError::EReadError() : EStreamError("Stream read error") {}

EWriteError::EWriteError() : EStreamError("Stream write error") {}

EInvalidCast::EInvalidCast() : Exception("Invalid class typecast") {}

std::string SysErrorMessage(int ErrorCode)
{
    char Buffer[256];
    // The GNU strerror_r returns the text, which may or may not be in Buffer.
    return strerror_r(ErrorCode, Buffer, sizeof Buffer);
}

std::string UpperExtension(const std::string& FileName)
{
    const size_t NameStart = FileName.find_last_of('/');
    const size_t Dot = FileName.find_last_of('.');
    // A dot before the last slash belongs to a directory: "/a.b/c" gives Dot 2 < NameStart 4, so
    // empty; "song.mid" gives ".MID".
    if (Dot == std::string::npos || (NameStart != std::string::npos && Dot < NameStart))
        return {};
    std::string Extension = FileName.substr(Dot);
    std::transform(Extension.begin(), Extension.end(), Extension.begin(),
        [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
    return Extension;
}

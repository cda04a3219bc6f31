// File names as the system has them: bytes, nearly always UTF-8. A name from an
// older system may hold bytes that are not UTF-8 (0xB3, "ł" in Windows-1250);
// such a file must still be added and played. Each byte outside a valid UTF-8
// sequence travels in a QString as U+DC80 to U+DCFF, which no valid UTF-8
// holds, and becomes that byte again on the way to the system. Qt's own
// conversions would put U+FFFD in its place and lose the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

QString PathFromSystem(const QByteArray& Bytes);
QByteArray SystemPath(const QString& Path);
// The program's arguments after the program's name, as paths.
QStringList PathsFromSystem(int Count, const char* const* Words);
// The path made absolute against the current folder, its bytes kept (Qt's own
// absolute paths lose them on the way through the system's encoding).
QString AbsolutePath(const QString& Path);
// True when the path names a regular file (symbolic links followed).
bool IsRegularFile(const QString& Path);
// True when the path came from the system with bytes that are not UTF-8.
bool HoldsForeignBytes(const QString& Path);
// The file: URL of a path made absolute, its bytes percent-encoded.
QString FileUrl(const QString& Path);
// The absolute path that a file: URL names on this machine (no host, or
// localhost), its bytes kept; empty for any other URL.
QString PathOfFileUrl(const QString& Url);

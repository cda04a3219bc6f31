/*
 * Turns file-system path bytes into a QString and back: well-formed UTF-8 decodes as usual, and
 * each byte that is not part of it becomes a lone low surrogate U+DC80..U+DCFF. SystemPath turns
 * those surrogates back into their bytes. The other functions route paths through this pair
 * wherever they meet the system or a file URL.
 */
#include "support/SystemPaths.h"

#include <QDir>
#include <QUrl>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte 0xE9, for example, becomes U+DCE9.
constexpr char16_t ForeignByteBase = 0xDC00; // U+DC80..U+DCFF: the bytes 0x80..0xFF

// A low surrogate of that range on its own; after a high surrogate it is half of a real character.
bool IsForeignByteAt(const QString& Path, qsizetype I)
{
    const char16_t Unit = Path[I].unicode();
    // The check on the previous unit keeps the second half of a real surrogate pair from being
    // taken for a byte.
    return Unit >= ForeignByteBase + 0x80 && Unit <= ForeignByteBase + 0xFF && (I == 0 || !Path[I - 1].isHighSurrogate());
}

bool IsContinuation(uint8_t Byte) { return (Byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at Bytes[At], or 0 when there is none
// (stray continuation bytes, overlong forms, surrogates, code points past U+10FFFF, cut sequences).
int SequenceLength(const QByteArray& Bytes, qsizetype At)
{
    const auto Byte = [&Bytes](qsizetype I) { return static_cast<uint8_t>(Bytes[I]); };
    const uint8_t Lead = Byte(At);
    if (Lead < 0x80)
        return 1;
    int Length = 0;
    uint8_t Low = 0x80, High = 0xBF; // the bounds of the second byte
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        // E0 needs A0 or more to refuse overlong forms, and ED stops at 9F to refuse the
        // surrogates U+D800..U+DFFF; so ED A0 80 gives 0.
        Low = Lead == 0xE0 ? 0xA0 : 0x80;
        High = Lead == 0xED ? 0x9F : 0xBF;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        // F0 from 90 refuses overlong forms, and F4 up to 8F keeps the code point at or below
        // U+10FFFF.
        Low = Lead == 0xF0 ? 0x90 : 0x80;
        High = Lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is checked before any byte past the lead is read.
    if (At + Length > Bytes.size() || Byte(At + 1) < Low || Byte(At + 1) > High)
        return 0;
    for (int I = 2; I < Length; ++I)
        if (!IsContinuation(Byte(At + I)))
            return 0;
    return Length;
}

} // namespace

QString PathFromSystem(const QByteArray& Bytes)
{
    QString Path;
    Path.reserve(Bytes.size());
    qsizetype Done = 0; // the bytes up to here are in Path
    qsizetype At = 0;
    while (At < Bytes.size()) {
        const int Length = SequenceLength(Bytes, At);
        if (Length > 0) {
            At += Length;
            continue;
        }
        // Good runs go in with a single conversion. For "a\xFFb": "a" is added, then U+DCFF, Done
        // becomes 2, and "b" is added at the end.
        Path += QString::fromUtf8(Bytes.constData() + Done, At - Done);
        Path += QChar(static_cast<char16_t>(ForeignByteBase + static_cast<uint8_t>(Bytes[At])));
        Done = ++At;
    }
    return Path + QString::fromUtf8(Bytes.constData() + Done, Bytes.size() - Done);
}

QByteArray SystemPath(const QString& Path)
{
    if (!HoldsForeignBytes(Path))
        return Path.toUtf8(); // nearly always: one conversion, no pieces
    QByteArray Bytes;
    Bytes.reserve(Path.size());
    qsizetype Done = 0; // the characters up to here are in Bytes
    for (qsizetype I = 0; I < Path.size(); ++I) {
        if (!IsForeignByteAt(Path, I))
            continue;
        Bytes += QStringView(Path).mid(Done, I - Done).toUtf8();
        Bytes += static_cast<char>(Path[I].unicode() - ForeignByteBase);
        Done = I + 1;
    }
    return Bytes + QStringView(Path).mid(Done).toUtf8();
}

QStringList PathsFromSystem(int Count, const char* const* Words)
{
    QStringList Paths;
    for (int I = 0; I < Count; ++I)
        Paths << PathFromSystem(QByteArray(Words[I]));
    return Paths;
}

QString AbsolutePath(const QString& Path)
{
    if (QDir::isAbsolutePath(Path))
        return QDir::cleanPath(Path);
    char Folder[PATH_MAX];
    // When getcwd fails, the path is returned as given and not cleaned.
    if (::getcwd(Folder, sizeof Folder) == nullptr)
        return Path;
    return QDir::cleanPath(PathFromSystem(Folder) + '/' + Path);
}

bool IsRegularFile(const QString& Path)
{
    struct stat Status {};
    // stat follows symbolic links, so a link to a regular file counts.
    return !Path.isEmpty() && ::stat(SystemPath(Path).constData(), &Status) == 0 && S_ISREG(Status.st_mode);
}

bool HoldsForeignBytes(const QString& Path)
{
    for (qsizetype I = 0; I < Path.size(); ++I)
        if (IsForeignByteAt(Path, I))
            return true;
    return false;
}

QString FileUrl(const QString& Path)
{
    // Slashes stay as they are, and raw bytes are percent-encoded, so 0xFF appears as %FF.
    return "file://" + QString::fromLatin1(SystemPath(AbsolutePath(Path)).toPercentEncoding("/"));
}

QString PathOfFileUrl(const QString& Url)
{
    const QUrl Parsed(Url, QUrl::StrictMode);
    if (!Parsed.isValid() || Parsed.scheme() != "file" || !(Parsed.host().isEmpty() || Parsed.host() == "localhost")
        || Parsed.hasQuery() || Parsed.hasFragment())
        return {};
    // The fully encoded path keeps the escapes, so decoding gives back the raw bytes.
    const QByteArray Bytes = QByteArray::fromPercentEncoding(Parsed.path(QUrl::FullyEncoded).toLatin1());
    // A relative path, or one with a NUL byte, cannot be a system path.
    if (!Bytes.startsWith('/') || Bytes.contains('\0'))
        return {};
    return QDir::cleanPath(PathFromSystem(Bytes));
}

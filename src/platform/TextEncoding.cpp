#include "platform/TextEncoding.h"

#include "platform/Cp1250.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

namespace {

// The names of the encodings in files, in the order of the enumeration.
constexpr std::string_view Names[] = {"", "UTF-8", "CP1250", "CP1252", "SHIFT_JIS", "KOI8-R"};
// And iconv's: Shift-JIS as Windows writes it, where the byte 0x5C is the
// backslash that marks a paragraph in a .kar file, not a yen sign.
constexpr const char* IconvNames[] = {"", "UTF-8", "CP1250", "CP1252", "CP932", "KOI8-R"};

const std::string Replacement = "\xEF\xBF\xBD"; // U+FFFD in UTF-8

struct TIconvCloser {
    void operator()(iconv_t Handle) const { iconv_close(Handle); }
};
using TIconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, TIconvCloser>;

// Through iconv, a byte it cannot read replaced and skipped.
std::string ConvertedToUtf8(const std::string& Bytes, const char* From)
{
    const TIconv Converter(iconv_open("UTF-8", From));
    if (Converter.get() == reinterpret_cast<iconv_t>(-1))
        return Bytes;
    std::string Out;
    char Buffer[256];
    char* In = const_cast<char*>(Bytes.data());
    size_t InLeft = Bytes.size();
    while (InLeft > 0) {
        char* OutNext = Buffer;
        size_t OutLeft = sizeof Buffer;
        const size_t Result = iconv(Converter.get(), &In, &InLeft, &OutNext, &OutLeft);
        Out.append(Buffer, static_cast<size_t>(OutNext - Buffer));
        if (Result == static_cast<size_t>(-1) && errno != E2BIG) {
            Out += Replacement; // EILSEQ or EINVAL: an undefined byte or a cut sequence
            ++In;
            --InLeft;
            iconv(Converter.get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return Out;
}

} // namespace

std::string_view EncodingName(TTextEncoding Encoding) { return Names[static_cast<size_t>(Encoding)]; }

std::optional<TTextEncoding> EncodingNamed(std::string_view Name)
{
    for (const TTextEncoding Encoding : TextEncodings) {
        const std::string_view Known = EncodingName(Encoding);
        if (std::equal(Name.begin(), Name.end(), Known.begin(), Known.end(),
                [](char A, char B) { return std::toupper(static_cast<unsigned char>(A)) == B; }))
            return Encoding;
    }
    return std::nullopt;
}

std::string DecodeText(const std::string& Bytes, TTextEncoding Encoding)
{
    switch (Encoding) {
    case TTextEncoding::Automatic:
        return TextFileToUtf8(Bytes);
    case TTextEncoding::Windows1250:
        return Cp1250ToUtf8(Bytes);
    default:
        return ConvertedToUtf8(Bytes, IconvNames[static_cast<size_t>(Encoding)]);
    }
}

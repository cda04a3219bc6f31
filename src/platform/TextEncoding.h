// The code pages a song's text may be written in, and their decoding to UTF-8.
// Songs say nothing of their code page: the program guesses (Automatic), and
// the user may name the right one for a song whose words come out garbled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TTextEncoding : uint8_t { Automatic, Utf8, Windows1250, Windows1252, ShiftJis, Koi8R };

// Every encoding the user may choose, Automatic first.
inline constexpr TTextEncoding TextEncodings[] = {TTextEncoding::Automatic, TTextEncoding::Utf8,
    TTextEncoding::Windows1250, TTextEncoding::Windows1252, TTextEncoding::ShiftJis, TTextEncoding::Koi8R};

// The encoding's name as files keep it ("UTF-8", "CP1250", ...; "" for Automatic).
std::string_view EncodingName(TTextEncoding Encoding);
// The encoding of a name EncodingName gives, in any letter case; nothing for another.
std::optional<TTextEncoding> EncodingNamed(std::string_view Name);

// Bytes in Encoding as UTF-8. Automatic reads well-formed UTF-8 as it is and
// anything else as Windows-1250; a byte the encoding does not define, or a
// sequence cut short, becomes U+FFFD.
std::string DecodeText(const std::string& Bytes, TTextEncoding Encoding);

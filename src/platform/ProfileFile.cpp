/*
 * Holds a profile as lines: those before the first header, then each section's header with its own
 * lines, so that Save writes back every line untouched except those WriteString replaced or added.
 * Two indexes keyed by ASCII-folded names point into them: FSectionIndex to the first section of
 * each name, and each section's Keys to the first line of each key. Edits keep the indexes in
 * step, and erasing sections rebuilds FSectionIndex because positions shift.
 */
#include "ProfileFile.h"

#include "AtomicFile.h"
#include "Cp1250.h"
#include "Streams.h"
#include "SysUtils.h"

#include <cstdint>
#include <sstream>

namespace {

std::string Trim(const std::string& Text)
{
    // Only blanks and tabs count; an all-blank line gives an empty string.
    const size_t First = Text.find_first_not_of(" \t");
    if (First == std::string::npos)
        return {};
    return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// Names match without regard to ASCII case: the index holds them folded.
std::string Folded(std::string Name)
{
    for (char& Character : Name)
        if (Character >= 'A' && Character <= 'Z')
            Character = static_cast<char>(Character - 'A' + 'a');
    return Name;
}

// "[name]" gives name; other lines give nothing.
bool SectionName(const std::string& Line, std::string& Name)
{
    const std::string Trimmed = Trim(Line);
    // Text after the closing bracket is ignored: "[Main] ; note" gives Main, and "[]" gives an
    // empty name.
    if (Trimmed.size() < 2 || Trimmed.front() != '[')
        return false;
    const size_t Close = Trimmed.find(']');
    if (Close == std::string::npos)
        return false;
    Name = Trim(Trimmed.substr(1, Close - 1));
    return true;
}

bool KeyAndValue(const std::string& Line, std::string& Key, std::string& Value)
{
    const size_t Equals = Line.find('=');
    if (Equals == std::string::npos)
        return false;
    Key = Trim(Line.substr(0, Equals));
    Value = Trim(Line.substr(Equals + 1));
    // A line with no '=' or a key starting with ';' is not a key; the value keeps inner signs:
    // "a=b=c" gives key a, value b=c.
    return !Key.empty() && Key[0] != ';';
}

// Cuts after Count characters, never inside a UTF-8 sequence.
std::string CutCharacters(const std::string& Text, size_t Count)
{
    size_t Characters = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        // Counts lead bytes only (not 10xxxxxx), cutting at the lead byte of character Count+1:
        // with Count 2, "aé b" as a, C3 A9, b cuts before b.
        if ((static_cast<unsigned char>(Text[I]) & 0xC0) != 0x80 && Characters++ == Count)
            return Text.substr(0, I);
    }
    return Text;
}

// The file's bytes; none when it cannot be read: a missing file is an empty
// profile, and so is anything that is not a regular file (reading a FIFO would
// wait for a writer).
std::string FileBytes(const std::string& FileName)
{
    try {
        TFileStream File(FileName, fmOpenRead);
        const int64_t Size = File.Size();
        // Larger files read as empty, since ReadBuffer takes an int32_t count.
        if (Size > INT32_MAX)
            return {};
        std::string Bytes(static_cast<size_t>(Size), '\0');
        File.ReadBuffer(Bytes.data(), static_cast<int32_t>(Size));
        return Bytes;
    } catch (const EStreamError&) {
        return {};
    }
}

} // namespace

TProfileFile::TProfileFile(const std::string& FileName) : FFileName(FileName)
{
    std::string Text = FileBytes(FileName);
    // A UTF-8 byte order mark is dropped before the text is decoded.
    if (Text.rfind("\xEF\xBB\xBF", 0) == 0)
        Text.erase(0, 3);
    Text = TextFileToUtf8(Text);
    std::string Line;
    std::istringstream Stream(Text);
    while (std::getline(Stream, Line)) {
        // getline splits at LF only, so the CR of a CR LF end is removed here.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        AddLine(Line);
    }
}

TProfileFile TProfileFile::Blank(const std::string& FileName)
{
    TProfileFile Profile;
    Profile.FFileName = FileName;
    return Profile;
}

void TProfileFile::AddLine(const std::string& Line)
{
    std::string Name, Value;
    if (SectionName(Line, Name)) {
        // The header is kept as read, so Save writes it back unchanged; emplace keeps the first of
        // duplicate sections in the index, while later duplicates still keep their own lines.
        FSections.push_back({Line, {}, {}});
        FSectionIndex.emplace(Folded(Name), FSections.size() - 1);
        return;
    }
    if (FSections.empty()) {
        FPreamble.push_back(Line);
        return;
    }
    TSection& Current = FSections.back();
    // Comments and blank lines stay in order but are not indexed; a repeated key keeps its first
    // line in the index.
    if (KeyAndValue(Line, Name, Value))
        Current.Keys.emplace(Folded(Name), Current.Lines.size());
    Current.Lines.push_back(Line);
}

const TProfileFile::TSection* TProfileFile::FindSection(const std::string& Section) const
{
    const auto Found = FSectionIndex.find(Folded(Section));
    return Found != FSectionIndex.end() ? &FSections[Found->second] : nullptr;
}

TProfileFile::TSection* TProfileFile::FindSection(const std::string& Section)
{
    return const_cast<TSection*>(static_cast<const TProfileFile*>(this)->FindSection(Section));
}

void TProfileFile::IndexSections()
{
    // Rebuilt from the headers, since erasing shifts the positions of every later section.
    FSectionIndex.clear();
    std::string Name;
    for (size_t I = 0; I < FSections.size(); ++I)
        if (SectionName(FSections[I].Header, Name))
            FSectionIndex.emplace(Folded(Name), I);
}

std::string TProfileFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const
{
    const TSection* Found = FindSection(Section);
    if (Found == nullptr)
        return Default;
    const auto Line = Found->Keys.find(Folded(Key));
    if (Line == Found->Keys.end())
        return Default;
    std::string Name, Value;
    // The line is parsed again for its value, so the index holds only positions.
    KeyAndValue(Found->Lines[Line->second], Name, Value);
    // One pair of surrounding quotes is removed after trimming, which keeps blanks at the ends:
    // "\" a \"" gives " a ".
    if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
        Value = Value.substr(1, Value.size() - 2);
    return CutCharacters(Value, MaxValueLength);
}

bool TProfileFile::ReadsBackAsWritten(const std::string& Value)
{
    const auto Blank = [](char Character) { return Character == ' ' || Character == '\t'; };
    // Each check mirrors a step of ReadString: the quotes removed, blanks trimmed, the cut, and
    // lines split at CR or LF.
    const bool Quoted = Value.size() >= 2 && Value.front() == '"' && Value.back() == '"';
    const bool Trimmed = !Value.empty() && (Blank(Value.front()) || Blank(Value.back()));
    // Checked without copies: a playlist of many thousand songs is checked whole before it is saved.
    const bool Cut = Value.size() > MaxValueLength && CutCharacters(Value, MaxValueLength) != Value;
    return !Quoted && !Trimmed && !Cut && Value.find_first_of("\r\n") == std::string::npos && IsValidUtf8(Value);
}

std::vector<std::string> TProfileFile::ReadKeys(const std::string& Section) const
{
    std::vector<std::string> Keys;
    const TSection* Found = FindSection(Section);
    if (Found == nullptr)
        return Keys;
    std::string Name, Value;
    for (const std::string& Line : Found->Lines)
        if (KeyAndValue(Line, Name, Value))
            Keys.push_back(Name);
    return Keys;
}

void TProfileFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value)
{
    const std::string Line = Key + "=" + Value;
    TSection* Found = FindSection(Section);
    if (Found == nullptr) {
        // A missing section goes at the end of the file, through AddLine so that both indexes
        // learn of it.
        AddLine("[" + Section + "]");
        AddLine(Line);
        return;
    }
    const auto Existing = Found->Keys.find(Folded(Key));
    if (Existing != Found->Keys.end()) {
        // Replaced with the key spelled as given now; later duplicates of the key keep their
        // lines.
        Found->Lines[Existing->second] = Line;
        return;
    }
    // After the section's last non-blank line; only blank lines move.
    size_t Place = Found->Lines.size();
    // Stepping back over trailing blank lines keeps the blank gap before the next header.
    while (Place > 0 && Trim(Found->Lines[Place - 1]).empty())
        --Place;
    Found->Lines.insert(Found->Lines.begin() + static_cast<std::ptrdiff_t>(Place), Line);
    // Only blank lines after Place move down, and none of them is indexed, so no other entry of
    // Keys changes.
    Found->Keys.emplace(Folded(Key), Place);
}

void TProfileFile::EraseSection(const std::string& Section)
{
    const auto Found = FSectionIndex.find(Folded(Section));
    if (Found == FSectionIndex.end())
        return;
    // Only the first section of the name goes; a later duplicate then becomes the one found.
    FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(Found->second));
    IndexSections();
}

void TProfileFile::EraseSections(const std::function<bool(const std::string& Name)>& Matches)
{
    std::string Name;
    // Matches sees the name as written, not folded.
    std::erase_if(FSections, [&](const TSection& Section) { return SectionName(Section.Header, Name) && Matches(Name); });
    IndexSections();
}

void TProfileFile::Save() const
{
    std::string Bytes;
    // Every line, whether read with LF or CR LF, is written with CR LF.
    const auto Append = [&Bytes](const std::string& Line) {
        Bytes += Line;
        Bytes += "\r\n";
    };
    for (const std::string& Line : FPreamble)
        Append(Line);
    for (const TSection& Section : FSections) {
        Append(Section.Header);
        for (const std::string& Line : Section.Lines)
            Append(Line);
    }
    SaveFileAtomically(FFileName, Bytes);
}

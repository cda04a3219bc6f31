/*
 * Turns an entry's TSongMemory into the keys of its own "Item<place>" section of a .dpp profile,
 * and back. Reading goes through TSectionReader, which fetches each key with a line-break default
 * to tell a missing key from a present one. It then parses and range-checks the value and logs
 * each one it refuses, so the caller's default stands. Writing compares each field with a
 * default-constructed memory and writes only those that differ, while the loop marks are written
 * whenever they are set. EraseSongMemories removes every such section, so a list written anew
 * starts with none.
 */
#include "playlist/SongMemorySection.h"

#include "Transposer.h"
#include "platform/ProfileFile.h"
#include "playback/SongMemory.h"
#include "playback/uMIDIPlayer.h"
#include "support/SystemPaths.h"
#include "support/TeskUtils.h"

#include <charconv>
#include <climits>
#include <optional>
#include <string>

namespace {

const char* const TempoKey = "Tempo";
const char* const TransposeKey = "Transpose";
const char* const MutedKey = "Muted";
const char* const LoopStartKey = "LoopStart";
const char* const LoopEndKey = "LoopEnd";
const char* const LoopKey = "Loop";
const char* const EncodingKey = "Encoding";

// No value read holds a line break: this stands for a key that is not there.
const char* const Missing = "\n";

std::string SectionOf(int Place) { return "Item" + std::to_string(Place); }

bool IsEntrySection(const std::string& Name)
{
    // Each character is compared after setting bit 0x20, which lowers an upper-case letter, so
    // "Item", "ITEM" and "item" all pass; the name must also be longer than the prefix.
    constexpr size_t Prefix = 4; // "Item", in any case
    if (Name.size() <= Prefix || !std::equal(Name.begin(), Name.begin() + Prefix, "item",
                                     [](char A, char B) { return (A | 0x20) == B; }))
        return false;
    // Everything after the prefix must be a digit: "Item12" matches, while "Item", "Item1a" and
    // "Files" do not.
    return Name.find_first_not_of("0123456789", Prefix) == std::string::npos;
}

// A whole decimal number, a sign allowed; nothing else around it.
std::optional<int> ParsedInteger(const std::string& Text)
{
    const char* First = Text.data();
    const char* Last = First + Text.size();
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over here, and
    // "+" alone is then empty and refused. A number outside the range of int sets an error and is
    // refused too.
    if (First != Last && *First == '+')
        ++First;
    int Value = 0;
    const auto [End, Error] = std::from_chars(First, Last, Value);
    if (Error != std::errc() || End != Last || First == Last)
        return std::nullopt;
    return Value;
}

std::string Trimmed(const std::string& Text)
{
    // Only spaces and tabs are trimmed, and text made of nothing else gives an empty string.
    const size_t First = Text.find_first_not_of(" \t");
    return First == std::string::npos ? std::string() : Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// Channel numbers from 1 to 16 between commas, as one bit each; an empty list is no channel.
std::optional<uint16_t> ParsedChannels(const std::string& Text)
{
    uint16_t Channels = 0;
    if (Trimmed(Text).empty())
        return Channels;
    size_t Start = 0;
    // The bound includes Text.size(), so a trailing comma leaves an empty last piece, which
    // ParsedInteger refuses. For "4,10", the piece "4" sets bit 3, the next piece runs to the end
    // and "10" sets bit 9, giving 0x0208, and Start then passes the end.
    while (Start <= Text.size()) {
        const size_t Comma = std::min(Text.find(',', Start), Text.size());
        const std::optional<int> Channel = ParsedInteger(Trimmed(Text.substr(Start, Comma - Start)));
        if (!Channel || *Channel < 1 || *Channel > 16)
            return std::nullopt;
        Channels |= static_cast<uint16_t>(1u << (*Channel - 1));
        Start = Comma + 1;
    }
    return Channels;
}

std::string ChannelList(uint16_t Channels)
{
    std::string List;
    // The lowest channel comes first, so 0x0208 gives "4,10", which ParsedChannels reads back as
    // the same mask; zero gives an empty string.
    for (int Channel = 0; Channel < 16; ++Channel)
        if ((Channels & (1u << Channel)) != 0) {
            if (!List.empty())
                List += ',';
            List += std::to_string(Channel + 1);
        }
    return List;
}

// One entry's section as it is read: each value left out is named in the log.
class TSectionReader {
public:
    // The reader keeps a reference to the profile, which must outlive it.
    TSectionReader(const TProfileFile& PlayList, int Place) : FPlayList(PlayList), FSection(SectionOf(Place)) {}

    // Empty when the key is missing, malformed or outside Low..High.
    std::optional<int> Integer(const char* Key, int Low, int High) const
    {
        const std::string Value = FPlayList.ReadString(FSection, Key, Missing);
        // An absent key is no error and is not logged.
        if (Value == Missing)
            return std::nullopt;
        const std::optional<int> Number = ParsedInteger(Value);
        if (Number && *Number >= Low && *Number <= High)
            return Number;
        Reject(Key, Value);
        return std::nullopt;
    }

    std::optional<TTextEncoding> Encoding(const char* Key) const
    {
        const std::string Value = FPlayList.ReadString(FSection, Key, Missing);
        if (Value == Missing)
            return std::nullopt;
        // Surrounding spaces are dropped before the name is looked up, but a refused value is
        // logged as it stood.
        const std::optional<TTextEncoding> Encoding = EncodingNamed(Trimmed(Value));
        if (!Encoding)
            Reject(Key, Value);
        return Encoding;
    }

    std::optional<uint16_t> Channels(const char* Key) const
    {
        const std::string Value = FPlayList.ReadString(FSection, Key, Missing);
        if (Value == Missing)
            return std::nullopt;
        const std::optional<uint16_t> Channels = ParsedChannels(Value);
        if (!Channels)
            Reject(Key, Value);
        return Channels;
    }

    void Reject(const char* Key, const std::string& Value) const
    {
        AddToLog(QString("Playlista %1: pominięto błędną wartość %2=%3 w sekcji [%4]")
                     .arg(PathFromSystem(QByteArray::fromStdString(FPlayList.FileName())), Key,
                         QString::fromStdString(Value), QString::fromStdString(FSection)));
    }

private:
    const TProfileFile& FPlayList;
    std::string FSection;
};

TLoop ReadLoopMarks(const TSectionReader& Section)
{
    TLoop Marks;
    // A missing or refused mark becomes TLoop::NoMark.
    Marks.StartTick = Section.Integer(LoopStartKey, 0, INT32_MAX).value_or(TLoop::NoMark);
    Marks.EndTick = Section.Integer(LoopEndKey, 0, INT32_MAX).value_or(TLoop::NoMark);
    // The order is checked only when both marks exist: LoopStart=7680 with LoopEnd=1920 logs the
    // end and drops both, while a lone mark is kept.
    if (Marks.HasStart() && Marks.HasEnd() && Marks.EndTick <= Marks.StartTick) {
        Section.Reject(LoopEndKey, std::to_string(Marks.EndTick));
        Marks.StartTick = Marks.EndTick = TLoop::NoMark;
    }
    // Only 1 turns the loop on; 0 or a missing key leaves it off, and any other number is also
    // logged.
    Marks.Enabled = Section.Integer(LoopKey, 0, 1).value_or(0) == 1;
    return Marks;
}

} // namespace

TSongMemory ReadSongMemory(const TProfileFile& PlayList, int Place)
{
    TSongMemory Memory;
    // An entry without a section skips building a reader and returns the defaults.
    if (PlayList.ReadKeys(SectionOf(Place)).empty())
        return Memory; // most entries have none: a long list reads as fast as before
    const TSectionReader Section(PlayList, Place);
    // Each field falls back to the value the default-constructed memory already holds.
    Memory.TempoPercent = Section.Integer(TempoKey, TPlayer::MinTempoPercent, TPlayer::MaxTempoPercent).value_or(Memory.TempoPercent);
    Memory.Transpose = Section.Integer(TransposeKey, TTransposer::MinSemitones, TTransposer::MaxSemitones).value_or(Memory.Transpose);
    Memory.MutedChannels = Section.Channels(MutedKey).value_or(Memory.MutedChannels);
    Memory.Loop = ReadLoopMarks(Section);
    Memory.Encoding = Section.Encoding(EncodingKey).value_or(Memory.Encoding);
    return Memory;
}

void WriteSongMemory(TProfileFile& PlayList, int Place, const TSongMemory& Memory)
{
    // A default-constructed memory is the yardstick for every field but the loop.
    const TSongMemory Default;
    const std::string Section = SectionOf(Place);
    if (Memory.TempoPercent != Default.TempoPercent)
        PlayList.WriteString(Section, TempoKey, std::to_string(Memory.TempoPercent));
    if (Memory.Transpose != Default.Transpose)
        PlayList.WriteString(Section, TransposeKey, std::to_string(Memory.Transpose));
    if (Memory.MutedChannels != Default.MutedChannels)
        PlayList.WriteString(Section, MutedKey, ChannelList(Memory.MutedChannels));
    // The marks are written whenever set and the switch only when on, because TLoop's state is
    // told by NoMark and Enabled rather than by a comparison with a default.
    if (Memory.Loop.HasStart())
        PlayList.WriteString(Section, LoopStartKey, std::to_string(Memory.Loop.StartTick));
    if (Memory.Loop.HasEnd())
        PlayList.WriteString(Section, LoopEndKey, std::to_string(Memory.Loop.EndTick));
    if (Memory.Loop.Enabled)
        PlayList.WriteString(Section, LoopKey, "1");
    if (Memory.Encoding != Default.Encoding)
        PlayList.WriteString(Section, EncodingKey, std::string(EncodingName(Memory.Encoding)));
}

// Every section whose name IsEntrySection accepts is removed, whatever its case.
void EraseSongMemories(TProfileFile& PlayList) { PlayList.EraseSections(IsEntrySection); }

// Feeds arbitrary bytes to the profile (playlist) reader, then writes what it
// read into a new file and reads that back: every key and value must survive,
// and so must what each entry's section remembers, however malformed it was.
#include "platform/ProfileFile.h"
#include "playback/SongMemory.h"
#include "playlist/SongMemorySection.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchName(const char* Role)
{
    return "/tmp/bivoxa-profile-fuzz-" + std::to_string(::getpid()) + "-" + Role + ".dpp";
}

std::string Folded(std::string Name)
{
    for (char& Character : Name)
        if (Character >= 'A' && Character <= 'Z')
            Character = static_cast<char>(Character - 'A' + 'a');
    return Name;
}

// A quoted value loses its quotes when read: it does not come back as written.
bool SurvivesWriting(const std::string& Value) { return Value.size() < 2 || Value.front() != '"' || Value.back() != '"'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::string Input = ScratchName("in"), Output = ScratchName("out");
    std::ofstream(Input, std::ios::binary).write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    const TProfileFile Read(Input);
    std::remove(Output.c_str());
    TProfileFile Written(Output);
    std::set<std::string> Seen;
    std::vector<std::pair<std::string, std::string>> Expected;
    for (const std::string& Key : Read.ReadKeys("Files")) {
        const std::string Value = Read.ReadString("Files", Key, "");
        if (!Seen.insert(Folded(Key)).second || !SurvivesWriting(Value))
            continue; // only the first of a name is ever read
        Written.WriteString("Files", Key, Value);
        Expected.emplace_back(Key, Value);
    }
    std::vector<TSongMemory> Memories;
    const size_t Listed = Read.ReadKeys("Files").size();
    for (size_t Place = 0; Place < Listed; ++Place) {
        Memories.push_back(ReadSongMemory(Read, static_cast<int>(Place)));
        WriteSongMemory(Written, static_cast<int>(Place), Memories.back());
    }
    Written.Save();
    const TProfileFile Again(Output);
    for (size_t Place = 0; Place < Memories.size(); ++Place)
        if (!(ReadSongMemory(Again, static_cast<int>(Place)) == Memories[Place]))
            __builtin_trap();
    const std::vector<std::string> Keys = Again.ReadKeys("Files");
    if (Keys.size() != Expected.size())
        __builtin_trap();
    for (size_t I = 0; I < Keys.size(); ++I)
        if (Keys[I] != Expected[I].first || Again.ReadString("Files", Keys[I], "?") != Expected[I].second)
            __builtin_trap();
    std::remove(Input.c_str());
    std::remove(Output.c_str());
    return 0;
}

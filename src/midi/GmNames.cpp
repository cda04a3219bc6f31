/*
 * Names a channel's instrument from its program and bank MSB. A melodic program names one of 128
 * entries in General MIDI order. A drum program names the kit at or below it in the sorted kit
 * table. IsDrumBank decides which table applies: the rhythm and sound-effect bank numbers count as
 * drums on any channel, and the rhythm channel counts as drums unless the melodic bank is chosen.
 * The sound-effect bank always names the effects kit.
 */
#include "GmNames.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Indexed by program number 0 to 127, eight programs to each family named in the comments.
constexpr std::array<const char*, 128> ProgramNames = {
    // Piano
    "Fortepian akustyczny", "Fortepian jasny", "Fortepian elektryczny", "Pianino honky-tonk",
    "Pianino elektryczne 1", "Pianino elektryczne 2", "Klawesyn", "Klawinet",
    // Chromatic percussion
    "Czelesta", "Dzwonki", "Pozytywka", "Wibrafon", "Marimba", "Ksylofon", "Dzwony rurowe", "Cymbały",
    // Organ
    "Organy Hammonda", "Organy perkusyjne", "Organy rockowe", "Organy kościelne", "Fisharmonia", "Akordeon",
    "Harmonijka ustna", "Bandoneon",
    // Guitar
    "Gitara klasyczna", "Gitara akustyczna", "Gitara jazzowa", "Gitara elektryczna czysta",
    "Gitara elektryczna tłumiona", "Gitara przesterowana", "Gitara z dystorsją", "Flażolety gitarowe",
    // Bass
    "Kontrabas akustyczny", "Gitara basowa (palcami)", "Gitara basowa (kostką)", "Gitara basowa bezprogowa",
    "Bas klangowy 1", "Bas klangowy 2", "Bas syntezatorowy 1", "Bas syntezatorowy 2",
    // Strings
    "Skrzypce", "Altówka", "Wiolonczela", "Kontrabas", "Smyczki tremolo", "Smyczki pizzicato", "Harfa", "Kotły",
    // Ensemble
    "Zespół smyczkowy 1", "Zespół smyczkowy 2", "Smyczki syntezatorowe 1", "Smyczki syntezatorowe 2",
    "Chór „a”", "Głos „o”", "Chór syntezatorowy", "Uderzenie orkiestry",
    // Brass
    "Trąbka", "Puzon", "Tuba", "Trąbka z tłumikiem", "Waltornia", "Sekcja dęta blaszana",
    "Blachy syntezatorowe 1", "Blachy syntezatorowe 2",
    // Reed
    "Saksofon sopranowy", "Saksofon altowy", "Saksofon tenorowy", "Saksofon barytonowy", "Obój", "Rożek angielski",
    "Fagot", "Klarnet",
    // Pipe
    "Flet piccolo", "Flet", "Flet prosty", "Fletnia Pana", "Dmuchanie w butelkę", "Shakuhachi", "Gwizdanie",
    "Okaryna",
    // Synth lead
    "Syntezator prowadzący 1 (prostokąt)", "Syntezator prowadzący 2 (piła)", "Syntezator prowadzący 3 (kaliope)",
    "Syntezator prowadzący 4 (chiff)", "Syntezator prowadzący 5 (charang)", "Syntezator prowadzący 6 (głos)",
    "Syntezator prowadzący 7 (kwinty)", "Syntezator prowadzący 8 (z basem)",
    // Synth pad
    "Tło 1 (new age)", "Tło 2 (ciepłe)", "Tło 3 (polisyntezator)", "Tło 4 (chór)", "Tło 5 (smyczkowe)",
    "Tło 6 (metaliczne)", "Tło 7 (aureola)", "Tło 8 (przestrzenne)",
    // Synth effects
    "Efekt 1 (deszcz)", "Efekt 2 (ścieżka dźwiękowa)", "Efekt 3 (kryształ)", "Efekt 4 (atmosfera)",
    "Efekt 5 (jasność)", "Efekt 6 (gobliny)", "Efekt 7 (echa)", "Efekt 8 (science fiction)",
    // Ethnic
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Dudy", "Skrzypki ludowe", "Shehnai",
    // Percussive
    "Dzwoneczki", "Agogo", "Bębny stalowe", "Blok drewniany", "Bęben taiko", "Tom melodyczny",
    "Bęben syntezatorowy", "Talerz odwrócony",
    // Sound effects
    "Szum strun gitary", "Oddech", "Szum morza", "Śpiew ptaków", "Dzwonek telefonu", "Helikopter", "Oklaski",
    "Wystrzał",
};

struct TDrumKit {
    int Program;
    const char* Name;
};

// In program order: a number between two kits is a variation of the one below it.
constexpr TDrumKit DrumKits[] = {
    {0, "Perkusja standardowa"},
    {8, "Perkusja Room"},
    {16, "Perkusja Power"},
    {24, "Perkusja elektroniczna"},
    {25, "Perkusja TR-808"},
    {32, "Perkusja jazzowa"},
    {40, "Perkusja miotełkowa"},
    {48, "Perkusja orkiestrowa"},
    {56, "Efekty dźwiękowe"},
};

// Bank MSB values that switch a channel between its drum and melodic sounds.
constexpr uint8_t Gm2RhythmBank = 120, Gm2MelodicBank = 121, XgSfxBank = 126, XgDrumBank = 127;
constexpr TChannel RhythmChannel = 9;

} // namespace

// Masking keeps the index within the 128 entries: program 130 reads entry 2.
const char* GmProgramName(int Program) { return ProgramNames[static_cast<size_t>(Program & 0x7F)]; }

const char* GmDrumKitName(int Program)
{
    // upper_bound finds the first kit above the program, and its predecessor is the kit at or
    // below it. Program 30 stops at 32, so it names kit 25. Because the first kit is 0, the
    // predecessor never lies before the table.
    const auto After = std::upper_bound(std::begin(DrumKits), std::end(DrumKits), Program & 0x7F,
        [](int Number, const TDrumKit& Kit) { return Number < Kit.Program; });
    return std::prev(After)->Name;
}

bool IsDrumBank(TChannel Channel, uint8_t BankMsb)
{
    // These banks mean drums on any channel.
    if (BankMsb == Gm2RhythmBank || BankMsb == XgSfxBank || BankMsb == XgDrumBank)
        return true;
    // Channel 9 (the tenth) plays drums unless the melodic bank is selected.
    return (Channel & 0x0F) == RhythmChannel && BankMsb != Gm2MelodicBank;
}

std::string InstrumentName(TChannel Channel, int Program, uint8_t BankMsb)
{
    // The sound-effect bank names the effects kit whatever the program.
    if (BankMsb == XgSfxBank)
        return GmDrumKitName(56);
    return IsDrumBank(Channel, BankMsb) ? GmDrumKitName(Program) : GmProgramName(Program);
}

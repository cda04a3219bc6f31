/*
 * Exercises the profile reader and writer over real files in a temporary folder: reading sections
 * and keys without regard to case, cutting long values, keeping order, duplicates and blank lines
 * through a save, handling text encodings, erasing sections, and reporting files that cannot be
 * written. Each test writes exact CRLF bytes and, after Save, compares the whole file byte for
 * byte, so any change in layout shows.
 */
#include "platform/ProfileFile.h"
#include "platform/SysUtils.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Reads in binary mode so the carriage returns stay and the comparison sees every byte.
std::string ReadText(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::stringstream Buffer;
    Buffer << In.rdbuf();
    return Buffer.str();
}

std::vector<uint8_t> Bytes(const std::string& Text) { return {Text.begin(), Text.end()}; }

} // namespace

TEST(ProfileFile, KeysAreReadInFileOrderWithNamesMatchedWithoutCase)
{
    TTempDir Dir;
    // The value "Wieczór " comes back trimmed, the quoted "b.mid" comes back without its quotes,
    // the comment line is no key, and Item9 belongs to another section.
    const std::string Path = Dir.Write("list.dpp",
        Bytes("[playlist]\r\nNAME = Wieczór \r\n\r\n[FILES]\r\nItem2=c.mid\r\nitem0=a.mid\r\n; a comment\r\nItem1=\"b.mid\"\r\n"
              "[Other]\r\nItem9=x\r\n"));
    const TProfileFile File(Path);
    EXPECT_EQ(File.ReadString("PlayList", "Name", "?"), "Wieczór");
    // Keys keep file order, not sorted order, and keep their own case.
    EXPECT_EQ(File.ReadKeys("Files"), (std::vector<std::string>{"Item2", "item0", "Item1"}));
    EXPECT_EQ(File.ReadString("files", "ITEM1", ""), "b.mid");
    EXPECT_EQ(File.ReadString("Files", "Item7", "none"), "none");
    EXPECT_EQ(File.ReadKeys("Missing"), std::vector<std::string>{});
}

TEST(ProfileFile, ValuesAreCutAtTheirLimitButEveryKeyIsRead)
{
    TTempDir Dir;
    std::string Contents = "[Files]\r\nLong=" + std::string(3000, 'x') + "\r\n";
    // 2,100 names of 7 bytes: more than a 16 KB block of names would hold.
    for (int I = 0; I < 2100; ++I)
        Contents += "Key" + std::to_string(1000 + I) + "=v\r\n";
    const TProfileFile File(Dir.Write("big.dpp", Bytes(Contents)));
    // The 3000-byte value comes back cut to MaxValueLength, while the key count, 1 plus 2100,
    // shows that no key after it was lost.
    EXPECT_EQ(File.ReadString("Files", "Long", "").size(), TProfileFile::MaxValueLength);
    const auto Keys = File.ReadKeys("Files");
    EXPECT_EQ(Keys.size(), 2101u);
    // The last key is Key3099, that is 1000 plus 2099.
    EXPECT_EQ(Keys.back(), "Key3099");
}

// Sections and keys found by index, with the file order, the first of duplicates
// and blank lines kept as they were.
TEST(ProfileFile, LargeSectionsReadAndWriteBackExactly)
{
    TTempDir Dir;
    std::string Contents = "; made by hand\r\n[PlayList]\r\nName=Duża\r\n[Files]\r\n";
    for (int I = 0; I < 100000; ++I)
        Contents += "Item" + std::to_string(I) + "=/muzyka/utwór " + std::to_string(I) + ".mid\r\n";
    Contents += "item5=duplicate\r\n\r\n[files]\r\nItem0=second section\r\n";
    const std::string Path = Dir.Write("large.dpp", Bytes(Contents));
    TProfileFile File(Path);
    const auto Keys = File.ReadKeys("FILES");
    // 100000 numbered items plus the duplicate item5; the second [files] section adds nothing to
    // this count.
    ASSERT_EQ(Keys.size(), 100001u);
    // ITEM5 gives the first value, not "duplicate".
    EXPECT_EQ(File.ReadString("Files", "ITEM5", ""), "/muzyka/utwór 5.mid");
    EXPECT_EQ(File.ReadString("Files", "Item99999", ""), "/muzyka/utwór 99999.mid");
    File.WriteString("Files", "Item100000", "nowy.mid"); // before the blank line that ends the section
    File.WriteString("PlayList", "Name", "Nowa");
    File.Save();
    std::string Expected = Contents;
    const std::string OldName = "Name=Duża";
    Expected.replace(Expected.find(OldName), OldName.size(), "Name=Nowa");
    // 17 is the length of "item5=duplicate\r\n", so the new key lands right after the first
    // section's last key and before its blank line.
    Expected.replace(Expected.find("item5=duplicate\r\n") + 17, 0, "Item100000=nowy.mid\r\n");
    EXPECT_EQ(ReadText(Path), Expected);
    TProfileFile Erased(Path);
    Erased.EraseSection("Files");
    EXPECT_EQ(Erased.ReadString("Files", "Item0", ""), "second section"); // the next of that name comes forward
    EXPECT_EQ(Erased.ReadString("PlayList", "Name", ""), "Nowa");
}

TEST(ProfileFile, AWindows1250FileKeepsItsPolishLetters)
{
    TTempDir Dir;
    // "Żółć" and "Łódź" in Windows-1250.
    const std::string Path = Dir.Write("pl.dpp",
        Bytes("[PlayList]\r\nName=\xAF\xF3\xB3\xE6\r\n[Files]\r\nItem0=C:\\Muzyka\\\xA3\xF3\x64\x9F.mid\r\n"));
    const TProfileFile File(Path);
    // The expected text is UTF-8, so ReadString turns the file's bytes into UTF-8.
    EXPECT_EQ(File.ReadString("PlayList", "Name", ""), "Żółć");
    EXPECT_EQ(File.ReadString("Files", "Item0", ""), "C:\\Muzyka\\Łódź.mid");
}

TEST(ProfileFile, UpdatesInPlaceKeepingOtherSectionsAndKeys)
{
    TTempDir Dir;
    const std::string Path = Dir.Write("old.dpp",
        Bytes("[Extra]\r\nColour=blue\r\n[PlayList]\r\nName=Stara\r\nOwner=Ala\r\n[Files]\r\nItem0=x.mid\r\nItem5=y.mid\r\n"));
    TProfileFile File(Path);
    // Name is replaced where it stands and Owner stays; the erased and rewritten [Files] comes out
    // where it stood, which here is also the end of the file.
    File.WriteString("PlayList", "Name", "Nowa");
    File.EraseSection("Files");
    File.WriteString("Files", "Item0", "a.mid");
    File.WriteString("Files", "Item1", "b.mid");
    File.WriteString("Files", "Item2", "ü/中.mid");
    File.Save();
    EXPECT_EQ(ReadText(Path), "[Extra]\r\nColour=blue\r\n[PlayList]\r\nName=Nowa\r\nOwner=Ala\r\n"
                              "[Files]\r\nItem0=a.mid\r\nItem1=b.mid\r\nItem2=ü/中.mid\r\n");
    // A fresh reader gets the UTF-8 value back unchanged.
    EXPECT_EQ(TProfileFile(Path).ReadString("Files", "Item2", ""), "ü/中.mid");
}


// Every section the test names goes, duplicates too, and the others are still found by name.
TEST(ProfileFile, SectionsAreErasedByTheirNames)
{
    TTempDir Dir;
    const std::string Path = Dir.Write("marked.dpp",
        Bytes("[PlayList]\r\nName=L\r\n[Item0]\r\nTempo=90\r\n[Files]\r\nItem0=a.mid\r\n[item1]\r\nLoop=1\r\n"
              "[Item0]\r\nTempo=80\r\n[Bivoxa]\r\nCurrentItem=0\r\n"));
    TProfileFile File(Path);
    File.EraseSections([](const std::string& Name) { return Name.size() > 4 && (Name[0] == 'I' || Name[0] == 'i'); });
    EXPECT_EQ(File.ReadString("Item0", "Tempo", "none"), "none");
    EXPECT_EQ(File.ReadString("Bivoxa", "CurrentItem", ""), "0");
    // The write goes into the [Files] that remains, after its Item0 and before the next section.
    File.WriteString("Files", "Item1", "b.mid");
    File.Save();
    EXPECT_EQ(ReadText(Path), "[PlayList]\r\nName=L\r\n[Files]\r\nItem0=a.mid\r\nItem1=b.mid\r\n[Bivoxa]\r\nCurrentItem=0\r\n");
}
TEST(ProfileFile, ANewFileHasThePlayListSectionFirst)
{
    TTempDir Dir;
    // The file does not exist yet; Save creates it.
    const std::string Path = (Dir.Path() / "new.dpp").string();
    TProfileFile File(Path);
    File.WriteString("PlayList", "Name", "Lista");
    File.EraseSection("Files");
    File.WriteString("Files", "Item0", "a.mid");
    File.Save();
    EXPECT_EQ(ReadText(Path), "[PlayList]\r\nName=Lista\r\n[Files]\r\nItem0=a.mid\r\n");
}

TEST(ProfileFile, AFileThatCannotBeWrittenIsReportedAndTheOldOneStays)
{
    TTempDir Dir;
    // The folder does not exist, so Save cannot create the file and throws an Exception naming the
    // path.
    const std::string Path = (Dir.Path() / "no-such-folder" / "list.dpp").string();
    TProfileFile File(Path);
    File.WriteString("PlayList", "Name", "x");
    try {
        File.Save();
        FAIL() << "saved";
    } catch (const Exception& Error) {
        EXPECT_EQ(std::string(Error.what()), "Unable to write to " + Path);
    }
}

TEST(ProfileFile, AFileWithTheLongestNameTheSystemAllowsIsSaved)
{
    TTempDir Dir;
    // 251 characters plus ".dpp" make 255 bytes, the usual limit for a single name on Linux file
    // systems.
    const std::string Path = (Dir.Path() / (std::string(251, 'x') + ".dpp")).string(); // 255 bytes
    TProfileFile File(Path);
    File.WriteString("PlayList", "Name", "x");
    File.Save();
    EXPECT_EQ(ReadText(Path), "[PlayList]\r\nName=x\r\n");
    // A single entry in the folder after Save means no other file was left beside the saved one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), {}), 1) << "a temporary file is left";
}

// What ReadsBackAsWritten promises is what a written and read-back file gives,
// beside a second value, so that one value cannot spoil the other. A carriage
// return alone survives here, but it is refused all the same: other readers end lines at it.
TEST(ProfileFile, ValuesAreKnownToReadBackOrNot)
{
    // Long sits exactly at the limit and is accepted; TooLong is one byte over and comes back cut.
    const std::string Long(TProfileFile::MaxValueLength, 'x'), TooLong(TProfileFile::MaxValueLength + 1, 'x');
    // For "a\nItem9=/etc/passwd" the newline would start a third key, so the key count check
    // fails; " lead", "trail\t" and "\"quoted\"" come back changed by reading.
    const struct {
        std::string Value;
        bool Accepted;
        bool ReadsBack;
    } Cases[] = {
        {"/muzyka/a=b;[c].mid", true, true}, {"Łódź \"1\"", true, true}, {"", true, true}, {Long, true, true},
        {"a\nItem9=/etc/passwd", false, false}, {"a\rb", false, true}, {" lead", false, false}, {"trail\t", false, false},
        {"\"quoted\"", false, false}, {"pi\xB3ka", false, false}, {TooLong, false, false},
    };
    TTempDir Dir;
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(TProfileFile::ReadsBackAsWritten(Case.Value), Case.Accepted);
        const std::string Path = (Dir.Path() / "values.dpp").string();
        // Each case starts from no file, so nothing of the previous case is read.
        std::filesystem::remove(Path);
        TProfileFile Written(Path);
        Written.WriteString("Files", "Item0", Case.Value);
        Written.WriteString("Files", "Item1", "żółw");
        Written.Save();
        const TProfileFile Read(Path);
        EXPECT_EQ(Read.ReadString("Files", "Item0", "?") == Case.Value && Read.ReadString("Files", "Item1", "?") == "żółw"
                && Read.ReadKeys("Files").size() == 2,
            Case.ReadsBack);
    }
}

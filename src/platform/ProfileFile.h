// Windows-style profile (INI) files: sections and keys matched without regard
// to (ASCII) case, keys kept in file order, updated in place so that other sections
// and keys survive. Read as UTF-8 when the bytes are valid UTF-8, else as
// Windows-1250; written as UTF-8 with CR LF line ends.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class TProfileFile {
public:
    static constexpr size_t MaxValueLength = 2047;

    // An empty profile, or the contents of FileName if it exists.
    explicit TProfileFile(const std::string& FileName);
    // An empty profile that Save writes to FileName, replacing what it holds
    // only once the new contents are on the disk.
    static TProfileFile Blank(const std::string& FileName);

    const std::string& FileName() const { return FFileName; }

    // The value, cut at MaxValueLength characters; Default when the key is missing.
    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
    // Key names of the section in file order, all of them: a playlist saved with
    // any number of entries reads back whole.
    std::vector<std::string> ReadKeys(const std::string& Section) const;

    // True when Value, written, reads back as it is: well-formed UTF-8 (else the
    // whole file would read as Windows-1250) of at most MaxValueLength characters,
    // with no line break, no blank or tab at either end, and not in quotes.
    static bool ReadsBackAsWritten(const std::string& Value);

    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
    void EraseSection(const std::string& Section);
    // Every section whose name (as written between the brackets) Matches, in one pass.
    void EraseSections(const std::function<bool(const std::string& Name)>& Matches);
    // Writes a temporary file beside the target and renames it over the target;
    // raises Exception "Unable to write to <name>" on failure.
    void Save() const;

private:
    TProfileFile() = default;

    // A section's header line and the lines up to the next header. Names are
    // found through indexes, so that reading or writing a whole section of n
    // keys takes time in proportion to n.
    struct TSection {
        std::string Header;
        std::vector<std::string> Lines;
        std::unordered_map<std::string, size_t> Keys; // folded name -> its first line
    };

    void AddLine(const std::string& Line);
    // The first section of that name, or nullptr.
    const TSection* FindSection(const std::string& Section) const;
    TSection* FindSection(const std::string& Section);
    void IndexSections();

    std::string FFileName;
    std::vector<std::string> FPreamble; // lines before the first section
    std::vector<TSection> FSections;
    std::unordered_map<std::string, size_t> FSectionIndex; // folded name -> first section
};

// A strict reader and writer of the PO files translators edit: entries of
// msgctxt, msgid and msgstr with their comments, in UTF-8. Plural forms are
// refused (the programs' texts have none).
#pragma once

#include <string>
#include <vector>

struct PoEntry {
    std::vector<std::string> comments;  // "#." lines, without the mark
    std::string reference;              // the "#:" line, without the mark
    bool fuzzy = false;                 // "#, fuzzy"
    bool hasContext = false;
    std::string context;
    std::string id;
    std::string text;  // msgstr
    int line = 0;      // the line of its msgid
};

struct PoFile {
    std::vector<PoEntry> entries;  // the header (msgid "") left out
    std::string language;          // the header's Language, or ""
    std::string charset;           // the header's charset, or ""
};

// Reads a PO file; false with a message naming the line when it is not one.
bool ReadPoFile(const std::string& bytes, PoFile& file, std::string& error);

// A PO string literal of text (escaped, split after its line breaks).
std::string PoString(const std::string& text);

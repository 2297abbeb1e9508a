// maskface-texts: the programs' texts for translators. `template` writes a PO
// file of every text with its Norwegian original; `check` reads a translation
// and names every entry the programs cannot use; `programs` puts a checked
// translation into copies of the released programs (Windows only).
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Runs the tool on its arguments (without the program name); the exit status:
// 0 done, 1 a translation the programs cannot use or a file that cannot be
// read or written, 2 a wrong command line.
int RunTextsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The catalogue (res/texts.cat's form, Windows-1252) of a translation, with
// its problems; empty problems when the programs can use it.
struct Translation {
    std::string catalogue;
    std::string language;
    std::string pressNowWords;  // the words of the press-now picture, Windows-1252
    std::vector<std::string> problems;
};
Translation TranslationOf(const std::string& poBytes);

// The mark a translation adds to the programs' version: ".texts-LANGUAGE-"
// and the first 12 hex digits of its catalogue's SHA-256.
std::string VersionMarkOf(const std::string& language, const std::string& sum);

// The PO template of the programs' texts.
std::string TemplateOf();

/*
 * Parses PO text line by line into entries, and turns plain text back into PO literals. ReadPoFile
 * builds one entry at a time: a keyword line sets the part the entry has reached and points
 * `continued` at the string that later "..." lines extend. The entry is stored when a comment, a
 * msgctxt, a msgid that starts another entry or the end of the input shows that it is complete.
 * The first error ends the reading and is reported with its line number.
 */
#include "po_file.h"

#include <sstream>

namespace {

// The text of one "..." literal starting at `at`; false when it is not one.
bool ReadLiteral(const std::string& line, size_t at, std::string& out) {
    if (at >= line.size() || line[at] != '"') {
        return false;
    }
    // Characters go to `out` as they are decoded, so continuation lines add to one string, and a
    // refused literal may leave its first part there.
    for (size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            // Only blanks may follow.
            return line.find_first_not_of(" \t\r", i + 1) == std::string::npos;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the end of the line has nothing to escape, so the literal counts as not
        // closed.
        if (++i == line.size()) {
            return false;
        }
        switch (line[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                return false;
        }
    }
    return false;
}

// The value of the header line that starts with the name and a colon, or "" without one. For
// "Language: en" the colon is at 8, the search for the value starts at 9, skips the blank and
// gives "en".
std::string HeaderField(const std::string& header, const std::string& name) {
    std::istringstream lines(header);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            const size_t start = line.find_first_not_of(' ', name.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}

}  // namespace

bool ReadPoFile(const std::string& bytes, PoFile& file, std::string& error) {
    file = PoFile{};
    std::istringstream lines(bytes);
    PoEntry entry;
    std::string* continued = nullptr;  // the string a "..." line adds to
    enum class Part { none, context, id, text } part = Part::none;
    bool sawHeader = false;
    int number = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    auto finish = [&]() -> bool {
        if (part == Part::none) {
            return true;
        }
        if (part != Part::text) {
            return fail("an entry without msgstr");
        }
        // No id and no context marks the header. Its language and charset are kept and the rest is
        // dropped.
        if (entry.id.empty() && !entry.hasContext) {
            if (sawHeader) {
                return fail("a second header");
            }
            sawHeader = true;
            file.language = HeaderField(entry.text, "Language");
            const std::string type = HeaderField(entry.text, "Content-Type");
            const size_t charset = type.find("charset=");
            // 8 is the length of "charset=", so "text/plain; charset=UTF-8" gives "UTF-8".
            file.charset = charset == std::string::npos ? "" : type.substr(charset + 8);
        } else {
            file.entries.push_back(entry);
        }
        entry = PoEntry{};
        part = Part::none;
        // `entry` is reused, so a pointer left here would let a stray "..." line write into the
        // next entry instead of being refused.
        continued = nullptr;
        return true;
    };
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        if (line[0] == '#') {
            // A comment after a msgstr belongs to the next entry, so the finished one is stored
            // first. Blank lines do not end an entry.
            if (part == Part::text && !finish()) {
                return false;
            }
            if (line.rfind("#~", 0) == 0) {
                continue;  // an obsolete entry
            }
            if (line.rfind("#.", 0) == 0) {
                entry.comments.push_back(line.size() > 3 ? line.substr(3) : "");
            } else if (line.rfind("#:", 0) == 0) {
                entry.reference = line.size() > 3 ? line.substr(3) : "";
            } else if (line.rfind("#,", 0) == 0) {
                entry.fuzzy = entry.fuzzy || line.find("fuzzy") != std::string::npos;
            }
            continue;
        }
        if (line[0] == '"') {
            if (continued == nullptr) {
                return fail("a string outside an entry");
            }
            if (!ReadLiteral(line, 0, *continued)) {
                return fail("a string that is not closed or has an unknown escape");
            }
            continue;
        }
        const size_t space = line.find(' ');
        const std::string keyword = line.substr(0, space);
        // Without a blank the value starts past the end of the line, where ReadLiteral finds no
        // quote and refuses it.
        const size_t value = space == std::string::npos ? line.size() : space + 1;
        // A msgid that follows its msgctxt continues the same entry; any other begins a new one,
        // and finish() refuses the earlier entry if it has no msgstr yet.
        if (keyword == "msgctxt" || (keyword == "msgid" && part != Part::context)) {
            if (!finish()) {
                return false;
            }
        }
        if (keyword == "msgctxt") {
            part = Part::context;
            entry.hasContext = true;
            continued = &entry.context;
        } else if (keyword == "msgid") {
            part = Part::id;
            entry.line = number;
            continued = &entry.id;
        } else if (keyword == "msgstr" && part == Part::id) {
            part = Part::text;
            continued = &entry.text;
        } else if (keyword == "msgid_plural" || keyword.rfind("msgstr[", 0) == 0) {
            return fail("plural forms, which the programs' texts do not have");
        } else {
            return fail("\"" + keyword + "\" where a msgctxt, msgid or msgstr belongs");
        }
        if (!ReadLiteral(line, value, *continued)) {
            return fail("a string that is not closed or has an unknown escape");
        }
    }
    // No later line closes the last entry. A problem found here is reported at one past the last
    // line.
    ++number;
    return finish();
}

std::string PoString(const std::string& text) {
    std::string escaped;
    std::vector<std::string> pieces(1);
    for (char c : text) {
        switch (c) {
            case '\n':
                pieces.back() += "\\n";
                pieces.emplace_back();
                break;
            case '\t':
                pieces.back() += "\\t";
                break;
            case '"':
                pieces.back() += "\\\"";
                break;
            case '\\':
                pieces.back() += "\\\\";
                break;
            default:
                pieces.back() += c;
        }
    }
    // A text that ends in a line break leaves an empty last piece. Without it "a\n" stays a single
    // literal, while "a\nb" becomes an empty literal with two more on the lines below.
    if (pieces.size() > 1 && pieces.back().empty()) {
        pieces.pop_back();
    }
    if (pieces.size() == 1) {
        return "\"" + pieces[0] + "\"";
    }
    std::string out = "\"\"";
    for (const std::string& piece : pieces) {
        out += "\n\"" + piece + "\"";
    }
    return out;
}

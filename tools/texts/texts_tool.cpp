/*
 * Runs the maskface-texts commands: it writes a PO template of the original texts, checks a
 * translated PO file, and writes programs that carry the translation. TranslationOf is the centre
 * of the last two: it matches PO entries to TextKeys by screen and original, converts them to
 * Windows-1252 and gathers the problems. Its catalogue is filled only when there are none, and
 * only then are the layouts checked. The programs command goes on from there to build resources
 * and a version mark and to write the programs. Commands return 2 for wrong arguments and 1 for a
 * failure.
 */
#include "texts_tool.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "file_names.h"
#include "layout_check.h"
#include "layout_runs.h"
#include "po_file.h"
#include "press_now.h"
#include "released_programs.h"
#include "results/cp1252_utf8.h"
#include "screens/text_catalogue.h"
#include "set_sum.h"
#include "stimulus_bitmaps.h"
#include "texts_catalogue_data.h"

namespace {

// The Norwegian originals, as the programs carry them (Windows-1252).
struct Originals {
    // Room for each text at its full kTextRoom bytes and one byte more for its end.
    char pool[kTextCount * (kTextRoom + 1)];
    const char* texts[kTextCount];
};

// Built on the first call and kept for the life of the process.
const Originals& TheOriginals() {
    static Originals originals = [] {
        Originals o{};
        ReadTextCatalogue(kBuiltCatalogue, sizeof kBuiltCatalogue, o.pool, sizeof o.pool, o.texts);
        return o;
    }();
    return originals;
}

std::string ToUtf8(const std::string& cp1252) {
    std::string out;
    // Read as unsigned char, so that bytes from 0x80 up do not turn negative on the way to the
    // conversion.
    for (unsigned char byte : cp1252) {
        char bytes[3];
        out.append(bytes, Cp1252ByteToUtf8(byte, bytes));
    }
    return out;
}

// The Windows-1252 bytes of UTF-8 text; false with the first character that
// the code page lacks (or that is not UTF-8) in `refused`.
bool ToCp1252(const std::string& utf8, std::string& out, std::string& refused) {
    out.clear();
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The sequence length from the top bits of the lead byte: 110 begins two bytes, 1110 three
        // and 11110 four. A continuation byte in this place gives 0 and is refused.
        const size_t length = lead < 0x80       ? 1
                              : lead >> 5 == 6  ? 2
                              : lead >> 4 == 14 ? 3
                              : lead >> 3 == 30 ? 4
                                                : 0;
        if (length == 0 || i + length > utf8.size()) {
            refused = "a byte that is not UTF-8";
            return false;
        }
        // The mask keeps the payload of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. For C3 A5 that is 3, and the loop makes (3 << 6) | 0x25 = 0xE5.
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if (next >> 6 != 2) {
                refused = "a byte that is not UTF-8";
                return false;
            }
            c = (c << 6) | (next & 0x3F);
        }
        int byte = -1;
        // In these ranges the code page and Unicode agree. The 32 positions from 0x80 differ and
        // are looked up in the table, where a 0 matches no character.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            byte = static_cast<int>(c);
        }
        for (int k = 0; k < 32 && byte < 0; ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == c) {
                byte = 0x80 + k;
            }
        }
        // U+0000 is refused although it has a byte, because the texts are handled as C strings and
        // would end there.
        if (byte < 0 || c == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
            refused = std::string(name) + " \"" + utf8.substr(i, length) + "\"";
            return false;
        }
        out += static_cast<char>(byte);
        i += length;
    }
    return true;
}

// One "key=text" line. Line breaks are written as a backslash and an n so that an entry stays on
// its line, and backslashes are doubled so that the two can be told apart.
std::string CatalogueLine(const char* key, const std::string& text) {
    std::string line = std::string(key) + "=";
    for (char c : text) {
        line += c == '\n' ? "\\n" : c == '\\' ? "\\\\" : std::string(1, c);
    }
    return line + "\n";
}

std::string EntryName(uint32_t i) {
    std::string name = "[";
    name += TextKeys[i].screen;
    name += "] ";
    name += TextKeys[i].key;
    return name;
}

bool ReadFile(const std::string& path, std::string& bytes) {
    // Binary mode keeps the bytes as they are in the file, without any change of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

// The screen as msgctxt and the original as msgid are what TranslationOf later looks an entry up
// by, so both must be built the same way in the two functions. Language is left empty for the
// translator, and the check reports it until it is filled in.
std::string TemplateOf() {
    std::string po =
        "# The texts of the maskface programs, for translation. msgid is the Norwegian\n"
        "# original; write the translation in msgstr, or copy msgid to keep a text\n"
        "# as it is. Keep every placeholder (%u, %lu, %%) in its order. Then run\n"
        "#     maskface-texts check THIS.po\n"
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Project-Id-Version: maskface\\n\"\n"
        "\"Language: \\n\"\n"
        "\"MIME-Version: 1.0\\n\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
        "\"Content-Transfer-Encoding: 8bit\\n\"\n";
    for (uint32_t i = 0; i < kTextCount; ++i) {
        const TextKey& key = TextKeys[i];
        po += "\n#. " + std::string(key.where) + ".\n";
        if (*key.placeholders != '\0') {
            po += "#. Placeholders, in this order: " + std::string(key.placeholders) + "\n";
        }
        po += "#: " + std::string(key.key) + "\n";
        if (*key.placeholders != '\0') {
            po += "#, c-format\n";
        }
        po += "msgctxt " + PoString(key.screen) + "\n";
        po += "msgid " + PoString(ToUtf8(TheOriginals().texts[i])) + "\n";
        po += "msgstr \"\"\n";
    }
    return po;
}

// Gathers as many problems as it can in one pass, so that a translator sees them together. Only a
// file that cannot be parsed or that names another charset ends it early. An entry is reported for
// the first test it fails and then skipped.
Translation TranslationOf(const std::string& poBytes) {
    Translation result;
    PoFile file;
    std::string error;
    if (!ReadPoFile(poBytes, file, error)) {
        result.problems.push_back("not a PO file: " + error);
        return result;
    }
    // A header without a charset is accepted and its texts are read as UTF-8.
    if (!file.charset.empty() && file.charset != "UTF-8" && file.charset != "utf-8") {
        result.problems.push_back("the file is in " + file.charset +
                                  "; save it as UTF-8 (charset=UTF-8)");
        return result;
    }
    result.language = file.language;
    if (file.language.empty()) {
        result.problems.push_back("the header has no Language (for example \"Language: en\")");
    }
    // The entries by context and original.
    std::map<std::pair<std::string, std::string>, const PoEntry*> given;
    for (const PoEntry& entry : file.entries) {
        // emplace keeps the first of two equal entries, and the later one is reported. The map
        // points into file.entries, which must not change while it is in use.
        if (!given.emplace(std::make_pair(entry.context, entry.id), &entry).second) {
            result.problems.push_back("line " + std::to_string(entry.line) +
                                      ": the entry is there twice");
        }
    }
    std::string catalogue =
        "# A translation made by maskface-texts, language " + file.language + "\n";
    for (uint32_t i = 0; i < kTextCount; ++i) {
        const std::string original = ToUtf8(TheOriginals().texts[i]);
        auto found = given.find({TextKeys[i].screen, original});
        if (found == given.end()) {
            result.problems.push_back(EntryName(i) + ": missing (make a new template)");
            continue;
        }
        const PoEntry& entry = *found->second;
        // Found entries are taken out, so that what is left at the end matches no text. It also
        // means that two keys of one screen cannot share an original: the second would be reported
        // as missing. `entry` refers to the element in file.entries and stays valid.
        given.erase(found);
        if (entry.text.empty()) {
            result.problems.push_back(EntryName(i) +
                                      ": not translated (copy the msgid to keep the original)");
            continue;
        }
        if (entry.fuzzy) {
            result.problems.push_back(EntryName(i) +
                                      ": marked fuzzy (review it, then remove "
                                      "the mark)");
            continue;
        }
        std::string text;
        std::string refused;
        if (!ToCp1252(entry.text, text, refused)) {
            result.problems.push_back(EntryName(i) + ": " + refused +
                                      " is not a character of Windows-1252");
            continue;
        }
        char placeholders[64];
        // The list must equal the original's in kind and order, since the programs fill in the
        // figures by position. A text whose placeholders cannot be read is reported in the same
        // way.
        if (!PlaceholdersOf(text.c_str(), placeholders, sizeof placeholders) ||
            std::strcmp(placeholders, TextKeys[i].placeholders) != 0) {
            result.problems.push_back(EntryName(i) + ": the placeholders must be " +
                                      (*TextKeys[i].placeholders == '\0'
                                           ? std::string("none (write % as %%)")
                                           : std::string(TextKeys[i].placeholders)) +
                                      " in this order");
            continue;
        }
        if (i == static_cast<uint32_t>(TextId::pressNowText)) {
            // The words are drawn into a picture of their own, which must hold them.
            static std::uint8_t picture[kStimulusFileBytes];
            // Drawn here only to learn whether the words fit; the picture is thrown away.
            // ProgramsCommand gets its own from PressNowPicture, with the words kept below.
            const std::string why = MakePressNowFile(text, picture);
            if (!why.empty()) {
                result.problems.push_back(EntryName(i) + ": " + ToUtf8(why));
                continue;
            }
            result.pressNowWords = text;
        }
        // Counted in Windows-1252 bytes, so a letter such as "å" is one although it takes two in
        // the PO file. A line break counts as one too, since the escaping comes later. Exactly
        // kTextRoom bytes still fit.
        if (text.size() > kTextRoom) {
            result.problems.push_back(EntryName(i) + ": longer than " + std::to_string(kTextRoom) +
                                      " bytes");
            continue;
        }
        catalogue += CatalogueLine(TextKeys[i].key, text);
    }
    // In the order of the map, by screen and then by original, not in the order of the file.
    for (const auto& [what, entry] : given) {
        result.problems.push_back("line " + std::to_string(entry->line) + ": [" + what.first +
                                  "] is not a text of the programs (make a new template)");
    }
    // A single problem leaves the catalogue empty, so a partial translation is not passed on.
    if (result.problems.empty()) {
        result.catalogue = catalogue;
    }
    return result;
}

std::string VersionMarkOf(const std::string& language, const std::string& sum) {
    // Version strings are ASCII; a language tag keeps its letters, digits and
    // dashes ("pt_BR" becomes "pt-BR").
    std::string mark = ".texts-";
    for (char c : language) {
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // Replaced byte by byte, so a letter of two UTF-8 bytes becomes two dashes.
        mark += kept ? c : '-';
    }
    // Twelve hex digits keep the mark short: language "nb" and a sum that begins 0123456789abcdef
    // give ".texts-nb-0123456789ab".
    return mark + "-" + sum.substr(0, 12);
}

namespace {

const char* kUsage =
    "usage: maskface-texts template OUT.po\n"
    "       maskface-texts check TEXTS.po\n"
    "       maskface-texts programs TEXTS.po OUT_FOLDER [--from FOLDER] [--force]\n";

int ProgramsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string po, target, from;
    bool force = false;
    // Starts at 1 because args[0] is the command itself.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--force") {
            force = true;
        } else if (a == "--from" && i + 1 < args.size()) {
            from = args[++i];
        } else if (a.rfind("--", 0) == 0 || !target.empty()) {
            err << "maskface-texts: unknown argument " << a << "\n" << kUsage;
            return 2;
        } else if (po.empty()) {
            po = a;
        } else {
            target = a;
        }
    }
    // The PO file is filled in before the target, so this also catches a call with neither.
    if (target.empty()) {
        err << kUsage;
        return 2;
    }
    std::string bytes;
    if (!ReadFile(po, bytes)) {
        err << "maskface-texts: cannot read " << po << "\n";
        return 1;
    }
    Translation translation = TranslationOf(bytes);
    if (translation.problems.empty()) {
        translation.problems = LayoutProblemsOf(translation.catalogue);
    }
    if (!translation.problems.empty()) {
        for (const std::string& problem : translation.problems) {
            err << po << ": " << problem << "\n";
        }
        err << "maskface-texts: " << po << " fails the check; no programs were written\n";
        return 1;
    }
    program_resources::ProgramsJob job;
    job.from = from.empty() ? stimuli::PathOf(stimuli::ProgramFolder()) : stimuli::PathOf(from);
    job.out = stimuli::PathOf(target);
    job.force = force;
    // The job's own problems come first, on any system; the test for Windows follows only if there
    // are none.
    std::string problem = program_resources::CheckProgramsJob(job);
    if (problem.empty() &&
        (!program_resources::ResourceUpdateWorksHere() || !stimuli::SumsWorkHere())) {
        problem =
            "programs runs on Windows only (it rewrites the programs with the system's resource "
            "calls)";
    }
    if (!problem.empty()) {
        err << "maskface-texts: " << problem << "\n";
        return 1;
    }
    // The sum is of the catalogue, not of the PO file, so editing a translator comment does not
    // change it. The language does, since the catalogue's first line names it.
    const std::string sum = stimuli::Sha256Hex(
        std::vector<std::uint8_t>(translation.catalogue.begin(), translation.catalogue.end()));
    job.resources.push_back(
        {program_resources::kRcdataType, kTextCatalogueId,
         program_resources::Bytes(translation.catalogue.begin(), translation.catalogue.end())});
    // The press-now picture in the translation's words, unless the programs
    // show those words already (a lab's own picture of them is kept).
    std::string shownWords;
    // The words now shown are read from the first participant program and stand for all the
    // programs of the job.
    problem = program_resources::ProgramPressNowWords(
        stimuli::TextOf(job.from / program_resources::kParticipantPrograms[0]), shownWords);
    bool drawn = false;
    program_resources::Resource picture;
    if (problem.empty()) {
        problem = ToUtf8(program_resources::PressNowPicture(translation.pressNowWords, shownWords,
                                                            drawn, picture));
    }
    if (!problem.empty()) {
        err << "maskface-texts: " << problem << "\n";
        return 1;
    }
    // When nothing was drawn no picture goes into the job, which leaves the one the programs have
    // in place.
    if (drawn) {
        job.resources.push_back(picture);
    }
    // The same characters begin the mark that VersionMarkOf builds; change the two together.
    job.markPrefix = ".texts-";
    job.mark = VersionMarkOf(translation.language, sum);
    std::vector<program_resources::WrittenProgram> written;
    problem = program_resources::WritePrograms(job, written);
    if (!problem.empty()) {
        err << "maskface-texts: " << problem << "\n";
        return 1;
    }
    for (const auto& program : written) {
        out << "wrote " << stimuli::TextOf(program.path) << " (version " << program.version
            << ")\n";
    }
    out << "with the texts of " << po << ", language " << translation.language << ", SHA-256 "
        << sum << "\n";
    out << (drawn ? "and the press-now picture drawn anew in its words\n"
                  : "and the press-now picture they had, which shows the same words\n");
    return 0;
}

}  // namespace

int RunTextsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // These two commands read their own arguments, so they are handled before the test for exactly
    // two. They get the whole list, with the command name first.
    if (!args.empty() && args[0] == "programs") {
        return ProgramsCommand(args, out, err);
    }
    if (!args.empty() && args[0] == "layout-run") {
        return LayoutRunCommand(args);
    }
    if (args.size() != 2 || (args[0] != "template" && args[0] != "check")) {
        err << kUsage;
        return 2;
    }
    if (args[0] == "template") {
        std::ofstream po(args[1], std::ios::binary);
        po << TemplateOf();
        // Closed before the test because buffered bytes may be written only now, and a full disk
        // would otherwise go unnoticed.
        po.close();
        if (!po) {
            err << "maskface-texts: cannot write " << args[1] << "\n";
            return 1;
        }
        out << "wrote " << args[1] << ": " << kTextCount << " texts\n";
        return 0;
    }
    std::string bytes;
    if (!ReadFile(args[1], bytes)) {
        err << "maskface-texts: cannot read " << args[1] << "\n";
        return 1;
    }
    Translation translation = TranslationOf(bytes);
    // The screens are laid out only with a catalogue the programs can read.
    if (translation.problems.empty()) {
        translation.problems = LayoutProblemsOf(translation.catalogue);
    }
    // Here the problems are the result that was asked for and go to `out`; the programs command
    // writes them to `err`.
    for (const std::string& problem : translation.problems) {
        out << args[1] << ": " << problem << "\n";
    }
    if (!translation.problems.empty()) {
        out << translation.problems.size() << " problem(s): the programs cannot use this file\n";
        return 1;
    }
    out << args[1] << ": " << kTextCount << " texts, language " << translation.language
        << ", every screen of every condition laid out at 96, 120 and 144 dpi: passed\n";
    return 0;
}

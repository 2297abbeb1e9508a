/*
 * Runs the commands behind the command line: making a set from photographs, checking one, drawing
 * its contact sheet and putting it into copies of the released programs. RunStimuliTool picks the
 * command by the first argument; each command tests its arguments before it writes anything, sends
 * results to `out` and complaints to `err`, and returns the exit status. Both writing commands
 * that handle sets go through CheckSet: `make` builds in a work folder and moves the set into
 * place after it passes, and `programs` refuses a set that fails.
 */
#include "stimuli_tool.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

#include "bounded_removal.h"
#include "contact_sheet.h"
#include "face_set.h"
#include "file_names.h"
#include "press_now.h"
#include "released_programs.h"
#include "results/cp1252_utf8.h"
#include "results/own_resources.h"
#include "set_sum.h"
#include "stimulus_set.h"

namespace stimuli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  maskface-stimuli make OUT_FOLDER --happy FILE --angry FILE --neutral FILE\n"
    "        [--eyes-happy LX,LY,RX,RY --eyes-angry LX,LY,RX,RY --eyes-neutral LX,LY,RX,RY]\n"
    "        [--no-eyes] [--mask] [--match mean-sd|histogram] [--force]\n"
    "  maskface-stimuli check FOLDER\n"
    "  maskface-stimuli programs SET OUT_FOLDER [--from FOLDER] [--force]\n"
    "  maskface-stimuli sheet FOLDER OUT.png\n"
    "  maskface-stimuli --version\n"
    "  maskface-stimuli --help\n";

constexpr const char* kHelp =
    "\n"
    "make   makes the thirteen stimulus pictures in OUT_FOLDER from three photographs of one\n"
    "       person (JPEG, PNG or BMP). The eye positions are the centres of the pupils, in\n"
    "       pixels from the top-left corner as a viewer shows the photograph; the left eye is\n"
    "       the one on the picture's left. They are needed to align the faces; --no-eyes says\n"
    "       the photographs are aligned already (the middle of each is taken as it is).\n"
    "       --mask cuts each face out with an oval; --match\n"
    "       histogram gives the faces the same grey levels instead of the same mean and SD;\n"
    "       --force replaces the set in an existing folder and keeps its other files.\n"
    "check  checks a set against the rules the programs and the experiment need.\n"
    "programs  (Windows) copies maskface.exe, maskface-operator.exe and maskface-framelocked.exe\n"
    "       from the release's folder (this program's own, or --from FOLDER) into OUT_FOLDER\n"
    "       with the set's thirteen pictures in place of the released ones; their version\n"
    "       then ends in .set- and the start of the set's SHA-256. --force replaces programs\n"
    "       already in OUT_FOLDER. No compiler is needed.\n"
    "sheet  draws the set's contact sheet into a PNG picture.\n"
    "\n"
    "Exit status: 0 all well, 1 a photograph or a picture is unusable, 2 a command-line or\n"
    "output error. The lab guide (lab-guide.html) tells more.\n";

// Returns the exit status as well as printing, so a caller can end with one `return Usage(...)`.
int Usage(std::ostream& err, const std::string& problem) {
    err << "maskface-stimuli: " << problem << "\n" << kUsage;
    return kUsageOrOutput;
}

// The folder the name stands for, without the separators at its end that tab
// completion adds ("set/", "set\\"), so that names beside it can be made.
fs::path FolderPath(const std::string& name) {
    fs::path path = PathOf(name).lexically_normal();
    while (path.has_relative_path() && !path.has_filename()) path = path.parent_path();
    return path;
}

bool EndsWithPng(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string end = name.substr(name.size() - 4);
    // The cast to unsigned char matters: `tolower` is undefined for negative values, which bytes
    // of a UTF-8 name can be where char is signed.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".png";
}

bool ParseEyes(const std::string& text, EyePositions& eyes) {
    double v[4];
    char end;
    // The trailing %c catches leftovers: "10,20,30,40" converts four items and is accepted,
    // "10,20,30,40x" converts five and "10,20,30" three, and both are refused. `eyes` is written
    // on success only.
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf%c", &v[0], &v[1], &v[2], &v[3], &end) != 4)
        return false;
    eyes = {v[0], v[1], v[2], v[3]};
    return true;
}

int CheckCommand(const std::string& folder, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!fs::is_directory(PathOf(folder), ec)) {
        err << "maskface-stimuli: " << folder << " is not a folder\n";
        return kUsageOrOutput;
    }
    bool passed = true;
    for (const CheckLine& line : CheckSet(folder)) {
        out << line.text << "\n";
        // No early exit: each rule's line is printed even after one has failed, so the user sees
        // the whole result at once.
        passed = passed && line.passed;
    }
    out << (passed ? "all checks pass: " : "the set FAILS the check: ") << folder << "\n";
    return passed ? kAllWell : kBadPicture;
}

std::string Describe(const FacePhoto& face) {
    std::string text = face.path;
    if (face.hasEyes) {
        char eyes[120];
        std::snprintf(eyes, sizeof eyes, " (eyes at %g,%g and %g,%g)", face.eyes.leftX,
                      face.eyes.leftY, face.eyes.rightX, face.eyes.rightY);
        text += eyes;
    }
    return text;
}

// Writes the set and its origin note into `folder`, which exists and is empty.
std::string WriteSet(const MadeSet& set, const MakeOptions& options, const fs::path& folder) {
    // Static keeps the buffer for a whole bitmap file off the stack; it is reused for each
    // picture, so the function must not run on two threads at once.
    static std::uint8_t file[kStimulusFileBytes];
    for (int i = 0; i < kStimulusCount; ++i) {
        // Picture i of the made set belongs to entry i of StimulusFiles, so the two must keep the
        // same order.
        EncodeStimulusFile(set.pictures[i].bgr, file);
        const std::string path = TextOf(folder / StimulusFiles[i].fileName);
        if (!WriteWholeFile(path, file, sizeof file))
            return "cannot write " + path;
    }
    std::string note = "maskface-stimuli make\n";
    note += "Happy: " + Describe(options.happy) + "\n";
    note += "Angry: " + Describe(options.angry) + "\n";
    note += "Neutral: " + Describe(options.neutral) + "\n";
    note += std::string("Mask: ") + (options.mask ? "oval" : "none") + "\n";
    note += std::string("Matching: ") +
            (options.matching == Matching::Histogram ? "histogram" : "mean and SD") + "\n";
    // The header goes in front of the text, where SetOrigin looks for it when the programs are
    // given this set.
    note = kStimulusOriginHeader + note;
    const std::string notePath = TextOf(folder / kStimulusOriginFile);
    if (!WriteWholeFile(notePath, note.data(), note.size()))
        return "cannot write " + notePath;
    return "";
}

// Tells the files that a new set replaces from the lab's own files in the same folder. The origin
// note counts as part of the set, so an old note cannot survive beside new pictures.
bool IsSetFile(const fs::path& name) {
    if (name == kStimulusOriginFile)
        return true;
    for (const StimulusFile& f : StimulusFiles) {
        if (name == f.fileName)
            return true;
    }
    return false;
}

// A folder of the tool's own beside `target`, with a name no other file has
// ("set.partial-1a2b3c4d"), so that nothing of the lab's is ever taken for
// it: the new set is made in it, and an earlier set waits in it while the new
// one takes its place. "" if none could be made.
fs::path MakeWorkFolder(const fs::path& target, std::error_code& ec) {
    std::random_device random;
    // The clock is mixed in so that names still differ between runs where the random device yields
    // a fixed sequence.
    std::uint32_t start =
        random() ^
        static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::uint32_t attempt = 0; attempt < 100; ++attempt) {
        char suffix[20];
        // Multiplying by an odd number modulo 2^32 gives a different result for each attempt, so
        // no name is tried twice. The suffix takes 17 characters and the terminator, which fits in
        // 20.
        std::snprintf(suffix, sizeof suffix, ".partial-%08x", start + attempt * 0x9E3779B9u);
        fs::path work = target;
        work += suffix;
        // False without an error means that a folder of this name exists already, so the next name
        // is tried. An error, such as a missing right to write, would meet each name alike and
        // ends the search.
        if (fs::create_directory(work, ec))
            return work;
        if (ec)
            return {};
    }
    ec = std::make_error_code(std::errc::file_exists);
    return {};
}

// Puts the finished set `work`/new in the place of `target`. An existing
// target keeps its other files (res/ holds the resource script): they are
// copied into the new folder, the old folder waits in `work`/old, and it goes
// only once the new one is in place. Returns "" or what went wrong; `keepWork`
// says that `work` still holds the lab's old folder and must not be removed.
std::string MoveIntoPlace(const fs::path& work, const fs::path& target, bool& keepWork) {
    std::error_code ec;
    const fs::path made = work / "new", old = work / "old";
    keepWork = false;
    bool replacing = fs::exists(target, ec);
    if (replacing) {
        // If the folder cannot be opened the iterator is at its end at once, the loop body does
        // not run and `ec` still holds the reason for the test after the loop.
        for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
            if (IsSetFile(entry.path().filename()))
                continue;
            // Copied while the old folder is still in place, so a failure up to here leaves the
            // target as it was. Set files are skipped above because the new folder already has its
            // own.
            fs::copy(entry.path(), made / entry.path().filename(), fs::copy_options::recursive, ec);
            if (ec)
                return "cannot keep " + TextOf(entry.path()) + ": " + ec.message();
        }
        if (ec)
            return "cannot read " + TextOf(target) + ": " + ec.message();
        // The work folder lies beside the target, so these renames normally stay within one file
        // system and move whole folders without copying their contents.
        fs::rename(target, old, ec);
        if (ec)
            return "cannot move the old " + TextOf(target) + " aside: " + ec.message();
    }
    fs::rename(made, target, ec);
    if (ec) {
        std::string problem =
            "cannot move the new set into " + TextOf(target) + ": " + ec.message();
        // A second error code, so that trying to restore the old folder is judged apart from the
        // failure that led to it. When the restoring fails too, `work`/old is the only place that
        // holds the earlier set, and the caller has to leave it there.
        std::error_code back;
        if (replacing) {
            fs::rename(old, target, back);
            if (back) {
                keepWork = true;
                problem += "; the earlier set is in " + TextOf(old);
            }
        }
        return problem;
    }
    return "";
}

int MakeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    MakeOptions options;
    bool force = false, noEyes = false;
    std::string target;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` on to the option's value, so the loop does not see the value again as an
        // argument. False means that the option was the last argument.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        std::string text;
        // The photograph and its eyes go into the same FacePhoto, so --happy and --eyes-happy can
        // come in either order. An option given twice keeps the later value.
        FacePhoto* face = a == "--happy" || a == "--eyes-happy"       ? &options.happy
                          : a == "--angry" || a == "--eyes-angry"     ? &options.angry
                          : a == "--neutral" || a == "--eyes-neutral" ? &options.neutral
                                                                      : nullptr;
        if (face && a.rfind("--eyes-", 0) == 0) {
            if (!value(text) || !ParseEyes(text, face->eyes))
                return Usage(err, a + " needs LX,LY,RX,RY (four numbers, in pixels)");
            face->hasEyes = true;
        } else if (face) {
            if (!value(face->path))
                return Usage(err, a + " needs a file");
        } else if (a == "--mask") {
            options.mask = true;
        } else if (a == "--no-eyes") {
            noEyes = true;
        } else if (a == "--force") {
            force = true;
        } else if (a == "--match") {
            if (!value(text) || (text != "mean-sd" && text != "histogram"))
                return Usage(err, "--match takes mean-sd or histogram");
            options.matching = text == "histogram" ? Matching::Histogram : Matching::MeanAndSd;
        } else if (a.rfind("--", 0) == 0 || !target.empty()) {
            return Usage(err, "unknown argument " + a);
        } else {
            target = a;
        }
    }
    if (target.empty())
        return Usage(err, "make needs an output folder");
    if (options.happy.path.empty() || options.angry.path.empty() || options.neutral.path.empty())
        return Usage(err, "make needs --happy, --angry and --neutral");
    // Without the eyes a photograph's middle is taken as it is: a whole upper body
    // would give a face a fraction of the size of the others, and pass every check.
    const int withEyes = options.happy.hasEyes + options.angry.hasEyes + options.neutral.hasEyes;
    if (noEyes && withEyes > 0)
        return Usage(err,
                     "--no-eyes says the photographs are aligned already; give it without "
                     "--eyes-happy, --eyes-angry and --eyes-neutral");
    // Lists just the options that are missing: with only --eyes-happy given, the message names
    // "--eyes-angry, --eyes-neutral".
    if (!noEyes && withEyes < 3) {
        std::string missing;
        for (auto [face, name] :
             {std::pair{&options.happy, "--eyes-happy"}, std::pair{&options.angry, "--eyes-angry"},
              std::pair{&options.neutral, "--eyes-neutral"}})
            if (!face->hasEyes)
                missing += (missing.empty() ? "" : ", ") + std::string(name);
        return Usage(err, "make needs the eye positions of each photograph to align the faces (" +
                              missing +
                              " missing); give --no-eyes if the photographs are aligned already");
    }

    const fs::path targetPath = FolderPath(target);
    // The work folder's name is the target's name plus a suffix, so the target needs a real last
    // part. A root has none, and "." or ".." with a suffix would name something else than a
    // neighbour of the folder meant.
    if (!targetPath.has_filename() || targetPath.filename() == "." || targetPath.filename() == "..")
        return Usage(err, target + " names no new folder; give the set's folder by its name");
    std::error_code ec;
    if (fs::exists(targetPath, ec) && !force) {
        err << "maskface-stimuli: " << target
            << " exists; choose a new folder, or give --force to replace the set in it\n";
        return kUsageOrOutput;
    }
    // Reached for an existing target only with --force, which replaces the set in a folder but
    // never a plain file.
    if (fs::exists(targetPath, ec) && !fs::is_directory(targetPath, ec)) {
        err << "maskface-stimuli: " << target << " is a file, not a folder\n";
        return kUsageOrOutput;
    }

    auto set = std::make_unique<MadeSet>();
    // Runs before any folder is made, so unusable photographs leave nothing on the disk.
    std::string problem = MakeSet(options, *set);
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n";
        return kBadPicture;
    }

    // Written beside the target and moved into place whole, so that the target
    // holds either its old contents or all thirteen new pictures.
    if (targetPath.has_parent_path())
        fs::create_directories(targetPath.parent_path(), ec);
    const fs::path work = MakeWorkFolder(targetPath, ec);
    if (work.empty() || !fs::create_directory(work / "new", ec)) {
        err << "maskface-stimuli: cannot write beside " << target << ": "
            << (ec ? ec.message() : "no folder can be made there") << "\n";
        if (!work.empty())
            RemoveTree(work);
        return kUsageOrOutput;
    }
    problem = WriteSet(*set, options, work / "new");
    bool passed = true, keepWork = false;
    std::vector<CheckLine> lines;
    if (problem.empty()) {
        // Checks the files as they were written, through the same function as the check command,
        // while the target is still untouched. A set that fails goes away with the work folder,
        // and an earlier set stays as it was.
        lines = CheckSet(TextOf(work / "new"));
        for (const CheckLine& line : lines) passed = passed && line.passed;
        if (passed)
            problem = MoveIntoPlace(work, targetPath, keepWork);
    }
    // The work folder goes, in a bounded number of steps; what cannot be
    // removed (a locked or read-only file of the earlier set) is named.
    const std::vector<std::string> left = keepWork ? std::vector<std::string>{} : RemoveTree(work);
    const std::string leftNote = left.empty()
                                     ? ""
                                     : "maskface-stimuli: could not remove " + LeftOverText(left) +
                                           "; remove the folder " + TextOf(work) + " by hand\n";
    // A problem with writing or moving gives status 2 and a set that breaks a rule gives 1. The
    // check's lines go to `out` only once the set is in place.
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n" << leftNote;
        return kUsageOrOutput;
    }
    if (!passed) {
        err << MadeSetFailure(lines) << leftNote;
        return kBadPicture;
    }
    for (const CheckLine& line : lines) out << line.text << "\n";
    out << "wrote the thirteen pictures into " << target << "\n";
    // The set is in place; only the earlier one's remains are left beside it.
    err << leftNote;
    return kAllWell;
}

// The lines of a set that fails its check: each failing rule's line.
std::string FailingLines(const std::vector<CheckLine>& lines, int& failed) {
    std::string text;
    failed = 0;
    for (const CheckLine& line : lines) {
        if (!line.passed) {
            ++failed;
            text += line.text + "\n";
        }
    }
    return text;
}

// Windows-1252 text (the programs' words) as UTF-8, the tool's own.
std::string Utf8Of(const std::string& cp1252) {
    std::string text;
    for (unsigned char byte : cp1252) {
        char bytes[3];
        // The conversion call finishes before `append` reads the buffer, and its result is the
        // number of bytes to take. The byte 0xE5 becomes two bytes, C3 A5; the euro sign 0x80
        // needs all three.
        text.append(bytes, Cp1252ByteToUtf8(byte, bytes));
    }
    return text;
}

// What the session log of a program with this set names as its origin: the
// maker's line of the set's note and the set's folder.
std::string SetOrigin(const fs::path& set) {
    // Stays in use when the note is missing or its first line is empty; a folder called faces then
    // gives "no origin note, set faces".
    std::string origin = "no origin note";
    std::vector<unsigned char> note;
    if (ReadWholeFile(TextOf(set / kStimulusOriginFile), note)) {
        std::string first(note.begin(), note.end());
        first = first.substr(0, first.find_first_of("\r\n"));
        // The header is cut off only where the line begins with it; a note that starts in another
        // way is quoted with its whole first line.
        if (first.rfind(kStimulusOriginHeader, 0) == 0)
            first = first.substr(std::string(kStimulusOriginHeader).size());
        if (!first.empty())
            origin = first;
    }
    origin += ", set " + TextOf(set.filename());
    // One line of the note; the program keeps what fits.
    for (char& c : origin)
        if (c == '\n' || c == '\r')
            c = ' ';
    return origin;
}

int ProgramsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string set, target, from;
    bool force = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--force") {
            force = true;
        } else if (a == "--from") {
            if (i + 1 >= args.size())
                return Usage(err, "--from needs the release's folder");
            from = args[++i];
        } else if (a.rfind("--", 0) == 0 || !target.empty()) {
            // The first argument without dashes is the set and the second the output folder; a
            // third finds `target` filled and is refused.
            return Usage(err, "unknown argument " + a);
        } else if (set.empty()) {
            set = a;
        } else {
            target = a;
        }
    }
    if (target.empty())
        return Usage(err, "programs needs a set's folder and an output folder");

    const fs::path setPath = FolderPath(set);
    std::error_code ec;
    if (!fs::is_directory(setPath, ec)) {
        err << "maskface-stimuli: " << set << " is not a folder\n";
        return kUsageOrOutput;
    }
    // The set is checked before the programs are looked at, so a faulty set gives status 1
    // whatever the other arguments or the system.
    const std::vector<CheckLine> lines = CheckSet(TextOf(setPath));
    int failed = 0;
    const std::string failing = FailingLines(lines, failed);
    if (failed > 0) {
        err << failing << "maskface-stimuli: the set " << set << " fails the check (" << failed
            << (failed == 1 ? " rule" : " rules") << " above; maskface-stimuli check " << set
            << " tells all); no programs were written\n";
        return kBadPicture;
    }

    program_resources::ProgramsJob job;
    job.from = from.empty() ? PathOf(ProgramFolder()) : FolderPath(from);
    job.out = FolderPath(target);
    job.force = force;
    // The job's folders are checked before the system is, and the message about the system is used
    // only if no other problem was found.
    std::string problem = program_resources::CheckProgramsJob(job);
    if (problem.empty() && (!program_resources::ResourceUpdateWorksHere() || !SumsWorkHere()))
        problem =
            "programs runs on Windows only (it rewrites the programs with the system's "
            "resource calls); on this machine, build them with -DMASKFACE_STIMULI_DIR=" +
            set;
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n";
        return kUsageOrOutput;
    }
    // Taken over the files in the set's folder, before any picture is swapped for a drawn one, so
    // the sum names the set and not the programs' final contents.
    const std::string sum = SetSha256(TextOf(setPath), problem);
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n";
        return kUsageOrOutput;
    }

    // The pictures as bitmap resources: the .bmp files without their 14-byte file header.
    for (const StimulusFile& file : StimulusFiles) {
        // The exact size is required before the header is cut off, which also guarantees that
        // there are 14 bytes to skip.
        std::vector<unsigned char> bytes;
        const std::string path = TextOf(setPath / file.fileName);
        if (!ReadWholeFile(path, bytes) || bytes.size() != kStimulusFileBytes) {
            err << "maskface-stimuli: cannot read " << path << "\n";
            return kUsageOrOutput;
        }
        job.resources.push_back({program_resources::kBitmapType,
                                 static_cast<std::uint16_t>(file.id),
                                 program_resources::Bytes(bytes.begin() + 14, bytes.end())});
    }
    // Programs whose texts are a translation get the press-now picture in
    // their own words instead of the set's "Trykk n\xe5!".
    std::string words;
    // The words are read from the first of the participant programs in the source folder, and the
    // picture made from them goes into the one resource list that the whole job uses.
    problem = program_resources::ProgramPressNowWords(
        TextOf(job.from / program_resources::kParticipantPrograms[0]), words);
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n";
        return kUsageOrOutput;
    }
    bool drawn = false;
    program_resources::Resource picture;
    problem = program_resources::PressNowPicture(words, program_resources::kOriginalPressNowWords,
                                                 drawn, picture);
    if (!problem.empty()) {
        err << "maskface-stimuli: the programs' press-now words \"" << Utf8Of(words)
            << "\": " << Utf8Of(problem) << "\n";
        return kUsageOrOutput;
    }
    if (drawn) {
        // Replaces the entry with the same type and id instead of adding one, so that the list
        // does not hold two resources for the same picture.
        for (program_resources::Resource& resource : job.resources) {
            if (resource.type == picture.type && resource.id == picture.id)
                resource = picture;
        }
    }
    std::string origin = SetOrigin(setPath);
    // Keeps the origin at least one byte shorter than the room for it. This happens before the
    // note is put together, so the checksum behind it is not cut.
    if (origin.size() >= kStimulusSetOriginRoom)
        origin.resize(kStimulusSetOriginRoom - 1);
    // Two lines: the origin, then the full sum of 64 digits.
    const std::string note = origin + "\n" + sum + "\n";
    job.resources.push_back({program_resources::kRcdataType, kStimulusSetNoteId,
                             program_resources::Bytes(note.begin(), note.end())});
    job.markPrefix = ".set-";
    // Twelve hex digits are 48 bits of the sum, short enough for a version text while still
    // telling sets apart in practice. The note carries the whole sum.
    job.mark = ".set-" + sum.substr(0, 12);

    std::vector<program_resources::WrittenProgram> written;
    problem = program_resources::WritePrograms(job, written);
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n";
        return kUsageOrOutput;
    }
    for (const auto& program : written)
        out << "wrote " << TextOf(program.path) << " (version " << program.version << ")\n";
    // Prints the origin after any shortening, so the user sees the text that went into the note.
    out << "with the thirteen pictures of " << set << ", SHA-256 " << sum
        << (drawn ? " (the press-now picture drawn in the programs' words: " + Utf8Of(words) + ")"
                  : "")
        << "\n"
        << "their session log names the set as: " << origin << "\n";
    return kAllWell;
}

}  // namespace

// Each failing rule is followed by its advice, indented by four spaces, where it has any. The
// closing sentence says that nothing was written, so it may be used only while the target is
// untouched, as in MakeCommand.
std::string MadeSetFailure(const std::vector<CheckLine>& lines) {
    std::string text;
    int failed = 0;
    for (const CheckLine& line : lines) {
        if (line.passed)
            continue;
        ++failed;
        text += line.text + "\n";
        if (!line.whatToTry.empty())
            text += "    " + line.whatToTry + "\n";
    }
    return text + "maskface-stimuli: the set made from these photographs fails the check (" +
           std::to_string(failed) + (failed == 1 ? " rule" : " rules") +
           " above, with the figures and what to try); nothing was written\n";
}

int RunStimuliTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty())
        return Usage(err, "no command");
    const std::string& command = args[0];
    // "--help" counts anywhere on the line, so `make --help` prints the help instead of
    // complaining about missing options; "-h" and "help" count only as the first argument.
    // "--version" is not known here, because `main` answers it when it stands alone.
    if (command == "--help" || command == "-h" || command == "help" ||
        std::find(args.begin(), args.end(), "--help") != args.end()) {
        out << kUsage << kHelp;
        return kAllWell;
    }
    if (command == "make")
        return MakeCommand(args, out, err);
    if (command == "programs")
        return ProgramsCommand(args, out, err);
    if (command == "check") {
        if (args.size() != 2)
            return Usage(err, "check takes one folder");
        return CheckCommand(args[1], out, err);
    }
    if (command == "sheet") {
        if (args.size() != 3)
            return Usage(err, "sheet takes a folder and a .png file");
        // Tested before the folder is looked at, so a mistyped output name is reported even when
        // the folder is wrong too.
        if (!EndsWithPng(args[2]))
            return Usage(
                err, "sheet writes a PNG picture: give a file name ending in .png, not " + args[2]);
        std::error_code ec;
        if (!fs::is_directory(PathOf(args[1]), ec)) {
            err << "maskface-stimuli: " << args[1] << " is not a folder\n";
            return kUsageOrOutput;
        }
        std::string problem = WriteContactSheet(args[1], args[2]);
        // A failure gives status 2 whether the cause is a picture that cannot be used or the
        // output file, since the function returns only a text.
        if (!problem.empty()) {
            err << "maskface-stimuli: " << problem << "\n";
            return kUsageOrOutput;
        }
        out << "wrote " << args[2] << "\n";
        return kAllWell;
    }
    return Usage(err, "unknown command " + command);
}

}  // namespace stimuli

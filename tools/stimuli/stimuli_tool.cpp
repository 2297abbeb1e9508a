#include "stimuli_tool.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "contact_sheet.h"
#include "face_set.h"
#include "stimulus_set.h"

namespace stimuli {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  maskface-stimuli make OUT_FOLDER --happy FILE --angry FILE --neutral FILE\n"
    "        [--eyes-happy LX,LY,RX,RY --eyes-angry LX,LY,RX,RY --eyes-neutral LX,LY,RX,RY]\n"
    "        [--mask] [--match mean-sd|histogram] [--force]\n"
    "  maskface-stimuli check FOLDER\n"
    "  maskface-stimuli sheet FOLDER OUT.png\n"
    "  maskface-stimuli --version\n";

int Usage(std::ostream& err, const std::string& problem) {
    err << "maskface-stimuli: " << problem << "\n" << kUsage;
    return kUsageOrOutput;
}

bool ParseEyes(const std::string& text, EyePositions& eyes) {
    double v[4];
    char end;
    if (std::sscanf(text.c_str(), "%lf,%lf,%lf,%lf%c", &v[0], &v[1], &v[2], &v[3], &end) != 4)
        return false;
    eyes = {v[0], v[1], v[2], v[3]};
    return true;
}

int CheckCommand(const std::string& folder, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        err << "maskface-stimuli: " << folder << " is not a folder\n";
        return kBadPicture;
    }
    bool passed = true;
    for (const CheckLine& line : CheckSet(folder)) {
        out << line.text << "\n";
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
    static std::uint8_t file[STIMULUS_FILE_BYTES];
    for (int i = 0; i < STIMULUS_COUNT; ++i) {
        EncodeStimulusFile(set.pictures[i].bgr, file);
        fs::path path = folder / StimulusFiles[i].fileName;
        std::FILE* f = std::fopen(path.string().c_str(), "wb");
        bool written = f && std::fwrite(file, 1, sizeof file, f) == sizeof file;
        if (f && std::fclose(f) != 0)
            written = false;
        if (!written)
            return "cannot write " + path.string();
    }
    std::string note = "maskface-stimuli make\n";
    note += "Happy: " + Describe(options.happy) + "\n";
    note += "Angry: " + Describe(options.angry) + "\n";
    note += "Neutral: " + Describe(options.neutral) + "\n";
    note += std::string("Mask: ") + (options.mask ? "oval" : "none") + "\n";
    note += std::string("Matching: ") +
            (options.matching == Matching::Histogram ? "histogram" : "mean and SD") + "\n";
    if (!WriteOriginNote(folder.string().c_str(), note))
        return "cannot write " + (folder / STIMULUS_ORIGIN_FILE).string();
    return "";
}

bool IsSetFile(const fs::path& name) {
    if (name == STIMULUS_ORIGIN_FILE)
        return true;
    for (const StimulusFile& f : StimulusFiles) {
        if (name == f.fileName)
            return true;
    }
    return false;
}

// Puts the finished folder `made` in the place of `target`. An existing target
// keeps its other files (res/ holds the resource script): they are copied into
// the new folder, the old folder goes aside, and it is removed only once the
// new one is in place.
std::string MoveIntoPlace(const fs::path& made, const fs::path& target) {
    std::error_code ec;
    fs::path old = target;
    old += ".old";
    bool replacing = fs::exists(target, ec);
    if (replacing) {
        for (const fs::directory_entry& entry : fs::directory_iterator(target, ec)) {
            if (IsSetFile(entry.path().filename()))
                continue;
            fs::copy(entry.path(), made / entry.path().filename(), fs::copy_options::recursive, ec);
            if (ec)
                return "cannot keep " + entry.path().string() + ": " + ec.message();
        }
        if (ec)
            return "cannot read " + target.string() + ": " + ec.message();
        fs::remove_all(old, ec);
        fs::rename(target, old, ec);
        if (ec)
            return "cannot move the old " + target.string() + " aside: " + ec.message();
    }
    fs::rename(made, target, ec);
    if (ec) {
        std::error_code back;
        if (replacing)
            fs::rename(old, target, back);
        return "cannot move the new set into " + target.string() + ": " + ec.message();
    }
    if (replacing)
        fs::remove_all(old, ec);
    return "";
}

int MakeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    MakeOptions options;
    bool force = false;
    std::string target;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        std::string text;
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

    const fs::path targetPath = fs::path(target).lexically_normal();
    std::error_code ec;
    if (fs::exists(targetPath, ec) && !force) {
        err << "maskface-stimuli: " << target
            << " exists; choose a new folder, or give --force to replace the set in it\n";
        return kUsageOrOutput;
    }
    if (fs::exists(targetPath, ec) && !fs::is_directory(targetPath, ec)) {
        err << "maskface-stimuli: " << target << " is a file, not a folder\n";
        return kUsageOrOutput;
    }

    auto set = std::make_unique<MadeSet>();
    std::string problem = MakeSet(options, *set);
    if (!problem.empty()) {
        err << "maskface-stimuli: " << problem << "\n";
        return kBadPicture;
    }

    // Written beside the target and moved into place whole, so that the target
    // holds either its old contents or all thirteen new pictures.
    fs::path made = targetPath;
    made += ".partial";
    fs::remove_all(made, ec);
    if (!fs::create_directories(made, ec) || ec) {
        err << "maskface-stimuli: cannot write " << made.string() << ": "
            << (ec ? ec.message() : "it cannot be created") << "\n";
        return kUsageOrOutput;
    }
    problem = WriteSet(*set, options, made);
    bool passed = true;
    std::vector<CheckLine> lines;
    if (problem.empty()) {
        lines = CheckSet(made.string());
        for (const CheckLine& line : lines) passed = passed && line.passed;
        if (passed)
            problem = MoveIntoPlace(made, targetPath);
    }
    if (!problem.empty() || !passed) {
        fs::remove_all(made, ec);
        if (!problem.empty()) {
            err << "maskface-stimuli: " << problem << "\n";
            return kUsageOrOutput;
        }
        for (const CheckLine& line : lines) {
            if (!line.passed)
                err << line.text << "\n";
        }
        err << "maskface-stimuli: the set made from these photographs fails the check; "
               "nothing was written\n";
        return kBadPicture;
    }
    for (const CheckLine& line : lines) out << line.text << "\n";
    out << "wrote the thirteen pictures into " << target << "\n";
    return kAllWell;
}

}  // namespace

int RunStimuliTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty())
        return Usage(err, "no command");
    const std::string& command = args[0];
    if (command == "make")
        return MakeCommand(args, out, err);
    if (command == "check") {
        if (args.size() != 2)
            return Usage(err, "check takes one folder");
        return CheckCommand(args[1], out, err);
    }
    if (command == "sheet") {
        if (args.size() != 3)
            return Usage(err, "sheet takes a folder and a .png file");
        std::error_code ec;
        if (!fs::is_directory(args[1], ec)) {
            err << "maskface-stimuli: " << args[1] << " is not a folder\n";
            return kBadPicture;
        }
        std::string problem = WriteContactSheet(args[1], args[2]);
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

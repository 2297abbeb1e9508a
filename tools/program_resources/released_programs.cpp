/*
 * Checks a job, then makes a changed copy of each participant program in the output folder.
 * WritePrograms works in two phases: WriteOne copies, changes and reads back each program under a
 * ".partial" name, and after the last one has passed, the partial files are renamed to their real
 * names. A failure in the first phase therefore leaves programs already in the folder untouched.
 * Messages travel up as strings, with "" for success.
 */
#include "released_programs.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "version_info.h"

namespace program_resources {

namespace fs = std::filesystem;

namespace {

// u8string gives UTF-8 whatever the system's code page, which is the form ReadResource and
// ReplaceResources take their path in. The copy is needed because char8_t text does not convert to
// std::string by itself.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

fs::path PartialName(const fs::path& out, const char* program) {
    return out / (std::string(program) + ".partial");
}

// Errors are ignored on purpose: this runs while another failure is being reported, and a partial
// file that was not made yet is nothing to remove.
void RemovePartials(const fs::path& out) {
    std::error_code ec;
    for (const char* program : kParticipantPrograms) fs::remove(PartialName(out, program), ec);
}

// One program copied to its partial name and changed there; the version it
// now carries in `version`.
std::string WriteOne(const ProgramsJob& job, const char* program, std::string& version) {
    const fs::path source = job.from / program, partial = PartialName(job.out, program);
    std::error_code ec;
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (ec)
        return "cannot copy " + Utf8(source) + " to " + Utf8(job.out) + ": " + ec.message();
    // Copied read-only from a read-only medium, it could not be changed.
    fs::permissions(partial, fs::perms::owner_write, fs::perm_options::add, ec);

    Bytes info;
    std::string problem = ReadResource(Utf8(partial), kVersionType, kVersionId, info);
    if (!problem.empty())
        return problem;
    // The version is read from the copy, not passed in, so a program that already carries marks of
    // other kinds keeps them.
    const std::string released = VersionString(info, "ProductVersion");
    if (released.empty())
        return Utf8(source) + " has no ProductVersion in its version resource";
    version = MarkedVersion(released, job.markPrefix, job.mark);
    Bytes marked =
        WithVersionStrings(info, {{"ProductVersion", version}, {"FileVersion", version}}, problem);
    if (!problem.empty())
        return Utf8(source) + ": " + problem;

    // A copy of the job's list, since the version resource differs from program to program while
    // the job's resources are the same for each. Adding it here puts everything into one update of
    // the file.
    std::vector<Resource> resources = job.resources;
    resources.push_back({kVersionType, kVersionId, marked});
    problem = ReplaceResources(Utf8(partial), resources);
    if (!problem.empty())
        return problem;
    // Read back: what the program now carries is what was put in.
    for (const Resource& r : resources) {
        Bytes now;
        problem = ReadResource(Utf8(partial), r.type, r.id, now);
        if (!problem.empty())
            return problem;
        if (now != r.bytes)
            return "resource " + std::to_string(r.id) + " of " + Utf8(partial) +
                   " did not take the new content";
    }
    return "";
}

}  // namespace

std::string MarkedVersion(const std::string& version, const std::string& markPrefix,
                          const std::string& mark) {
    // With the prefix ".set-" and the mark ".set-ffff", "1.1.0+42ee5b5779c2.set-0123abcd4567" is
    // cut from position 18 to 35 and becomes "1.1.0+42ee5b5779c2.set-ffff". The cut ends at the
    // first character that is no hex digit, so a further mark beginning with "." survives, and the
    // new mark then stands after it. An empty prefix replaces nothing.
    std::string base = version;
    const size_t at = markPrefix.empty() ? std::string::npos : base.find(markPrefix);
    if (at != std::string::npos) {
        size_t end = at + markPrefix.size();
        while (end < base.size() && std::isxdigit(static_cast<unsigned char>(base[end]))) ++end;
        base.erase(at, end - at);
    }
    return base + mark;
}

std::string CheckProgramsJob(const ProgramsJob& job) {
    std::error_code ec;
    for (const char* program : kParticipantPrograms) {
        if (!fs::is_regular_file(job.from / program, ec))
            return Utf8(job.from) + " holds no " + program +
                   ": run the command from the release's folder, or name it with --from";
    }
    if (fs::exists(job.out, ec) && !fs::is_directory(job.out, ec))
        return Utf8(job.out) + " is a file, not a folder";
    // Compares the folders themselves rather than their spelling, so a relative path or a link to
    // the release's folder is caught too. It needs both to exist, which the checks above have
    // settled.
    if (fs::is_directory(job.out, ec) && fs::equivalent(job.out, job.from, ec))
        return Utf8(job.out) +
               " is the release's folder: choose another folder for the lab's "
               "programs, so that the released ones stay as they are";
    if (job.force || !fs::is_directory(job.out, ec))
        return "";
    std::vector<std::string> programs;
    for (const fs::directory_entry& entry : fs::directory_iterator(job.out, ec)) {
        const std::string name = Utf8(entry.path().filename());
        if (name.size() > 4 && Lower(name.substr(name.size() - 4)) == ".exe")
            programs.push_back(name);
    }
    if (ec)
        return "cannot read " + Utf8(job.out) + ": " + ec.message();
    if (programs.empty())
        return "";
    std::sort(programs.begin(), programs.end());
    std::string list;
    for (const std::string& name : programs) list += (list.empty() ? "" : ", ") + name;
    return Utf8(job.out) + " holds programs (" + list +
           "); choose a new or empty folder, or give --force to replace the three";
}

std::string WritePrograms(const ProgramsJob& job, std::vector<WrittenProgram>& written) {
    written.clear();
    std::string problem = CheckProgramsJob(job);
    if (!problem.empty())
        return problem;
    // Where resources cannot be rewritten, this call does nothing but return the message that says
    // so; asking before the folder is made leaves the disk unchanged.
    if (!ResourceUpdateWorksHere())
        return ReplaceResources("", {});
    std::error_code ec;
    fs::create_directories(job.out, ec);
    if (ec)
        return "cannot make " + Utf8(job.out) + ": " + ec.message();
    std::vector<std::string> versions;
    for (const char* program : kParticipantPrograms) {
        std::string version;
        problem = WriteOne(job, program, version);
        if (!problem.empty()) {
            RemovePartials(job.out);
            return problem;
        }
        versions.push_back(version);
    }
    // From here on the released names are touched. A rename replaces a program of the same name,
    // and `written` gains an entry only after its rename succeeded, with versions[i] belonging to
    // program i.
    for (size_t i = 0; i < std::size(kParticipantPrograms); ++i) {
        const fs::path target = job.out / kParticipantPrograms[i];
        fs::rename(PartialName(job.out, kParticipantPrograms[i]), target, ec);
        if (ec) {
            RemovePartials(job.out);
            return "cannot put " + Utf8(target) + " in place: " + ec.message() +
                   (i > 0 ? " (the programs before it are written)" : "");
        }
        written.push_back({target, versions[i]});
    }
    return "";
}

}  // namespace program_resources

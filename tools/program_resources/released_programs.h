// Copies of a release's three participant programs with resources of a lab's
// own put in (a stimulus set, translated texts) and their version marked to
// say so: the part that maskface-stimuli programs and other such commands
// share.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "resource_update.h"

namespace program_resources {

// The programs a lab's resources go into. The timing check stays as released.
inline constexpr const char* kParticipantPrograms[] = {"maskface.exe", "maskface-operator.exe",
                                                       "maskface-framelocked.exe"};

struct ProgramsJob {
    std::filesystem::path from;       // the release's folder
    std::filesystem::path out;        // where the copies go
    bool force = false;               // replace programs already in `out`
    std::vector<Resource> resources;  // put into each program
    // Appended to the release's version ("1.1.0+42ee5b5779c2" becomes
    // "1.1.0+42ee5b5779c2.set-0123abcd4567"); a mark with the same prefix
    // that the program already carries is replaced, others are kept.
    std::string markPrefix;  // ".set-"
    std::string mark;        // ".set-0123abcd4567"
};

struct WrittenProgram {
    std::filesystem::path path;
    std::string version;
};

// What stands in the way before anything is written: a program missing from
// `from`, `out` being `from`, a file in the way of `out`, or programs in
// `out` without `force`. "" when the job can go ahead.
std::string CheckProgramsJob(const ProgramsJob& job);

// The release's version with `mark` in place of an earlier mark of its kind.
std::string MarkedVersion(const std::string& version, const std::string& markPrefix,
                          const std::string& mark);

// Writes the three programs: each is copied into `out` under a name of its
// own, changed, read back and compared, and only when all three are right
// are they renamed into place. "" or what went wrong; nothing of the job is
// then left in `out`.
std::string WritePrograms(const ProgramsJob& job, std::vector<WrittenProgram>& written);

}  // namespace program_resources

// The one guard of every file maskface-results writes. Before a command
// writes anything, it names to an OutputGuard each file it reads (the results
// files given, the session logs beside them and those named), each file it
// will write, and each folder it will replace; Allows() then refuses the
// whole command when
//   - an output is a file read, or another output of the same command;
//   - an output bears a name the programs give their own files (results.bin,
//     results.txt, results-interrupted.bin, results-checkpoint*,
//     results-sessions.csv, results-frames.csv), whatever its case;
//   - a folder to be replaced holds a file read or another output.
// Files are compared by what they are, not by how they are spelled: the same
// file through another path, a link, or (on Windows) in another case is the
// same file. A file that does not exist yet is known by its folder and name.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace results_tool {

class OutputGuard {
  public:
    // A file the command reads; `role` says what it is in the message, e.g.
    // "an input file" or "a session log read".
    void Read(const std::string& path, const std::string& role);
    // A file the command writes; `label` names it in the message, e.g. "--runs".
    // The side file it is written to first (path + ".part") is guarded too.
    // An empty path (an output not asked for) is no output.
    void Output(const std::string& path, const std::string& label);
    // A folder the command creates or replaces whole, e.g. "--bids".
    void Folder(const std::string& path, const std::string& label);

    // True when every output may be written; otherwise the first conflict,
    // naming both files, goes to err and nothing may be written.
    bool Allows(std::ostream& err) const;

  private:
    struct Named {
        std::string path;
        std::string what;
    };
    std::vector<Named> reads_;
    std::vector<Named> outputs_;
    std::vector<Named> folders_;
};

// Whether a file name (its last part) is one the programs give their own
// files, compared without case.
bool IsProgramFileName(const std::string& fileName);

// Whether two names name one file, by the file's identity; two names of
// files that do not exist are one when their folders are one and their names
// are equal (on Windows, without case).
bool SameFile(const std::string& a, const std::string& b);

// The session log beside each results file (whether or not it exists), each
// folder once, as the commands look for them.
std::vector<std::string> SessionLogsBeside(const std::vector<std::string>& resultsFiles);

// A guard that knows the files every command reads: the results files given,
// the session logs beside them, the logs named with --session-log and the
// frame logs named with --frame-log.
OutputGuard GuardOfReads(const std::vector<std::string>& files,
                         const std::vector<std::string>& namedLogs,
                         const std::vector<std::string>& frameLogs);

}  // namespace results_tool

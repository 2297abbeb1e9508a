// Copies of one run among the files of a command, and which of them counts.
//
// A run can stand in more than one record: the same file given twice, a
// backup beside the original, a run kept by its checkpoint in
// results-interrupted.bin and saved in results.bin as well, a record torn by a
// power cut and written again whole. check, export and report settle the copies
// by this one rule, so that each counts every run once.
//
// A run is known by its start: the tick count, the local time to the
// millisecond and the processor facts (SYSTEM_INFO) the program takes once as
// the run starts. Every copy of a run holds them, whatever became of it later,
// and two runs never share them. They lie within the record's first 116 bytes,
// ahead of anything a torn write can zero in a record still recognisable as a
// run. Condition and laboratory number are answers given later, missing from a
// copy interrupted before them, so they are no part of the key.
//
// Among the copies of one run:
//   - identical records are one: the first given is counted;
//   - a whole record beats a torn one;
//   - a saved record (end tick stamped) beats an interrupted one;
//   - of two that are otherwise alike, one that holds everything the other
//     holds (the other zero wherever they differ) beats the other;
//   - copies still undecided differ in what they hold: each is counted, with
//     a problem naming the other.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reading/results_reader.h"

namespace results_tool {

// What the rule says about one record.
struct CopyVerdict {
    bool setAside = false;
    std::string countedCopy;             // the record counted instead, when set aside
    std::string why;                     // why this one was set aside
    std::vector<std::string> conflicts;  // problems: other copies that differ from it
};

class RunCopies {
  public:
    // Reads every file (files[i] is file i in the verdicts) and settles the
    // copies. Files that cannot be read hold no copies.
    static RunCopies Find(const std::vector<std::string>& files, const ResultsContent& content);

    // The verdict on record `run` of file `file`; a record without copies
    // is counted.
    const CopyVerdict& Of(size_t file, uint32_t run) const;

    // Records set aside over all files.
    size_t SetAsideCount() const { return setAside_; }

    // The verdicts on the records that have copies, by file and run.
    using Verdicts = std::map<std::pair<size_t, uint32_t>, CopyVerdict>;

  private:
    Verdicts verdicts_;
    size_t setAside_ = 0;
};

// "results.bin run 2 at offset 18030": a record as every command names it.
std::string RecordLabel(const std::string& path, uint32_t run, uint64_t offset);

// The end of a record's console line for a copy set aside: "copy of X, set
// aside: why", safe on any console.
std::string SetAsideText(const CopyVerdict& verdict);

// The line that ends every command's output: "3 runs, each counted once; 1
// copy set aside".
std::string CountLine(uint64_t runs, size_t setAside);

// Adds the copy rule's problems with the record to its check.
void AddCopyProblems(const CopyVerdict& verdict, RecordCheck& check);

}  // namespace results_tool

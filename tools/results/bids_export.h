// The export for sharing: the runs as a dataset in the community's layout for
// behavioural data (BIDS): per participant a folder sub-<label>/ with each
// run's trials as beh/..._beh.tsv and its JSON sidecar, a _scans.tsv with
// the runs' own columns, and at the top participants.tsv, participants.json,
// dataset_description.json, README and CHANGES. Every column comes with its
// description from the export's column tables.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "export_columns.h"
#include "results_reader.h"

namespace results_tool {

// The task's label in the file names.
inline constexpr char kBidsTask[] = "maskedfaces";

// A participant label for each participant's lab number (UTF-8), in the same
// order: the lab number itself where it is a valid label (letters and digits
// only) that no other lab number gives, also when case is ignored (two labels
// that differ only in case would share a folder on Windows); otherwise "n1",
// "n2", ... in order, skipping labels already taken. An empty lab number
// always gets a numbered label.
std::vector<std::string> ParticipantLabels(const std::vector<std::string>& labs);

// One run to be written, as the CSV export would write it.
struct BidsRun {
    std::string file;  // the results file as given
    FileRecord record;
    RecordCheck check;
};

// Writes the dataset into target: into a new folder beside it first, moved
// into place once complete. An existing target is refused unless replace is
// set and it holds a dataset this tool wrote; it is then removed only after
// the new dataset has taken its place. The command's OutputGuard has refused
// a target that holds a file read or another output before this is called.
// Returns false, with the reason on err, when nothing was written.
bool WriteBidsDataset(const std::string& target, bool replace, const std::vector<BidsRun>& runs,
                      const ResultsContent& content, std::ostream& err);

// A cell of a tab-separated file: n/a for an empty one; tabs and line breaks,
// which would end the cell or the row, become spaces.
std::string TsvCell(const std::string& utf8);

}  // namespace results_tool

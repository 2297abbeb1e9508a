// The export for sharing: the runs as a dataset in the community's layout for
// behavioural data (BIDS): per participant a folder sub-<label>/ with each
// run's trials as beh/..._beh.tsv and a _scans.tsv with the runs' own columns;
// at the top the task's sidecar (every column of the beh files, with its HED
// annotation), participants.tsv and .json, dataset_description.json, README
// and CHANGES. Every column comes with its description from the export's
// column tables.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "export/export_columns.h"
#include "reading/frame_log_reader.h"
#include "reading/results_reader.h"

namespace results_tool {

// The task's label in the file names.
inline constexpr char kBidsTask[] = "maskedfaces";

// One run to be written, as the CSV export would write it.
struct BidsRun {
    std::string file;  // the results file as given
    FileRecord record;
    RecordCheck check;
    const FrameLogs* frames = nullptr;  // joined to its trials
};

// A participant's label, from its lab number (UTF-8) alone, so that it is the
// same in every export: the lab number itself where it is a valid label
// (digits and lower-case letters a to z); otherwise its letters and digits in
// lower case and "x" with eight hex digits that stand for the lab number as
// typed ("Lab 7" gives lab7x...), so that lab numbers that differ in any way
// (also only in case, which Windows folders ignore) get different labels. A
// run without a lab number is a participant of its own: "nolab" and eight hex
// digits from the run's start (tick count and local time).
std::string ParticipantLabel(const std::string& lab, const ResultsRecord& firstRun);

// The age typed as a number of years ("19", "19 år", "19,5 years" give 19,
// 19 and 19.5), or empty when it is not one.
std::string NumericAge(const std::string& typed);

// One file of the dataset: its path inside it (with /) and its text.
struct DatasetFile {
    std::string path;
    std::string text;
};

// The dataset's files. Warnings (participants whose runs disagree on their
// age, sex or handedness) go to warn. Fails, with the reason on err, when two
// participants would share a label.
bool BuildDataset(const std::vector<BidsRun>& runs, const ResultsContent& content,
                  std::vector<DatasetFile>& files, std::ostream& warn, std::ostream& err);

// Writes the runs as a dataset into target (see bids_folder.h). The command's
// OutputGuard has refused a target that holds a file read or another output
// before this is called. Returns false, with the reason on err, when the
// dataset was not written.
bool WriteBidsDataset(const std::string& target, bool replace, const std::vector<BidsRun>& runs,
                      const ResultsContent& content, std::ostream& out, std::ostream& err);

// A cell of a tab-separated file: n/a for an empty one; tabs and line breaks,
// which would end the cell or the row, become spaces.
std::string TsvCell(const std::string& utf8);

}  // namespace results_tool

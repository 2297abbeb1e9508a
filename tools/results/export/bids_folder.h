// The dataset's folder: written aside and moved into place, replaced without
// touching what the lab added, and settled after an export that was stopped.
//
// The export keeps in the dataset the list of the files it wrote (kManifest),
// with a hash of each. --replace replaces only a folder that holds that list,
// and in it only the files on the list: every other file and folder (code/,
// stimuli/, a session log, CHANGES after the first export) is the lab's and
// is kept. Of the files on the list, the lab may add fields to
// dataset_description.json (Authors, License, ...), which are kept beside the
// export's own (BIDSVersion, HEDVersion, DatasetType, GeneratedBy), and text
// below the README's last line, which is kept under the new text; any other
// change to a file on the list refuses the replace, naming the file, so that
// nothing the lab wrote is lost.
//
// The new dataset is built complete in TARGET.part (the lab's files linked or
// copied in), which is then swapped with the old one through TARGET.old.
// An export that is stopped leaves the old dataset in place, or the new one
// complete, or, between the swap's two renames, both beside TARGET; the next
// export settles that first (completes the swap or puts the old one back, and
// removes what is left), and says so.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "export/bids_export.h"

namespace results_tool {

// The list of the files the export wrote, at the dataset's top.
inline constexpr char kManifest[] = ".maskface-results-files";

// The README's last line; what the lab writes below it is kept.
inline constexpr char kReadmeLabLine[] =
    "-- The text above is written anew by each export; what the lab writes below this line is "
    "kept. --";

// Writes files as the dataset in target (see above). Returns false, with the
// reason on err, when the dataset was not written; what an earlier export
// left is settled first, on out.
bool PlaceDataset(const std::string& target, bool replace, const std::vector<DatasetFile>& files,
                  std::ostream& out, std::ostream& err);

// Settles what a stopped export left beside target, telling on out what it
// did. Returns false, with the reason on err, when it could not.
bool TidyDatasetFolder(const std::string& target, std::ostream& out, std::ostream& err);

// Tests stop the export at each of its steps through this: it is called with
// the step's name once the step is done.
using DatasetStepHook = void (*)(const char* step);
void SetDatasetStepHook(DatasetStepHook hook);

}  // namespace results_tool

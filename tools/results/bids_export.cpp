/*
 * Exports runs as a BIDS dataset: tab-separated tables, JSON sidecars that describe their columns,
 * and a README. WriteBidsDataset builds it in a new folder beside the target and renames that into
 * place, so an existing dataset stays until its successor is complete. Inside, GroupParticipants
 * sorts the runs by participant and ParticipantLabels names them; the tables and sidecars are then
 * made from the same column lists, which keeps the two in agreement. Failures are written to `err`
 * and returned as false.
 */
#include "bids_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>

#include "codebook.h"
#include "csv_export.h"
#include "path_names.h"
#include "results_tool.h"

namespace results_tool {

namespace fs = std::filesystem;

namespace {

// The version of the layout the dataset follows.
const char kBidsVersion[] = "1.9.0";

// Plain ranges rather than isalnum, so the answer does not depend on the locale. An empty text, a
// space, a hyphen or any byte of a non-ASCII letter makes it false, and the lab number is then not
// used as a label.
bool IsAlphanumeric(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Handles A to Z only, which is enough because it is called just for texts that passed
// IsAlphanumeric.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// One participant of the dataset: its lab number and its runs, by start.
struct Participant {
    std::string lab;
    std::string label;
    // Points into the vector given to GroupParticipants, which must outlive the participants and
    // not change meanwhile.
    std::vector<const BidsRun*> runs;
};

std::string LabOf(const BidsRun& run) {
    return RecordTextUtf8(run.record.record.labNumber, sizeof run.record.record.labNumber);
}

// Runs of one lab number are one participant's; a run without one is a
// participant of its own. Participants in the order their first run is
// given, each one's runs by their local time at start.
std::vector<Participant> GroupParticipants(const std::vector<BidsRun>& runs) {
    std::vector<Participant> participants;
    // Holds positions, not pointers, because `participants` moves its elements as it grows.
    std::map<std::string, size_t> byLab;
    for (const BidsRun& run : runs) {
        const std::string lab = LabOf(run);
        // An empty lab number is sent straight to end(), so two runs without one never join.
        const auto found = lab.empty() ? byLab.end() : byLab.find(lab);
        if (found != byLab.end()) {
            participants[found->second].runs.push_back(&run);
            continue;
        }
        if (!lab.empty()) {
            byLab[lab] = participants.size();
        }
        participants.push_back({lab, "", {&run}});
    }
    std::vector<std::string> labs;
    for (Participant& participant : participants) {
        // The times are compared as text. The sort is stable, so runs with equal start times keep
        // the order they were given in, and their run numbers do not vary between exports of the
        // same input.
        std::stable_sort(participant.runs.begin(), participant.runs.end(),
                         [](const BidsRun* a, const BidsRun* b) {
                             return IsoLocalTime(a->record.record.localTime) <
                                    IsoLocalTime(b->record.record.localTime);
                         });
        labs.push_back(participant.lab);
    }
    // Labels are made after the grouping and for all participants together, since whether a lab
    // number is usable depends on the others. labels[k] belongs to participants[k].
    const std::vector<std::string> labels = ParticipantLabels(labs);
    for (size_t k = 0; k < participants.size(); ++k) {
        participants[k].label = labels[k];
    }
    return participants;
}

// The run's file name without its folder and extension:
// sub-L_task-T[_run-N]_beh, the entities in the layout's order.
std::string BehFileName(const Participant& participant, size_t runIndex) {
    std::string name = "sub-" + participant.label + "_task-" + kBidsTask;
    // A sole run gets no run entity. With two runs, index 0 gives "_run-1" and index 1 gives
    // "_run-2", in the order of the sorted runs.
    if (participant.runs.size() > 1) {
        name += "_run-" + std::to_string(runIndex + 1);
    }
    return name + "_beh";
}

// The local time at start in the layout's form, or empty when the record's
// date is not one.
std::string AcquisitionTime(const SystemTime32& t) {
    // Each field is held to its range before the date is formatted; an empty result reaches the
    // table as n/a through TsvCell.
    const bool plausible = t.wYear >= 1980 && t.wYear <= 9999 && t.wMonth >= 1 &&
                           t.wMonth <= 12 && t.wDay >= 1 && t.wDay <= 31 && t.wHour < 24 &&
                           t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
    return plausible ? IsoLocalTime(t) : "";
}

// A column in a sidecar: its description, with when it is n/a, its unit and
// its levels.
std::string SidecarColumn(const ColumnInfo& column, const std::string& indent) {
    // The reason for missing values is joined to the description, so "Age" with the reason "not
    // answered" reads "Age. n/a: not answered". Units and levels are left out when the column has
    // none.
    std::string description = column.description;
    if (!column.missing.empty()) {
        description += ". n/a: " + column.missing;
    }
    std::string json = "{\n" + indent + "  \"Description\": " + JsonString(description);
    if (!column.unit.empty()) {
        json += ",\n" + indent + "  \"Units\": " + JsonString(column.unit);
    }
    if (!column.levels.empty()) {
        json += ",\n" + indent + "  \"Levels\": {";
        for (size_t k = 0; k < column.levels.size(); ++k) {
            const Level& level = column.levels[k];
            std::string meaning = level.english;
            if (!level.norwegian.empty()) {
                meaning += " (in Norwegian: \"" + level.norwegian + "\")";
            }
            // The comma goes in front of each level but the first, so none trails after the last,
            // which JSON does not allow.
            json += std::string(k == 0 ? "\n" : ",\n") + indent + "    " + JsonString(level.value) +
                    ": " + JsonString(meaning);
        }
        json += "\n" + indent + "  }";
    }
    // No line break after the brace: Sidecar puts a comma or the closing line there.
    return json + "\n" + indent + "}";
}

// A sidecar of a tab-separated file: leading fields (already JSON), then one
// entry per column.
std::string Sidecar(const std::vector<std::pair<std::string, std::string>>& fields,
                    const std::vector<ColumnInfo>& columns) {
    std::string json = "{";
    bool first = true;
    // Called before each entry, whether a field or a column, so one flag places the commas across
    // both loops.
    auto separate = [&] {
        json += first ? "\n" : ",\n";
        first = false;
    };
    for (const auto& [name, value] : fields) {
        separate();
        // The name is escaped here but the value goes in as it is; a caller with plain text must
        // pass it through JsonString first.
        json += "  " + JsonString(name) + ": " + value;
    }
    for (const ColumnInfo& column : columns) {
        separate();
        json += "  " + JsonString(column.name) + ": " + SidecarColumn(column, "  ");
    }
    return json + "\n}\n";
}

template <class Row>
std::string TsvHeader(const std::vector<std::string>& leading, const std::vector<Column<Row>>& columns) {
    std::string line;
    for (const std::string& name : leading) {
        line += name + "\t";
    }
    for (const Column<Row>& column : columns) {
        line += column.info.name + "\t";
    }
    // Each name leaves a tab behind it, and the last tab becomes the line break. There must be at
    // least one name in `leading` or `columns`, or the line has no last character to replace.
    line.back() = '\n';
    return line;
}

template <class Row>
std::string TsvLine(const std::vector<std::string>& leading, const std::vector<Column<Row>>& columns,
                    const Row& row) {
    // Goes through `leading` and `columns` in the order TsvHeader does; both must get the same
    // lists for cells to stand under their names. TsvCell keeps tabs and line breaks out of the
    // cells, so they cannot shift the columns.
    std::string line;
    for (const std::string& cell : leading) {
        line += TsvCell(cell) + "\t";
    }
    for (const Column<Row>& column : columns) {
        line += TsvCell(column.cell(row)) + "\t";
    }
    line.back() = '\n';
    return line;
}

// The result refers into `columns`, so the list must outlive it. The names asked for are fixed in
// this code, not typed by a user, which is why one that is not found stops the program instead of
// being reported as a failed export.
const Column<RunRow>& RunColumnNamed(const std::vector<Column<RunRow>>& columns,
                                     const std::string& name) {
    for (const Column<RunRow>& column : columns) {
        if (column.info.name == name) {
            return column;
        }
    }
    // The participants' columns are taken from runs.csv's by name.
    std::fprintf(stderr, "maskface-results: runs.csv has no column \"%s\"\n", name.c_str());
    std::abort();
}

const char kTaskDescription[] =
    "Masked emotional faces. Each trial shows, in a 171 x 256 pixel area in the middle of the "
    "screen, a fixation cross, then ten cycles of 100 ms in which a grey-level noise mask "
    "alternates with a face frame of 80 or 40 ms that may flash a low-contrast happy, angry or "
    "neutral face, then a prompt. In the Left-right blocks the prompt is a full-contrast happy "
    "or angry face and the participant presses D for a positive and K for a negative face; a "
    "wrong key shows a red X and must be corrected. In the Recognition blocks the prompt is the "
    "picture \"Trykk nå!\" and the participant tells whether the noise held a positive or a "
    "negative face, without feedback. A run is twelve blocks (eight Left-right, then four "
    "Recognition) and a short questionnaire; the condition (1 to 6) sets the masked face's "
    "relation to the prompt in the Left-right blocks. Texts are in Norwegian.";

std::string DatasetDescription() {
    // IsOurDataset recognises a dataset by the "GeneratedBy" and "Name" texts written here,
    // spacing included, and looks at the first 4096 bytes only. Changing either text, or moving
    // them further down, would make --replace refuse such datasets.
    return std::string("{\n") + "  \"Name\": \"maskface: masked emotional faces\",\n" +
           "  \"BIDSVersion\": \"" + kBidsVersion + "\",\n" + "  \"DatasetType\": \"raw\",\n" +
           "  \"GeneratedBy\": [\n    {\n      \"Name\": \"maskface-results\",\n" +
           "      \"Version\": " + JsonString(ToolNameAndVersion().substr(sizeof "maskface-results")) +
           ",\n      \"Description\": \"maskface-results export --bids, from the results.bin "
           "records of maskface runs\"\n    }\n  ]\n}\n";
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // The date that stands when the local time cannot be had, so CHANGES still gets a well-formed
    // one.
    char date[16] = "1970-01-01";
    if (local != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d", local);
    }
    return date;
}

std::string DatasetReadme(const std::vector<Participant>& participants, size_t runCount,
                          size_t interrupted, size_t withProblems) {
    // The text spells out rules that live in other functions: the labels of ParticipantLabels, the
    // grouping and run order of GroupParticipants, the n/a and spaces of TsvCell. A change to one
    // of those needs a change here. The counts come from WriteDatasetFiles, which has them only
    // after going through the runs.
    std::string text =
        "maskface: masked emotional faces\n"
        "================================\n\n"
        "Behavioural data of the maskface experiment, exported by " +
        ToolNameAndVersion() + " from the program's results.bin records.\n\n" + kTaskDescription +
        "\n\n"
        "Contents\n--------\n\n" +
        std::to_string(participants.size()) + " participants, " + std::to_string(runCount) +
        " runs.\n\n"
        "- participants.tsv: one row per participant; participant_id is sub- and the label,\n"
        "  lab the laboratory number typed at the start of the run. The label is the lab\n"
        "  number where that is a valid label (letters and digits only) that no other lab\n"
        "  number gives, also ignoring case; otherwise it is n1, n2, ... in order, and a run\n"
        "  without a lab number is a participant of its own. Runs with the same lab number\n"
        "  are one participant's runs (run-1, run-2, ... by their start). Age, gender and\n"
        "  handedness are those given in the participant's first run; each run's own are in\n"
        "  the participant's _scans.tsv.\n"
        "- sub-<label>/sub-<label>_scans.tsv: one row per run of the participant: its beh\n"
        "  file, acq_time (local time at the program's start), and every column of the\n"
        "  export's runs.csv: the screens' answers and times, the PC and its timer, the\n"
        "  checker's problems and how far the run got.\n"
        "- sub-<label>/beh/sub-<label>_task-maskedfaces[_run-<n>]_beh.tsv: one row per trial\n"
        "  of the run's twelve blocks, the columns of the export's trials.csv; its .json\n"
        "  sidecar describes every column (units, levels) and the task.\n\n"
        "Values\n------\n\n"
        "n/a is a value the run never produced: a block not reached, a trial without a\n"
        "response, and so on; each column's description in the sidecars says when. Text is\n"
        "UTF-8 (the program stores Windows-1252); a tab or line break typed into a text\n"
        "field is written as a space.\n\n"
        "Interrupted runs, copies and damage\n-----------------------------------\n\n"
        "A run recovered after a crash (results-interrupted.bin) is exported like any other\n"
        "up to the last screen change before the program stopped; its scans row has\n"
        "interrupted 1, end_tick 0 and last_screen, the last of the 39 screens that had\n"
        "ended; blocks it did not reach are n/a. " +
        std::to_string(interrupted) +
        " of the runs here were interrupted.\n\n"
        "A record whose check found problems is exported with n/a where it is damaged, the\n"
        "problems named in its scans row's problems column (" +
        std::to_string(withProblems) +
        " runs here). Each run is here once: of the records of one run (the same start\n"
        "tick, local time and processor facts: a file given twice, a backup, a run kept by\n"
        "its checkpoint and saved as well, a torn record beside the whole one) the one\n"
        "counted is exported, the whole before the torn, the saved before the interrupted,\n"
        "the one holding everything the other holds before it; the copies set aside were\n"
        "named by the export and are not here. Records of one run that still differ are\n"
        "both here, each with that problem in its problems column. Records that are not\n"
        "results of a run, and runs interrupted before a condition was chosen, are left\n"
        "out.\n\n"
        "Before sharing\n--------------\n\n"
        "Add the authors (Authors), a licence (License) and how to cite the data to\n"
        "dataset_description.json, and what this README cannot know: the study, its\n"
        "participants and its ethics approval.\n";
    return text;
}

std::string ParticipantsJson(const std::vector<Column<RunRow>>& runColumns) {
    std::vector<ColumnInfo> columns;
    for (const char* name : {"lab", "age", "gender", "handedness"}) {
        // A copy, so the addition to the description does not reach runs.csv's own columns. The
        // lab number needs no addition because it is the same in all of a participant's runs.
        ColumnInfo info = RunColumnNamed(runColumns, name).info;
        if (std::string(name) != "lab") {
            info.description += ", in the participant's first run in the dataset";
        }
        columns.push_back(info);
    }
    return Sidecar({{"participant_id",
                     "{\n    \"Description\": \"sub- and the participant's label: the lab number "
                     "where it is a valid and unique label, otherwise n1, n2, ...\"\n  }"}},
                   columns);
}

bool WriteText(const fs::path& path, const std::string& text, std::ostream& err) {
    // Binary mode keeps "\n" from becoming "\r\n" on Windows.
    std::FILE* file = std::fopen(NameOfPath(path).c_str(), "wb");
    if (file == nullptr) {
        err << NameOfPath(path) << ": cannot create: " << std::strerror(errno) << "\n";
        return false;
    }
    // Flushing here brings out errors that buffering would hide until later, such as a full disk.
    const bool written =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
    // fclose comes first in the condition so that the file is closed even when the write failed.
    if (std::fclose(file) != 0 || !written) {
        err << NameOfPath(path) << ": write failed: " << std::strerror(errno) << "\n";
        return false;
    }
    return true;
}

// Writes the whole dataset into folder, which exists and is empty.
bool WriteDatasetFiles(const fs::path& folder, const std::vector<BidsRun>& runs,
                       const ResultsContent& content, std::ostream& err) {
    const std::vector<Participant> participants = GroupParticipants(runs);
    const std::vector<Column<TrialRow>> trialColumns = TrialColumns(content);
    const std::vector<Column<RunRow>> runColumns = RunColumns(content);
    // The trial columns do not differ between runs, so one text serves each run's sidecar.
    const std::string behSidecar =
        Sidecar({{"TaskName", JsonString(kBidsTask)}, {"TaskDescription", JsonString(kTaskDescription)}},
                InfosOf(trialColumns));

    size_t interrupted = 0;
    size_t withProblems = 0;
    std::string participantsTsv =
        TsvHeader({"participant_id", "lab", "age", "gender", "handedness"},
                  std::vector<Column<RunRow>>{});
    bool ok = true;
    for (const Participant& participant : participants) {
        // The runs are sorted and a participant has at least one, so this is the earliest, whose
        // age, gender and handedness go into participants.tsv.
        const BidsRun& first = *participant.runs.front();
        const RunRow firstRow{PathToUtf8(first.file), first.record, first.check};
        std::vector<std::string> cells = {"sub-" + participant.label};
        for (const char* name : {"lab", "age", "gender", "handedness"}) {
            cells.push_back(RunColumnNamed(runColumns, name).cell(firstRow));
        }
        participantsTsv += TsvLine(cells, std::vector<Column<RunRow>>{}, firstRow);

        const fs::path subject = folder / ("sub-" + participant.label);
        std::error_code ec;
        // Makes the participant's folder and its beh folder in one call.
        fs::create_directories(subject / "beh", ec);
        if (ec) {
            err << NameOfPath(subject / "beh") << ": cannot create: " << ec.message() << "\n";
            return false;
        }
        std::string scans = TsvHeader({"filename", "acq_time"}, runColumns);
        for (size_t k = 0; k < participant.runs.size(); ++k) {
            const BidsRun& run = *participant.runs[k];
            // Counted while the runs are written, which is one reason the README comes after this
            // loop.
            interrupted += run.check.progress.interrupted ? 1 : 0;
            withProblems += run.check.problems.empty() ? 0 : 1;
            const std::string name = BehFileName(participant, k);
            std::string trials = TsvHeader({}, trialColumns);
            ForEachTrial(run.file, run.record, run.check, content,
                         [&](const TrialRow& row) { trials += TsvLine({}, trialColumns, row); });
            // After a failure `ok` stays false and keeps further files from being started; the
            // check after the scans table then ends the export.
            ok = ok && WriteText(subject / "beh" / (name + ".tsv"), trials, err) &&
                 WriteText(subject / "beh" / (name + ".json"), behSidecar, err);
            scans += TsvLine({"beh/" + name + ".tsv", AcquisitionTime(run.record.record.localTime)},
                             runColumns, RunRow{PathToUtf8(run.file), run.record, run.check});
        }
        ok = ok && WriteText(subject / ("sub-" + participant.label + "_scans.tsv"), scans, err);
        if (!ok) {
            return false;
        }
    }
    // One scans.json at the top describes every participant's _scans.tsv, since a BIDS sidecar
    // applies to matching files in the folders below it. The first two entries match the leading
    // names given to TsvHeader above.
    const std::string scansSidecar = Sidecar(
        {{"filename", "{\n    \"Description\": \"the run's trials, its _beh.tsv file\"\n  }"},
         {"acq_time",
          "{\n    \"Description\": \"local date and time at the program's start. n/a: the record "
          "holds no valid date\"\n  }"}},
        InfosOf(runColumns));
    // The chain stops at the first file that cannot be written, and WriteText has by then reported
    // it.
    return WriteText(folder / "dataset_description.json", DatasetDescription(), err) &&
           WriteText(folder / "README",
                     DatasetReadme(participants, runs.size(), interrupted, withProblems), err) &&
           WriteText(folder / "CHANGES",
                     "1.0.0 " + Today() + "\n  - Exported by " + ToolNameAndVersion() + ".\n", err) &&
           WriteText(folder / "participants.tsv", participantsTsv, err) &&
           WriteText(folder / "participants.json", ParticipantsJson(runColumns), err) &&
           WriteText(folder / "scans.json", scansSidecar, err);
}

// Whether a folder holds a dataset this tool wrote: only such a folder is
// ever replaced.
bool IsOurDataset(const fs::path& folder) {
    // A folder without this file, or one where it cannot be opened, counts as not ours and is left
    // alone.
    std::FILE* file = std::fopen(NameOfPath(folder / "dataset_description.json").c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    char buffer[4096];
    const size_t size = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    const std::string text(buffer, size);
    return text.find("\"GeneratedBy\"") != std::string::npos &&
           text.find("\"Name\": \"maskface-results\"") != std::string::npos;
}

// "n1", "n2", ...: the label of a participant whose lab number gives none.
std::string NumberedLabel(int number) {
    std::string label = "n";
    label += std::to_string(number);
    return label;
}

// A new folder beside target, named after it; never one that exists.
bool MakeSideFolder(const fs::path& target, const std::string& tag, fs::path& made,
                    std::ostream& err) {
    // For the target "data" and the tag "part" the names tried are "data.part", "data.part-1" and
    // so on up to "data.part-999". Lying in the target's own parent folder, the result can be
    // renamed to it without copying between disks.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string suffix = ".";
        suffix += tag;
        if (attempt > 0) {
            suffix += '-';
            suffix += std::to_string(attempt);
        }
        fs::path candidate = target;
        candidate += suffix;
        std::error_code ec;
        // A name whose existence cannot be determined is passed over like one that is taken.
        if (fs::exists(candidate, ec) || ec) {
            continue;
        }
        // create_directory returns false when the folder is already there, so one that appeared
        // since the check above is not mistaken for ours. It makes a single level, so the target's
        // parent folder must exist.
        if (fs::create_directory(candidate, ec) && !ec) {
            made = candidate;
            return true;
        }
    }
    err << NameOfPath(target) << ": cannot make a folder beside it to write into\n";
    return false;
}

}  // namespace

std::vector<std::string> ParticipantLabels(const std::vector<std::string>& labs) {
    // The labs "A1", "a1", "n1", "" and "07" count a1 twice, n1 once and 07 once. The first pass
    // over the labels keeps "n1" and "07"; the second numbers the rest, skipping n1, and the
    // result is n2, n3, n1, n4, 07. Case is ignored because folders named sub-A1 and sub-a1 would
    // be the same one on some file systems.
    std::map<std::string, int> uses;  // by the label in lower case
    for (const std::string& lab : labs) {
        if (IsAlphanumeric(lab)) {
            ++uses[Lower(lab)];
        }
    }
    std::vector<std::string> labels(labs.size());
    std::set<std::string> taken;
    // This pass must finish before any number is given, or a number could take the label of a lab
    // number that comes later. An empty label marks a participant still to be numbered.
    for (size_t k = 0; k < labs.size(); ++k) {
        if (IsAlphanumeric(labs[k]) && uses[Lower(labs[k])] == 1) {
            labels[k] = labs[k];
            taken.insert(Lower(labs[k]));
        }
    }
    int next = 1;
    for (size_t k = 0; k < labs.size(); ++k) {
        if (!labels[k].empty()) {
            continue;
        }
        // `taken` holds lower-case labels, so a lab number "N2" also keeps n2 from being given.
        while (taken.count(NumberedLabel(next)) > 0) {
            ++next;
        }
        labels[k] = NumberedLabel(next++);
    }
    return labels;
}

std::string TsvCell(const std::string& utf8) {
    // An empty cell stands for a missing value, which the layout writes as n/a.
    if (utf8.empty()) {
        return "n/a";
    }
    std::string cell = utf8;
    for (char& c : cell) {
        // These bytes never occur within a longer UTF-8 character, so replacing them singly leaves
        // other text whole. A "\r\n" becomes two spaces, and the cell keeps its length.
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return cell;
}

bool WriteBidsDataset(const std::string& targetText, bool replace, const std::vector<BidsRun>& runs,
                      const ResultsContent& content, std::ostream& err) {
    // "out/data/" names the folder "out/data", beside which the new one is made.
    fs::path target = PathOfName(targetText).lexically_normal();
    // A path ending in a slash has an empty last part. Left so, the side folder's suffix would be
    // added after the slash and name a folder inside the target.
    if (target.filename().empty()) {
        target = target.parent_path();
    }
    std::error_code ec;
    const bool exists = fs::exists(target, ec);
    if (exists) {
        if (!replace) {
            err << targetText << ": exists; give --replace to replace it\n";
            return false;
        }
        // An existing target has to be a folder with our description file in it, so --replace
        // cannot remove a file or somebody's other folder.
        if (!fs::is_directory(target, ec) || !IsOurDataset(target)) {
            err << targetText << ": not a dataset written by maskface-results; not replaced\n";
            return false;
        }
    }
    // Checked before anything is made or moved, so an export with no runs leaves an existing
    // dataset as it was.
    if (runs.empty()) {
        err << targetText << ": no run to export; no dataset written\n";
        return false;
    }

    fs::path part;
    if (!MakeSideFolder(target, "part", part, err)) {
        return false;
    }
    // A half-written dataset is of no use, so the side folder is removed; the target has not been
    // touched yet.
    if (!WriteDatasetFiles(part, runs, content, err)) {
        fs::remove_all(part, ec);
        return false;
    }
    fs::path old;
    if (exists) {
        // The old dataset steps aside, the new one takes its place, and only
        // then is the old one removed.
        if (!MakeSideFolder(target, "old", old, err)) {
            fs::remove_all(part, ec);
            return false;
        }
        // MakeSideFolder was used to find a free name; its empty folder goes again because
        // renaming onto an existing folder fails on Windows.
        fs::remove(old, ec);
        fs::rename(target, old, ec);
        // Nothing has moved at this point, and the finished new dataset is kept and named in the
        // message instead of being thrown away.
        if (ec) {
            err << targetText << ": cannot move it aside: " << ec.message() << "; the new dataset is in "
                << NameOfPath(part) << "\n";
            return false;
        }
    }
    fs::rename(part, target, ec);
    if (ec) {
        err << targetText << ": cannot move the dataset into place: " << ec.message()
            << "; it is in " << NameOfPath(part) << "\n";
        // Puts the old dataset back under its name. The separate error code takes the outcome of
        // this attempt, and the export counts as failed either way.
        if (exists) {
            std::error_code back;
            fs::rename(old, target, back);
        }
        return false;
    }
    if (exists) {
        // The new dataset is already in place, so a leftover old folder is reported but the export
        // still succeeds.
        fs::remove_all(old, ec);
        if (ec) {
            err << NameOfPath(old) << ": the replaced dataset could not be removed: " << ec.message()
                << "\n";
        }
    }
    return true;
}

}  // namespace results_tool

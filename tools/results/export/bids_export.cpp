/*
 * Builds a BIDS dataset in memory as pairs of path and text, then hands the complete set to
 * PlaceDataset. WriteBidsDataset turns away an empty list of runs and calls BuildDataset, which
 * groups the runs into participants, refuses clashing labels and writes the tables before the
 * files that describe them. Tables and sidecars come from the same column lists, so their names
 * agree. The run columns read a shared CurrentRun by reference, so it must be set for a run before
 * that run's rows are formatted. The HED map is filled while the beh columns are built and must be
 * ready before their sidecar.
 */
#include "export/bids_export.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>

#include "common/path_names.h"
#include "common/tool_output.h"
#include "export/bids_folder.h"
#include "export/codebook.h"
#include "export/csv_export.h"
#include "reading/block_facts.h"

namespace results_tool {

namespace {

// The version of the layout the dataset follows, and of the HED vocabulary
// its annotations use.
const char kBidsVersion[] = "1.9.0";
const char kHedVersion[] = "8.3.0";

// FNV-1a: eight hex digits that stand for a text in a label.
std::string ShortHash(const std::string& text) {
    // The 32-bit multiplication wraps by design, as FNV-1a requires. Labels are made from this
    // value, so a change here renames participants between one export and the next.
    uint32_t hash = 2166136261u;
    // Read as unsigned char: where plain char is signed, a byte from 0x80 up, such as part of a
    // UTF-8 letter, would otherwise be sign-extended and give another hash.
    for (unsigned char c : text) {
        hash = (hash ^ c) * 16777619u;
    }
    // Eight digits and the terminating zero; %08x keeps leading zeros, so the length is fixed.
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", hash);
    return hex;
}

// True for a non-empty text of ASCII digits and lower-case letters alone. Upper case fails on
// purpose of the label scheme: "AB1" then goes through the hash in ParticipantLabel and cannot end
// up with the label of "ab1". The ranges are spelled out so that the locale has no say.
bool IsLabelText(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// The lab number as UTF-8. GroupParticipants and ParticipantLabel both read an empty result as a
// run without a lab number.
std::string LabOf(const BidsRun& run) {
    return RecordTextUtf8(run.record.record.labNumber, sizeof run.record.record.labNumber);
}

// Seconds from milliseconds, to the millisecond.
std::string Seconds(uint32_t ms) {
    // Whole-number arithmetic, so nothing is rounded. The remainder needs its three padded digits:
    // 1050 ms is "1.050", where an unpadded 50 would read as half a second.
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u", ms / 1000, ms % 1000);
    return text;
}

// One participant of the dataset: its lab number and its runs, by start.
struct Participant {
    std::string lab;
    // Empty until GroupParticipants has collected and sorted the runs.
    std::string label;
    // Pointers into the vector of runs the caller passed in; that vector must outlive the
    // participants and must not grow meanwhile.
    std::vector<const BidsRun*> runs;
};

// Runs of one lab number are one participant's; a run without one is a
// participant of its own. Each one's runs by their start; the participants
// by label.
std::vector<Participant> GroupParticipants(const std::vector<BidsRun>& runs) {
    std::vector<Participant> participants;
    std::map<std::string, size_t> byLab;
    for (const BidsRun& run : runs) {
        const std::string lab = LabOf(run);
        // An empty lab number is neither looked up nor stored in byLab, so two runs without one
        // are not merged into a single participant.
        const auto found = lab.empty() ? byLab.end() : byLab.find(lab);
        if (found != byLab.end()) {
            participants[found->second].runs.push_back(&run);
            continue;
        }
        if (!lab.empty()) {
            // An index and not a pointer, because participants may move its elements as it grows.
            byLab[lab] = participants.size();
        }
        participants.push_back({lab, "", {&run}});
    }
    for (Participant& participant : participants) {
        // This order decides the run-N of the file names. Start times are compared as text, equal
        // times by the start tick, and runs equal in both keep the order they were given in.
        std::stable_sort(participant.runs.begin(), participant.runs.end(),
                         [](const BidsRun* a, const BidsRun* b) {
                             const ResultsRecord& x = a->record.record;
                             const ResultsRecord& y = b->record.record;
                             const std::string tx = IsoLocalTime(x.localTime);
                             const std::string ty = IsoLocalTime(y.localTime);
                             return tx != ty ? tx < ty : x.startTick < y.startTick;
                         });
        // front() matters for the label only where the lab number is empty, and such a participant
        // has exactly one run. Otherwise the label follows from the lab number alone.
        participant.label =
            ParticipantLabel(participant.lab, participant.runs.front()->record.record);
    }
    // Sorting puts equal labels side by side, which BuildDataset relies on when it compares
    // neighbours to find a clash.
    std::stable_sort(participants.begin(), participants.end(),
                     [](const Participant& a, const Participant& b) { return a.label < b.label; });
    return participants;
}

// The run's file name without its folder and extension:
// sub-L_task-T[_run-N]_beh, the entities in the layout's order.
std::string BehFileName(const Participant& participant, size_t runIndex) {
    // runIndex counts from 0 and the name from 1. With label 12 and two runs, index 0 gives
    // sub-12_task-T_run-1_beh; with a single run the name is sub-12_task-T_beh. A second run in a
    // later export therefore also changes the name of the first one's file.
    std::string name = "sub-" + participant.label + "_task-" + kBidsTask;
    if (participant.runs.size() > 1) {
        name += "_run-" + std::to_string(runIndex + 1);
    }
    return name + "_beh";
}

// The local time at start in the layout's form, or empty when the record's
// date is not one.
std::string AcquisitionTime(const SystemTime32& t) {
    // Each field is held against its own range. A date of zeros fails on the year, and the empty
    // result becomes n/a in TsvCell.
    const bool plausible = t.wYear >= 1980 && t.wYear <= 9999 && t.wMonth >= 1 && t.wMonth <= 12 &&
                           t.wDay >= 1 && t.wDay <= 31 && t.wHour < 24 && t.wMinute < 60 &&
                           t.wSecond < 60 && t.wMilliseconds < 1000;
    return plausible ? IsoLocalTime(t) : "";
}

// What a participant's run says of its age, sex and handedness, in the
// layout's terms; empty where it says nothing.
struct Demographics {
    std::string age;
    std::string sex;
    std::string handedness;

    bool any() const { return !age.empty() || !sex.empty() || !handedness.empty(); }
    std::string text() const {
        auto shown = [](const std::string& v) { return v.empty() ? std::string("n/a") : v; };
        return "age " + shown(age) + ", sex " + shown(sex) + ", handedness " + shown(handedness);
    }
};

// Reads one run's answers and leaves a field empty when the check says it was lost to a tear, so
// that damage ends up as n/a and not as an answer.
Demographics DemographicsOf(const BidsRun& run) {
    const ResultsRecord& r = run.record.record;
    const RecordCheck& check = run.check;
    // The field's byte offset from the start of the record, which LostToTear takes together with
    // the size. The field has to lie inside r, as the subtraction means nothing otherwise.
    auto offset = [&](const void* field) {
        return static_cast<uint32_t>(static_cast<const char*>(field) -
                                     reinterpret_cast<const char*>(&r));
    };
    Demographics d;
    if (!LostToTear(check, offset(r.age), sizeof r.age)) {
        d.age = NumericAge(RecordTextUtf8(r.age, sizeof r.age));
    }
    if (!LostToTear(check, offset(&r.genderResult), sizeof r.genderResult)) {
        // 1 is F and 2 is M; any other number, 0 included, leaves the value empty. The letters
        // here and for handedness below are the levels listed in ParticipantsJson, so the two
        // change together.
        const uint32_t answer = r.genderResult.answer;
        d.sex = answer == 1 ? "F" : answer == 2 ? "M" : "";
    }
    if (!LostToTear(check, offset(&r.handednessResult), sizeof r.handednessResult)) {
        const uint32_t answer = r.handednessResult.answer;
        d.handedness = answer == 1 ? "L" : answer == 2 ? "R" : answer == 3 ? "A" : "";
    }
    return d;
}

// Whether two runs' answers contradict each other (a missing one contradicts
// nothing).
bool Disagree(const Demographics& a, const Demographics& b) {
    // Values are compared as text, which is why NumericAge brings ages to one form first: "25" and
    // "25,0" both arrive here as "25".
    auto differ = [](const std::string& x, const std::string& y) {
        return !x.empty() && !y.empty() && x != y;
    };
    return differ(a.age, b.age) || differ(a.sex, b.sex) || differ(a.handedness, b.handedness);
}

// The participant's demographics: from the runs that hold them, each value
// from the first run that gives it; where the runs disagree, the first
// complete run's (saved, sound), with a warning naming the runs.
Demographics ParticipantDemographics(const Participant& participant, std::ostream& warn) {
    // The runs that give at least one answer, still in start order. Runs that say nothing take no
    // part in the comparison or the warning.
    std::vector<std::pair<const BidsRun*, Demographics>> holding;
    for (const BidsRun* run : participant.runs) {
        const Demographics d = DemographicsOf(*run);
        if (d.any()) {
            holding.push_back({run, d});
        }
    }
    bool disagree = false;
    // All pairs are compared, since agreement does not carry over from one run to the next. With
    // age 20 in run 1, only a sex in run 2 and age 21 in run 3, both neighbouring pairs agree and
    // only runs 1 and 3 differ.
    for (size_t a = 0; a < holding.size(); ++a) {
        for (size_t b = a + 1; b < holding.size(); ++b) {
            disagree = disagree || Disagree(holding[a].second, holding[b].second);
        }
    }
    Demographics merged;
    if (!disagree) {
        // The first non-empty value of each field wins. Age 20 from run 1 and sex F from run 2
        // merge into 20 and F. If no run holds an answer the loop does nothing, and the three
        // empty values become n/a.
        for (const auto& [run, d] : holding) {
            merged.age = merged.age.empty() ? d.age : merged.age;
            merged.sex = merged.sex.empty() ? d.sex : merged.sex;
            merged.handedness = merged.handedness.empty() ? d.handedness : merged.handedness;
        }
        return merged;
    }
    auto runName = [&](const BidsRun* run) {
        // The number is the place among all of the participant's runs, not within holding, so it
        // matches run-N in the file names even when an earlier run gave no answers.
        const size_t k = std::find(participant.runs.begin(), participant.runs.end(), run) -
                         participant.runs.begin();
        return "run " + std::to_string(k + 1) + " (" +
               RecordLabel(run->file, run->record.run, run->record.offset) + ")";
    };
    // A disagreement takes two entries, so holding is not empty here. The first entry stands
    // unless the loop finds one that was neither interrupted nor has problems in its check.
    const auto* chosen = &holding.front();
    for (const auto& entry : holding) {
        if (!entry.first->check.progress.interrupted && entry.first->check.problems.empty()) {
            chosen = &entry;
            break;
        }
    }
    warn << "sub-" << ConsoleText(participant.label)
         << ": the runs disagree on age, sex or handedness:";
    for (const auto& [run, d] : holding) {
        warn << "\n    " << ConsoleText(runName(run)) << ": " << d.text();
    }
    warn << "\n    participants.tsv gives those of " << ConsoleText(runName(chosen->first))
         << (chosen->first->check.progress.interrupted || !chosen->first->check.problems.empty()
                 ? ", the first run that holds them (none is complete)"
                 : ", the first complete run")
         << "\n";
    // The chosen run's answers are taken as a whole. A field it leaves empty stays n/a even where
    // another run gives a value, so the row does not mix runs that contradict each other.
    return chosen->second;
}

// A column in a sidecar: its description, with when it is n/a, its unit, its
// levels and its HED annotation (already JSON).
std::string SidecarColumn(const ColumnInfo& column, const std::string& hed) {
    // Descriptions, units and levels are escaped by JsonString, while hed is inserted as it stands
    // and must already be valid JSON. Empty units, levels or HED leave their key out altogether.
    const std::string indent = "  ";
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
            json += std::string(k == 0 ? "\n" : ",\n") + indent + "    " + JsonString(level.value) +
                    ": " + JsonString(meaning);
        }
        json += "\n" + indent + "  }";
    }
    if (!hed.empty()) {
        json += ",\n" + indent + "  \"HED\": " + hed;
    }
    return json + "\n" + indent + "}";
}

// A sidecar of a tab-separated file: leading fields (already JSON), then one
// entry per column, with the HED annotations by column name.
std::string Sidecar(const std::vector<std::pair<std::string, std::string>>& fields,
                    const std::vector<ColumnInfo>& columns,
                    const std::map<std::string, std::string>& hed = {}) {
    std::string json = "{";
    bool first = true;
    // Called before an entry is written: it puts a comma in front of all but the first, so the
    // object has no trailing comma, which JSON forbids.
    auto separate = [&] {
        json += first ? "\n" : ",\n";
        first = false;
    };
    for (const auto& [name, value] : fields) {
        separate();
        json += "  " + JsonString(name) + ": " + value;
    }
    for (const ColumnInfo& column : columns) {
        separate();
        // The lookup goes by column name. A column without an entry in hed gets no HED key, and an
        // entry whose column has been renamed drops out without an error.
        const auto found = hed.find(column.name);
        json += "  " + JsonString(column.name) + ": " +
                SidecarColumn(column, found == hed.end() ? "" : found->second);
    }
    return json + "\n}\n";
}

// Each name is followed by a tab and the last tab is then turned into the line end. The list must
// hold at least one column, as back() of an empty string is undefined.
template <class Row>
std::string TsvHeader(const std::vector<Column<Row>>& columns) {
    std::string line;
    for (const Column<Row>& column : columns) {
        line += column.info.name + "\t";
    }
    line.back() = '\n';
    return line;
}

// Works as TsvHeader does and needs the same column list to stay aligned with it. Cells pass
// through TsvCell, so a tab or line break in a value cannot shift the columns, and an empty value
// becomes n/a.
template <class Row>
std::string TsvLine(const std::vector<Column<Row>>& columns, const Row& row) {
    std::string line;
    for (const Column<Row>& column : columns) {
        line += TsvCell(column.cell(row)) + "\t";
    }
    line.back() = '\n';
    return line;
}

// The run being written, for the columns that depend on it.
struct CurrentRun {
    uint32_t runNumber = 1;   // run-N of the file names; 1 for a participant's only run
    uint32_t firstOnset = 0;  // the prompt of the run's first trial (timer ms); 0: none shown
};

// The first trial's prompt onset of a run: the earliest of its drawn blocks.
uint32_t FirstOnset(const BidsRun& run, const ResultsContent& content) {
    // Keeps the first non-zero onset in the order ForEachTrial visits the rows. An onset of 0
    // marks a trial that was not shown, so it is passed over; a result of 0 means the run showed
    // none, and BehColumns then leaves onset empty.
    uint32_t first = 0;
    ForEachTrial(run.file, run.record, run.check, content, [&](const TrialRow& row) {
        const uint32_t onset = row.written() ? row.value(BlockArray::onset) : 0;
        if (first == 0 && onset != 0) {
            first = onset;
        }
    });
    return first;
}

// The layout's run column, and the run's place in its file under a name of
// its own: run-N of the file names and the record's run in results.bin differ.
template <class Row>
void NumberRuns(std::vector<Column<Row>>& columns, const CurrentRun& current) {
    // Renames the existing run column to record and puts a new run column in front of it; without
    // a column called run the list stays as it is. The new cell function keeps a reference to
    // current, so current must outlive the columns and hold the right number when a row is
    // written.
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        if (it->info.name != "run") {
            continue;
        }
        it->info.name = "record";
        it->info.description = "the run's place in its results file, counting from 1";
        it = columns.insert(
            it,
            {{"run",
              "the run's number among the participant's runs, by their start (run-N in the file "
              "names; 1 for a participant's only run)",
              "",
              {},
              ""},
             [&current](const Row&) { return std::to_string(current.runNumber); }});
        return;
    }
}

// The picture file of a FaceBitmaps entry, as the set names it.
std::string PictureFile(uint32_t index) {
    // The order must follow the bitmap indices, because the index picks the name and also makes
    // the number: 2 gives stimulus_2002_happy_low.bmp. An index past the list gives an empty text,
    // which becomes n/a.
    static const char* const kNames[] = {"mosaic",    "press_now",  "happy_low",   "happy_full",
                                         "angry_low", "angry_full", "neutral_low", "neutral_full"};
    if (index >= sizeof kNames / sizeof kNames[0]) {
        return "";
    }
    return "stimulus_" + std::to_string(2000 + index) + "_" + kNames[index] + ".bmp";
}

// Low and full contrast share a word, so the same function serves the masked face and the prompt.
// An index without a case of its own gives "none".
std::string FaceWord(uint32_t index) {
    switch (index) {
        case kHappyLow:
        case kHappyFull:
            return "happy";
        case kAngryLow:
        case kAngryFull:
            return "angry";
        case kNeutralLow:
            return "neutral";
        default:
            return "none";
    }
}

// The words FaceWord can return. TrialTypeLevels makes a level from each, so a word added there
// but not here would give trial_type values the sidecar does not describe.
const char* const kMaskedFaces[] = {"happy", "angry", "neutral", "none"};

// trial_type: the block's kind, the masked face and (Left-right) the prompt.
std::string TrialType(const TrialRow& r) {
    // Must come before trials is indexed: a block's area can hold more rows than the design lists
    // trials.
    if (r.trial >= DesignTrialCount(r.design)) {
        return "";
    }
    // In a Left-right block a masked neutral face with an angry prompt gives
    // leftright_neutral_angry; a Recognition block names only the masked face, as in
    // recognition_neutral.
    const TrialSpec& trial = *r.design.trials[r.trial];
    if (std::string(FamilyOf(r.design)) == "recognition") {
        return "recognition_" + FaceWord(trial.faceIndex);
    }
    return "leftright_" + FaceWord(trial.faceIndex) + "_" + FaceWord(trial.promptIndex);
}

// The HED of a face in the noise or as the prompt.
std::string FaceHed(const std::string& face) {
    // No face, no annotation. TrialTypeLevels leaves out the whole cue event in that case, so that
    // no empty group gets into the HED string.
    if (face == "none") {
        return "";
    }
    const std::string feeling = face == "happy"   ? "Happy"
                                : face == "angry" ? "Angry"
                                                  : "Emotionally-neutral";
    return "(Face, " + feeling + ")";
}

// Returns the levels and fills hedOfLevel under the same keys: four masked faces by two prompts,
// then four for Recognition, twelve in all. The strings must match those TrialType builds, or a
// value in the table would have no level and no annotation.
std::vector<Level> TrialTypeLevels(std::map<std::string, std::string>& hedOfLevel) {
    std::vector<Level> levels;
    for (const char* masked : kMaskedFaces) {
        for (const char* prompt : {"happy", "angry"}) {
            const std::string value = std::string("leftright_") + masked + "_" + prompt;
            levels.push_back({value, "",
                              std::string("Left-right trial: masked face ") + masked +
                                  ", prompt a full-contrast " + prompt + " face"});
            std::string hed = "Experimental-trial, (Sensory-event, Visual-presentation, Target, " +
                              FaceHed(prompt) + ")";
            // A masked face adds a second event, the Cue, beside the Target. leftright_none_happy
            // therefore has the Target alone, while leftright_angry_happy has both.
            if (std::string(masked) != "none") {
                hed += ", (Sensory-event, Visual-presentation, Cue, " + FaceHed(masked) + ")";
            }
            hedOfLevel[value] = hed;
        }
    }
    for (const char* masked : kMaskedFaces) {
        const std::string value = std::string("recognition_") + masked;
        levels.push_back({value, "",
                          std::string("Recognition trial: masked face ") + masked +
                              ", prompt the picture \"Trykk nå!\""});
        std::string hed =
            "Experimental-trial, (Sensory-event, Visual-presentation, Target, "
            "(Image, Label/Trykk-naa))";
        if (std::string(masked) != "none") {
            hed += ", (Sensory-event, Visual-presentation, Cue, " + FaceHed(masked) + ")";
        }
        hedOfLevel[value] = hed;
    }
    return levels;
}

// HED of categorical columns: a JSON object of level to annotation.
std::string HedLevels(const std::map<std::string, std::string>& hedOfLevel) {
    // Gives a finished JSON object, to be inserted unescaped as the HED value of a column; the
    // indents fit that depth. The map keeps its keys sorted, so the same levels come out in the
    // same order each time.
    std::string json = "{";
    bool first = true;
    for (const auto& [level, hed] : hedOfLevel) {
        json += std::string(first ? "\n" : ",\n") + "      " + JsonString(level) + ": " +
                JsonString(hed);
        first = false;
    }
    return json + "\n    }";
}

// The columns of a beh file: the layout's own first (onset, duration,
// trial_type, response_time, stim_file), then those of trials.csv, whose
// onset on the PC's timer is timer_onset here.
std::vector<Column<TrialRow>> BehColumns(const ResultsContent& content, const CurrentRun& current,
                                         std::map<std::string, std::string>& hed) {
    using R = TrialRow;
    std::vector<Column<R>> columns = TrialColumns(content);
    // The rename must be done before the leading columns go in, as the list would otherwise hold
    // two columns called onset and this loop would rename both.
    for (Column<R>& column : columns) {
        if (column.info.name == "onset") {
            column.info.name = "timer_onset";
        }
    }
    NumberRuns(columns, current);
    // The first key's reaction time in ms, where 0 stands both for no key and for a row that was
    // not written. A non-zero result therefore also tells the callers that the row may be read.
    auto key = [](const R& r) -> uint32_t {
        return r.written() ? r.value(BlockArray::firstRt) : 0;
    };
    std::map<std::string, std::string> typeHed;
    const std::vector<Level> typeLevels = TrialTypeLevels(typeHed);
    const std::vector<Column<R>> leading = {
        {{"onset",
          "when the prompt appeared, from the prompt of the run's first trial",
          "s",
          {},
          "the trial was not reached, or the block was not run"},
         [&current](const R& r) {
             // With the first onset at 5000 and this one at 7250, the cell is "2.250". A zero on
             // either side means there is no time to give, and the check keeps the subtraction
             // from using it.
             const uint32_t onset = r.written() ? r.value(BlockArray::onset) : 0;
             return onset == 0 || current.firstOnset == 0 ? ""
                                                          : Seconds(onset - current.firstOnset);
         }},
        {{"duration",
          "how long the prompt was shown: until the first key, or in a block with "
          "feedback after a wrong first key until its correction",
          "s",
          {},
          "no key was pressed, or the block was not run"},
         [key](const R& r) {
             if (key(r) == 0) {
                 return std::string();
             }
             // A correction, where there is one, ends the prompt in place of the first key: with a
             // first key at 640 ms and a correction at 1120 ms the cell is "1.120", without the
             // correction "0.640".
             const uint32_t corrected = r.value(BlockArray::correctedRt);
             return Seconds(corrected != 0 ? corrected : key(r));
         }},
        // A trial never shown is no event: its HED would tell of one.
        {{"trial_type", "the kind of block, the face masked in the noise and the prompt", "",
          typeLevels,
          "the trial was not shown (see masked_face and prompt), or the design lists fewer "
          "trials than its area holds"},
         [](const R& r) {
             return r.written() && r.value(BlockArray::onset) != 0 ? TrialType(r) : "";
         }},
        {{"response_time",
          "reaction time of the first key, from the prompt's appearance "
          "(first_rt in seconds)",
          "s",
          {},
          "no key was pressed, or the block was not run"},
         [key](const R& r) { return key(r) == 0 ? "" : Seconds(key(r)); }},
        {{"stim_file",
          "the prompt's picture, by its file name in the set of thirteen pictures",
          "",
          {},
          "the design lists fewer trials than its area holds"},
         [](const R& r) {
             // The comparison guards the index into trials; a row beyond the design's list gives
             // an empty cell.
             return r.trial < DesignTrialCount(r.design)
                        ? PictureFile(r.design.trials[r.trial]->promptIndex)
                        : "";
         }},
    };
    columns.insert(columns.begin(), leading.begin(), leading.end());

    hed["trial_type"] = HedLevels(typeHed);
    // In HED the # stands for the cell's own value, so this column takes one string where the
    // categorical columns take an object of levels.
    hed["response_time"] =
        JsonString("(Delay/# s, (Agent-action, Participant-response, (Press, Keyboard)))");
    // The keys here must equal the cell values of the response and correct columns, and the names
    // in brackets must equal those TrialColumns uses, since Sidecar finds the annotations by name.
    hed["response"] =
        HedLevels({{"D", "Agent-action, Participant-response, (Press, Keyboard-key/D)"},
                   {"K", "Agent-action, Participant-response, (Press, Keyboard-key/K)"}});
    hed["correct"] = HedLevels({{"1", "Correct-action"}, {"0", "Incorrect-action"}});
    return columns;
}

// Used twice: escaped by JsonString in the beh sidecar, and as it stands in the README.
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

// The version is cut out of ToolNameAndVersion. sizeof counts the terminating zero, so it is 17
// for the 16 letters of the name and skips the one separator after it as well. A longer separator
// or another name would need a new offset here.
std::string DatasetDescription() {
    return std::string("{\n") + "  \"Name\": \"maskface: masked emotional faces\",\n" +
           "  \"BIDSVersion\": \"" + kBidsVersion + "\",\n" + "  \"HEDVersion\": \"" + kHedVersion +
           "\",\n" + "  \"DatasetType\": \"raw\",\n" +
           "  \"GeneratedBy\": [\n    {\n      \"Name\": \"maskface-results\",\n" +
           "      \"Version\": " +
           JsonString(ToolNameAndVersion().substr(sizeof "maskface-results")) +
           ",\n      \"Description\": \"maskface-results export --bids, from the results.bin "
           "records of maskface runs\"\n    }\n  ]\n}\n";
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    // The date that stands if localtime returns null. The buffer has room for the ten characters
    // of the format and the terminating zero.
    char date[16] = "1970-01-01";
    if (local != nullptr) {
        std::strftime(date, sizeof date, "%Y-%m-%d", local);
    }
    return date;
}

// One takes the singular and all other numbers, 0 included, the plural: "0 runs", "1 run", "2
// runs".
std::string Counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The counts cover the exported runs, and a run that was interrupted and also has problems is in
// both. kReadmeLabLine has to stay last, because the text tells the lab to write its own notes
// below the final line.
std::string DatasetReadme(const std::vector<Participant>& participants, size_t runCount,
                          size_t interrupted, size_t withProblems) {
    return "maskface: masked emotional faces\n"
           "================================\n\n"
           "Behavioural data of the maskface experiment, exported by " +
           ToolNameAndVersion() + " from the program's results.bin records.\n\n" +
           kTaskDescription +
           "\n\n"
           "Contents\n--------\n\n" +
           Counted(participants.size(), "participant", "participants") + ", " +
           Counted(runCount, "run", "runs") +
           ".\n\n"
           "- participants.tsv: one row per participant; participant_id is sub- and the label,\n"
           "  lab the laboratory number typed at the start of the run. The label is the lab\n"
           "  number where that is a valid label (digits and lower-case letters); otherwise\n"
           "  its letters and digits in lower case, x and eight hex digits that stand for the\n"
           "  lab number as typed; a run without a lab number is a participant of its own,\n"
           "  nolab and eight hex digits from the run's start. A label depends on the lab\n"
           "  number alone, so it is the same in every export. Runs with the same lab number\n"
           "  are one participant's runs (run-1, run-2, ... by their start). age (in years, n/a\n"
           "  where the text typed is not a number), sex and handedness are from the runs that\n"
           "  give them; where a participant's runs disagree, from the first complete run, and\n"
           "  the export named the runs. Each run's own answers are in the _scans.tsv.\n"
           "- task-maskedfaces_beh.json: the sidecar of every beh file: each column's\n"
           "  description, units, levels and HED annotation, and the task.\n"
           "- sub-<label>/sub-<label>_scans.tsv: one row per run of the participant: its beh\n"
           "  file, acq_time (local time at the program's start), and every column of the\n"
           "  export's runs.csv: the screens' answers and times, the PC and its timer, the\n"
           "  checker's problems and how far the run got.\n"
           "- sub-<label>/beh/sub-<label>_task-maskedfaces[_run-<n>]_beh.tsv: one row per trial\n"
           "  of the run's twelve blocks: onset (seconds from the prompt of the run's first\n"
           "  trial), duration, trial_type, response_time (seconds), stim_file (the prompt's\n"
           "  picture in the set of thirteen), then the columns of the export's trials.csv.\n\n"
           "Values\n------\n\n"
           "n/a is a value the run never produced, or one a damaged record lost: a block not\n"
           "reached, a screen an interrupted run never showed, a trial without a response,\n"
           "the part of a record a torn write zeroed; each column's description in the\n"
           "sidecars says when. Text is UTF-8 (the program stores Windows-1252); a tab or line\n"
           "break typed into a text field is written as a space. File names are those given\n"
           "to the export inside its folder, else the file's name alone.\n\n"
           "Personal data\n-------------\n\n"
           "The records hold, for each run: the laboratory number the experimenter typed\n"
           "(which a lab may key to a person), the participant's age as typed, gender and\n"
           "handedness, the local date and time of the run to the millisecond, and facts of\n"
           "the PC (Windows version and service pack text, processor, screen layout). They\n"
           "hold no name. Check that sharing these fits the participants' consent; the\n"
           "laboratory number is in participants.tsv, every file's lab column and the labels.\n\n"
           "Interrupted runs, copies and damage\n-----------------------------------\n\n"
           "A run recovered after a crash (results-interrupted.bin) is exported like any other\n"
           "up to the last screen change before the program stopped; its scans row has\n"
           "interrupted 1, end_tick n/a and last_screen, the last of the 39 screens that had\n"
           "ended; blocks and screens it did not reach are n/a. " +
           Counted(interrupted, "of the runs here was", "of the runs here were") +
           " interrupted.\n\n"
           "A record whose check found problems is exported with n/a where it is damaged, the\n"
           "problems named in its scans row's problems column (" +
           Counted(withProblems, "run", "runs") +
           " here). Each run is here once: of the records of one run (the same start\n"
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
           "dataset_description.json, and below the last line of this README what it cannot\n"
           "know: the study, its participants and its ethics approval. maskface-results\n"
           "export --bids --replace keeps both, and every file and folder the lab adds\n"
           "(code/, stimuli/ ...), and writes its own files anew.\n\n" +
           kReadmeLabLine + "\n";
}

std::string ParticipantsJson(const std::vector<Column<RunRow>>& runColumns) {
    ColumnInfo lab;
    for (const Column<RunRow>& column : runColumns) {
        if (column.info.name == "lab") {
            lab = column.info;
        }
    }
    const std::vector<ColumnInfo> columns = {
        {"age",
         "the participant's age, from the number typed at \"Din alder:\"",
         "year",
         {},
         "no run of the participant holds an age typed as a number"},
        {"sex",
         "the participant's answer to \"Er du ...\" (gender)",
         "",
         {{"F", "Kvinne", "female"}, {"M", "Mann", "male"}},
         "no run of the participant holds an answer (not reached, skipped, or damaged)"},
        {"handedness",
         "the participant's answer to \"Er du ...\" (handedness)",
         "",
         {{"L", "Venstrehendt", "left-handed"},
          {"R", "Høyrehendt", "right-handed"},
          {"A", "Begge deler", "ambidextrous (both)"}},
         "no run of the participant holds an answer (not reached, skipped, or damaged)"},
        lab,
    };
    return Sidecar({{"participant_id",
                     "{\n    \"Description\": \"sub- and the participant's label, from its lab "
                     "number (see the README)\"\n  }"}},
                   columns);
}

}  // namespace

// "12" stays "12", "AB-7" becomes "ab7x" and eight hex digits, and an empty lab number gives
// "nolab" and eight hex digits. The label must depend on nothing else, such as the order or number
// of runs, to stay the same across exports.
std::string ParticipantLabel(const std::string& lab, const ResultsRecord& firstRun) {
    if (IsLabelText(lab)) {
        return lab;
    }
    if (lab.empty()) {
        return "nolab" + ShortHash(std::to_string(firstRun.startTick) + " " +
                                   IsoLocalTime(firstRun.localTime));
    }
    std::string kept;
    // Characters outside ASCII letters and digits are dropped from the readable part but still
    // count in the hash, which is taken over the text as typed. That keeps "A-1" apart from "A1",
    // and a text of signs alone still gets x and its hash.
    for (char c : lab) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')) {
            kept += c;
        } else if (c >= 'A' && c <= 'Z') {
            kept += static_cast<char>(c - 'A' + 'a');
        }
    }
    return kept + "x" + ShortHash(lab);
}

// Reads an age as blanks, a whole number, an optional decimal part and an optional unit, and gives
// an empty text for anything else. " 023,50 år" becomes "23.50", "25,0" becomes "25", and "25-30"
// is refused at the hyphen. The helpers share the position i, so the order of the calls is the
// grammar.
std::string NumericAge(const std::string& typed) {
    size_t i = 0;
    auto space = [&] {
        while (i < typed.size() && (typed[i] == ' ' || typed[i] == '\t')) {
            ++i;
        }
    };
    auto digits = [&] {
        const size_t from = i;
        while (i < typed.size() && typed[i] >= '0' && typed[i] <= '9') {
            ++i;
        }
        return typed.substr(from, i - from);
    };
    space();
    const std::string whole = digits();
    // Three digits at most also keeps stoi below from overflowing.
    if (whole.empty() || whole.size() > 3) {
        return "";
    }
    // Going through a number drops leading zeros, so "07" and "7" count as the same age when runs
    // are compared.
    std::string number = std::to_string(std::stoi(whole));
    if (i < typed.size() && (typed[i] == '.' || typed[i] == ',')) {
        ++i;
        const std::string part = digits();
        if (part.empty()) {
            return "";
        }
        // A decimal part of zeros is dropped, so "25,0" does not contradict "25" in another run.
        if (part.find_first_not_of('0') != std::string::npos) {
            number += "." + part;
        }
    }
    space();
    // A unit after the number: letters only ("år", "years").
    for (; i < typed.size(); ++i) {
        const auto c = static_cast<unsigned char>(typed[i]);
        // Bytes from 0x80 up belong to UTF-8 letters such as the å of "år". A digit is not
        // accepted here, so "25 30" gives no age.
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        if (!letter && c != ' ' && c != '.') {
            return "";
        }
    }
    // The limit applies to the whole part: 150 is kept and 151 gives an empty text.
    return std::stoi(whole) <= 150 ? number : "";
}

// Fills files with the whole dataset, or returns false on a label clash before anything has been
// added to it. Disagreements between a participant's runs go to warn and do not stop the export.
bool BuildDataset(const std::vector<BidsRun>& runs, const ResultsContent& content,
                  std::vector<DatasetFile>& files, std::ostream& warn, std::ostream& err) {
    const std::vector<Participant> participants = GroupParticipants(runs);
    // Different lab numbers can still meet in one label, for instance when one is typed exactly as
    // another's hashed label. Both would write to the same paths, so the export stops. Comparing
    // neighbours is enough because GroupParticipants sorts by label.
    for (size_t k = 1; k < participants.size(); ++k) {
        if (participants[k].label == participants[k - 1].label) {
            err << "lab numbers \"" << ConsoleText(participants[k - 1].lab) << "\" and \""
                << ConsoleText(participants[k].lab) << "\" give the same label sub-"
                << participants[k].label << "; no dataset written\n";
            return false;
        }
    }
    // Declared before both column lists, whose cell functions refer to it, and changed in place
    // for each run below.
    CurrentRun current;
    std::map<std::string, std::string> hed;
    const std::vector<Column<TrialRow>> behColumns = BehColumns(content, current, hed);
    std::vector<Column<RunRow>> runColumns = RunColumns(content);
    NumberRuns(runColumns, current);

    size_t interrupted = 0;
    size_t withProblems = 0;
    std::string participantsTsv = "participant_id\tage\tsex\thandedness\tlab\n";
    for (const Participant& participant : participants) {
        const Demographics d = ParticipantDemographics(participant, warn);
        participantsTsv += TsvCell("sub-" + participant.label) + "\t" + TsvCell(d.age) + "\t" +
                           TsvCell(d.sex) + "\t" + TsvCell(d.handedness) + "\t" +
                           TsvCell(participant.lab) + "\n";

        const std::string subject = "sub-" + participant.label;
        // The first two names are written by hand and must match the two cells put in front of
        // TsvLine further down and the leading fields of scansSidecar.
        std::string scans = "filename\tacq_time\t" + TsvHeader(runColumns);
        for (size_t k = 0; k < participant.runs.size(); ++k) {
            const BidsRun& run = *participant.runs[k];
            interrupted += run.check.progress.interrupted ? 1 : 0;
            withProblems += run.check.problems.empty() ? 0 : 1;
            // Both values must be set before the first TsvLine of this run. The first onset takes
            // a pass of its own over the trials, since the rows already need it while they are
            // being written.
            current.runNumber = static_cast<uint32_t>(k + 1);
            current.firstOnset = FirstOnset(run, content);
            const std::string name = BehFileName(participant, k);
            // The header goes in first, so a run in which no trial was shown still gets its file,
            // with that one line.
            std::string trials = TsvHeader(behColumns);
            // A row per trial shown: one never shown is no event (and HED
            // tools take every row for one at its onset).
            ForEachTrial(
                SharedFileName(run.file), run.record, run.check, content,
                [&](const TrialRow& row) {
                    if (row.written() && row.value(BlockArray::onset) != 0) {
                        trials += TsvLine(behColumns, row);
                    }
                },
                run.frames);
            files.push_back({subject + "/beh/" + name + ".tsv", trials});
            // The path is relative to the participant's folder, where the scans file lies, and so
            // lacks the sub- folder that files carries.
            scans += "beh/" + name + ".tsv\t" +
                     TsvCell(AcquisitionTime(run.record.record.localTime)) + "\t" +
                     TsvLine(runColumns,
                             RunRow{PathToUtf8(SharedFileName(run.file)), run.record, run.check});
        }
        files.push_back({subject + "/" + subject + "_scans.tsv", scans});
    }
    const std::string scansSidecar = Sidecar(
        {{"filename", "{\n    \"Description\": \"the run's trials, its _beh.tsv file\"\n  }"},
         {"acq_time",
          "{\n    \"Description\": \"local date and time at the program's start. n/a: the record "
          "holds no valid date\"\n  }"}},
        InfosOf(runColumns));
    // Placed at the top of the dataset, this one sidecar applies to all beh files of the task, as
    // BIDS lets a file there describe those below it. It needs hed as BehColumns filled it.
    const std::string behSidecar = Sidecar(
        {{"TaskName", JsonString(kBidsTask)}, {"TaskDescription", JsonString(kTaskDescription)}},
        InfosOf(behColumns), hed);
    files.push_back({"dataset_description.json", DatasetDescription()});
    files.push_back(
        {"README", DatasetReadme(participants, runs.size(), interrupted, withProblems)});
    files.push_back(
        {"CHANGES", "1.0.0 " + Today() + "\n  - Exported by " + ToolNameAndVersion() + ".\n"});
    files.push_back({"participants.tsv", participantsTsv});
    files.push_back({"participants.json", ParticipantsJson(runColumns)});
    files.push_back({"scans.json", scansSidecar});
    files.push_back({std::string("task-") + kBidsTask + "_beh.json", behSidecar});
    return true;
}

// The one place where an empty value turns into n/a, so cell functions can return an empty text
// for a missing value.
std::string TsvCell(const std::string& utf8) {
    if (utf8.empty()) {
        return "n/a";
    }
    std::string cell = utf8;
    // Going byte by byte cannot split a character, as the bytes of a multi-byte UTF-8 character
    // are all 0x80 or above. The length is kept: a CR LF becomes two spaces.
    for (char& c : cell) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return cell;
}

bool WriteBidsDataset(const std::string& target, bool replace, const std::vector<BidsRun>& runs,
                      const ResultsContent& content, std::ostream& out, std::ostream& err) {
    std::vector<DatasetFile> files;
    if (runs.empty()) {
        // The folder is still tidied of what an earlier, stopped export left.
        TidyDatasetFolder(target, out, err);
        err << target << ": no run to export; no dataset written\n";
        return false;
    }
    // Warnings and errors share one stream here. After a label clash the function returns before
    // PlaceDataset, so an incomplete set of files is not handed on.
    if (!BuildDataset(runs, content, files, err, err)) {
        return false;
    }
    return PlaceDataset(target, replace, files, out, err);
}

}  // namespace results_tool

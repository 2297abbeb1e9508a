/*
 * Defines the columns of the trial, run and provenance tables, pairing the text the codebook
 * prints with a function that makes the cell from a row. The three tables open with the same file
 * and run columns from RunIdentity, so their rows can be matched; TrialColumns ends with the frame
 * log's columns from FrameColumns. The order of a vector is the order of the cells, because header
 * and rows are both made from it. The recurring care is the empty cell: a value not recorded, or
 * lost to a tear, must not come out as a 0 that reads as data.
 */
#include "export/export_columns.h"

#include <algorithm>

#include "common/path_names.h"
#include "export/csv_export.h"
#include "reading/block_facts.h"

namespace results_tool {

namespace {

std::string Number(uint64_t value) {
    return std::to_string(value);
}

// For the window and layout edges, which can lie left of or above the origin. Sent through Number,
// -8 would widen to 18446744073709551608.
std::string SignedNumber(int64_t value) {
    return std::to_string(value);
}

// 0 stands for "nothing recorded" in the block arrays and the progress.
std::string NonZero(uint32_t value) {
    return value == 0 ? "" : Number(value);
}

// Drops the contrast: the low and the full picture of an expression get one name, and
// MaskedFaceRelation depends on that. An index without a case comes out as its number, so an
// unexpected value stays visible in the CSV.
std::string FaceName(uint32_t index) {
    switch (index) {
        case kNoFace:
            return "none";
        case kHappyLow:
        case kHappyFull:
            return "happy";
        case kAngryLow:
        case kAngryFull:
            return "angry";
        case kNeutralLow:
            return "neutral";
        case kPressNow:
            return "press";
        default:
            return std::to_string(index);
    }
}

// A slot that was never filled also holds 0 and would read as D. Callers must first make sure that
// the block was written and, for a response, that a key was pressed.
std::string KeyName(uint32_t key) {
    return key == 0 ? "D" : "K";
}

// Gives an empty string for a record without problems, which the codebook explains as a sound
// record.
std::string JoinProblems(const RecordCheck& check) {
    std::string joined;
    for (const std::string& problem : check.problems) {
        joined += (joined.empty() ? "" : "; ") + problem;
    }
    return joined;
}

// How the masked faces of a Left-right design stand to its prompts; the first
// trial with a face tells it.
std::string MaskedFaceRelation(const TrialBlockRecord& design) {
    // The list ends at a null pointer, not at a count, so the designs need that closing null after
    // their last trial.
    for (uint32_t t = 0; design.trials[t] != nullptr; ++t) {
        const TrialSpec& trial = *design.trials[t];
        if (trial.faceIndex == kNoFace) {
            continue;
        }
        // Tested before the comparison below: "neutral" equals neither "happy" nor "angry", so a
        // neutral face would otherwise be called the opposite expression.
        if (trial.faceIndex == kNeutralLow) {
            return "a neutral face";
        }
        // Compares names, not indices. A masked kHappyLow and a prompt kHappyFull are different
        // indices, but both are "happy" and so count as the same expression.
        return FaceName(trial.faceIndex) == FaceName(trial.promptIndex) ? "the prompt's expression"
                                                                        : "the opposite expression";
    }
    return "none";
}

// What a condition runs, from its designs: the masked face's relation to the
// prompt in its Left-right blocks, per face duration.
std::string ConditionGloss(const ResultsContent& content, uint32_t condition) {
    // A vector searched in a line, not a set, so that the pairs stay in the order in which the
    // blocks first show them. With twelve blocks at most the search costs nothing that matters.
    std::vector<std::pair<uint32_t, std::string>> seen;
    for (uint32_t position = 1; position <= kBlockPositions; ++position) {
        const TrialBlockRecord& design =
            content.designs[content.designAreaAt(condition, position) - 1];
        // Recognition blocks are left out because their prompt is the "press now" picture, not a
        // face. Its name matches no expression, so MaskedFaceRelation would call a happy or angry
        // face there the opposite one.
        if (std::string(FamilyOf(design)) != "left-right") {
            continue;
        }
        const std::pair<uint32_t, std::string> pool{design.faceDuration,
                                                    MaskedFaceRelation(design)};
        // Blocks that share both duration and relation add one entry between them. The same
        // relation at another duration is a new entry.
        if (std::find(seen.begin(), seen.end(), pool) == seen.end()) {
            seen.push_back(pool);
        }
    }
    std::string gloss = "masked face of the Left-right blocks:";
    for (size_t k = 0; k < seen.size(); ++k) {
        // The first entry follows the colon after a space, the later ones after a comma. The pairs
        // (20, "the prompt's expression") and (30, "a neutral face") give "...blocks: the prompt's
        // expression at 20 ms, a neutral face at 30 ms".
        gloss += (k == 0 ? " " : ", ") + seen[k].second + " at " + Number(seen[k].first) + " ms";
    }
    return gloss;
}

// The glosses are worked out from the designs, so they follow the content when it changes. The
// content must therefore be able to answer designAreaAt for all six conditions, whichever of them
// the runs used.
std::vector<Level> ConditionLevels(const ResultsContent& content) {
    std::vector<Level> levels;
    for (uint32_t condition = 1; condition <= 6; ++condition) {
        levels.push_back({Number(condition), "", ConditionGloss(content, condition)});
    }
    return levels;
}

// The answer of a message or title screen: its one button or a skip.
std::vector<Level> ButtonLevels(const std::string& button) {
    // A level is the value in the cell, the text the participant saw, and the meaning in English.
    // The button's value is 0, which is why addScreen can't take an answer of 0 as a sign that the
    // screen was missed.
    return {{"0", button, "clicked to go on"},
            {"999", "", "skipped by the experimenter (operator build)"}};
}

// The skip level for the questions with several choices. ButtonLevels spells out the same entry,
// so a change of code or wording has to be made in both places.
const Level kSkipped = {"999", "", "skipped by the experimenter (operator build)"};

// Why a screen's cells are empty: never reached, or lost.
const char kScreenMissing[] =
    "the run ended before the screen (an interrupted run), or the record is torn there";

// A record's field's offset in it.
uint32_t OffsetIn(const ResultsRecord& record, const void* field) {
    // The field must lie inside this very record, not in a copy of it: the difference of two
    // unrelated addresses means nothing. That is why the cell functions below hold the record and
    // its parts by reference.
    return static_cast<uint32_t>(static_cast<const char*>(field) -
                                 reinterpret_cast<const char*>(&record));
}

// Whether a tear lost the record's field: its value is not known.
template <class Field>
bool Lost(const RunRow& r, const Field& field) {
    // The field comes in by reference, so sizeof gives its full size in the record. An array such
    // as szCSDVersion keeps its array type here and is tested over its whole length, not over the
    // size of a pointer.
    return LostToTear(r.check, OffsetIn(r.fileRecord.record, &field), sizeof field);
}

// A cell of the record's, empty where a tear lost it.
template <class Field>
std::string Kept(const RunRow& r, const Field& field, std::string cell) {
    // The caller has already made the cell's text by the time the tear is tested. The expression
    // passed in therefore runs on lost bytes too, and its result is then dropped.
    return Lost(r, field) ? "" : cell;
}

// The time column of a screen, described.
std::string ScreenTime(const std::string& screen) {
    // Keeps the wording of the time columns alike; the argument is a noun phrase that must fit
    // after "time on".
    return "time on " + screen + ", from its start to the answer (system tick count)";
}

// Names a run's file and place; the first columns of both files.
template <class Row>
std::vector<Column<Row>> RunIdentity() {
    // A template because three row types use it; a row type needs a member file and a member
    // fileRecord with the run's number. Run numbers start again in each file, so a run is named by
    // the two columns together.
    return {
        {{"file",
          "the results file the run was read from: as given on the command line where that "
          "names it inside the current folder, else relative to it, else by its file name (no "
          "path of the PC)",
          "",
          {},
          ""},
         [](const Row& r) { return r.file; }},
        {{"run", "the run's place in its file, counting from 1", "", {}, ""},
         [](const Row& r) { return Number(r.fileRecord.run); }},
    };
}

}  // namespace

// The arrays are indexed by the trial's place in the design's list, so this passes trial and not
// trialPosition. For a drawn block shown in the order 5, 2, ..., the first row has trialPosition 0
// and reads slot 5. Ask written() first, since the result alone does not tell an empty slot from a
// real 0.
uint32_t TrialRow::value(BlockArray array) const {
    return AreaValue(fileRecord.record, area, array, trial);
}

// The record holds its text in Windows-1252, while the CSV is UTF-8; Norwegian letters would come
// out wrong without the conversion. Size is that of the whole field, so callers pass sizeof of the
// array itself.
std::string RecordTextUtf8(const char* field, size_t size) {
    return Cp1252ToUtf8(RecordText(field, size));
}

// The content is read while the table is built, for the condition's glosses. The cell functions
// work from the row they are given, so the finished columns do not refer back to the content
// passed here.
std::vector<Column<TrialRow>> TrialColumns(const ResultsContent& content) {
    using R = TrialRow;
    // For correct_key, which depends on the block alone: it is filled for an unanswered trial of a
    // written block too. The columns about the participant's key have their own wording, with the
    // case that no key was pressed.
    const char kNoResponse[] = "the block was not run (block_status not_reached or damaged)";
    std::vector<Column<R>> columns = RunIdentity<R>();
    const std::vector<Column<R>> rest = {
        {{"lab",
          "the laboratory number typed by the experimenter (as typed; text)",
          "",
          {},
          "the experimenter typed nothing"},
         [](const R& r) {
             return RecordTextUtf8(r.fileRecord.record.labNumber,
                                   sizeof r.fileRecord.record.labNumber);
         }},
        {{"condition", "the experimental condition chosen at the start (1 to 6)", "",
          ConditionLevels(content), ""},
         [](const R& r) { return Number(r.fileRecord.record.condition); }},
        {{"local_time",
          "local date and time at the program's start (ISO 8601, milliseconds)",
          "",
          {},
          ""},
         [](const R& r) { return IsoLocalTime(r.fileRecord.record.localTime); }},
        {{"block_position", "the block's place in the run, 1 to 12", "", {}, ""},
         [](const R& r) { return Number(r.position); }},
        {{"design_area", "the block's design and results area in results.bin, 1 to 26", "", {}, ""},
         [](const R& r) { return Number(r.area); }},
        {{"design",
          "the block design's name",
          "",
          {},
          "the content it was read with has no names (never in maskface-results)"},
         [](const R& r) { return Cp1252ToUtf8(r.design.name != nullptr ? r.design.name : ""); }},
        {{"family",
          "the kind of block",
          "",
          {{"left-right",
            "Trykk \"D\" dersom bildet er POSITIVT / Trykk \"K\" dersom bildet er NEGATIVT",
            "the prompt is a full-contrast face: D for a positive (happy), K for a negative "
            "(angry) face"},
           {"recognition",
            "Trykk \"D\" dersom støyen inneholdt et POSITIVT bild / ... NEGATIVT bild",
            "the prompt is the picture \"Trykk nå!\": D if the noise held a positive, K if a "
            "negative face"}},
          ""},
         [](const R& r) { return std::string(FamilyOf(r.design)); }},
        {{"face_duration",
          "how long each of the ten face frames of a trial lasts (the noise masks "
          "take the rest of each 100 ms cycle)",
          "ms",
          {},
          ""},
         [](const R& r) { return Number(r.design.faceDuration); }},
        {{"faces_shown",
          "how many of the ten face frames of a trial show the masked face (the last "
          "ones; the first show none)",
          "",
          {},
          ""},
         [](const R& r) { return Number(10 - r.design.hiddenFaceFrames); }},
        {{"feedback",
          "whether a wrong key shows a red X and must be corrected",
          "",
          {{"1", "Feil (rød \"X\") må korrigeres.", "with feedback: a wrong key must be corrected"},
           {"0", "Det vil ikke være noe feedback.", "without feedback"}},
          ""},
         [](const R& r) { return Number(r.design.feedback); }},
        {{"block_status",
          "how far the block got",
          "",
          {{"complete", "", "every trial answered"},
           {"partial", "", "started, some trial unanswered (the run was stopped in the block)"},
           {"not_reached", "", "the run ended before the block"},
           {"damaged", "", "the block's results area is inconsistent: its values are not trusted"}},
          ""},
         [](const R& r) { return std::string(BlockStatus(r.fileRecord.record, r.area, r.state)); }},
        {{"trial_position",
          "the trial's place in the order shown, from 0",
          "",
          {},
          "the block was not run: its trials are listed by trial_index"},
         [](const R& r) { return r.written() ? Number(r.trialPosition) : ""; }},
        {{"trial_index",
          "the trial's index in the design's trial list, from 0 (as in results.bin)",
          "",
          {},
          ""},
         [](const R& r) { return Number(r.trial); }},
        {{"masked_face",
          "the low-contrast face flashed in the noise",
          "",
          {{"happy", "", "happy face"},
           {"angry", "", "angry face"},
           {"neutral", "", "neutral face"},
           {"none", "", "no face in the noise"}},
          "the design lists fewer trials than its area holds"},
         [](const R& r) {
             // The row's index runs up to the size of the results area, which can exceed the
             // design's list. With, say, 20 trials listed in an area of 24, indices 20 to 23 give
             // an empty cell; without the test, index 20 would follow the null pointer that ends
             // the list.
             return r.trial < DesignTrialCount(r.design)
                        ? FaceName(r.design.trials[r.trial]->faceIndex)
                        : "";
         }},
        {{"prompt",
          "the picture after the noise, to which the participant responds",
          "",
          {{"happy", "", "full-contrast happy face (key D)"},
           {"angry", "", "full-contrast angry face (key K)"},
           {"press", "Trykk nå!", "\"press now\": report the masked face"}},
          "the design lists fewer trials than its area holds"},
         [](const R& r) {
             // The same limit as for masked_face: both pictures come from the design, not from the
             // record, so they are filled even for a block that was not run.
             return r.trial < DesignTrialCount(r.design)
                        ? FaceName(r.design.trials[r.trial]->promptIndex)
                        : "";
         }},
        {{"correct_key",
          "the key that is right for the trial",
          "",
          {{"D", "POSITIVT", "positive (happy)"}, {"K", "NEGATIVT", "negative (angry)"}},
          kNoResponse},
         [](const R& r) { return r.written() ? KeyName(r.value(BlockArray::correctKey)) : ""; }},
        {{"response",
          "the participant's first key",
          "",
          {{"D", "POSITIVT", "positive (happy)"}, {"K", "NEGATIVT", "negative (angry)"}},
          "no key was pressed (the run was stopped first), or the block was not run"},
         [](const R& r) {
             // The response slot can't show that it is empty, because 0 is the key D. The reaction
             // time decides: a firstRt of 0 gives an empty cell, while a firstRt of 412 with a
             // response of 0 gives "D".
             return r.written() && r.value(BlockArray::firstRt) != 0
                        ? KeyName(r.value(BlockArray::response))
                        : "";
         }},
        {{"first_rt",
          "reaction time of the first key, from the prompt's appearance (multimedia "
          "timer)",
          "ms",
          {},
          "no key was pressed, or the block was not run"},
         [](const R& r) { return r.written() ? NonZero(r.value(BlockArray::firstRt)) : ""; }},
        {{"corrected_rt",
          "time of the last key after a wrong first key (its correction), from the "
          "prompt's appearance",
          "ms",
          {},
          "the first key was right or the block has no feedback, or the block was not run"},
         [](const R& r) { return r.written() ? NonZero(r.value(BlockArray::correctedRt)) : ""; }},
        {{"correct",
          "whether the first key was the right one",
          "",
          {{"1", "", "right"}, {"0", "", "wrong"}},
          "no key was pressed, or the block was not run"},
         [](const R& r) {
             // As with the response, 0 is a real value here (wrong), so the reaction time tells
             // whether there was an answer to judge. Otherwise unanswered trials would be counted
             // as errors.
             return r.written() && r.value(BlockArray::firstRt) != 0
                        ? Number(r.value(BlockArray::correct))
                        : "";
         }},
        {{"onset",
          "when the prompt appeared (multimedia timer clock, counting from the PC's start)",
          "ms",
          {},
          "the trial was not reached, or the block was not run"},
         [](const R& r) { return r.written() ? NonZero(r.value(BlockArray::onset)) : ""; }},
    };
    // The identity columns stay in front, then the trial's own, then the frame log's. Anything
    // that reads the CSV by column number depends on this order.
    columns.insert(columns.end(), rest.begin(), rest.end());
    const std::vector<Column<R>> frames = FrameColumns();
    columns.insert(columns.end(), frames.begin(), frames.end());
    return columns;
}

// Makes one column per name in FrameCellNames and derives its description from the name. Three
// names are matched whole; the rest are taken apart by their ending. Column k shows cell k of the
// log's row, so the names must stand in the order of the cells.
std::vector<Column<TrialRow>> FrameColumns() {
    using R = TrialRow;
    const std::string kNoRow =
        "the trial has no row in the frame log (no results-frames.csv beside the results file, "
        "a program older than the log, a write that failed, or the block was not run)";
    // Extends kNoRow: these cells can be empty even where the log has a row, because the counts
    // need a refresh clock.
    const std::string kNoClock = kNoRow + ", or no refresh clock could be read";
    std::vector<Column<R>> columns;
    const std::vector<std::string>& names = FrameCellNames();
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string& name = names[k];
        ColumnInfo info;
        info.name = name;
        if (name == "refresh_clock") {
            info.description =
                "the refresh clock the trial's refreshes were counted by (frame log)";
            // The only one of the frame columns with a value for a missing clock: "none" is a cell
            // in its own right, while the columns that depend on the clock are then empty.
            info.levels = {
                {"compositor_clock", "", "the compositor's timing (DwmGetCompositionTimingInfo)"},
                {"kernel_vblank", "",
                 "the vertical blanks the frame-locked program waited for "
                 "(D3DKMTWaitForVerticalBlankEvent)"},
                {"none", "", "no clock: the refreshes are not known"}};
            info.missing = kNoRow + "; also for a row the recovery wrote from a checkpoint";
        } else if (name == "refresh_hz") {
            info.description = "the refresh clock's rate, three decimals (frame log)";
            info.unit = "Hz";
            info.missing = kNoClock;
        } else if (name == "frames_exact") {
            info.description =
                "whether every face and mask frame of the trial was on the screen for exactly its "
                "nominal whole number of refreshes (frame log); at a rate where a duration is no "
                "whole number of refreshes (40 ms at 60 Hz) no frame can be, and this is 0";
            info.levels = {{"1", "", "every face and mask frame exact"},
                           {"0", "", "some face or mask frame off its nominal refreshes"}};
            info.missing = kNoClock;
        } else if (name.size() > 13 && name.compare(name.size() - 13, 13, "_code_sent_us") == 0) {
            // The suffix "_code_sent_us" has 13 characters, so "prompt_code_sent_us" (19) leaves
            // "prompt". The test above asks for more than 13, which keeps the subtraction from
            // wrapping below zero and makes sure that a step is left.
            const std::string step = name.substr(0, name.size() - 13);
            std::string what = step;
            // Makes the step readable: a step spelled "mask_2" would be described as "mask 2". The
            // plain names fixation and prompt are replaced by fuller words just below.
            for (char& c : what) {
                c = c == '_' ? ' ' : c;
            }
            if (step == "fixation") {
                what = "the fixation cross";
            } else if (step == "prompt") {
                what = "the prompt";
            }
            // The blank has a column like the other steps but no event code, so its text says so
            // instead of describing a time that can't occur.
            info.description = step == "blank"
                                   ? std::string(
                                         "the blank after the cross has no event code: "
                                         "always empty (frame log)")
                                   : what +
                                         ": when its event code was handed to the serial port "
                                         "(--trigger-port), in "
                                         "microseconds of the PC's performance counter "
                                         "(QueryPerformanceCounter), the "
                                         "clock the program timed the drawing by (frame log)";
            info.unit = "microseconds";
            info.missing = kNoRow +
                           ", or no --trigger-port, a step without a code (a face frame that "
                           "does not show the face), or the code failed";
        } else {
            // "_first_refresh" has 14 characters. A name that reaches this branch without that
            // ending is taken as a count of refreshes.
            const bool first =
                name.size() > 14 && name.compare(name.size() - 14, 14, "_first_refresh") == 0;
            // The other ending is 10 characters long, the length of "_refreshes":
            // "prompt_first_refresh" (20) and "prompt_refreshes" (16) both leave "prompt". A new
            // kind of name in FrameCellNames needs a branch of its own above, or it lands here,
            // loses its last 10 characters and is described as a count.
            const std::string step = name.substr(0, name.size() - (first ? 14 : 10));
            std::string what = step;
            for (char& c : what) {
                c = c == '_' ? ' ' : c;
            }
            if (step == "fixation") {
                what = "the fixation cross";
            } else if (step == "blank") {
                what = "the blank after the cross";
            } else if (step == "prompt") {
                what = "the prompt";
            }
            // The prompt's count alone gets the added remark, because how long the prompt stays
            // depends on the response and not on a set duration.
            info.description =
                first ? what +
                            ": the refresh it was first shown on, counted from the refresh the "
                            "cross was first shown on (0) (frame log)"
                      : what + ": how many refreshes it was on the screen" +
                            (step == "prompt" ? std::string(" (until the picture after the "
                                                            "response replaced it)")
                                              : std::string()) +
                            " (frame log)";
            info.unit = "refreshes";
            info.missing = kNoClock;
        }
        // The index is captured by value, since the function runs long after the loop has ended. A
        // trial without a log row has a null pointer, and a row with fewer cells than names leaves
        // the columns past its end empty.
        columns.push_back({info, [k](const R& r) {
                               return r.frames != nullptr && k < r.frames->cells.size()
                                          ? r.frames->cells[k]
                                          : std::string();
                           }});
    }
    return columns;
}

// Builds the table through two helpers: add for a single column, addScreen for a screen's answer
// and time. The calls stand in the order of the CSV's columns. A last pass over the finished table
// completes the text on missing start-up facts.
std::vector<Column<RunRow>> RunColumns(const ResultsContent& content) {
    using R = RunRow;
    // The written return type matters. Without it the lambda would return a copy of the record,
    // and the offset that Kept works out from a field's address would be measured between two
    // different objects.
    auto record = [](const R& r) -> const ResultsRecord& { return r.fileRecord.record; };
    std::vector<Column<R>> columns = RunIdentity<R>();
    // Captures the vector by reference and is used during this call alone. What it stores are the
    // cell functions, which must own whatever they need, hence their captures by value.
    auto add = [&](ColumnInfo info, std::function<std::string(const R&)> cell) {
        columns.push_back({std::move(info), std::move(cell)});
    };
    // A screen's answer and its time: answer points into the record.
    using ScreenOf = std::function<const ScreenResult&(const ResultsRecord&)>;
    // Adds the answer's column and then the time's, so the two stay side by side. The screen
    // argument picks the result out of a record and must return a reference into that record; it
    // is copied into both cells because they outlive this call.
    auto addScreen = [&](const std::string& stem, const std::string& answerName,
                         const std::string& what, std::vector<Level> levels, ScreenOf screen) {
        // A screen the run never reached holds 0 in both slots.
        auto reached = [=](const R& r) {
            const ScreenResult& result = screen(record(r));
            // Tests the answer and the time as one piece: a tear that touches either of them
            // empties both cells, so half a result does not appear.
            return !LostToTear(r.check, OffsetIn(record(r), &result), sizeof result) &&
                   (result.answer != 0 || result.time != 0);
        };
        // An answer of 0 with a time of 1500 is a click on the button and gives "0". Only when
        // both slots are 0 was the screen missed, and the cell is then empty.
        add({answerName, "answer of " + what, "", std::move(levels), kScreenMissing},
            [=](const R& r) { return reached(r) ? Number(screen(record(r)).answer) : ""; });
        // Uses the same test as the answer, not NonZero: a screen with answer 999 and time 0 was
        // reached, and its time is written as "0".
        add({stem + "_time", ScreenTime(what), "ms", {}, kScreenMissing},
            [=](const R& r) { return reached(r) ? Number(screen(record(r)).time) : ""; });
    };

    // Taken from the file record beside the run, not from the record's own bytes, so there is no
    // tear to test for.
    add({"offset", "the record's byte offset in its file", "bytes", {}, ""},
        [](const R& r) { return Number(r.fileRecord.offset); });
    add({"condition", "the experimental condition chosen at the start (1 to 6)", "",
         ConditionLevels(content), ""},
        [=](const R& r) { return Number(record(r).condition); });
    // Number and not NonZero: a time of 0 is kept as "0", and a tear is the one reason for an
    // empty cell.
    add({"condition_time",
         ScreenTime("the condition's selector"),
         "ms",
         {},
         "the record is torn there"},
        [=](const R& r) {
            return Kept(r, record(r).conditionTime, Number(record(r).conditionTime));
        });
    add({"lab",
         "the laboratory number typed by the experimenter (as typed; text)",
         "",
         {},
         "the experimenter typed nothing"},
        [=](const R& r) {
            return RecordTextUtf8(record(r).labNumber, sizeof record(r).labNumber);
        });
    // Two things empty this cell: a tear, caught by Kept, and a stored 0, caught by NonZero, which
    // stands for a screen that was not reached.
    add({"lab_time", ScreenTime("the laboratory number's screen"), "ms", {}, kScreenMissing},
        [=](const R& r) {
            return Kept(r, record(r).labNumberTime, NonZero(record(r).labNumberTime));
        });
    // The names count from 1 and the array from 0, so title_1 reads titleResults[0] and title_12
    // reads titleResults[11]. The index is captured by value because the loop is over when the
    // cells are made.
    for (uint32_t k = 1; k <= 12; ++k) {
        const std::string stem = "title_" + Number(k);
        addScreen(stem, stem + "_answer", "the title screen \"Blokk " + Number(k) + " av 12\"",
                  ButtonLevels("Fortsett"), [k](const ResultsRecord& r) -> const ScreenResult& {
                      return r.titleResults[k - 1];
                  });
    }
    // There are eight introductions to twelve title screens, so this loop has its own limit and
    // can't be joined with the one above.
    for (uint32_t k = 1; k <= 8; ++k) {
        const std::string stem = "intro_" + Number(k);
        addScreen(stem, stem + "_answer", "the introduction to block " + Number(k),
                  ButtonLevels("Fortsett"), [k](const ResultsRecord& r) -> const ScreenResult& {
                      return r.introResults[k - 1];
                  });
    }
    addScreen(
        "demography_intro", "demography_intro_answer",
        "the introduction to the questionnaire (\"DEMOGRAFI\")", ButtonLevels("Gå videre"),
        [](const ResultsRecord& r) -> const ScreenResult& { return r.demographyIntroResult; });
    // The answer is the datum here, so its column is called plainly "gender", without "_answer";
    // the time is still "gender_time". The choices count from 1, unlike the single button of a
    // message screen, which gives 0.
    addScreen("gender", "gender", "the question \"Er du ...\" (gender)",
              {{"1", "Kvinne", "woman"}, {"2", "Mann", "man"}, kSkipped},
              [](const ResultsRecord& r) -> const ScreenResult& { return r.genderResult; });
    // The question's words are the same as for gender, so the description names the subject in
    // brackets to tell the two apart.
    addScreen("handedness", "handedness", "the question \"Er du ...\" (handedness)",
              {{"1", "Venstrehendt", "left-handed"},
               {"2", "Høyrehendt", "right-handed"},
               {"3", "Begge deler", "both"},
               kSkipped},
              [](const ResultsRecord& r) -> const ScreenResult& { return r.handednessResult; });
    // Added by hand and not through addScreen, because the answer is typed text in a field of its
    // own instead of a number in a ScreenResult. Text and time are tested separately, so one can
    // be present without the other.
    add({"age",
         "the age typed by the participant at \"Din alder:\" (as typed; text)",
         "years",
         {},
         "the participant typed nothing, or the run ended before the question, or the record is "
         "torn there"},
        [=](const R& r) {
            const ResultsRecord& run = record(r);
            // The array's name turns into a pointer to its first character, which lies at the
            // field's own offset, while sizeof still gives the length of the whole array.
            return LostToTear(r.check, OffsetIn(run, run.age), sizeof run.age)
                       ? ""
                       : RecordTextUtf8(run.age, sizeof run.age);
        });
    add({"age_time", ScreenTime("the age's screen"), "ms", {}, kScreenMissing},
        [=](const R& r) { return Kept(r, record(r).ageTime, NonZero(record(r).ageTime)); });
    addScreen("goodbye", "goodbye_answer", "the closing screen (\"Da er du ferdig.\")",
              ButtonLevels("Fullfør"),
              [](const ResultsRecord& r) -> const ScreenResult& { return r.goodbyeResult; });
    // Written with Number, so that a tick count of 0 would stay visible; the end tick below treats
    // 0 as "not saved" instead.
    add({"start_tick", "the system tick count at the program's start", "ms", {}, ""},
        [=](const R& r) { return Kept(r, record(r).startTick, Number(record(r).startTick)); });
    add({"end_tick",
         "the system tick count at the final save",
         "ms",
         {},
         "the run was recovered after a crash, never saved (see interrupted)"},
        [=](const R& r) { return NonZero(record(r).endTick); });
    // The names here and the pointers in the cell function are matched by position. Changing the
    // order of one list without the other would put the right numbers under the wrong headings.
    const char* layout[] = {"left", "top", "width", "height"};
    for (int k = 0; k < 4; ++k) {
        add({std::string("layout_") + layout[k],
             std::string("the ") + layout[k] +
                 " of the 1024 x 768 design area, scaled to the display and centred in the window",
             "pixels",
             {},
             ""},
            [=](const R& r) {
                // A reference into the record, so that the pointers taken from it keep their true
                // offsets for the tear test. Each of the four values is tested alone, so a tear in
                // the middle of the box can leave some of them filled.
                const LayoutBoxField& b = record(r).layoutBox;
                const int32_t* values[] = {&b.left, &b.top, &b.width, &b.height};
                return Kept(r, *values[k], SignedNumber(*values[k]));
            });
    }
    // The client area is stored as four edges, not as a corner and a size like the layout box: its
    // width is right minus left. The two lists are again matched by position.
    const char* client[] = {"left", "top", "right", "bottom"};
    for (int k = 0; k < 4; ++k) {
        add({std::string("client_") + client[k],
             std::string("the ") + client[k] + " of the maximised window's client area",
             "pixels",
             {},
             ""},
            [=](const R& r) {
                const Rect32& c = record(r).clientRect;
                const int32_t* values[] = {&c.left, &c.top, &c.right, &c.bottom};
                // An int32_t is 4 bytes, and dereferencing the pointer hands Kept the field
                // itself, so the range it tests is those 4 bytes of the record.
                return Kept(r, *values[k], SignedNumber(*values[k]));
            });
    }
    add({"timer_period_min", "the finest period of the PC's multimedia timer", "ms", {}, ""},
        [=](const R& r) {
            return Kept(r, record(r).timeCaps.wPeriodMin, Number(record(r).timeCaps.wPeriodMin));
        });
    add({"timer_period_max", "the coarsest period of the PC's multimedia timer", "ms", {}, ""},
        [=](const R& r) {
            return Kept(r, record(r).timeCaps.wPeriodMax, Number(record(r).timeCaps.wPeriodMax));
        });
    // The whole time structure is tested at once, since a date with one part lost is no date. A
    // tear in any part of it empties the cell.
    add({"local_time",
         "local date and time at the program's start (ISO 8601, milliseconds)",
         "",
         {},
         ""},
        [=](const R& r) {
            return Kept(r, record(r).localTime, IsoLocalTime(record(r).localTime));
        });
    // Number is needed here: 0 is Sunday, and NonZero would turn Sunday runs into missing ones.
    // The tear test covers the day's field alone, so it can differ from that of local_time.
    add({"day_of_week",
         "the day of the week at the program's start",
         "",
         {{"0", "søndag", "Sunday"},
          {"1", "mandag", "Monday"},
          {"2", "tirsdag", "Tuesday"},
          {"3", "onsdag", "Wednesday"},
          {"4", "torsdag", "Thursday"},
          {"5", "fredag", "Friday"},
          {"6", "lørdag", "Saturday"}},
         ""},
        [=](const R& r) {
            return Kept(r, record(r).localTime.wDayOfWeek, Number(record(r).localTime.wDayOfWeek));
        });
    // The PC's processor and memory as the system describes them.
    struct SystemField {
        const char* name;
        const char* description;
        const char* unit;
        // A plain function pointer, which the table's lambdas convert to because they capture
        // nothing. The common return type lets 16-bit and 32-bit fields share one table.
        uint32_t (*value)(const SystemInfo32&);
        size_t offset;  // in SystemInfo32
        // The size in the record, needed because value has already widened the field to 32 bits
        // and no longer shows how many bytes a tear could have hit.
        size_t size;
    };
    // Each entry names its field three times: in the function that reads it, in the offset and in
    // the size. The three must agree, or the tear test would look at other bytes than those shown.
    // The entries' order is the columns' order.
    const SystemField system[] = {
        {"processor_architecture", "the processor architecture (0: x86, 9: x64, 12: ARM64)", "",
         [](const SystemInfo32& s) -> uint32_t { return s.wProcessorArchitecture; },
         offsetof(SystemInfo32, wProcessorArchitecture),
         sizeof(SystemInfo32::wProcessorArchitecture)},
        {"processor_reserved", "a reserved field of the system information (normally 0)", "",
         [](const SystemInfo32& s) -> uint32_t { return s.wReserved; },
         offsetof(SystemInfo32, wReserved), sizeof(SystemInfo32::wReserved)},
        {"page_size", "the memory page size", "bytes",
         [](const SystemInfo32& s) -> uint32_t { return s.dwPageSize; },
         offsetof(SystemInfo32, dwPageSize), sizeof(SystemInfo32::dwPageSize)},
        {"minimum_application_address", "the lowest address a program can use", "",
         [](const SystemInfo32& s) -> uint32_t { return s.lpMinimumApplicationAddress; },
         offsetof(SystemInfo32, lpMinimumApplicationAddress),
         sizeof(SystemInfo32::lpMinimumApplicationAddress)},
        {"maximum_application_address", "the highest address a program can use", "",
         [](const SystemInfo32& s) -> uint32_t { return s.lpMaximumApplicationAddress; },
         offsetof(SystemInfo32, lpMaximumApplicationAddress),
         sizeof(SystemInfo32::lpMaximumApplicationAddress)},
        {"active_processor_mask", "the processors the system uses, one bit each", "",
         [](const SystemInfo32& s) -> uint32_t { return s.dwActiveProcessorMask; },
         offsetof(SystemInfo32, dwActiveProcessorMask),
         sizeof(SystemInfo32::dwActiveProcessorMask)},
        {"number_of_processors", "the number of logical processors", "",
         [](const SystemInfo32& s) -> uint32_t { return s.dwNumberOfProcessors; },
         offsetof(SystemInfo32, dwNumberOfProcessors), sizeof(SystemInfo32::dwNumberOfProcessors)},
        {"processor_type", "the processor type (586: Pentium class, 8664: x64)", "",
         [](const SystemInfo32& s) -> uint32_t { return s.dwProcessorType; },
         offsetof(SystemInfo32, dwProcessorType), sizeof(SystemInfo32::dwProcessorType)},
        {"allocation_granularity", "the granularity of memory allocation", "bytes",
         [](const SystemInfo32& s) -> uint32_t { return s.dwAllocationGranularity; },
         offsetof(SystemInfo32, dwAllocationGranularity),
         sizeof(SystemInfo32::dwAllocationGranularity)},
        {"processor_level", "the processor's family", "",
         [](const SystemInfo32& s) -> uint32_t { return s.wProcessorLevel; },
         offsetof(SystemInfo32, wProcessorLevel), sizeof(SystemInfo32::wProcessorLevel)},
        {"processor_revision", "the processor's model and stepping", "",
         [](const SystemInfo32& s) -> uint32_t { return s.wProcessorRevision; },
         offsetof(SystemInfo32, wProcessorRevision), sizeof(SystemInfo32::wProcessorRevision)},
    };
    // Capturing by value copies the whole entry into the cell function, although the loop variable
    // is a reference. A capture by reference would point into the local table, which is gone once
    // RunColumns returns.
    for (const SystemField& field : system) {
        add({field.name, field.description, field.unit, {}, ""}, [=](const R& r) {
            // Kept needs a typed field, but here the field is known only by its offset, so its
            // address is worked out in bytes from the start of systemInfo and the tear is tested
            // directly.
            const auto* at = reinterpret_cast<const char*>(&record(r).systemInfo) + field.offset;
            const bool lost =
                LostToTear(r.check, OffsetIn(record(r), at), static_cast<uint32_t>(field.size));
            return lost ? "" : Number(field.value(record(r).systemInfo));
        });
    }
    add({"os_major_version", "the Windows major version (10 for Windows 10 and 11)", "", {}, ""},
        [=](const R& r) {
            return Kept(r, record(r).osVersion.dwMajorVersion,
                        Number(record(r).osVersion.dwMajorVersion));
        });
    add({"os_minor_version", "the Windows minor version", "", {}, ""}, [=](const R& r) {
        return Kept(r, record(r).osVersion.dwMinorVersion,
                    Number(record(r).osVersion.dwMinorVersion));
    });
    add({"os_build_number", "the Windows build number (22000 and later: Windows 11)", "", {}, ""},
        [=](const R& r) {
            return Kept(r, record(r).osVersion.dwBuildNumber,
                        Number(record(r).osVersion.dwBuildNumber));
        });
    add({"os_platform_id", "the Windows platform (2: Windows NT family)", "", {}, ""},
        [=](const R& r) {
            return Kept(r, record(r).osVersion.dwPlatformId,
                        Number(record(r).osVersion.dwPlatformId));
        });
    // Both uses need the array itself: Kept deduces its full length for the tear test, and sizeof
    // passes the same length to the text's conversion.
    add({"os_csd_version", "the Windows service pack text", "", {}, "the system names none"},
        [=](const R& r) {
            return Kept(r, record(r).osVersion.szCSDVersion,
                        RecordTextUtf8(record(r).osVersion.szCSDVersion,
                                       sizeof record(r).osVersion.szCSDVersion));
        });
    // The columns from here to the end come from the check's results, not from the record's bytes,
    // so none of them passes through Kept.
    add({"blocks_started", "blocks of the twelve that were started", "", {}, ""},
        [](const R& r) { return Number(r.check.blocksStarted); });
    add({"blocks_completed", "blocks of the twelve with every trial answered", "", {}, ""},
        [](const R& r) { return Number(r.check.blocksCompleted); });
    add({"skipped_screens", "screens skipped by the experimenter (answer 999)", "", {}, ""},
        [](const R& r) { return Number(r.check.skippedScreens); });
    // A single cell for the whole list. The problems can contain commas, so reading them back
    // relies on the quoting that CsvField does and on "; " as the separator.
    add({"problems",
         "what the check found wrong with the record, joined by \"; \"",
         "",
         {},
         "the record is sound"},
        [](const R& r) { return JoinProblems(r.check); });
    add({"interrupted",
         "whether the run was recovered after a crash instead of ending normally",
         "",
         {{"0", "", "ended normally and saved"},
          {"1", "", "recovered after a crash (no end_tick)"}},
         ""},
        [](const R& r) { return Number(r.check.progress.interrupted ? 1 : 0); });
    // Screens count from 1, which leaves 0 free to mean that none had ended; NonZero turns that
    // into an empty cell.
    add({"last_screen",
         "the last screen of the condition's 39 that had ended (1 the selector, 39 the "
         "closing screen)",
         "",
         {},
         "no screen had ended"},
        [](const R& r) { return NonZero(r.check.progress.lastScreen); });
    // The check's names are in Windows-1252 like the record's text, so they are converted before
    // they reach the CSV.
    add({"last_screen_name", "that screen, as the check names it", "", {}, "no screen had ended"},
        [](const R& r) { return Cp1252ToUtf8(r.check.progress.lastScreenName); });
    // The start-up facts lie early in the record, where only a tear that
    // reaches them makes them unknown.
    for (Column<R>& column : columns) {
        // The columns are picked by name after the table is complete. A new start-up column must
        // match one of these tests, or carry the remark on tears in its own text. The call
        // rfind(prefix, 0) == 0 asks whether the name begins with the prefix;
        // active_processor_mask and number_of_processors do not begin with "processor_" and so are
        // listed in full.
        const std::string& name = column.info.name;
        const bool startUp = name == "start_tick" || name == "local_time" ||
                             name == "day_of_week" || name.rfind("layout_", 0) == 0 ||
                             name.rfind("client_", 0) == 0 || name.rfind("timer_period_", 0) == 0 ||
                             name.rfind("os_", 0) == 0 || name.rfind("processor_", 0) == 0 ||
                             name == "page_size" ||
                             name.find("application_address") != std::string::npos ||
                             name == "active_processor_mask" || name == "number_of_processors" ||
                             name == "allocation_granularity";
        if (startUp) {
            // Adds to an existing reason instead of replacing it. The empty text of start_tick
            // becomes "the record is torn there", while os_csd_version ends up with "the system
            // names none, or the record is torn there".
            column.info.missing = column.info.missing.empty()
                                      ? "the record is torn there"
                                      : column.info.missing + ", or the record is torn there";
        }
    }
    return columns;
}

// Describes where a run came from: its place in the results file, then what its session log line
// says of the program, the display and the event codes. Only file, run and offset are filled
// without such a line; the other columns go through addLine, which covers that case.
std::vector<Column<ProvenanceRow>> ProvenanceColumns() {
    using R = ProvenanceRow;
    std::vector<Column<R>> columns = RunIdentity<R>();
    auto add = [&](ColumnInfo info, std::function<std::string(const R&)> cell) {
        columns.push_back({std::move(info), std::move(cell)});
    };
    const char kNoLine[] = "the run has no line in the session logs read";
    // A cell of the run's line; empty without one.
    using LineCell = std::function<std::string(const SessionLine&)>;
    // Puts the lack of a line in front of whatever reason the column gives. For version the text
    // becomes "the run has no line in the session logs read, or the run was recovered"; a column
    // with no reason of its own gets the first part alone.
    auto addLine = [&](ColumnInfo info, LineCell cell) {
        info.missing =
            info.missing.empty() ? kNoLine : kNoLine + std::string(", or ") + info.missing;
        // The null test stands here once, so the cell functions below can take a line by reference
        // and need not ask whether there is one. Add a column that reads the line through addLine,
        // not through add.
        add(std::move(info), [=](const R& r) { return r.line == nullptr ? "" : cell(*r.line); });
    };
    add({"offset", "the record's byte offset in its file", "bytes", {}, ""},
        [](const R& r) { return Number(r.fileRecord.offset); });
    // Goes through SharedFileName like the file column, so that both name a file in the same way.
    addLine({"session_log", "the session log that holds the run's line", "", {}, ""},
            [](const SessionLine& l) { return PathToUtf8(SharedFileName(l.log)); });
    addLine({"session_log_line", "the line's number in it (the header is line 1)", "", {}, ""},
            [](const SessionLine& l) { return Number(l.lineNumber); });
    // The cell passes on the log's own word. The levels listed here explain the known words but do
    // not filter them, so another word in the log would reach the CSV as it is.
    addLine({"recorded",
             "how the run reached the results files",
             "",
             {{"saved", "", "the final save of the run"},
              {"recovered", "", "recovered at the next start after the run was interrupted"},
              {"completed", "",
               "every screen answered, the run stopped before its save: saved at the next start, "
               "its end_tick the moment its closing screen ended"}},
             ""},
            [](const SessionLine& l) { return l.recorded; });
    addLine({"program",
             "the program that ran",
             "",
             {{"maskface", "", "the participant build"},
              {"maskface-operator", "", "the operator build"},
              {"maskface-framelocked", "", "the frame-locked program"}},
             "the run was recovered (its program is not known)"},
            [](const SessionLine& l) { return l.program; });
    addLine(
        {"version", "the program's full version, commit included", "", {}, "the run was recovered"},
        [](const SessionLine& l) { return l.version; });
    addLine({"stimuli_origin",
             "the origin note of the pictures the program carried (its maker's "
             "line)",
             "",
             {},
             "the run was recovered"},
            [](const SessionLine& l) { return l.stimuliOrigin; });
    addLine({"stimuli_sha256",
             "SHA-256 over the thirteen pictures' own SHA-256 sums",
             "",
             {},
             "the run was recovered"},
            [](const SessionLine& l) { return l.stimuliSha256; });
    // The display's facts are text in the session line and are copied without being parsed, so a
    // cell that is empty in the log stays empty here and does not become 0.
    addLine({"display_width", "the display's width", "pixels", {}, "the run was recovered"},
            [](const SessionLine& l) { return l.displayWidth; });
    addLine({"display_height", "the display's height", "pixels", {}, "the run was recovered"},
            [](const SessionLine& l) { return l.displayHeight; });
    addLine({"display_dpi", "the display's dots per inch", "dpi", {}, "the run was recovered"},
            [](const SessionLine& l) { return l.displayDpi; });
    // Shares its name with a column of the frame log but is another figure: this is the rate noted
    // once for the run, while that one belongs to the clock a single trial was counted by.
    addLine({"refresh_hz",
             "the display's refresh rate: measured at start by the frame-locked program, as the "
             "system states it in the others",
             "Hz",
             {},
             "not known, or the run was recovered"},
            [](const SessionLine& l) { return l.refreshHz; });
    // The missed_refreshes total below compares this same text with "1", so the two columns must
    // keep to one spelling.
    addLine({"frame_locked",
             "whether the program drew the trials locked to the display's refresh",
             "",
             {{"1", "", "the frame-locked program"}, {"0", "", "the timer-driven programs"}},
             "the run was recovered"},
            [](const SessionLine& l) { return l.frameLocked; });
    // Position 1 reads missedRefreshes[0]. The index is not checked, so the line must hold
    // kSessionLogBlocks entries even when they are empty.
    for (size_t b = 1; b <= kSessionLogBlocks; ++b) {
        addLine({"missed_refreshes_block_" + Number(b),
                 "refreshes the frame-locked program missed in the block at position " + Number(b),
                 "",
                 {},
                 "not the frame-locked program, or the run was recovered"},
                [b](const SessionLine& l) { return l.missedRefreshes[b - 1]; });
    }
    addLine({"missed_refreshes",
             "refreshes the frame-locked program missed in the whole run",
             "",
             {},
             "not the frame-locked program"},
            [](const SessionLine& l) {
                // Programs not locked to the refresh get an empty cell. Without this return their
                // sum would be 0, which would claim that no refresh was missed.
                if (l.frameLocked != "1") {
                    return std::string();
                }
                uint64_t total = 0;
                // Only the counts are added up; the block of each pair plays no part in the sum.
                // Pairs with the counts 3 and 2 give "5", and a frame-locked run without pairs
                // gives "0", a real result.
                for (const auto& [block, count] : MissedRefreshes(l)) {
                    total += count;
                }
                return Number(total);
            });
    // The event codes, as the report shows them.
    const char kNoPort[] = "the run had no --trigger-port, or it was recovered";
    addLine(
        {"trigger_port", "the event codes' serial port (--trigger-port), as COM3", "", {}, kNoPort},
        [](const SessionLine& l) { return l.triggerPort; });
    addLine({"trigger_baud", "the event codes' port's speed (--trigger-baud)", "baud", {}, kNoPort},
            [](const SessionLine& l) { return l.triggerBaud; });
    // Sent and failed are separate columns, since a code still unsent at the end counts as failed.
    // Both are the log's figures, not sums made here.
    addLine({"trigger_codes_sent", "the event codes the port took", "", {}, kNoPort},
            [](const SessionLine& l) { return l.triggerCodesSent; });
    addLine({"trigger_codes_failed",
             "the event codes the port did not take (failed, or still unsent when the run ended)",
             "",
             {},
             kNoPort},
            [](const SessionLine& l) { return l.triggerCodesFailed; });
    // Holds the first failure alone; how many there were stands in trigger_codes_failed. Its time
    // is on the same clock as the onset column, so it can be set against the trials.
    addLine({"trigger_first_failure",
             "the first event code that did not go out, when its write was made on the "
             "multimedia timer's clock (the clock of onset) and why: \"code 31 at 4000123 ms: "
             "error 31\" (the system's error number) or \"...: port blocked\"",
             "",
             {},
             "no code failed, the run had no --trigger-port, or it was recovered"},
            [](const SessionLine& l) { return l.triggerFirstFailure; });
    return columns;
}

// Kept apart from the cell function, which needs a verdict at hand, so that the column can be
// described without one. The words "counted" and "copy of ..., set aside: ..." are produced by
// CopyCell, and this description must change with them. There are no levels because the text names
// a file, run and offset and so varies from copy to copy.
ColumnInfo CopyColumnInfo() {
    return {"copy",
            "written by export --all-copies only: \"counted\" for the record each command "
            "counts for its run; for every other copy of the run (the same start tick, local "
            "time and processor facts) \"copy of FILE run N at offset O, set aside: REASON\", "
            "the reason being \"identical\", \"torn, and that copy is whole\", "
            "\"interrupted, and that copy was saved\" or \"holds only part of what that copy "
            "holds\"",
            "",
            {},
            ""};
}

}  // namespace results_tool

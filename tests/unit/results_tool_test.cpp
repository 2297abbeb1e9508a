// maskface-results: reading, checking and exporting results.bin files. The
// files are built here from records filled like the runs the program saves.
#include "results_tool.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/path_names.h"
#include "content/content.h"
#include "export/csv_export.h"
#include "maskface_version.h"
#include "reading/results_reader.h"
#include "report/report.h"
#include "results_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

// The design tables of the content, also handed to RunColumns and TrialColumns below to get the
// header an exported file must begin with.
const ResultsContent kContent = {BlockDesigns, DesignAreaAt, ConditionTable};

// Condition 2 runs these areas at block positions 1 to 12.
constexpr uint32_t kCondition = 2;
// Indexed by block position less 1. Areas 1 and 2, at positions 1 and 5, have 16 trials and the
// other ten have 24, so a run of this condition gives 2 x 16 + 10 x 24 = 272 trial rows.
constexpr uint32_t kAreasOfCondition2[12] = {1, 11, 12, 13, 2, 14, 15, 16, 23, 24, 25, 26};

// The fixture's answers, as plain formulas of the trial.
bool WrongFirst(uint32_t t) {
    // Trials 3, 10 and 17 of a 24-trial block are answered wrongly at first; in a 16-trial block
    // only 3 and 10 are.
    return t % 7 == 3;
}
uint32_t OnsetOf(uint32_t area, uint32_t t) {
    // Differs for each pair of area and trial, since 2000 x 23 = 46000 stays below the step of
    // 1000000 between areas. A cell taken from the wrong block or trial therefore shows up as a
    // wrong onset.
    return 1000000 * area + 2000 * t;
}

// Writes one fully answered block, indexed by trial and not by the position at which the trial was
// shown. The keys are 0 and 1, so 1 - key is the other key. Trial 3, wrong at first, gets first
// time 303, the other key, score 0 and corrected time 903; trial 4 gets 304, its own key, score 1
// and corrected time 0.
void FillBlock(ResultsRecord& r, uint32_t area) {
    StartBlock(r, area);
    const uint32_t n = TrialsOf(area);
    for (uint32_t t = 0; t < n; ++t) {
        const uint32_t key = KeyOf(n, t);
        PutArea(r, area, BlockArray::onset, t, OnsetOf(area, t));
        PutArea(r, area, BlockArray::firstRt, t, 300 + t);
        PutArea(r, area, BlockArray::response, t, WrongFirst(t) ? 1 - key : key);
        PutArea(r, area, BlockArray::correct, t, WrongFirst(t) ? 0 : 1);
        PutArea(r, area, BlockArray::correctedRt, t, WrongFirst(t) ? 900 + t : 0);
    }
}

// A whole run of condition 2, with a lab text holding a comma and quotes, an
// age holding CR LF and a CSD text of Windows-1252 bytes beyond ASCII.
ResultsRecord CompleteRun() {
    ResultsRecord r;
    // Whatever is not set below must be 0: the checker reports reserved members that are not, and
    // treats an area with any data in it as written.
    std::memset(&r, 0, sizeof r);
    r.condition = kCondition;
    // Both ticks lie above 2147483647, so an export that took them for signed numbers would print
    // them negative. The end tick must not be 0, because 0 there marks a run that was not saved at
    // its end.
    r.startTick = 4000000000u;
    r.endTick = 4001234567u;
    // The CSV export shows this left edge as -112, unlike the text rendering, which prints it
    // unsigned.
    r.layoutBox = {-112, 0, 1024, 768};
    r.clientRect = {0, 0, 800, 600};
    r.timeCaps = {1, 1000000};
    // The members follow the Windows SYSTEMTIME order, in which the day of the week comes before
    // the day: this is 17 March 2005, a Thursday (4), at 14:03:09.045.
    r.localTime = {2005, 3, 4, 17, 14, 3, 9, 45};
    // Two of these are expected in decimal further down: 0x7FFEFFFF is 2147418111 and 0x3A09 is
    // 14857.
    r.systemInfo = {0, 0, 4096, 0x10000, 0x7FFEFFFF, 3, 2, 586, 65536, 6, 0x3A09};
    r.osVersion.dwOSVersionInfoSize = 148;
    r.osVersion.dwMajorVersion = 5;
    r.osVersion.dwMinorVersion = 1;
    r.osVersion.dwBuildNumber = 2600;
    r.osVersion.dwPlatformId = 2;
    std::strcpy(r.osVersion.szCSDVersion, "Pack \x80\x81\xe5\xff");
    r.conditionTime = 1500;
    std::strcpy(r.labNumber, "485,\"A\"");
    r.labNumberTime = 2500;
    for (uint32_t k = 0; k < 12; ++k) {
        r.titleResults[k] = {0, 1000 + k};
    }
    // The only skipped screen of the run. It accounts for the answer 999 of title 3 and for the
    // count of one skipped screen in the check and the export.
    r.titleResults[2].answer = ANSWER_SKIPPED;
    // Only the first eight blocks are preceded by an introduction screen.
    for (uint32_t k = 0; k < 8; ++k) {
        r.introResults[k] = {0, 6000 + k};
    }
    r.demographyIntroResult = {0, 5100};
    r.goodbyeResult = {0, 5200};
    r.genderResult = {2, 3100};
    r.handednessResult = {3, 3200};
    std::strcpy(r.age, "23\r\n");
    r.ageTime = 4100;
    // The areas not in this list stay zero, as they must: data in an area that the condition does
    // not run is reported as a problem.
    for (uint32_t area : kAreasOfCondition2) {
        FillBlock(r, area);
    }
    return r;
}

using ResultsTool = ResultsFolderTest;

std::string Num(uint32_t value) {
    return std::to_string(value);
}

// Exports the fixture and recomputes each trial cell from the formulas that filled it, so the
// record and the expectation share one source. The run columns are then compared with literal
// values.
TEST_F(ResultsTool, CompleteRunExportsEveryTrialAsRecorded) {
    const std::string bin = WriteFile("results.bin", Bytes(CompleteRun()));
    ASSERT_EQ(Run({"export", bin, "--trials", Path("trials.csv"), "--runs", Path("runs.csv")}),
              kAllWell)
        << err_;

    const auto trials = CsvRecords(Path("trials.csv"));
    ASSERT_EQ(trials.size(), 2u * 16 + 10u * 24);
    size_t row = 0;
    for (uint32_t position = 1; position <= 12; ++position) {
        const uint32_t area = kAreasOfCondition2[position - 1];
        const uint32_t n = TrialsOf(area);
        // The row index is carried on from block to block, while p starts again at 0: position 2
        // begins at row 16, position 3 at row 40.
        for (uint32_t p = 0; p < n; ++p, ++row) {
            SCOPED_TRACE("position " + Num(position) + ", trial position " + Num(p));
            const auto& r = trials[row];
            // Rows follow the order of showing, but the record keeps results by trial, so each
            // expected value is looked up through the order. The first row of a block is trial 3,
            // because order[0] is 3; it was wrong at first and shows first_rt 303 and corrected_rt
            // 903.
            const uint32_t t = OrderAt(n, p);
            const bool wrong = WrongFirst(t);
            const char* key = KeyOf(n, t) == 0 ? "D" : "K";
            const char* other = KeyOf(n, t) == 0 ? "K" : "D";
            EXPECT_EQ(r.at("file"), SharedFileName(bin)) << "no path of the machine";
            EXPECT_EQ(r.at("run"), "1");
            EXPECT_EQ(r.at("lab"), "485,\"A\"");
            EXPECT_EQ(r.at("condition"), "2");
            EXPECT_EQ(r.at("local_time"), "2005-03-17T14:03:09.045");
            EXPECT_EQ(r.at("block_position"), Num(position));
            EXPECT_EQ(r.at("design_area"), Num(area));
            EXPECT_EQ(r.at("block_status"), "complete");
            EXPECT_EQ(r.at("trial_position"), Num(p));
            EXPECT_EQ(r.at("trial_index"), Num(t));
            EXPECT_EQ(r.at("correct_key"), key);
            EXPECT_EQ(r.at("response"), wrong ? other : key);
            EXPECT_EQ(r.at("first_rt"), Num(300 + t));
            // A corrected time exists only after a wrong first answer. The 0 recorded otherwise is
            // exported as an empty cell, so it can't be taken for a time of 0.
            EXPECT_EQ(r.at("corrected_rt"), wrong ? Num(900 + t) : "");
            EXPECT_EQ(r.at("correct"), wrong ? "0" : "1");
            EXPECT_EQ(r.at("onset"), Num(OnsetOf(area, t)));
        }
    }

    // The design facts, as the content gives them, at one trial of several blocks.
    struct DesignCase {
        // Rows are found by adding up the block sizes: 16, then three times 24, then 16, and so
        // on, so positions 1 to 4 start at rows 0, 16, 40 and 64, position 9 at 176 and position
        // 10 at 200.
        size_t row;  // first trial of a block position: order[0] = 3
        const char* family;
        const char* duration;
        const char* faces;
        const char* feedback;
        const char* masked;
        const char* prompt;
    };
    const DesignCase designs[] = {
        {0, "left-right", "80", "10", "1", "happy", "happy"},     // 1: 10cA, t 3
        {16, "left-right", "40", "10", "1", "angry", "happy"},    // 2: 10iA, t 3
        {40, "left-right", "40", "5", "1", "angry", "happy"},     // 3: 5iA
        {64, "left-right", "40", "1", "1", "angry", "happy"},     // 4: 1iA
        {177, "recognition", "80", "10", "0", "angry", "press"},  // 9, position 1: t 8
        {200, "recognition", "40", "10", "0", "happy", "press"},  // 10, t 3
    };
    // The face durations and face counts come from the content, not from the record, so a changed
    // design table shows here even if the recorded answers are exported correctly.
    for (const DesignCase& d : designs) {
        SCOPED_TRACE("row " + Num(static_cast<uint32_t>(d.row)));
        const auto& r = trials.at(d.row);
        EXPECT_EQ(r.at("family"), d.family);
        EXPECT_EQ(r.at("face_duration"), d.duration);
        EXPECT_EQ(r.at("faces_shown"), d.faces);
        EXPECT_EQ(r.at("feedback"), d.feedback);
        EXPECT_EQ(r.at("masked_face"), d.masked);
        EXPECT_EQ(r.at("prompt"), d.prompt);
    }

    const auto runs = CsvRecords(Path("runs.csv"));
    ASSERT_EQ(runs.size(), 1u);
    // A selection of the columns, not all of them. It takes in values that are easily spoiled on
    // the way: a negative number, ticks above the signed range, quotes, line breaks and bytes
    // outside ASCII.
    const std::map<std::string, std::string> expected = {
        {"run", "1"},
        {"offset", "0"},
        {"condition", "2"},
        {"condition_time", "1500"},
        {"lab", "485,\"A\""},
        {"lab_time", "2500"},
        {"title_1_time", "1000"},
        {"title_3_answer", "999"},
        {"title_12_time", "1011"},
        {"intro_8_answer", "0"},
        {"intro_8_time", "6007"},
        {"demography_intro_time", "5100"},
        {"gender", "2"},
        {"gender_time", "3100"},
        {"handedness", "3"},
        {"handedness_time", "3200"},
        {"age", "23\r\n"},
        {"age_time", "4100"},
        {"goodbye_time", "5200"},
        {"start_tick", "4000000000"},
        {"end_tick", "4001234567"},
        {"layout_left", "-112"},
        {"layout_height", "768"},
        {"client_right", "800"},
        {"timer_period_max", "1000000"},
        {"local_time", "2005-03-17T14:03:09.045"},
        {"day_of_week", "4"},
        {"maximum_application_address", "2147418111"},
        {"processor_revision", "14857"},
        {"os_build_number", "2600"},
        {"os_csd_version", "Pack \xE2\x82\xAC\xEF\xBF\xBD\xC3\xA5\xC3\xBF"},
        {"blocks_started", "12"},
        {"blocks_completed", "12"},
        {"skipped_screens", "1"},
        {"problems", ""},
        {"interrupted", "0"},
        {"last_screen", "39"},
        {"last_screen_name", "closing screen"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(runs[0].at(name), value) << name;
    }
}

TEST_F(ResultsTool, CheckSummarisesASoundRun) {
    // Two whole records end to end. AnotherRun makes the second count as a run of its own; a plain
    // repeat of the bytes would be set aside as a copy. The second record starts at byte 18030,
    // the size of one, and the file has 36060.
    const std::string bin =
        WriteFile("results.bin", Bytes(CompleteRun()) + Bytes(AnotherRun(CompleteRun())));
    EXPECT_EQ(Run({"check", bin}), kAllWell) << err_;
    // The summary prints the quotes in the lab text as they are but writes control characters as
    // hex, so the CR LF in the age cannot break the line. Milliseconds are left out.
    EXPECT_NE(out_.find("run 2 at offset 18030: condition 2, lab \"485,\"A\"\", 2005-03-17 "
                        "14:03:09, age \"23\\x0D\\x0A\", gender 2, handedness 3, blocks "
                        "completed 12 of 12 (12 started), skipped screens 1: ok"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find(bin + ": 36060 bytes, whole records: 2, sound: 2\n"), std::string::npos)
        << out_;
    // The word must not appear at all for saved runs, neither on a run's line nor as a count of 0
    // on the file's line.
    EXPECT_EQ(out_.find("interrupted"), std::string::npos) << out_;
    EXPECT_EQ(err_, "");
}

// The bytes each screen of condition 2 writes, in the order a run passes them:
// the selector, the laboratory, then title, introduction (blocks 1 to 8) and
// trial block of each block, then the questionnaire and the closing screen.
struct Span {
    // Counted in bytes from the start of the record.
    size_t offset;
    size_t size;
};
using ScreenBytes = std::vector<Span>;

// Element k - 1 holds the bytes of screen k. A screen has a list of spans because its bytes need
// not lie together: the selector's condition and its time are two separate members. In all there
// are 2 + 12 titles + 8 introductions + 12 trial blocks + 5 = 39 screens.
std::vector<ScreenBytes> ScreenBytesOfCondition2() {
    const auto result = [](size_t offset) { return ScreenBytes{{offset, sizeof(ScreenResult)}}; };
    // The span covers the text field and the 4-byte time directly after it, which holds only while
    // the two members stay neighbours in the record.
    const auto text = [](size_t offset) { return ScreenBytes{{offset, kTextFieldSize + 4}}; };
    std::vector<ScreenBytes> screens = {
        {{offsetof(ResultsRecord, condition), 4}, {offsetof(ResultsRecord, conditionTime), 4}},
        text(offsetof(ResultsRecord, labNumber)),
    };
    for (uint32_t block = 1; block <= 12; ++block) {
        screens.push_back(result(offsetof(ResultsRecord, titleResults) + 8 * (block - 1)));
        // With an introduction, block b takes the screens 3b, 3b + 1 and 3b + 2, so trial block 6
        // is screen 20. From block 9 on there are two screens a block: trial block 9 is screen 28
        // and trial block 12 is screen 34.
        if (block <= 8) {
            screens.push_back(result(offsetof(ResultsRecord, introResults) + 8 * (block - 1)));
        }
        const uint32_t area = kAreasOfCondition2[block - 1];
        // An area is seven arrays of 4-byte elements, each one element longer than the trial list:
        // 476 bytes for 16 trials and 700 for 24.
        screens.push_back({{BlockAreaOffset(area), 7 * 4 * (TrialsOf(area) + 1)}});
    }
    screens.push_back(result(offsetof(ResultsRecord, demographyIntroResult)));
    screens.push_back(result(offsetof(ResultsRecord, genderResult)));
    screens.push_back(result(offsetof(ResultsRecord, handednessResult)));
    screens.push_back(text(offsetof(ResultsRecord, age)));
    screens.push_back(result(offsetof(ResultsRecord, goodbyeResult)));
    return screens;
}

// The checkpoint of a run of condition 2 interrupted after its first
// `screensEnded` screens: those as in CompleteRun(), every later one still 0,
// and no end tick, which only the final save stamps.
ResultsRecord Checkpoint(size_t screensEnded) {
    ResultsRecord r = CompleteRun();
    r.endTick = 0;
    const std::vector<ScreenBytes> screens = ScreenBytesOfCondition2();
    // Index k stands for screen k + 1, so starting at screensEnded keeps exactly that many
    // screens. With 39 nothing is cleared but the end tick; with 0 only the facts recorded at the
    // start remain.
    for (size_t k = screensEnded; k < screens.size(); ++k) {
        for (const Span& span : screens[k]) {
            std::memset(reinterpret_cast<uint8_t*>(&r) + span.offset, 0, span.size);
        }
    }
    return r;
}

TEST_F(ResultsTool, AnInterruptedRunSaysHowFarItGot) {
    // The screen numbers in the cases and in the tool's "of 39" depend on this count, so a wrong
    // list stops the test here.
    ASSERT_EQ(ScreenBytesOfCondition2().size(), 39u);
    struct Case {
        size_t screensEnded;
        const char* lastScreen;
        uint32_t blocksCompleted;
    };
    // The cases include each kind of screen up to trial block 1, an introduction in mid-run, a
    // block without an introduction, and the end. A block counts as completed only once its trial
    // screen has ended: after screen 19, the introduction to block 6, five are complete.
    const Case cases[] = {
        {1, "condition selector", 0},      {2, "laboratory number", 0},
        {3, "title screen of block 1", 0}, {4, "introduction to block 1", 0},
        {5, "trial block 1 of 12", 1},     {19, "introduction to block 6", 5},
        {28, "trial block 9 of 12", 9},    {34, "trial block 12 of 12", 12},
        {38, "age question", 12},          {39, "closing screen", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastScreen);
        const std::string bin =
            WriteFile("results-interrupted.bin", Bytes(Checkpoint(c.screensEnded)));
        const std::string screen = std::to_string(c.screensEnded);
        // An interruption is not damage: the exit status is the same as for a saved run, and the
        // line still ends in "ok".
        EXPECT_EQ(Run({"check", bin}), kAllWell) << out_ << err_;
        EXPECT_NE(out_.find("blocks completed " + Num(c.blocksCompleted) + " of 12"),
                  std::string::npos)
            << out_;
        EXPECT_NE(out_.find(", interrupted after screen " + screen + " of 39 (" + c.lastScreen +
                            "): ok\n"),
                  std::string::npos)
            << out_;
        EXPECT_NE(out_.find("sound: 1, interrupted: 1\n"), std::string::npos) << out_;

        ASSERT_EQ(Run({"export", bin, "--runs", Path("runs.csv")}), kAllWell) << err_;
        const auto runs = CsvRecords(Path("runs.csv"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].at("interrupted"), "1");
        EXPECT_EQ(runs[0].at("last_screen"), screen);
        EXPECT_EQ(runs[0].at("last_screen_name"), c.lastScreen);
        EXPECT_EQ(runs[0].at("blocks_completed"), Num(c.blocksCompleted));
        // The record holds 0 here, but the export leaves the cell empty and so does not pass it
        // off as a tick.
        EXPECT_EQ(runs[0].at("end_tick"), "") << "never saved";
        EXPECT_EQ(runs[0].at("problems"), "");
        // A screen never reached is empty, never 0; a button's answer 0 (its
        // click) is kept once the screen was shown.
        const bool closed = c.screensEnded == 39;
        // In the record, a button clicked and a screen not reached both have the answer 0. The two
        // are told apart by how far the run got, so the 0 appears only after screen 39.
        EXPECT_EQ(runs[0].at("goodbye_answer"), closed ? "0" : "");
        EXPECT_EQ(runs[0].at("goodbye_time").empty(), !closed);
        EXPECT_EQ(runs[0].at("title_1_answer"), c.screensEnded >= 3 ? "0" : "");
        EXPECT_EQ(runs[0].at("lab_time").empty(), c.screensEnded < 2);
        // The gender question is screen 36: it follows trial block 12 at 34 and the
        // questionnaire's introduction at 35.
        EXPECT_EQ(runs[0].at("gender").empty(), c.screensEnded < 36);
    }
}

TEST_F(ResultsTool, AnInterruptedRunIsSummarisedInFull) {
    // The selector alone ended, answered in no time: its answer is the condition.
    ResultsRecord selector = Checkpoint(1);
    // Without its time, the condition is the only trace the selector leaves. The run must still
    // count as having ended screen 1, although an answer time of 0 looks like a screen that was
    // not reached.
    selector.conditionTime = 0;
    // A block left by Ctrl+click after 10 of its 24 trials, then interrupted.
    ResultsRecord leftEarly = Checkpoint(8);
    leftEarly.startTick += 1;  // another run
    const uint32_t area = kAreasOfCondition2[1];
    // Positions are turned into trial indexes because the arrays are kept by trial. Clearing
    // firstRt alone is enough to make the last 14 trials unanswered, so 10 of 24 remain, even
    // though their other values are still there.
    for (uint32_t p = 10; p < 24; ++p) {
        PutArea(leftEarly, area, BlockArray::firstRt, OrderAt(24, p), 0);
    }
    const std::string bin =
        WriteFile("results-interrupted.bin", Bytes(selector) + Bytes(leftEarly));
    EXPECT_EQ(Run({"check", bin}), kAllWell) << out_;
    EXPECT_NE(out_.find("run 1 at offset 0: condition 2, lab \"\", 2005-03-17 14:03:09, age "
                        "\"\", gender 0, handedness 0, blocks completed 0 of 12 (0 started), "
                        "skipped screens 0, interrupted after screen 1 of 39 (condition "
                        "selector): ok\n"),
              std::string::npos)
        << out_;
    // Block 2 has been started but not completed, so the two counts differ, and the number of
    // answered trials is given for the block where the run stopped.
    EXPECT_NE(out_.find("blocks completed 1 of 12 (2 started), skipped screens 0, interrupted "
                        "after screen 8 of 39 (trial block 2 of 12, 10 of 24 trials answered)"),
              std::string::npos)
        << out_;
}

TEST_F(ResultsTool, ARunInterruptedBeforeItsConditionHoldsNoAnswersAndIsNoDamage) {
    // The selector skipped by Ctrl+click (999), or never answered (0).
    ResultsRecord skipped = Checkpoint(0);
    // 999 is outside the range 1 to 6, as is 0. Both are accepted here only because the record has
    // no end tick and still holds its start-up facts.
    skipped.condition = ANSWER_SKIPPED;
    skipped.conditionTime = 700;
    const ResultsRecord unanswered = AnotherRun(Checkpoint(0));
    const std::string bin =
        WriteFile("results-interrupted.bin", Bytes(skipped) + Bytes(unanswered));
    EXPECT_EQ(Run({"check", bin}), kAllWell) << out_;
    for (const char* run : {"run 1 at offset 0", "run 2 at offset 18030"}) {
        EXPECT_NE(out_.find(bin + ": " + run +
                            ": interrupted before a condition was chosen, holds no answers: ok\n"),
                  std::string::npos)
            << out_;
    }
    EXPECT_NE(out_.find("sound: 2, interrupted: 2\n"), std::string::npos) << out_;
    // The export passes over both runs with a message on the error stream, yet succeeds, since
    // nothing is damaged.
    EXPECT_EQ(Run({"export", bin, "--runs", Path("runs.csv")}), kAllWell) << err_;
    EXPECT_NE(err_.find("run 1 at offset 0: interrupted before a condition was chosen, holds no "
                        "answers; not exported"),
              std::string::npos)
        << err_;
    // With no run to export, the file still gets its header line and nothing else.
    EXPECT_EQ(ReadAll(Path("runs.csv")), CsvHeader(RunColumns(kContent)));

    // The zeros that pad a torn file to its next record are no run; nor is a
    // saved run without a condition.
    ResultsRecord zeros;
    // This record also lacks an end tick, but unlike the unanswered run above it has no start-up
    // facts either, which is what makes it damage.
    std::memset(&zeros, 0, sizeof zeros);
    ResultsRecord saved = unanswered;
    // A nonzero end tick says that the run was saved after its last screen, and such a run must
    // have a condition.
    saved.endTick = 1;
    for (const ResultsRecord& r : {zeros, saved}) {
        WriteFile("results.bin", Bytes(r));
        EXPECT_EQ(Run({"check", Path("results.bin")}), kDamagedInput) << out_;
        EXPECT_NE(out_.find("condition 0 is not 1 to 6"), std::string::npos) << out_;
    }
}

// A record whose write was cut short at `offset`: zero from there to its end.
ResultsRecord ZeroFrom(ResultsRecord r, size_t offset) {
    // The record was passed by value, so the caller's copy keeps its bytes. The offset must not
    // exceed the record's size, or the length would wrap round to a huge number.
    std::memset(reinterpret_cast<uint8_t*>(&r) + offset, 0, sizeof r - offset);
    return r;
}

// The copies of runs that the program and a lab leave behind, each with what
// every command makes of them: the same count, the same copies set aside for
// the same reason, the same exit status.
TEST_F(ResultsTool, EveryCommandCountsEachRunOnceAndNamesTheCopiesItSetAside) {
    const std::string a = Bytes(CompleteRun());
    // Differs from the first run only in what AnotherRun changes, and that is enough for the two
    // to be counted as separate runs.
    const std::string b = Bytes(AnotherRun(CompleteRun()));
    ResultsRecord otherLab = CompleteRun();
    std::strcpy(otherLab.labNumber, "486");
    // The operator build went back to the laboratory screen after the last
    // checkpoint and changed the answer.
    ResultsRecord changedAfterCheckpoint = Checkpoint(39);
    // Now the checkpoint and the saved record disagree on an answer. The saved one must still win,
    // where two saved records that disagree are both kept.
    std::strcpy(changedAfterCheckpoint.labNumber, "486");
    struct File {
        std::string name;
        std::string bytes;  // empty: the file named before, given again
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        uint64_t runs;    // counted once each
        size_t setAside;  // copies set aside
        // A torn copy gives kDamagedInput even when a whole copy of the run is counted instead.
        // kCopiesSetAside is the status only when there is nothing worse to report.
        int status;
        // Which record wins does not depend on the order of reading: in the cases below it may
        // stand in a later file, or at offset 18030 of the same file, behind the torn copy it
        // replaces.
        std::string counted;  // the record counted instead of each copy set aside
        std::string why;
    };
    const Case cases[] = {
        {"two runs", {{"results.bin", a + b}}, 2, 0, kAllWell, "", ""},
        {"the same file given twice",
         {{"results.bin", a}, {"results.bin", ""}},
         1,
         1,
         kCopiesSetAside,
         "results.bin run 1 at offset 0",
         "identical"},
        {"a backup beside the original",
         {{"results.bin", a + b}, {"backup/results.bin", a + b}},
         2,
         2,
         kCopiesSetAside,
         "results.bin run 2 at offset 18030",
         "identical"},
        {"saved and interrupted: the program stopped while saving",
         {{"results-interrupted.bin", Bytes(Checkpoint(39))}, {"results.bin", a}},
         1,
         1,
         kCopiesSetAside,
         "results.bin run 1 at offset 0",
         "interrupted, and that copy was saved"},
        {"saved and interrupted that differ: an answer changed after the checkpoint",
         {{"results-interrupted.bin", Bytes(changedAfterCheckpoint)}, {"results.bin", a}},
         1,
         1,
         kCopiesSetAside,
         "results.bin run 1 at offset 0",
         "interrupted, and that copy was saved"},
        {"a torn save and the whole recovered run: a power cut while saving",
         {{"results.bin", Bytes(ZeroFrom(CompleteRun(), offsetof(ResultsRecord, genderResult)))},
          {"results-interrupted.bin", Bytes(Checkpoint(39))}},
         1,
         1,
         kDamagedInput,
         "results-interrupted.bin run 1 at offset 0",
         "torn, and that copy is whole"},
        {"a torn recovery, made again whole",
         {{"results-interrupted.bin",
           Bytes(ZeroFrom(Checkpoint(20), BlockAreaOffset(13))) + Bytes(Checkpoint(20))}},
         1,
         1,
         kDamagedInput,
         "results-interrupted.bin run 2 at offset 18030",
         "torn, and that copy is whole"},
        {"an earlier and a later checkpoint of one run",
         {{"results-interrupted.bin", Bytes(Checkpoint(25)) + Bytes(Checkpoint(20))}},
         1,
         1,
         kCopiesSetAside,
         "results-interrupted.bin run 1 at offset 0",
         "holds only part of what that copy holds"},
        {"two records of one run that differ: neither is set aside",
         {{"results.bin", a + Bytes(otherLab)}},
         2,
         0,
         kDamagedInput,
         "",
         ""},
    };
    // One of the cases writes its second file into this folder, under the same file name as the
    // first.
    fs::create_directories(Path("backup"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> inputs;
        for (const File& file : c.files) {
            // A file without bytes is not written; its path is simply passed to the tool a second
            // time.
            inputs.push_back(file.bytes.empty() ? Path(file.name)
                                                : WriteFile(file.name, file.bytes));
        }
        // Gives, for example, "1 run, each counted once; 1 copy set aside" or "2 runs, each
        // counted once; 0 copies set aside".
        const std::string countLine = Num(c.runs) + (c.runs == 1 ? " run" : " runs") +
                                      ", each counted once; " + Num(c.setAside) +
                                      (c.setAside == 1 ? " copy" : " copies") + " set aside\n";
        const std::string setAside = "copy of " + c.counted + ", set aside: " + c.why;
        const auto command = [&](std::vector<std::string> args) {
            // The inputs go directly after the command's name and before the options, where they
            // cannot be taken for the value of an option.
            args.insert(args.begin() + 1, inputs.begin(), inputs.end());
            return args;
        };
        // Reads the output of the latest Run, so it has to be called before the next command is
        // run.
        const auto expectNamed = [&](const std::string& commandName) {
            SCOPED_TRACE(commandName);
            EXPECT_NE(out_.find(countLine), std::string::npos) << out_;
            // Each copy named once, with the record counted instead and why.
            const std::string said = out_ + err_;
            // Counts the announcements in both streams together. The count line does not add to
            // them: it has no comma before "set aside" and no colon after it.
            size_t named = 0;
            for (size_t at = said.find(", set aside: "); at != std::string::npos;
                 at = said.find(", set aside: ", at + 1)) {
                ++named;
                // 13 is the length of ", set aside: ". One character more than the reason is
                // taken, so that a longer reason with the same beginning does not pass: the reason
                // must be followed by a line end or a semicolon.
                const std::string why = said.substr(at + 13, c.why.size() + 1);
                EXPECT_TRUE(why == c.why + "\n" || why == c.why + ";") << said.substr(at);
            }
            EXPECT_EQ(named, c.setAside) << said;
            if (c.setAside > 0) {
                EXPECT_NE(said.find(setAside), std::string::npos) << said;
            }
        };

        EXPECT_EQ(Run(command({"check"})), c.status) << out_ << err_;
        expectNamed("check");

        EXPECT_EQ(
            Run(command({"export", "--runs", Path("runs.csv"), "--trials", Path("trials.csv")})),
            c.status)
            << err_;
        expectNamed("export");
        const auto runs = CsvRecords(Path("runs.csv"));
        EXPECT_EQ(runs.size(), c.runs);
        // Each counted run gives 272 rows, however far it got, because blocks that were not
        // reached are written with empty cells.
        EXPECT_EQ(CsvRecords(Path("trials.csv")).size(), c.runs * 272);
        const std::string header = CsvHeader(RunColumns(kContent));
        EXPECT_EQ(ReadAll(Path("runs.csv")).substr(0, header.size()), header);
        // With a single counted run, the one exported row must come from the very record that the
        // messages name as counted, and not from the copy.
        if (c.runs == 1 && !c.counted.empty()) {
            EXPECT_EQ(runs[0].at("file") + " run " + runs[0].at("run") + " at offset " +
                          runs[0].at("offset"),
                      c.counted);
        }

        // Every copy kept, each marked in a last column.
        EXPECT_EQ(Run(command({"export", "--all-copies", "--runs", Path("all.csv")})), c.status)
            << err_;
        const CsvTable all = ParseCsv(ReadAll(Path("all.csv")));
        // The rows are the header, the counted runs and the copies. The header is included because
        // the file is parsed here as a plain table, which also lets the test look at the last
        // column by its place.
        ASSERT_EQ(all.size(), 1 + c.runs + c.setAside);
        EXPECT_EQ(all[0].back(), "copy");
        EXPECT_EQ(all[0].size(), ParseCsv(header)[0].size() + 1);
        size_t counted = 0;
        for (size_t i = 1; i < all.size(); ++i) {
            counted += all[i].back() == "counted" ? 1 : 0;
            if (all[i].back() != "counted") {
                // 8 is the length of "copy of ". The cell names the counted record and then ends
                // with the same reason the messages give.
                EXPECT_EQ(all[i].back().substr(0, 8), "copy of ");
                EXPECT_EQ(all[i].back().substr(all[i].back().find(", set aside: ")),
                          ", set aside: " + c.why);
            }
        }
        EXPECT_EQ(counted, c.runs);

        EXPECT_EQ(Run(command(
                      {"report", "--out", Path("report.html"), "--summary", Path("summary.csv")})),
                  c.status)
            << err_;
        expectNamed("report");
        EXPECT_EQ(CsvRecords(Path("summary.csv")).size(), c.runs);
        const std::string page = ReadAll(Path("report.html"));
        // The report must say "none" under this heading exactly when no copy was set aside, so the
        // test compares two truth values.
        EXPECT_EQ(
            page.find("<h3>Copies set aside</h3>\n<p class=\"none\">none</p>") == std::string::npos,
            c.setAside > 0);
        if (c.setAside > 0) {
            // The record's name and the reason are looked for as HTML-escaped text, in two
            // neighbouring cells.
            EXPECT_NE(page.find("<td>" + HtmlEscape(c.counted) + "</td><td>" + HtmlEscape(c.why) +
                                "</td>"),
                      std::string::npos);
        }
    }
}

// A power cut during a write leaves the record's later bytes zero, whatever
// length the file has. Zeros over results the run had are a tear.
TEST_F(ResultsTool, ARecordWhoseLastResultsAreZeroIsTornNotOk) {
    struct Case {
        const char* what;
        ResultsRecord record;
        // The offset in the text is the first byte of the run of zeros that reaches the end of the
        // record. The screen named is the earliest one whose results lie in it.
        std::string torn;  // what check says after "torn: "
    };
    const size_t gender = offsetof(ResultsRecord, genderResult);
    // A cut here is reported from 17901 and not from this member's own offset: the unused bytes of
    // the age field after "23", CR and LF are zero too and join the run of zeros.
    const size_t ageTime = offsetof(ResultsRecord, ageTime);
    // The zeros begin where the cut fell, or a little before it when the
    // last bytes written were zero themselves.
    const Case cases[] = {
        {"a saved run without its questionnaire", ZeroFrom(CompleteRun(), gender),
         "zero from offset 17874 to its end, where the results of screen 36 (gender question) "
         "lie, though the run was saved after its last screen"},
        {"a saved run without the time of its last answer", ZeroFrom(CompleteRun(), ageTime),
         "zero from offset 17901 to its end, where the results of screen 38 (age question) lie, "
         "though the run was saved after its last screen"},
        {"a saved run without its later blocks", ZeroFrom(CompleteRun(), BlockAreaOffset(14)),
         "zero from offset 8774 to its end, where the results of screen 20 (trial block 6 of "
         "12) lie, though the run was saved after its last screen"},
        {"an interrupted run without blocks it had run",
         ZeroFrom(Checkpoint(20), BlockAreaOffset(13)),
         "zero from offset 8074 to its end, where the results of screen 14 (trial block 4 of "
         "12) lie, though the run reached screen 19"},
        // Zeros over the facts every run records at its start read as a run
        // interrupted at its first screen, were those facts not checked.
        {"an interrupted run without its Windows version",
         ZeroFrom(Checkpoint(20), offsetof(ResultsRecord, osVersion) + 1),
         "zero from offset 113 to its end, where the start-up facts every run records lie (its "
         "Windows version, processors)"},
        {"an interrupted run without its platform",
         ZeroFrom(Checkpoint(20), offsetof(ResultsRecord, osVersion.dwPlatformId)),
         "zero from offset 126 to its end, where the start-up facts every run records lie (its "
         "Windows version, processors)"},
    };
    // The saved runs show the loss by their end tick, which lies before the cut and survives it.
    // The interrupted ones show it by a later result or by their start-up facts. For the cut at
    // dwPlatformId the zeros begin two bytes earlier, at 126, because the build number 2600 fills
    // only the lower two of its four bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bin = WriteFile("results.bin", Bytes(c.record));
        EXPECT_EQ(Run({"check", bin}), kDamagedInput) << out_;
        // Exactly one problem is expected: the tear is reported once, and the empty fields behind
        // it do not bring further messages.
        EXPECT_NE(out_.find(": 1 problems\n    torn: " + c.torn + ": a write cut short\n"),
                  std::string::npos)
            << out_;
        EXPECT_EQ(out_.find(": ok\n"), std::string::npos) << out_;
        EXPECT_NE(out_.find("sound: 0"), std::string::npos) << out_;
        // The damaged run is still exported, with the same text in its problems cell, and the exit
        // status warns of it.
        EXPECT_EQ(Run({"export", bin, "--runs", Path("runs.csv")}), kDamagedInput);
        const auto runs = CsvRecords(Path("runs.csv"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].at("problems"), "torn: " + c.torn + ": a write cut short");
        EXPECT_EQ(Run({"report", bin, "--out", Path("report.html")}), kDamagedInput);
    }
}

// What marks a run as interrupted is its record, which has no end tick. The interrupted run is
// found in a file of any name, and a saved run in "results-interrupted.bin" is not counted as one.
TEST_F(ResultsTool, TheRecordNotTheFileNameTellsAnInterruptedRun) {
    // A lab may pool the recovered runs with the saved ones, or rename a file.
    ResultsRecord other = Checkpoint(20);
    other.startTick += 1;  // another run than the saved one
    const std::string pooled = WriteFile("pooled.bin", Bytes(CompleteRun()) + Bytes(other));
    // The argument 2 gives this run an identity of its own; otherwise it would be set aside as a
    // copy of the complete run in the pooled file.
    const std::string renamed =
        WriteFile("results-interrupted.bin", Bytes(AnotherRun(CompleteRun(), 2)));
    EXPECT_EQ(Run({"check", pooled, renamed}), kAllWell) << out_;
    EXPECT_NE(out_.find(pooled + ": 36060 bytes, whole records: 2, sound: 2, interrupted: 1\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find(renamed + ": 18030 bytes, whole records: 1, sound: 1\n"), std::string::npos)
        << out_;

    ASSERT_EQ(Run({"export", pooled, renamed, "--runs", Path("runs.csv")}), kAllWell) << err_;
    const auto runs = CsvRecords(Path("runs.csv"));
    ASSERT_EQ(runs.size(), 3u);
    // The expected rows stand in the order of the inputs: the two records of the pooled file, then
    // the renamed file.
    const char* interrupted[] = {"0", "1", "0"};
    const char* last[] = {"closing screen", "trial block 6 of 12", "closing screen"};
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].at("interrupted"), interrupted[i]) << i;
        EXPECT_EQ(runs[i].at("last_screen_name"), last[i]) << i;
    }
}

TEST_F(ResultsTool, TornTailIsReportedAndTheWholeRecordsStillExported) {
    // The 100 bytes at the end are too few for a record. They start at 2 x 18030 = 36060, the
    // offset that the message must give.
    const std::string bin =
        WriteFile("results.bin",
                  Bytes(CompleteRun()) + Bytes(AnotherRun(CompleteRun())) + std::string(100, 'x'));

    EXPECT_EQ(Run({"check", bin}), kDamagedInput);
    EXPECT_NE(err_.find(bin + ": torn tail at offset 36060, 100 bytes"), std::string::npos) << err_;
    EXPECT_NE(out_.find("run 2 at offset 18030"), std::string::npos);

    EXPECT_EQ(Run({"export", bin, "--trials", Path("t.csv"), "--runs", Path("r.csv")}),
              kDamagedInput);
    EXPECT_NE(err_.find("torn tail at offset 36060"), std::string::npos) << err_;
    // The damaged tail costs neither of the two whole records: both runs and their 272 trials each
    // are written.
    EXPECT_EQ(CsvRecords(Path("r.csv")).size(), 2u);
    EXPECT_EQ(CsvRecords(Path("t.csv")).size(), 2u * 272);
}

TEST_F(ResultsTool, FilesThatHoldNoRunAreNamedAndNothingIsInvented) {
    struct BadFile {
        const char* name;
        std::string bytes;
        bool create;
        const char* message;
    };
    // Four ways to hold no run: no bytes, fewer bytes than one record, a file of the right size
    // with other content, and no file at all. With all bytes 0xFF, the condition reads as the
    // largest u32, 4294967295.
    const BadFile cases[] = {
        {"empty.bin", "", true, "empty.bin: empty, holds no record"},
        {"notes.txt", std::string(1000, 'a'), true,
         "notes.txt: not a results file: 1000 bytes, less than one 18030-byte record"},
        {"other.bin", std::string(sizeof(ResultsRecord), '\xFF'), true,
         "condition 4294967295 is not 1 to 6"},
        {"missing.bin", "", false, "missing.bin: cannot open: No such file or directory"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.create ? WriteFile(c.name, c.bytes) : Path(c.name);
        EXPECT_EQ(Run({"check", path}), kDamagedInput);
        EXPECT_NE((out_ + err_).find(c.message), std::string::npos) << out_ << err_;

        EXPECT_EQ(Run({"export", path, "--trials", Path("t.csv"), "--runs", Path("r.csv")}),
                  kDamagedInput);
        EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
        // Both outputs are still created, but with the header alone. A record whose condition is
        // out of range has no design to list trials for.
        EXPECT_EQ(ReadAll(Path("t.csv")), CsvHeader(TrialColumns(kContent)));
        EXPECT_EQ(ReadAll(Path("r.csv")), CsvHeader(RunColumns(kContent)));
    }
}

TEST_F(ResultsTool, SoundFilesAreExportedBesideAnUnreadableOne) {
    const std::string bin = WriteFile("results.bin", Bytes(CompleteRun()));
    // The unreadable file comes first, so the tool has to go on after the failure to reach the
    // sound one, and must still return the failure at the end.
    EXPECT_EQ(Run({"export", Path("gone.bin"), bin, "--runs", Path("r.csv")}), kDamagedInput);
    EXPECT_EQ(CsvRecords(Path("r.csv")).size(), 1u);
}

struct Damage {
    const char* what;
    std::function<void(ResultsRecord&)> apply;
    const char* problem;  // empty: the record stays sound
};

TEST_F(ResultsTool, CheckFindsEachKindOfDamage) {
    // The index of the element after the last trial: in the order array it holds the end mark 24,
    // and in the other arrays it must be 0.
    const uint32_t end24 = 24;
    const Damage cases[] = {
        {"condition out of range", [](ResultsRecord& r) { r.condition = 7; },
         "condition 7 is not 1 to 6"},
        {"condition never chosen", [](ResultsRecord& r) { r.condition = 0; },
         "condition 0 is not 1 to 6"},
        {"size member", [](ResultsRecord& r) { r.osVersion.dwOSVersionInfoSize = 156; },
         "osVersion size member is 156, not 148"},
        {"reservedA", [](ResultsRecord& r) { r.reservedA[1] = 1; }, "reservedA is not 0"},
        {"reservedB", [](ResultsRecord& r) { r.reservedB = 1; }, "reservedB is not 0"},
        {"lab without NUL", [](ResultsRecord& r) { std::memset(r.labNumber, '4', 129); },
         "labNumber has no terminating NUL"},
        {"age without NUL", [](ResultsRecord& r) { std::memset(r.age, '9', 129); },
         "age has no terminating NUL"},
        {"order repeats a trial",
         [](ResultsRecord& r) { PutArea(r, 11, BlockArray::order, 5, OrderAt(24, 4)); },
         "area 11: order is not a permutation of 0 to 23 (position 5 holds"},
        {"order past the list", [](ResultsRecord& r) { PutArea(r, 1, BlockArray::order, 0, 16); },
         "area 1: order is not a permutation of 0 to 15 (position 0 holds 16)"},
        {"end mark", [=](ResultsRecord& r) { PutArea(r, 26, BlockArray::order, end24, 0); },
         "area 26: order lacks its end mark 24"},
        {"element N of onset",
         [=](ResultsRecord& r) { PutArea(r, 12, BlockArray::onset, end24, 5); },
         "area 12: element 24 of array 2 is not 0"},
        {"expected key", [](ResultsRecord& r) { PutArea(r, 13, BlockArray::correctKey, 6, 0); },
         "area 13: correctKey of trial 6 is 0"},
        {"response not a key", [](ResultsRecord& r) { PutArea(r, 14, BlockArray::response, 2, 7); },
         "area 14: trial 2 holds response 7"},
        {"score against the key",
         [](ResultsRecord& r) { PutArea(r, 15, BlockArray::correct, 0, 0); },
         "area 15: trial 0 is scored 0 against its key"},
        {"area of another condition", [](ResultsRecord& r) { FillBlock(r, 5); },
         "area 5 is written, but condition 2 does not run it"},
        {"stray bytes in an unused area",
         [](ResultsRecord& r) { PutArea(r, 22, BlockArray::correctedRt, 3, 1); },
         "area 22: order is not a permutation"},
        {"a block never reached",
         [](ResultsRecord& r) {
             std::memset(reinterpret_cast<uint8_t*>(&r) + BlockAreaOffset(26), 0, 700);
         },
         ""},
        {"a block left early", [](ResultsRecord& r) { PutArea(r, 24, BlockArray::firstRt, 3, 0); },
         ""},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a sound run again, so the problem found can only come from its own
        // change. The last two cases, a block not reached and a block left early, are normal
        // endings and must not be reported.
        ResultsRecord r = CompleteRun();
        c.apply(r);
        const std::string bin = WriteFile("results.bin", Bytes(r));
        if (c.problem[0] == '\0') {
            EXPECT_EQ(Run({"check", bin}), kAllWell) << out_;
        } else {
            EXPECT_EQ(Run({"check", bin}), kDamagedInput);
            EXPECT_NE(out_.find(c.problem), std::string::npos) << out_;
        }
    }
}

TEST_F(ResultsTool, BlocksNotRunToTheEndGiveEmptyCells) {
    ResultsRecord r = CompleteRun();
    // Position 12 (area 26) never reached; position 11 (area 25) left before
    // trial position 20; position 10 (area 24) damaged.
    std::memset(reinterpret_cast<uint8_t*>(&r) + BlockAreaOffset(26), 0, 700);
    // Clears what the participant's answers and the showing of trials 20 to 23 left behind, but
    // not the order or the expected keys, which belong to the block as a whole and are still
    // exported.
    for (uint32_t p = 20; p < 24; ++p) {
        const uint32_t t = OrderAt(24, p);
        for (BlockArray a : {BlockArray::onset, BlockArray::firstRt, BlockArray::response,
                             BlockArray::correct, BlockArray::correctedRt}) {
            PutArea(r, 25, a, t, 0);
        }
    }
    // 99 is no trial, so the order can't be trusted for any position. The whole block becomes
    // damaged and gives no recorded data, although its other arrays are intact.
    PutArea(r, 24, BlockArray::order, 0, 99);
    const std::string bin = WriteFile("results.bin", Bytes(r));
    EXPECT_EQ(Run({"export", bin, "--trials", Path("t.csv"), "--runs", Path("r.csv")}),
              kDamagedInput);
    EXPECT_NE(err_.find("exported with empty cells where it is damaged"), std::string::npos);

    const auto trials = CsvRecords(Path("t.csv"));
    // The row count is the same as for a complete run: blocks without usable data still get one
    // row for each trial of the design.
    ASSERT_EQ(trials.size(), 272u);
    const char* dataCells[] = {"correct_key",  "response", "first_rt",
                               "corrected_rt", "correct",  "onset"};
    for (const auto& row : trials) {
        const std::string& position = row.at("block_position");
        const std::string& status = row.at("block_status");
        if (position == "12" || position == "10") {
            SCOPED_TRACE(position + " " + row.at("trial_index"));
            EXPECT_EQ(status, position == "12" ? "not_reached" : "damaged");
            // Without a usable order the place of a trial is unknown, so the rows go by trial
            // index and leave the position empty.
            EXPECT_EQ(row.at("trial_position"), "");
            for (const char* cell : dataCells) {
                EXPECT_EQ(row.at(cell), "") << cell;
            }
            EXPECT_NE(row.at("masked_face"), "");  // the design's plan is still known
        } else if (position == "11") {
            EXPECT_EQ(status, "partial");
            const bool left = std::stoi(row.at("trial_position")) >= 20;
            // The corrected time is left out of this list because it is also empty for answered
            // trials that were right at once.
            for (const char* cell : {"response", "first_rt", "correct", "onset"}) {
                EXPECT_EQ(row.at(cell).empty(), left) << cell;
            }
            EXPECT_NE(row.at("correct_key"), "");
        } else {
            EXPECT_EQ(status, "complete");
        }
    }
    // The trial index of an unreached block counts 0 to 23.
    EXPECT_EQ(trials.back().at("trial_index"), "23");

    const auto runs = CsvRecords(Path("r.csv"));
    ASSERT_EQ(runs.size(), 1u);
    // Of 12 blocks, the damaged one and the one not reached are not counted as started, which
    // leaves 10. The block left early is started but not completed, which leaves 9.
    EXPECT_EQ(runs[0].at("blocks_started"), "10");
    EXPECT_EQ(runs[0].at("blocks_completed"), "9");
    EXPECT_NE(runs[0].at("problems").find("area 24: order is not a permutation"),
              std::string::npos);
}

TEST_F(ResultsTool, AnInputIsNeverOverwritten) {
    const std::string bytes = Bytes(CompleteRun());
    const std::string bin = WriteFile("results.bin", bytes);
    EXPECT_EQ(Run({"export", bin, "--runs", bin}), kUsageOrOutput);
    // The same file under another spelling of its path. Comparing the two names as text would not
    // notice it.
    EXPECT_EQ(Run({"export", bin, "--trials", Path("./results.bin")}), kUsageOrOutput);
    EXPECT_EQ(ReadAll(bin), bytes);
}

TEST_F(ResultsTool, AnOutputThatCannotBeWrittenIsReportedAndLeftAbsent) {
    const std::string bin = WriteFile("results.bin", Bytes(CompleteRun()));
    const std::string runs = Path("no-such-folder/runs.csv");
    EXPECT_EQ(Run({"export", bin, "--runs", runs}), kUsageOrOutput);
    // The output is first created under its name with ".part" added, so that is the name in the
    // message, and the final name does not come into being.
    EXPECT_NE(err_.find(runs + ".part: cannot create"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(runs));
}

TEST_F(ResultsTool, CommandLineMistakesAreUsageErrors) {
    // In order: no command, an unknown command, a check without a file, an export without an
    // output, an option without its value, and an option that check does not take.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"show", "x.bin"},
        {"check"},
        {"export", "x.bin"},
        {"export", "x.bin", "--runs"},
        {"check", "--trials", "t.csv", "x.bin"},
    };
    for (const auto& args : cases) {
        EXPECT_EQ(Run(args), kUsageOrOutput);
        EXPECT_NE(err_.find("usage:"), std::string::npos);
    }
}

TEST(ResultsText, Windows1252BecomesUtf8) {
    struct Case {
        unsigned char byte;
        const char* utf8;
    };
    // Most of these bytes between 0x80 and 0x9F have characters of their own. 0x81, 0x8D, 0x8F,
    // 0x90 and 0x9D have none in Windows-1252 and become U+FFFD, the bytes EF BF BD. From 0xA0 on,
    // the byte is the code point itself.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xE2\x82\xAC"},
        {0x81, "\xEF\xBF\xBD"},
        {0x8A, "\xC5\xA0"},
        {0x8D, "\xEF\xBF\xBD"},
        {0x8F, "\xEF\xBF\xBD"},
        {0x90, "\xEF\xBF\xBD"},
        {0x92, "\xE2\x80\x99"},
        {0x99, "\xE2\x84\xA2"},
        {0x9D, "\xEF\xBF\xBD"},
        {0x9F, "\xC5\xB8"},
        {0xA0, "\xC2\xA0"},
        {0xE5, "\xC3\xA5"},
        {0xF8, "\xC3\xB8"},
        {0xFF, "\xC3\xBF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp1252ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
            << std::hex << int{c.byte};
    }
    // Every byte from 0x01 up gives one character; the file names kept as UTF-8
    // survive, others are read as Windows-1252.
    std::string all;
    for (int b = 1; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const std::string converted = Cp1252ToUtf8(all);
    // The converted text is valid UTF-8, so a second conversion must leave it alone and not encode
    // it twice.
    EXPECT_EQ(PathToUtf8(converted), converted);
    // The literal is split after the escape because "d" is a hex digit and would otherwise be read
    // as part of it.
    EXPECT_EQ(PathToUtf8("lab/r\xf8"
                         "d.bin"),
              "lab/r\xC3\xB8"
              "d.bin");
    EXPECT_EQ(PathToUtf8("lab/r\xC3\xB8"
                         "d.bin"),
              "lab/r\xC3\xB8"
              "d.bin");
    // 0xC3 opens a two-byte sequence but nothing follows, so it is read as the Windows-1252
    // character U+00C3, whose UTF-8 form is C3 83.
    EXPECT_EQ(PathToUtf8("\xC3"), "\xC3\x83");  // a cut-off sequence is not UTF-8
}

TEST(ResultsText, CsvFieldsAreQuotedWhenTheyHoldCommaQuoteOrLineBreak) {
    // A quote inside a field is doubled. A lone CR or LF is enough for quoting, while a space, a
    // semicolon or a byte outside ASCII is not.
    const std::pair<const char*, const char*> cases[] = {
        {"485", "485"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {"\xC3\xB8 ;", "\xC3\xB8 ;"},
    };
    for (const auto& [field, csv] : cases) {
        EXPECT_EQ(CsvField(field), csv);
    }
}

// The built tool itself: its exit statuses, and the design names it takes from
// the operator build's content.
int RunTool(const std::string& args) {
    // The arguments pass through the shell. That makes the redirections in the tests work, but a
    // path with a space or a shell character in it would be split or changed.
    const int status = std::system((std::string(MASKFACE_RESULTS_TOOL) + " " + args).c_str());
    // std::system returns a wait status, from which the exit code must be extracted. A tool ended
    // by a signal gives -1, which differs from the exit code of any normal end.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ResultsTool, TheToolNamesTheDesignsAndReportsByItsExitStatus) {
    const std::string bin = WriteFile("results.bin", Bytes(CompleteRun()));
    // The redirection to the file has to come before "2>&1", or the error stream would not follow
    // into it.
    const std::string quiet = " >" + Path("out.txt") + " 2>&1";
    EXPECT_EQ(RunTool("check " + bin + quiet), kAllWell) << ReadAll(Path("out.txt"));
    ASSERT_EQ(RunTool("export " + bin + " --trials " + Path("t.csv") + quiet), kAllWell);

    const auto trials = CsvRecords(Path("t.csv"));
    ASSERT_EQ(trials.size(), 272u);
    // The rows are the first ones of the blocks at positions 1 to 11; 271 is the last row of
    // position 12, so the list also covers the end of the file.
    const std::pair<size_t, const char*> names[] = {
        {0, "Left-right (slow, A0h, 10cA)"},  {16, "Left-right (fast, A0h, 10iA)"},
        {40, "Left-right (fast, A0h, 5iA)"},  {64, "Left-right (fast, A0h, 1iA)"},
        {88, "Left-right (slow, A0h, 10cB)"}, {104, "Left-right (fast, A0h, 10iB)"},
        {128, "Left-right (fast, A0h, 5iB)"}, {152, "Left-right (fast, A0h, 1iB)"},
        {176, "Recognition (slow, A0h, 10)"}, {200, "Recognition (fast, A0h, 10)"},
        {224, "Recognition (fast, A0h, 5)"},  {271, "Recognition (fast, A0h, 1)"},
    };
    for (const auto& [row, name] : names) {
        EXPECT_EQ(trials[row].at("design"), name) << row;
    }

    // The design of the block an interrupted run got to, by its name.
    const std::string interrupted = WriteFile("results-interrupted.bin", Bytes(Checkpoint(17)));
    EXPECT_EQ(RunTool("check " + interrupted + " >" + Path("check.txt")), kAllWell);
    EXPECT_NE(ReadAll(Path("check.txt"))
                  .find("interrupted after screen 17 of 39 (trial block 5 of 12 \"Left-right "
                        "(slow, A0h, 10cB)\")"),
              std::string::npos)
        << ReadAll(Path("check.txt"));

    WriteFile("torn.bin", Bytes(CompleteRun()) + "abc");
    EXPECT_EQ(RunTool("check " + Path("torn.bin") + quiet), kDamagedInput);
    EXPECT_EQ(RunTool("check " + Path("none.bin") + quiet), kDamagedInput);
    // An export that names neither a trials nor a runs file has nothing to write and counts as a
    // usage error.
    EXPECT_EQ(RunTool("export " + bin + quiet), kUsageOrOutput);
}

// The version a lab writes up: the same one the build put into the programs.
TEST_F(ResultsTool, TheToolTellsItsVersion) {
    ASSERT_EQ(RunTool("--version >" + Path("out.txt")), kAllWell);
    // The whole output is compared, so the version line must be the only thing the tool prints
    // there.
    EXPECT_EQ(ReadAll(Path("out.txt")), "maskface-results " MASKFACE_VERSION "\n");
}

}  // namespace

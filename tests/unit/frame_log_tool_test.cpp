// maskface-results with the frame log: the rows the program writes read back
// and joined to their trials by the run's key, the block and the trial's
// place in the order shown, in export (trials.csv and the dataset's beh
// files, the log's columns at the end) and report (a flag for frames off,
// and --frames-exact leaving such trials out of the figures).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "reading/frame_log_reader.h"
#include "report/report_measures.h"
#include "results/frame_log.h"
#include "results_test_support.h"
#include "results_tool.h"

namespace {

using namespace results_tool;
using namespace results_test;

const ResultsContent kContent = {BlockDesigns, DesignAreaAt, ConditionTable};

// A run of condition 2 whose first block (area 1, 16 trials) was answered:
// the first correct reaction times 400 + 10 p ms by place in the order shown,
// so that the slowest trials come last.
ResultsRecord RunRecord(const char* lab) {
    ResultsRecord r;
    std::memset(&r, 0, sizeof r);
    r.condition = 2;
    r.startTick = 4711;
    r.endTick = r.startTick + 900000;
    r.osVersion.dwOSVersionInfoSize = 148;
    r.localTime = {2026, 12, 5, 18, 9, 30, 0, 0};
    std::strcpy(r.labNumber, lab);
    std::strcpy(r.age, "23");
    r.ageTime = 2200;
    StartBlock(r, 1);
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t t = OrderAt(16, p);
        PutArea(r, 1, BlockArray::onset, t, 100000 + 3000 * p);
        PutArea(r, 1, BlockArray::firstRt, t, 400 + 10 * p);
        PutArea(r, 1, BlockArray::response, t, KeyOf(16, t));
        PutArea(r, 1, BlockArray::correct, t, 1);
    }
    return r;
}

// Block 1's rows as the program writes them: trial p's third face frame
// shown p refreshes; the last `off` trials with a frame off; each step's
// code sent at 5000 s + p ms + its number in microseconds, but the blank's.
std::string BlockRows(const ResultsRecord& record, uint32_t off, uint32_t block = 1) {
    static BlockFrames frames;
    std::memset(&frames, 0, sizeof frames);
    frames.block = block;
    frames.trialCount = 16;
    for (uint32_t p = 0; p < 16; ++p) {
        TrialFrames& t = frames.trials[p];
        t.trial = p + 1;
        t.facePicture = 2002;
        t.clock = RefreshClock::compositorClock;
        t.refreshMilliHz = 100000;
        t.exact = p >= 16 - off ? FramesExact::no : FramesExact::yes;
        for (uint32_t s = 0; s < kStreamSteps; ++s) {
            t.steps[s] = {10 * s, s == 7 ? p : 4};
            // Beyond 32 bits, as a counter's microseconds after some days are.
            t.codeSentMicros[s] = s == 1 ? 0 : 5000000000LL + 1000 * p + s;
        }
    }
    static char out[64 * 1024];
    return std::string(out,
                       FormatFrameRows(record, FrameRowKind::blockEnd, frames, out, sizeof out));
}

class FrameLogTool : public ResultsFolderTest {};

TEST_F(FrameLogTool, ExportJoinsEachTrialToItsRowAtTheEndOfTrialsCsv) {
    const ResultsRecord run = RunRecord("12");
    const ResultsRecord otherLab = AnotherRun(RunRecord("13"));
    const std::string bin = WriteFile("results.bin", Bytes(run) + Bytes(otherLab));
    ASSERT_EQ(Run({"export", bin, "--trials", Path("without.csv")}), 0) << err_;
    // A first run of block 1, then the block run again (the operator's Goto):
    // the later rows hold.
    WriteFile(kFrameLogFileName,
              kFrameLogHeader + BlockRows(run, 16) + BlockRows(run, 2) + BlockRows(run, 0, 2));
    ASSERT_EQ(Run({"export", bin, "--trials", Path("trials.csv")}), 0) << err_;

    // The columns before the log's are as they were, cell by cell.
    const CsvTable without = ParseCsv(ReadAll(Path("without.csv")));
    const CsvTable with = ParseCsv(ReadAll(Path("trials.csv")));
    const size_t frameColumns = FrameCellNames().size();
    ASSERT_EQ(with.size(), without.size());
    ASSERT_EQ(with[0], without[0]);
    const size_t before = with[0].size() - frameColumns;
    EXPECT_EQ(with[0][before], "refresh_clock");
    EXPECT_EQ(with[0].back(), "prompt_code_sent_us");
    for (size_t r = 0; r < with.size(); ++r) {
        EXPECT_EQ(std::vector<std::string>(with[r].begin(), with[r].begin() + before),
                  std::vector<std::string>(without[r].begin(), without[r].begin() + before));
    }

    const auto rows = CsvRecords(Path("trials.csv"));
    uint32_t joined = 0;
    for (const auto& row : rows) {
        const bool first = row.at("lab") == "12" && row.at("block_position") == "1";
        if (!first) {
            // Block 2 was not run; the other lab's run has no rows.
            EXPECT_EQ(row.at("frames_exact") + row.at("face_3_refreshes") + row.at("refresh_clock"),
                      "")
                << row.at("lab") << " block " << row.at("block_position");
            continue;
        }
        ++joined;
        const uint32_t p = std::stoul(row.at("trial_position"));
        EXPECT_EQ(row.at("refresh_clock"), "compositor_clock");
        EXPECT_EQ(row.at("refresh_hz"), "100.000");
        EXPECT_EQ(row.at("face_3_refreshes"), std::to_string(p));
        EXPECT_EQ(row.at("mask_4_first_refresh"), "80");
        EXPECT_EQ(row.at("frames_exact"), p >= 14 ? "0" : "1");
        EXPECT_EQ(row.at("face_3_code_sent_us"), std::to_string(5000000000LL + 1000 * p + 7));
        EXPECT_EQ(row.at("blank_code_sent_us"), "");
    }
    EXPECT_EQ(joined, 16u);
}

TEST_F(FrameLogTool, DatasetsBehFilesCarryTheLogsColumns) {
    const ResultsRecord run = RunRecord("12");
    const std::string bin = WriteFile("results.bin", Bytes(run));
    const std::string log = WriteFile("frames-copy.csv", kFrameLogHeader + BlockRows(run, 3));
    ASSERT_EQ(Run({"export", bin, "--frame-log", log, "--bids", Path("dataset")}), 0) << err_;
    const std::string beh = ReadAll(Path("dataset/sub-12/beh/sub-12_task-maskedfaces_beh.tsv"));
    const std::string header = beh.substr(0, beh.find('\n'));
    EXPECT_NE(header.find("\tframes_exact\t"), std::string::npos) << header;
    EXPECT_EQ(header.substr(header.size() - 20), "\tprompt_code_sent_us");
    EXPECT_NE(beh.find("\tcompositor_clock\t100.000\t0\t"), std::string::npos);
    // The one sidecar of every beh file describes them.
    const std::string sidecar = ReadAll(Path("dataset/task-maskedfaces_beh.json"));
    EXPECT_NE(sidecar.find("\"face_3_refreshes\""), std::string::npos);
    EXPECT_NE(sidecar.find("\"face_3_code_sent_us\""), std::string::npos);
}

TEST_F(FrameLogTool, NamedFrameLogThatIsNoLogFailsTheExport) {
    const std::string bin = WriteFile("results.bin", Bytes(RunRecord("12")));
    const std::string notALog = WriteFile("notes.csv", "file,run\nresults.bin,1\n");
    EXPECT_EQ(Run({"export", bin, "--frame-log", notALog, "--trials", Path("t.csv")}), 1);
    EXPECT_NE(err_.find("no column \"start_tick\""), std::string::npos) << err_;
    EXPECT_EQ(Run({"export", bin, "--frame-log", notALog, "--runs", Path("r.csv")}), 2);
    EXPECT_EQ(Run({"export", bin, "--frame-log", bin, "--trials", bin}), 2);
}

// ---------------------------------------------------------------------------
// The report.

struct ReportCase {
    const char* name;
    uint32_t off;       // trials with frames off, the slowest ones
    bool framesExact;   // --frames-exact
    uint32_t answered;  // block 1's first responses in the figures
    double median;      // of its correct first reaction times, ms
    const char* flag;   // in the run's flags; "" none
};

void PrintTo(const ReportCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLogReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FrameLogReport, FlagsFramesOffAndLeavesSuchTrialsOutOnRequest) {
    const ReportCase c = GetParam();
    const ResultsRecord record = RunRecord("12");
    FrameLogs frames;
    std::string fault;
    ParseFrameLog("frames.csv", kFrameLogHeader + BlockRows(record, c.off), frames, fault);
    ASSERT_EQ(fault, "");
    ExclusionRules rules;
    rules.framesExactOnly = c.framesExact;
    const FileRecord file{1, 0, record};
    const RunFigures run =
        MeasureRun("results.bin", file, CheckRecord(record, kContent), kContent, rules, &frames);
    EXPECT_EQ(run.blocks[0].answered, c.answered);
    ASSERT_TRUE(run.blocks[0].medianRt.has_value());
    EXPECT_DOUBLE_EQ(*run.blocks[0].medianRt, c.median);
    std::string flags;
    for (const Flag& flag : run.flags) {
        flags += flag.text + "\n";
    }
    if (std::string(c.flag).empty()) {
        EXPECT_EQ(flags.find("frames off"), std::string::npos) << flags;
    } else {
        EXPECT_NE(flags.find(c.flag), std::string::npos) << flags;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLogReport,
    ::testing::Values(
        ReportCase{"AllExact", 0, true, 16, 475, ""},
        ReportCase{"OffFlaggedButKept", 4, false, 16, 475,
                   "frames off: 4 of 16 trials had a face or mask frame off its nominal "
                   "refreshes (frame log)\n"},
        // The four slowest trials leave: 400 to 510 ms remain.
        ReportCase{"OffLeftOut", 4, true, 12, 455, "(frame log); left out (--frames-exact)"}),
    [](const ::testing::TestParamInfo<ReportCase>& paramInfo) { return paramInfo.param.name; });

TEST(FrameLogReportNoLog, WithoutALogNothingIsLeftOut) {
    const ResultsRecord record = RunRecord("12");
    ExclusionRules rules;
    rules.framesExactOnly = true;
    const FileRecord file{1, 0, record};
    const RunFigures run =
        MeasureRun("results.bin", file, CheckRecord(record, kContent), kContent, rules);
    EXPECT_EQ(run.blocks[0].answered, 16u);
    EXPECT_EQ(run.framesKnown, 0u);
}

class FrameLogReportPage : public ResultsFolderTest {};

TEST_F(FrameLogReportPage, PageFlagsTheRunFromTheLogBesideTheResults) {
    const ResultsRecord run = RunRecord("12");
    const std::string bin = WriteFile("results.bin", Bytes(run));
    WriteFile(kFrameLogFileName, kFrameLogHeader + BlockRows(run, 2));
    Run({"report", bin, "--out", Path("r.html"), "--frames-exact"});
    const std::string page = ReadAll(Path("r.html"));
    EXPECT_NE(page.find("frames off: 2 of 16 trials had a face or mask frame off its nominal "
                        "refreshes (frame log); left out (--frames-exact)"),
              std::string::npos);
}

}  // namespace

// maskface-results with the session log: the lines the program writes read
// back and joined to their runs by start tick, local time and lab number, in
// check (informational lines), export (--provenance) and report (display,
// frames and a flag for missed refreshes). A run without a line is fine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/path_names.h"
#include "reading/session_log_reader.h"
#include "results/session_log.h"
#include "results_test_support.h"
#include "results_tool.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

// A run as the program keeps it: condition, key and the marks a reader
// recognises a record by, and the laboratory answered; endTick 0 makes it an
// interrupted one. A saved run has passed every screen up to the age question,
// whose time ends the record (without it the record would read as torn).
ResultsRecord RunRecord(uint32_t startTick, const char* lab, bool interrupted = false) {
    ResultsRecord r;
    // Clears the whole record, padding bytes included, so a field that isn't set below reads as
    // zero, and two records built with the same arguments have the same bytes.
    std::memset(&r, 0, sizeof r);
    r.condition = 2;
    r.startTick = startTick;
    r.endTick = interrupted ? 0 : startTick + 3600000;
    // The fields follow the Windows SYSTEMTIME order: year, month, day of the week, day, hour,
    // minute, second, millisecond. The 5 is therefore Friday and the 18 is the day, which the log
    // writes as 2026-12-18T09:30:15.250. Every record gets this same time, so only start tick and
    // lab number can tell two runs of a test apart by the key.
    r.localTime = {2026, 12, 5, 18, 9, 30, 15, 250};
    // 148 is the size of the ANSI OSVERSIONINFO structure: five 4-byte fields and 128 characters.
    // GotoSkippedRun relies on this being the structure's first field when it zeroes a record from
    // just behind it.
    r.osVersion.dwOSVersionInfoSize = 148;
    std::strcpy(r.labNumber, lab);
    r.labNumberTime = 2500;
    r.ageTime = interrupted ? 0 : 4100;
    return r;
}

const ProgramFacts kProgram = {"maskface-framelocked", "1.0.0+0123abcd4567",
                               "make_stimuli (faces drawn from simple shapes)", "2d66"};
// The refresh rate is held in thousandths of a hertz, so 99980 is written as 99.980. The 1 after
// it means frame-locked, and the array counts missed refreshes per block from index 0: the 2 at
// index 2 belongs to block 3 and the 1 at index 10 to block 11, three in all. The trigger fields
// left out of the list are zero, which means no event-code port.
const RunProvenance kFrameLocked = {1280, 1024, 96, 99980, 1, {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0}};
// A refresh rate of 0 stands for an unknown rate, which the report words as "refresh not known".
const RunProvenance kTimerPaced = {1920, 1080, 120, 0, 0, {}};
// Has a rate but is not frame-locked. The report then calls the 60.000 Hz a rate the system
// states, where the same cell of a frame-locked run is called measured.
const RunProvenance kStatedRate = {1280, 1024, 96, 60000, 0, {}};

// The line as the program writes it.
std::string LogLine(const ResultsRecord& record, SessionLineKind kind,
                    const RunProvenance* provenance) {
    char out[kSessionLineMaxBytes];
    const bool saved = kind == SessionLineKind::saved;
    // The returned length sets the size of the string, so nothing here depends on a terminating
    // zero in the buffer. The arguments are evaluated before the constructor copies from out, so
    // the buffer is filled by then. Only a saved line gets program facts and provenance; for a
    // recovered line both pointers are null, whatever the caller passed.
    return std::string(out, FormatSessionLine(record, kind, saved ? &kProgram : nullptr,
                                              saved ? provenance : nullptr, out, sizeof out));
}

std::string SavedLine(const ResultsRecord& record, const RunProvenance& provenance) {
    return LogLine(record, SessionLineKind::saved, &provenance);
}

class SessionLogTool : public ResultsFolderTest {
  protected:
    // results.bin with the runs, and the log beside it.
    std::string writeRuns(const std::vector<ResultsRecord>& runs, const std::string& log) {
        // Records stand one behind the other with nothing between them, so run n starts at (n - 1)
        // times the record size.
        std::string bin;
        for (const ResultsRecord& r : runs) {
            bin += Bytes(r);
        }
        // The log is written even when the text is empty, which leaves an empty file beside
        // results.bin. A test that needs no log at all has to remove it afterwards.
        WriteFile(kSessionLogFileName, log);
        return WriteFile("results.bin", bin);
    }
};

// ---------------------------------------------------------------------------
// Reading the program's lines.

TEST(SessionLogReader, ReadsBackEveryCellTheProgramWrote) {
    // The lab number holds all that can upset a CSV cell: a comma, quotes, a line break and a byte
    // outside ASCII. Byte F8 is the letter ø in the Western Windows code page and must come back
    // as the UTF-8 pair C3 B8, with the rest unchanged.
    const ResultsRecord record = RunRecord(77, "Lab \xF8,\"2\"\r\nB");
    std::string fault;
    const std::vector<SessionLine> lines = ParseSessionLog(
        "log.csv", std::string(kSessionLogHeader) + SavedLine(record, kFrameLocked), fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(lines.size(), 1u);
    const SessionLine& l = lines[0];
    EXPECT_EQ(l.lineNumber, 2u);
    EXPECT_EQ(l.recorded, "saved");
    EXPECT_EQ(l.startTick, "77");
    EXPECT_EQ(l.localTime, "2026-12-18T09:30:15.250");
    EXPECT_EQ(l.lab, "Lab \xC3\xB8,\"2\"\r\nB");
    EXPECT_EQ(l.condition, "2");
    EXPECT_EQ(l.program, "maskface-framelocked");
    EXPECT_EQ(l.version, "1.0.0+0123abcd4567");
    EXPECT_EQ(l.stimuliOrigin, "make_stimuli (faces drawn from simple shapes)");
    EXPECT_EQ(l.stimuliSha256, "2d66");
    EXPECT_EQ(l.displayWidth + "x" + l.displayHeight + "@" + l.displayDpi, "1280x1024@96");
    EXPECT_EQ(l.refreshHz, "99.980");
    EXPECT_EQ(l.frameLocked, "1");
    EXPECT_EQ(l.missedRefreshes[2], "2");
    EXPECT_EQ(l.missedRefreshes[10], "1");
    const std::vector<std::pair<size_t, uint64_t>> missed = MissedRefreshes(l);
    // MissedRefreshes turns the array index into a block number counted from 1 and leaves out
    // blocks with no miss: "2" at index 2 becomes {3, 2} and "1" at index 10 becomes {11, 1}.
    EXPECT_EQ(missed, (std::vector<std::pair<size_t, uint64_t>>{{3, 2}, {11, 1}}));
}

// What a lab's spreadsheet or a power cut may have made of the file: a line
// with fewer cells than the header, or zero bytes, is damaged.
TEST(SessionLogReader, ReadsByTheHeadersNamesAndMarksTornLinesDamaged) {
    // The text starts with a UTF-8 byte order mark, which must not become part of the first
    // column's name, or "lab" would not be found. The columns stand in another order, one is
    // unknown and most are absent. The zero bytes come from a counted string because a plain
    // literal would end at the first of them.
    const std::string text =
        "\xEF\xBB\xBF"
        "lab,local_time,start_tick,note,frame_locked\n"
        "12,2026-12-18T09:30:15.250,5,kept,1\n"
        "\n"
        "13,2026-12-18T09:30:15.250\r\n" +
        std::string(6, '\0') + "\r\n";
    std::string fault;
    const std::vector<SessionLine> lines = ParseSessionLog("log.csv", text, fault);
    EXPECT_EQ(fault, "");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].lab, "12");
    EXPECT_EQ(lines[0].startTick, "5");
    EXPECT_EQ(lines[0].frameLocked, "1");
    // A column the header lacks gives an empty cell and doesn't make the line damaged; only a line
    // that is short against its own header is.
    EXPECT_EQ(lines[0].program, "");
    EXPECT_FALSE(lines[0].damaged);
    EXPECT_EQ(lines[1].lineNumber, 4u);
    EXPECT_EQ(lines[1].lab, "13");
    EXPECT_EQ(lines[1].startTick, "");
    EXPECT_TRUE(lines[1].damaged);
    EXPECT_EQ(lines[2].lineNumber, 5u);
    EXPECT_TRUE(lines[2].damaged);
}

TEST(SessionLogReader, FileWithoutTheKeyColumnsIsNoLog) {
    std::string fault;
    // Without the start tick no line could be joined, so the reader returns no lines at all and
    // names the missing column in fault.
    EXPECT_TRUE(ParseSessionLog("log.csv", "file,run\nresults.bin,1\n", fault).empty());
    EXPECT_NE(fault.find("no column \"start_tick\""), std::string::npos) << fault;
}

// ---------------------------------------------------------------------------
// The join.

TEST_F(SessionLogTool, ExportJoinsEachRunToItsLineByTheKey) {
    const ResultsRecord withLine = RunRecord(1000, "12");
    // The same start on another PC, in another lab: no line.
    ResultsRecord otherLab = RunRecord(1000, "13");
    // A different processor count makes this record look like it came from another machine. Its
    // start tick and local time equal those of the first run, so the lab number is the one part of
    // the key that keeps it from taking that run's line.
    otherLab.systemInfo.dwNumberOfProcessors = 4;
    const ResultsRecord withoutLine = RunRecord(2000, "12");
    // The log's second run, start tick 3000, has no record in results.bin. Export writes one row
    // per run, so that line adds no row.
    const std::string bin =
        writeRuns({withLine, otherLab, withoutLine},
                  std::string(kSessionLogHeader) + SavedLine(withLine, kFrameLocked) +
                      SavedLine(RunRecord(3000, "12"), kTimerPaced));
    ASSERT_EQ(Run({"export", bin, "--provenance", Path("provenance.csv")}), 0) << err_;
    const auto rows = CsvRecords(Path("provenance.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].at("file"), SharedFileName(bin));
    EXPECT_EQ(rows[0].at("run"), "1");
    EXPECT_EQ(rows[0].at("offset"), "0");
    EXPECT_EQ(rows[0].at("session_log"), kSessionLogFileName);
    EXPECT_EQ(rows[0].at("session_log_line"), "2");
    EXPECT_EQ(rows[0].at("recorded"), "saved");
    EXPECT_EQ(rows[0].at("program"), "maskface-framelocked");
    EXPECT_EQ(rows[0].at("version"), "1.0.0+0123abcd4567");
    EXPECT_EQ(rows[0].at("display_width"), "1280");
    EXPECT_EQ(rows[0].at("refresh_hz"), "99.980");
    EXPECT_EQ(rows[0].at("missed_refreshes_block_3"), "2");
    // The total over all blocks: 2 in block 3 and 1 in block 11.
    EXPECT_EQ(rows[0].at("missed_refreshes"), "3");
    // Runs 2 and 3 have no line. Their count of missed refreshes stays empty and not 0, so that
    // "not known" can't be taken for "none missed".
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(rows[i].at("run"), std::to_string(i + 1));
        EXPECT_EQ(rows[i].at("session_log"), "");
        EXPECT_EQ(rows[i].at("program"), "");
        EXPECT_EQ(rows[i].at("missed_refreshes"), "");
    }
}

// A line torn by a power cut (the program closes it before its next one) and
// a line of zero bytes: their cells cannot be trusted, so each is named and
// joined to no run, and neither counts as a line.
TEST_F(SessionLogTool, ADamagedLineIsNamedAndJoinedToNoRun) {
    const ResultsRecord run = RunRecord(1000, "12");
    const std::string whole = SavedLine(run, kFrameLocked);
    const std::string torn = whole.substr(0, whole.find("maskface-framelocked") + 16) + "\r\n";
    const std::string bin =
        writeRuns({run}, std::string(kSessionLogHeader) + torn + std::string(40, '\0') + "\r\n");
    // Damaged lines don't fail the export: the exit status stays 0 and each one is named on the
    // error stream by its line number.
    ASSERT_EQ(Run({"export", bin, "--provenance", Path("provenance.csv")}), 0) << err_;
    EXPECT_NE(err_.find(Path(kSessionLogFileName) + ": line 2 is damaged"), std::string::npos)
        << err_;
    EXPECT_NE(err_.find(Path(kSessionLogFileName) + ": line 3 is damaged"), std::string::npos)
        << err_;
    const auto rows = CsvRecords(Path("provenance.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("session_log_line"), "");
    EXPECT_EQ(rows[0].at("program"), "") << "not the torn \"maskface-framelo\"";

    // Check tells the same in its normal output, again with status 0. Damaged lines are counted
    // apart from the good ones, hence 0 lines and 2 damaged, and the run is reported as having no
    // line.
    ASSERT_EQ(Run({"check", bin}), 0) << out_;
    EXPECT_NE(out_.find(": session log, 0 lines, 0 joined to runs of the files given, 2 "
                        "damaged, left out\n"),
              std::string::npos)
        << out_;
    EXPECT_NE(out_.find(bin + ": run 1 at offset 0: no line in the session log"), std::string::npos)
        << out_;
}

// runs.csv keeps its columns whatever the log holds.
TEST_F(SessionLogTool, RunsCsvIsTheSameWithAndWithoutALog) {
    const ResultsRecord run = RunRecord(1000, "12");
    const std::string bin = writeRuns({run}, "");
    // writeRuns has just written an empty log. It has to go, or the first export would run with a
    // log present.
    fs::remove(Path(kSessionLogFileName));
    ASSERT_EQ(Run({"export", bin, "--runs", Path("without.csv")}), 0) << err_;
    WriteFile(kSessionLogFileName, std::string(kSessionLogHeader) + SavedLine(run, kFrameLocked));
    ASSERT_EQ(Run({"export", bin, "--runs", Path("with.csv")}), 0) << err_;
    EXPECT_EQ(ReadAll(Path("with.csv")), ReadAll(Path("without.csv")));
}

// A run stopped while it saved stands in results.bin and, recovered, in
// results-interrupted.bin; the log may have a line of each kind.
TEST_F(SessionLogTool, EachCopyOfARunTakesTheLineOfItsOwnKind) {
    // Both records have the same start tick, local time and lab number, so the key alone can't
    // choose between the two log lines; the kind of the line has to.
    const ResultsRecord saved = RunRecord(1000, "12");
    const ResultsRecord recovered = RunRecord(1000, "12", true);
    // The recovered line comes first on purpose: a join that took the first line with a matching
    // key would give it to the saved run and fail here.
    const std::string bin =
        writeRuns({saved}, std::string(kSessionLogHeader) +
                               LogLine(recovered, SessionLineKind::recovered, nullptr) +
                               SavedLine(saved, kTimerPaced));
    const std::string interrupted = WriteFile("results-interrupted.bin", Bytes(recovered));
    // Without --all-copies the two records could count as one run; here each must get its own row.
    // The exit status isn't checked, and the row count below shows whether the export worked.
    Run({"export", bin, interrupted, "--all-copies", "--provenance", Path("provenance.csv")});
    const auto rows = CsvRecords(Path("provenance.csv"));
    ASSERT_EQ(rows.size(), 2u) << err_;
    EXPECT_EQ(rows[0].at("recorded"), "saved");
    EXPECT_EQ(rows[0].at("display_dpi"), "120");
    EXPECT_EQ(rows[1].at("recorded"), "recovered");
    // LogLine gives a recovered line no provenance, so its display cells are empty. The 120 of the
    // saved line must not leak into this row.
    EXPECT_EQ(rows[1].at("display_dpi"), "");
}

TEST_F(SessionLogTool, CheckTellsLinesWithoutRunsAndRunsWithoutLinesAsInformation) {
    const ResultsRecord joined = RunRecord(1000, "12");
    const ResultsRecord alone = RunRecord(2000, "12");
    const std::string bin = writeRuns({joined, alone}, "");
    fs::remove(Path(kSessionLogFileName));
    // The status is kept and compared later instead of being tested against a fixed value, because
    // the point is only that adding a log doesn't change it.
    const int withoutLog = Run({"check", bin});
    const std::string outWithoutLog = out_;
    EXPECT_EQ(outWithoutLog.find("session log"), std::string::npos) << "no log, no word of one";

    WriteFile(kSessionLogFileName, std::string(kSessionLogHeader) + SavedLine(joined, kTimerPaced) +
                                       SavedLine(RunRecord(3000, "14"), kTimerPaced));
    EXPECT_EQ(Run({"check", bin}), withoutLog) << "the log changes no exit status";
    // What check says about the log comes after its usual output, so the earlier text must be an
    // unchanged prefix of the new one.
    EXPECT_EQ(out_.substr(0, outWithoutLog.size()), outWithoutLog);
    EXPECT_EQ(out_.substr(outWithoutLog.size()),
              Path(kSessionLogFileName) +
                  ": session log, 2 lines, 1 joined to runs of the files given\n"
                  "    line 3 (saved, start tick 3000, 2026-12-18T09:30:15.250, lab \"14\"): "
                  "matches no run of the files given\n" +
                  bin + ": run 2 at offset 18030: no line in the session log\n");
}

TEST_F(SessionLogTool, LogNamedOnTheCommandLineIsReadAndMustBeThere) {
    const ResultsRecord run = RunRecord(1000, "12");
    const std::string bin = writeRuns({run}, "");
    fs::remove(Path(kSessionLogFileName));
    // The name differs from the usual log name, so the tool can find this file only through
    // --session-log.
    const std::string elsewhere =
        WriteFile("lab-pc-2.csv", std::string(kSessionLogHeader) + SavedLine(run, kTimerPaced));
    ASSERT_EQ(Run({"export", bin, "--provenance", Path("p.csv"), "--session-log", elsewhere}), 0)
        << err_;
    EXPECT_EQ(CsvRecords(Path("p.csv")).at(0).at("session_log"), SharedFileName(elsewhere));

    // A log named on the command line must be readable. Its absence counts as damaged input,
    // whereas a missing log beside the results is passed over in silence.
    EXPECT_EQ(
        Run({"export", bin, "--provenance", Path("p.csv"), "--session-log", Path("missing.csv")}),
        kDamagedInput);
    EXPECT_NE(err_.find("missing.csv: cannot be read as a session log"), std::string::npos);
    EXPECT_EQ(Run({"export", bin, "--provenance", elsewhere, "--session-log", elsewhere}),
              kUsageOrOutput)
        << "the log is never overwritten";
    EXPECT_EQ(Run({"export", bin, "--runs", Path("r.csv"), "--session-log", elsewhere}),
              kUsageOrOutput)
        << "a log with nothing to join it to is a mistake of the command line";
    // Two outputs can't share one path either, as the second would replace the first.
    EXPECT_EQ(Run({"export", bin, "--runs", Path("same"), "--provenance", Path("same")}),
              kUsageOrOutput);
}

// The log beside the file, named again in another spelling, is one file:
// read once, its lines joined and told once.
TEST_F(SessionLogTool, LogBesideTheFileAndNamedTooIsReadOnce) {
    const ResultsRecord run = RunRecord(1000, "12");
    const std::string bin =
        writeRuns({run}, std::string(kSessionLogHeader) + SavedLine(run, kTimerPaced) +
                             SavedLine(RunRecord(3000, "14"), kTimerPaced));
    ASSERT_EQ(Run({"check", bin}), kAllWell) << err_;
    const std::string besideOnly = out_;
    ASSERT_NE(besideOnly.find("session log, 2 lines, 1 joined"), std::string::npos) << besideOnly;
    // The extra "." makes a path that differs as text but leads to the same file, so the tool
    // can't recognise the log by comparing the strings.
    const std::string sameLog = (dir_ / "." / kSessionLogFileName).string();
    EXPECT_EQ(Run({"check", bin, "--session-log", sameLog}), kAllWell) << err_;
    // The outputs must be equal as a whole: reading the log twice would repeat its summary or the
    // line about start tick 3000.
    EXPECT_EQ(out_, besideOnly);
    EXPECT_EQ(err_, "");
}

TEST_F(SessionLogTool, ReportShowsTheEventCodesPortAndFlagsCodesThatFailed) {
    const ResultsRecord allSent = RunRecord(1000, "12");
    const ResultsRecord someFailed = RunRecord(2000, "12");
    const ResultsRecord withoutPort = RunRecord(3000, "12");
    // Starts from a provenance with no port; the trigger fields set below turn it into a run that
    // sent codes. Port 3 is shown as COM3.
    RunProvenance sent = kTimerPaced;
    sent.triggerPort = 3;
    sent.triggerBaud = 115200;
    sent.triggerCodesSent = 1490;
    RunProvenance failed = sent;
    failed.triggerCodesSent = 40;
    // The counts still add up to the 1490 codes of the run before: 40 sent and 1450 failed. The
    // error number of the first failure stays 0, which the report words as "port blocked"; the
    // provenance test below sets one and gets "error 31".
    failed.triggerCodesFailed = 1450;
    failed.firstFailedCode = 2;
    failed.firstFailedCodeMs = 4000123;
    const std::string bin =
        writeRuns({allSent, someFailed, withoutPort},
                  std::string(kSessionLogHeader) + SavedLine(allSent, sent) +
                      SavedLine(someFailed, failed) + SavedLine(withoutPort, kTimerPaced));
    Run({"report", bin, "--out", Path("report.html"), "--summary", Path("summary.csv")});
    const std::string page = ReadAll(Path("report.html"));
    for (const char* expected :
         {"<dt>event codes</dt><dd>COM3 at 115200 baud: 1490 sent, none failed</dd>",
          "<dt>event codes</dt><dd>COM3 at 115200 baud: 40 sent, 1450 failed (the first: code 2 "
          "at 4000123 ms: port blocked)</dd>",
          "<span class=\"w warning\">warning</span>event codes that failed: COM3"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
    // Counts how often the heading occurs, since finding it once would not show that the third run
    // lacks it. Each search starts one character behind the last hit, so the loop moves on and
    // ends.
    size_t items = 0;
    for (size_t at = page.find("<dt>event codes</dt>"); at != std::string::npos;
         at = page.find("<dt>event codes</dt>", at + 1)) {
        ++items;
    }
    EXPECT_EQ(items, 2u) << "the run without a port shows none";
    const auto summary = CsvRecords(Path("summary.csv"));
    ASSERT_EQ(summary.size(), 3u);
    // A port whose codes were all sent is shown on the page but raises no flag; only the second
    // run is flagged.
    EXPECT_EQ(summary[0].at("flags").find("event codes"), std::string::npos);
    EXPECT_NE(summary[1].at("flags").find("event codes that failed"), std::string::npos);
    EXPECT_EQ(summary[2].at("flags").find("event codes"), std::string::npos);
}

// export --provenance carries the same five cells of each run's line: the
// port and its tally where there was one, empty cells where there was not.
TEST_F(SessionLogTool, ProvenanceCarriesTheEventCodesCells) {
    const ResultsRecord someFailed = RunRecord(2000, "12");
    const ResultsRecord withoutPort = RunRecord(3000, "12");
    RunProvenance failed = kTimerPaced;
    failed.triggerPort = 4;
    failed.triggerBaud = 9600;
    failed.triggerCodesSent = 40;
    failed.triggerCodesFailed = 1450;
    // The code and its error are both 31 here, yet they fill different places in one cell: "code
    // 31 at 4000123 ms: error 31".
    failed.firstFailedCode = 31;
    failed.firstFailedCodeMs = 4000123;
    failed.firstFailedCodeError = 31;
    const std::string bin = writeRuns(
        {someFailed, withoutPort}, std::string(kSessionLogHeader) + SavedLine(someFailed, failed) +
                                       SavedLine(withoutPort, kTimerPaced));
    ASSERT_EQ(Run({"export", bin, "--provenance", Path("provenance.csv")}), 0) << err_;
    const auto rows = CsvRecords(Path("provenance.csv"));
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> names = {"trigger_port", "trigger_baud", "trigger_codes_sent",
                                            "trigger_codes_failed", "trigger_first_failure"};
    // One inner list per run, in the order of names above. The second run has a line but no port,
    // so all five cells must be empty and not 0.
    const std::vector<std::vector<std::string>> expected = {
        {"COM4", "9600", "40", "1450", "code 31 at 4000123 ms: error 31"}, {"", "", "", "", ""}};
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t k = 0; k < names.size(); ++k) {
            EXPECT_EQ(rows[r].at(names[k]), expected[r][k]) << "run " << r + 1 << " " << names[k];
        }
    }
}

TEST_F(SessionLogTool, ReportShowsTheDisplayAndFramesAndFlagsMissedRefreshes) {
    const ResultsRecord frameLocked = RunRecord(1000, "12");
    const ResultsRecord timerPaced = RunRecord(2000, "12");
    const ResultsRecord withoutLine = RunRecord(3000, "12");
    const ResultsRecord statedRate = RunRecord(4000, "12");
    const std::string bin =
        writeRuns({frameLocked, timerPaced, withoutLine, statedRate},
                  std::string(kSessionLogHeader) + SavedLine(frameLocked, kFrameLocked) +
                      SavedLine(timerPaced, kTimerPaced) + SavedLine(statedRate, kStatedRate));
    Run({"report", bin, "--out", Path("report.html"), "--summary", Path("summary.csv")});
    const std::string page = ReadAll(Path("report.html"));
    // Each text is searched for in the whole page, so this shows that it occurs, not under which
    // run. Together they cover the three wordings of the refresh rate, both kinds of pacing and a
    // run without a line.
    for (const char* expected :
         {"<dt>display</dt><dd>1280 &times; 1024 pixels at 96 dpi, refresh 99.980 Hz measured</dd>",
          "<dt>frames</dt><dd>frame-locked, paced by refreshes; missed refreshes: 2 in block 3, "
          "1 in block 11</dd>",
          "<span class=\"w warning\">warning</span>missed refreshes (frame-locked program): 2 in "
          "block 3, 1 in block 11</li>",
          "<dt>display</dt><dd>1920 &times; 1080 pixels at 120 dpi, refresh not known</dd>",
          "<dt>frames</dt><dd>paced by the multimedia timer in milliseconds (not "
          "frame-locked)</dd>",
          "<dt>program</dt><dd>maskface-framelocked 1.0.0+0123abcd4567</dd>",
          "<dt>display</dt><dd>not known: the run has no line in the session log</dd>",
          "<dt>display</dt><dd>1280 &times; 1024 pixels at 96 dpi, refresh 60.000 Hz as the "
          "system states it</dd>"}) {
        EXPECT_NE(page.find(expected), std::string::npos) << expected;
    }
    const auto summary = CsvRecords(Path("summary.csv"));
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_NE(summary[0].at("flags").find("missed refreshes"), std::string::npos);
    EXPECT_EQ(summary[1].at("flags").find("missed refreshes"), std::string::npos);
}

// ---------------------------------------------------------------------------
// An operator's run whose last screens were skipped with the menu's Goto
// ends in zeros, as a record torn by a cut write does. Its session-log line,
// naming the operator build, tells check which it is.

struct GotoCase {
    const char* name;
    const char* program;  // the program of the run's saved line; null: no line
    bool tornAtStart;     // zero from before the Windows version on
    bool toldSkipped;     // check reports screens not shown, and the run is ok
};

// GoogleTest finds this function through the namespace of GotoCase, so it must stay in the same
// one. Without it a failing case would be printed as raw bytes.
void PrintTo(const GotoCase& c, std::ostream* out) {
    *out << c.name;
}

// Only the first case is told as skipped. The next two have the same record but no line naming the
// operator build, and the last has that line but lacks the start-up facts, so the line alone is
// not enough.
const GotoCase kGotoCases[] = {
    {"OperatorRun", "maskface-operator", false, true},
    {"ParticipantRun", "maskface", false, false},
    {"RunWithoutALine", nullptr, false, false},
    {"OperatorRunTornBeforeItsStartUpFacts", "maskface-operator", true, false},
};

class GotoSkippedRun : public SessionLogTool, public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GotoSkippedRun, IsToldAsScreensNotShownOnlyWhereItsLineNamesTheOperatorBuild) {
    const GotoCase& c = GetParam();
    // Saved after the operator went from the laboratory number to the
    // closing screen: everything behind the closing screen's result is zero.
    ResultsRecord run = RunRecord(1000, "12");
    run.ageTime = 0;
    run.goodbyeResult = {0, 900};
    // RunRecord leaves these start-up facts at zero. They are filled in so that only the skipped
    // screens are zero, and so that the torn case has something to lose.
    run.osVersion.dwMajorVersion = 10;
    run.osVersion.dwPlatformId = 2;
    run.systemInfo.dwPageSize = 4096;
    run.systemInfo.dwNumberOfProcessors = 4;
    if (c.tornAtStart) {
        // Skips the 4-byte size field at the head of osVersion and zeroes everything behind it to
        // the end of the record. The length is the record size less the offset and those 4 bytes,
        // so the write ends exactly at the record's last byte.
        std::memset(reinterpret_cast<char*>(&run) + offsetof(ResultsRecord, osVersion) + 4, 0,
                    sizeof run - offsetof(ResultsRecord, osVersion) - 4);
    }
    std::string log = kSessionLogHeader;
    // With no program the log holds just its header: the file is there, but the run has no line in
    // it. LogLine can't be used for the others because it always writes the name in kProgram.
    if (c.program != nullptr) {
        const ProgramFacts program = {c.program, "1.0.0+0123abcd4567", "make_stimuli", "2d66"};
        char line[kSessionLineMaxBytes];
        // The line is formatted from run after any zeroing, so its key is taken from the same
        // bytes that go into results.bin and the two agree in every case.
        log += std::string(line, FormatSessionLine(run, SessionLineKind::saved, &program,
                                                   &kTimerPaced, line, sizeof line));
    }
    const std::string bin = writeRuns({run}, log);
    const int status = Run({"check", bin});
    const std::string notShown =
        ", not shown: 15 screens from screen 5 (trial block 1 of 12) on, skipped with the "
        "operator menu's Goto (their results are 0): ok\n";
    if (c.toldSkipped) {
        EXPECT_EQ(status, 0) << out_ << err_;
        EXPECT_NE(out_.find(notShown), std::string::npos) << out_;
        EXPECT_EQ(out_.find("torn"), std::string::npos) << out_;
    } else {
        // Without the operator's line the same zeros count as damage. The message names the first
        // place that should not be zero: the start-up facts if they are gone, otherwise the
        // results of screen 5.
        EXPECT_EQ(status, kDamagedInput) << out_ << err_;
        EXPECT_NE(out_.find(c.tornAtStart ? "where the start-up facts every run records lie"
                                          : "where the results of screen 5 (trial block 1 of 12) "
                                            "lie, though the run was saved after its last screen"),
                  std::string::npos)
            << out_;
        EXPECT_EQ(out_.find("not shown"), std::string::npos) << out_;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GotoSkippedRun, ::testing::ValuesIn(kGotoCases),
                         [](const ::testing::TestParamInfo<GotoCase>& paramInfo) {
                             // The case name becomes the last part of the test's name, so each
                             // must be unique and hold only letters, digits and underscores, as
                             // GoogleTest requires.
                             return paramInfo.param.name;
                         });

}  // namespace

// The session log, "results-sessions.csv": its columns and cells, the line
// the final save appends beside results.bin (in the folder the folder box
// chose too), the end of a line torn by a power cut, a log that cannot be
// written, which costs the run nothing, and the line of a recovered run.
#include "results/session_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../version_info_fixture.h"
#include "maskface_stimuli_origin.h"
#include "maskface_version.h"
#include "platform/sim/driver.h"
#include "results/checkpoint.h"
#include "results/own_resources.h"
#include "results/results_record.h"
#include "scripted_participant.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"

namespace {

namespace fs = std::filesystem;
using scripted::ReadFile;
using scripted::RunBlockOf;
using scripted::WriteFile;

// Holds the header's own CR LF as well, so kHeader plus lines that end in CR LF is the exact
// content of a whole log.
const std::string kHeader = kSessionLogHeader;
// The cells after the condition, empty: a recovered run's program, display,
// frames, trigger codes and compositor's counts are not known.
const std::string kNothingKnown(50, ',');
// The compositor's counts of a run whose compositor never answered.
const std::string kNoCompositorCount(24, ',');

// The cells of one CSV line as R and pandas read them (RFC 4180).
std::vector<std::string> Cells(const std::string& line) {
    // Begins with one empty cell, so a line always has one cell more than it has separating
    // commas, and an empty line still gives one cell.
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Inside quotes a pair of quotes stands for one, so "a""b" reads as a"b. This test comes
        // before the toggle below, which would otherwise take the pair as a close and a reopen and
        // lose the character.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            // Skips the second quote of the pair, which would otherwise end the quoted cell.
            ++i;
        } else if (c == '"') {
            // A single quote only switches the state and is not part of the cell's text.
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            // A comma after the last text opens a last, empty cell, so trailing empty cells are
            // counted. CR and LF get no such treatment: they stay in the cell unless the caller
            // cuts them off first.
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

// Splits at each CR LF without looking at quotes, so a line break inside a quoted cell splits too.
// Text after the last CR LF is left out, so a line counts only once it has been ended.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

ResultsRecord KeyedRecord(const char* lab) {
    ResultsRecord record = {};
    record.condition = 4;
    // Above 2147483647 on purpose of the expected text: printed as a signed 32-bit number it would
    // come out as -294967173, and the cells compared below would differ.
    record.startTick = 4000000123u;
    // In SYSTEMTIME order, with the day of the week third: 2027, March, Tuesday, the 9th, 08:07:06
    // and 54 ms. The weekday does not reach the line, which reads 2027-03-09T08:07:06.054.
    record.localTime = {2027, 3, 2, 9, 8, 7, 6, 54};
    // Copies without a length check, so a lab passed in here must fit the record's field together
    // with its NUL.
    std::strcpy(record.labNumber, lab);
    return record;
}

// Null for the program or the provenance means that it is not known, and its cells are then left
// empty. The returned count sets the string's length, so no NUL is needed in the buffer, and a
// count of 0 gives an empty string.
std::string Line(const ResultsRecord& record, SessionLineKind kind, const ProgramFacts* program,
                 const RunProvenance* provenance) {
    char out[kSessionLineMaxBytes];
    return std::string(out, FormatSessionLine(record, kind, program, provenance, out, sizeof out));
}

// ---------------------------------------------------------------------------
// The line's cells.

const ProgramFacts kFacts = {"maskface", "1.0.0+0123abcd4567", "make_stimuli (drawn)", "ab12"};

TEST(SessionLine, HeaderNamesEveryCellOfALine) {
    // The CR LF is cut off first, or it would become part of the last name.
    const std::vector<std::string> names = Cells(kHeader.substr(0, kHeader.size() - 2));
    // 5 cells for the kind, key, lab and condition, 4 for the program, 5 from the display's width
    // to the frame-locked flag, 12 for missed refreshes, 5 for the trigger port and 24 for the
    // compositor. The strings of commas above rely on this: 5 + 50 is 55, and the last 24 are the
    // compositor's.
    ASSERT_EQ(names.size(), 55u);
    EXPECT_EQ(names[0], "recorded");
    EXPECT_EQ(names[3], "lab");
    EXPECT_EQ(names[12], "refresh_hz");
    // Block b stands in cell 13 + b, so blocks 1 to 12 fill cells 14 to 25.
    EXPECT_EQ(names[25], "missed_refreshes_block_12");
    // Cells 26 to 30 are the port, baud rate, codes sent, codes failed and first failure. Port 3
    // is written as COM3 and port 0 leaves all five empty. With no failed code the last is empty;
    // otherwise error 0 reads "port blocked" and error 31 reads "error 31".
    EXPECT_EQ(names[26], "trigger_port");
    EXPECT_EQ(names[30], "trigger_first_failure");
    // Missed frames of block b stand in cell 30 + b and dropped ones in 42 + b: all twelve missed
    // counts first, then all twelve dropped ones, not in pairs.
    EXPECT_EQ(names[31], "compositor_missed_block_1");
    EXPECT_EQ(names[42], "compositor_missed_block_12");
    EXPECT_EQ(names[43], "compositor_dropped_block_1");
    EXPECT_EQ(names[54], "compositor_dropped_block_12");
    EXPECT_EQ(kHeader.substr(kHeader.size() - 2), "\r\n");
    // A refresh rate of 0 means not known and gives an empty cell, while a frame-locked flag of 0
    // is written as 0.
    const RunProvenance shown = {1280, 1024, 96, 0, 0, {}};
    // A full line and one with nothing known must have the same number of cells, as both kinds
    // stand under one header.
    for (const std::string& line :
         {Line(KeyedRecord("7"), SessionLineKind::saved, &kFacts, &shown),
          Line(KeyedRecord("7"), SessionLineKind::recovered, nullptr, nullptr)}) {
        EXPECT_EQ(Cells(line.substr(0, line.size() - 2)).size(), names.size()) << line;
    }
}

// One record and what is known about its run, with the exact line it must give. The two flags
// choose between passing a pointer and passing null, so a case with the second flag false may
// leave its provenance empty: it is never read.
struct LineCase {
    const char* what;
    const char* lab;
    SessionLineKind kind;
    bool program;
    RunProvenance provenance;
    bool known;  // the provenance is known
    std::string expected;
};

// GoogleTest finds this by the type of its argument and prints the case's name in a failure;
// without it the output would show the bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.what;
}

class SessionLineCells : public ::testing::TestWithParam<LineCase> {};

// Compares the whole line, its empty cells and CR LF included, so a cell that moves by one column
// fails even when its value is right.
TEST_P(SessionLineCells, HoldTheKeyAsTheRecordStoresItAndWhatIsKnown) {
    const LineCase& c = GetParam();
    EXPECT_EQ(Line(KeyedRecord(c.lab), c.kind, c.program ? &kFacts : nullptr,
                   c.known ? &c.provenance : nullptr),
              c.expected);
}

// The start tick and local time that KeyedRecord sets, which together are the key of a run. Month,
// day and hour are padded to two digits and 54 ms to 054. It ends in a comma, so the lab follows
// directly.
const std::string kKey = "4000000123,2027-03-09T08:07:06.054,";

// The refresh rate is held in thousandths of a hertz: 99980 gives 99.980 and 100000 gives 100.000.
// Locked to the frames, a run writes all twelve missed counts, zeros too, so {0, 0, 3, ...} is 3
// in block 3; not locked, it leaves them empty. Likewise a compositor count is empty, not 0, for a
// block in which the compositor did not answer. Fields left out of an initializer are zero and so
// count as unknown or none.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionLineCells,
    ::testing::Values(
        LineCase{"ParticipantProgram", "12", SessionLineKind::saved, true,
                 RunProvenance{1280, 1024, 96, 0, 0, {}}, true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1280,1024,96,,0,,,,,,,,,,,,,,,,," +
                     kNoCompositorCount + "\r\n"},
        LineCase{"FrameLockedCountsEveryBlock", "12", SessionLineKind::saved, true,
                 RunProvenance{1920, 1080, 120, 99980, 1, {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
                 true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1920,1080,120,99.980,1,0,0,3,0,0,0,0,0,0,0,1,0,,,,," +
                     kNoCompositorCount + "\r\n"},
        LineCase{"RefreshOfWholeHertz", "12", SessionLineKind::saved, true,
                 RunProvenance{1280, 1024, 96, 100000, 1, {}}, true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1280,1024,96,100.000,1,0,0,0,0,0,0,0,0,0,0,0,0,,,,," +
                     kNoCompositorCount + "\r\n"},
        LineCase{"TriggerPortThatSentEveryCode", "12", SessionLineKind::saved, true,
                 RunProvenance{.displayWidth = 1280,
                               .displayHeight = 1024,
                               .displayDpi = 96,
                               .triggerPort = 3,
                               .triggerBaud = 115200,
                               .triggerCodesSent = 1490},
                 true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1280,1024,96,,0,,,,,,,,,,,,,COM3,115200,1490,0," +
                     kNoCompositorCount + "\r\n"},
        LineCase{"TriggerPortThatBlocked", "12", SessionLineKind::saved, true,
                 RunProvenance{.displayWidth = 1280,
                               .displayHeight = 1024,
                               .displayDpi = 96,
                               .triggerPort = 256,
                               .triggerBaud = 9600,
                               .triggerCodesSent = 40,
                               .triggerCodesFailed = 1450,
                               .firstFailedCode = 2,
                               .firstFailedCodeMs = 4000123,
                               .firstFailedCodeError = 0},
                 true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1280,1024,96,,0,,,,,,,,,,,,,COM256,9600,40,1450,"
                     "code 2 at 4000123 ms: port blocked" +
                     kNoCompositorCount + "\r\n"},
        LineCase{"TriggerPortThatFailed", "12", SessionLineKind::saved, true,
                 RunProvenance{.displayWidth = 1280,
                               .displayHeight = 1024,
                               .displayDpi = 96,
                               .triggerPort = 1,
                               .triggerBaud = 115200,
                               .triggerCodesSent = 7,
                               .triggerCodesFailed = 3,
                               .firstFailedCode = 103,
                               .firstFailedCodeMs = 9,
                               .firstFailedCodeError = 31},
                 true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1280,1024,96,,0,,,,,,,,,,,,,COM1,115200,7,3,"
                     "code 103 at 9 ms: error 31" +
                     kNoCompositorCount + "\r\n"},
        // The compositor answered in blocks 1 to 11 (not in 12): its
        // missed, then its dropped frames, by block.
        LineCase{"CompositorCountsItsOwnFrames", "12", SessionLineKind::saved, true,
                 RunProvenance{.displayWidth = 1280,
                               .displayHeight = 1024,
                               .displayDpi = 96,
                               .compositorCounted = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
                               .compositorMissed = {0, 2, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0},
                               .compositorDropped = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0}},
                 true,
                 "saved," + kKey +
                     "12,4,maskface,1.0.0+0123abcd4567,make_stimuli (drawn),ab12,"
                     "1280,1024,96,,0,,,,,,,,,,,,,,,,,"
                     ",0,2,0,0,0,0,0,0,0,7,0,,0,1,0,0,0,0,0,0,0,0,3,\r\n"},
        // Only what the record holds; nothing of the program or display.
        LineCase{"RecoveredRun",
                 "12",
                 SessionLineKind::recovered,
                 false,
                 {},
                 false,
                 "recovered," + kKey + "12,4" + kNothingKnown + "\r\n"},
        // Typed text: Windows-1252 to UTF-8, quoted, its quotes doubled.
        LineCase{"LabWithCommaQuoteAndLetters",
                 "Lab \xF8,\"2\" \x80",
                 SessionLineKind::recovered,
                 false,
                 {},
                 false,
                 "recovered," + kKey + "\"Lab \xC3\xB8,\"\"2\"\" \xE2\x82\xAC\",4" + kNothingKnown +
                     "\r\n"},
        LineCase{"LabWithLineBreak",
                 "a\r\nb",
                 SessionLineKind::recovered,
                 false,
                 {},
                 false,
                 "recovered," + kKey + "\"a\r\nb\",4" + kNothingKnown + "\r\n"},
        LineCase{"EmptyLab",
                 "",
                 SessionLineKind::recovered,
                 false,
                 {},
                 false,
                 "recovered," + kKey + ",4" + kNothingKnown + "\r\n"}),
    [](const ::testing::TestParamInfo<LineCase>& paramInfo) { return paramInfo.param.what; });

// The formatter has to stop at the field's size, as there is no NUL to stop it. Each quote is
// doubled in the line and Cells halves them again, so the cell read back has exactly the field's
// length.
TEST(SessionLine, LabFillingItsWholeFieldEndsAtTheField) {
    ResultsRecord record = KeyedRecord("");
    std::memset(record.labNumber, '"', sizeof record.labNumber);  // no NUL at all
    const std::vector<std::string> cells =
        Cells(Line(record, SessionLineKind::recovered, nullptr, nullptr));
    EXPECT_EQ(cells[3], std::string(sizeof record.labNumber, '"'));
}

TEST(SessionLine, LineThatDoesNotFitIsNotWrittenAtAll) {
    // Too small even for the start of the line: "recovered," takes 10 bytes and the key another
    // 35, so 45 are needed before the lab. The result is 0 rather than a cut line, which a log
    // could not tell from a torn one.
    char out[40];
    EXPECT_EQ(FormatSessionLine(KeyedRecord("1"), SessionLineKind::recovered, nullptr, nullptr, out,
                                sizeof out),
              0u);
}

// ---------------------------------------------------------------------------
// What goes before a new line.

struct LeadCase {
    const char* what;
    // The last bytes of the log. With the flag below set they are the file from its first byte,
    // and only then can they be a header that was cut short.
    std::string tail;
    bool wholeFile;
    std::string lead;
};

void PrintTo(const LeadCase& c, std::ostream* out) {
    *out << c.what;
}

class SessionLead : public ::testing::TestWithParam<LeadCase> {};

// The lead is what must be written between the log's present end and a new line. It only adds
// bytes: what is already in the file stays, even when it is torn.
TEST_P(SessionLead, StartsTheNewLineOnALineOfItsOwn) {
    const LeadCase& c = GetParam();
    char out[kSessionLineMaxBytes];
    // The lead's length is the returned count, so an empty lead is an empty string and needs no
    // case of its own.
    EXPECT_EQ(std::string(out, SessionLogLead(c.tail.data(), static_cast<uint32_t>(c.tail.size()),
                                              c.wholeFile, out)),
              c.lead);
}

// Stands for any finished line. What matters to these tests is that it ends in CR LF with no quote
// left open, not how many cells it has.
const std::string kWhole = "saved,1,2027-03-09T08:07:06.054,12,4,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n";

// The lead finishes a cut character, closes an open quote and then ends the line, each only where
// needed. Three quotes, as in "a"", leave the cell open; two, as in "a,b",4, do not. A last CR
// outside quotes lacks only its LF, but inside quotes it is text. A lone C3 needs one more byte
// and E2 needs two. After E0 the next byte must be at least A0, since UTF-8 does not allow E0 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionLead,
    ::testing::Values(
        LeadCase{"NewFile", "", true, kHeader},
        LeadCase{"HeaderTornByAPowerCut", kHeader.substr(0, 40), true, kHeader.substr(40)},
        LeadCase{"HeaderWithoutItsLineFeed", kHeader.substr(0, kHeader.size() - 1), true, "\n"},
        LeadCase{"WholeLines", kHeader + kWhole, true, ""},
        LeadCase{"WholeLinesTailOfALongFile", kWhole + kWhole, false, ""},
        LeadCase{"TornLine", kHeader + kWhole + "saved,1,2027", true, "\r\n"},
        LeadCase{"TornBetweenCrAndLf", kHeader + kWhole.substr(0, kWhole.size() - 1), true, "\n"},
        // An open quote would take the next line into its cell.
        LeadCase{"TornInAQuotedCell", kWhole + "saved,1,2027-03-09T08:07:06.054,\"Lab", false,
                 "\"\r\n"},
        LeadCase{"TornAfterADoubledQuote", kWhole + "saved,1,x,\"a\"\"", false, "\"\r\n"},
        LeadCase{"TornAfterAQuotedCell", kWhole + "saved,1,x,\"a,b\",4", false, "\r\n"},
        LeadCase{"TornAfterCrInAQuotedCell", kWhole + "saved,1,x,\"a\r", false, "\"\r\n"},
        // A character cut in its middle is completed: the file stays UTF-8.
        LeadCase{"TornInATwoByteCharacter", kWhole + "saved,1,x,\xC3", false, "\x80\r\n"},
        LeadCase{"TornInAThreeByteCharacter", kWhole + "saved,1,x,\xE2\x82", false, "\x80\r\n"},
        LeadCase{"TornAfterAThreeByteLead", kWhole + "saved,1,x,\xE2", false, "\x80\x80\r\n"},
        LeadCase{"TornAfterE0", kWhole + "saved,1,x,\xE0", false, "\xA0\x80\r\n"},
        LeadCase{"TornAfterAWholeCharacter", kWhole + "saved,1,x,\xE2\x82\xAC", false, "\r\n"},
        // A file that is not the header's start is no header to complete.
        LeadCase{"ForeignTextWithoutLineEnd", "x", true, "\r\n"}),
    [](const ::testing::TestParamInfo<LeadCase>& paramInfo) { return paramInfo.param.what; });

// ---------------------------------------------------------------------------
// The program writes it.

class SessionLogFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        first = MakeTempFolder("sessions");
        second = MakeTempFolder("sessions");
        // Set before the program starts, as the program puts its files in the folder it starts in.
        driver.setCurrentDirectory(first);
        // The 5000 in the second cell of SavedLine.
        driver.facts().startTick = 5000;
    }
    void TearDown() override {
        fs::remove_all(first);
        fs::remove_all(second);
    }

    std::string in(const std::string& folder, const char* name) const {
        return folder + "/" + name;
    }

    // The save step of a run of condition 1 with lab "L7", as its script
    // has it second to last.
    // `beforeSave` runs on the program's thread just before the step.
    void startAndSave(const std::function<void()>& beforeSave = nullptr) {
        driver.start(ProgramEntry);
        // The program's globals are set and the step is called on the program's own thread, so
        // neither runs against its message loop.
        driver.onProgramThread([&] {
            // Stops the sequencer's timer, so the script does not go on by itself from the screen
            // it was on; the step below is called directly instead.
            KillTimer(MainWindow, kSequencerTimerId);
            Results.condition = 1;
            std::strcpy(Results.labNumber, "L7");
            // Put where the script would stand by the time of the save, as no earlier screen has
            // been run here.
            ScreenIndex = 40;
            // Called after the record is filled in, because some callers work out the size of the
            // results text from it. An empty function is skipped, as calling one would throw.
            if (beforeSave) {
                beforeSave();
            }
            SaveResultsStep();
        });
    }

    // The line this run must have: the sim's display of 1280 x 1024 at 96 dpi
    // and the 60 Hz the system states, local time and start tick as the test
    // set them.
    static std::string SavedLine() {
        // The refresh rate is known although the run is not locked to the frames, hence 60.000
        // followed by 0. The 17 empty cells after that are 12 missed counts and 5 for the trigger
        // port. The stimuli's origin is put in unquoted, so this holds only while it has no comma,
        // quote or line break.
        return std::string("saved,5000,2026-12-18T09:30:15.250,L7,1,maskface,") + MASKFACE_VERSION +
               "," + MASKFACE_STIMULI_ORIGIN + "," + MASKFACE_STIMULI_SHA256 +
               ",1280,1024,96,60.000,0,,,,,,,,,,,,,,,,," + kNoCompositorCount + "\r\n";
    }

    void expectClosedWithoutBoxes() {
        // Lets the program run to its end, so call this before reading the files or Results from
        // the test's thread.
        EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
        EXPECT_TRUE(driver.boxes().empty());
        EXPECT_TRUE(driver.folderChoosers().empty());
        // Every file the program opened must be closed again, on the paths where the log fails
        // too.
        EXPECT_EQ(sim::OpenFileCount(), 0);
    }

    // Compares the files with exactly one run, so the folder must hold no results from before.
    // Results is read after the program has ended, when nothing changes it any more.
    void expectRunSavedWhole(const std::string& folder) {
        EXPECT_EQ(ReadFile(in(folder, "results.bin")),
                  std::string(reinterpret_cast<const char*>(&Results), sizeof Results));
        EXPECT_EQ(ReadFile(in(folder, "results.txt")), RunBlockOf(Results));
    }

    sim::Driver driver;
    std::string first;   // the folder the program starts in
    std::string second;  // the folder the experimenter chooses
};

// With no log in the folder the lead is the whole header, so the file is the header and one line.
TEST_F(SessionLogFolder, SaveAppendsTheRunsLineUnderTheHeaderOfANewLog) {
    startAndSave();
    expectClosedWithoutBoxes();
    expectRunSavedWhole(first);
    EXPECT_EQ(ReadFile(in(first, kSessionLogName)), kHeader + SavedLine());
}

// A program whose pictures a lab put in after the build (maskface-stimuli
// programs) names the version and the set its resources say; one whose
// resources are not of that form names its own compiled-in facts.
TEST_F(SessionLogFolder, LineNamesTheVersionAndSetOfTheProgramsResources) {
    const std::string marked = std::string(MASKFACE_VERSION) + ".set-0123abcd4567";
    // 12 + 52 characters make the 64 hex digits of a SHA-256, and the first 12 are those in the
    // version's mark.
    const std::string sum = "0123abcd4567" + std::string(52, 'e');
    // The note has two lines, each ended by LF: where the set came from, then its sum. The comma
    // and quotes in the first make its cell one that must be quoted.
    const std::string note = "maskface-stimuli make, set Ansikter, \"lab\" 2\n" + sum + "\n";
    auto& resources = driver.facts().resources;
    // The resources are keyed by type and number: 16 is RT_VERSION and, below, 10 is RT_RCDATA.
    // They must be in place before the program starts.
    resources[{16, 1}] = version_fixture::VersionInfo(
        {{"ProductName", "maskface"}, {"ProductVersion", marked}, {"FileVersion", marked}});
    resources[{10, kStimulusSetNoteId}] = std::vector<uint8_t>(note.begin(), note.end());
    startAndSave();
    expectClosedWithoutBoxes();
    std::string line = SavedLine();
    // Replaces the first match only, which is the version's own cell, as nothing before it in the
    // line holds that text.
    line.replace(line.find(MASKFACE_VERSION), std::strlen(MASKFACE_VERSION), marked);
    const std::string built = std::string(MASKFACE_STIMULI_ORIGIN) + "," + MASKFACE_STIMULI_SHA256;
    // Origin and sum are replaced as one piece, since they stand next to each other. In the quoted
    // cell "lab" becomes ""lab"".
    line.replace(line.find(built), built.size(),
                 "\"maskface-stimuli make, set Ansikter, \"\"lab\"\" 2\"," + sum);
    EXPECT_EQ(ReadFile(in(first, kSessionLogName)), kHeader + line);
}

TEST_F(SessionLogFolder, ResourcesNotOfTheirFormLeaveTheBuiltFacts) {
    auto& resources = driver.facts().resources;
    // A version resource that names the product but has no version to take.
    resources[{16, 1}] = version_fixture::VersionInfo({{"ProductName", "maskface"}});
    // A note of one line only, without the sum that should follow.
    resources[{10, kStimulusSetNoteId}] = {'x', '\n'};
    startAndSave();
    expectClosedWithoutBoxes();
    EXPECT_EQ(ReadFile(in(first, kSessionLogName)), kHeader + SavedLine());
}

// The earlier log ends in CR LF, so the lead is empty: no second header and no blank line.
TEST_F(SessionLogFolder, SaveAppendsToTheLinesOfEarlierRuns) {
    const std::string earlier = kHeader + kWhole;
    WriteFile(in(first, kSessionLogName), earlier);
    startAndSave();
    expectClosedWithoutBoxes();
    EXPECT_EQ(ReadFile(in(first, kSessionLogName)), earlier + SavedLine());
}

TEST_F(SessionLogFolder, LineTornByAPowerCutIsClosedBeforeTheNextOne) {
    // Torn in two ways at once: inside a quoted cell and after the first byte of a two-byte
    // character.
    const std::string torn = kHeader + kWhole + "saved,77,2026-12-18T08:00:00.000,\"Lab \xC3";
    WriteFile(in(first, kSessionLogName), torn);
    startAndSave();
    expectClosedWithoutBoxes();
    const std::string log = ReadFile(in(first, kSessionLogName));
    // The order matters: 80 first completes the character, then the quote closes the cell, then CR
    // LF ends the line. A quote written first would split the character and leave the file no
    // longer UTF-8.
    EXPECT_EQ(log, torn + "\x80\"\r\n" + SavedLine());
    const std::vector<std::string> lines = Lines(log);
    // The header, the earlier line, the torn line now closed, and the new one. Without the closing
    // quote a CSV reader would take the new line into the torn cell.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(Cells(lines[3]).size(), 55u);
    EXPECT_EQ(Cells(lines[3])[1], "5000");
}

TEST_F(SessionLogFolder, LogGoesToTheFolderChosenForTheResults) {
    // Makes the save of results.bin fail, which brings up the box and then the folder chooser.
    driver.holdFileOpen(in(first, "results.bin"));
    startAndSave();
    // Stops the test here if no box came, as the steps below answer one.
    ASSERT_NE(driver.openBox(), nullptr);
    driver.dismissBox();
    driver.chooseFolder(second);
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    expectRunSavedWhole(second);
    EXPECT_EQ(ReadFile(in(second, kSessionLogName)), kHeader + SavedLine());
    // No log may be left in the first folder: the line is written only once it is settled where
    // results.bin goes.
    EXPECT_FALSE(fs::exists(in(first, kSessionLogName)));
}

// results.txt chosen into another folder: the log stays beside results.bin.
TEST_F(SessionLogFolder, LogStaysBesideResultsBinWhenOnlyResultsTxtMoves) {
    // Only results.txt is blocked here, so results.bin has already found its place in the first
    // folder and the log goes with it.
    driver.holdFileOpen(in(first, "results.txt"));
    startAndSave();
    ASSERT_NE(driver.openBox(), nullptr);
    driver.dismissBox();
    driver.chooseFolder(second);
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    EXPECT_EQ(ReadFile(in(first, kSessionLogName)), kHeader + SavedLine());
    EXPECT_FALSE(fs::exists(in(second, kSessionLogName)));
    EXPECT_EQ(ReadFile(in(second, "results.txt")), RunBlockOf(Results));
}

// A log that cannot be written: the run is saved whole all the same, with
// no box, and the log is as it was.
struct LogFailure {
    const char* what;
    // Makes the log unwritable. It runs just before the save, when the earlier log is already on
    // disk and Results is filled in.
    std::function<void(sim::Driver&, const std::string& folder)> block;
};

void PrintTo(const LogFailure& f, std::ostream* out) {
    *out << f.what;
}

// The parameter is mixed in here because SessionLogFolder also serves plain TEST_F tests, which
// have none.
class UnwritableSessionLog : public SessionLogFolder,
                             public ::testing::WithParamInterface<LogFailure> {};

TEST_P(UnwritableSessionLog, CostsTheRunNothing) {
    const std::string earlier = kHeader + kWhole;
    WriteFile(in(first, kSessionLogName), earlier);
    startAndSave([&] { GetParam().block(driver, first); });
    expectClosedWithoutBoxes();
    expectRunSavedWhole(first);
    // Byte for byte as before: an append that fails part of the way must not leave a torn line
    // behind.
    EXPECT_EQ(ReadFile(in(first, kSessionLogName)), earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnwritableSessionLog,
    ::testing::Values(LogFailure{"HeldOpenByAnotherProgram",
                                 [](sim::Driver& d, const std::string& f) {
                                     d.holdFileOpen(f + "/" + kSessionLogName);
                                 }},
                      // Room for the results files exactly, or for a few bytes of the line
                      // more, which the failed append gives back.
                      LogFailure{"DiskFullAfterTheResults",
                                 [](sim::Driver& d, const std::string& f) {
                                     // Leaves nothing for the line, but the results still fit,
                                     // which also needs them to be written before the log.
                                     d.limitFreeSpace(
                                         f, sizeof(ResultsRecord) + RunBlockOf(Results).size());
                                 }},
                      LogFailure{"DiskFullInTheLine",
                                 [](sim::Driver& d, const std::string& f) {
                                     // The 10 bytes left would hold just "saved,5000", so the
                                     // append can begin but not finish, and the log has to be cut
                                     // back to its former length.
                                     d.limitFreeSpace(f, sizeof(ResultsRecord) +
                                                             RunBlockOf(Results).size() + 10);
                                 }}),
    [](const ::testing::TestParamInfo<LogFailure>& paramInfo) { return paramInfo.param.what; });

// ---------------------------------------------------------------------------
// The recovery of an interrupted run.

// With the start-up facts every run records and the times of its two screens.
ResultsRecord InterruptedRecord() {
    // Takes the local time from KeyedRecord; condition and start tick are then replaced, so the
    // recovered line differs from those of the tests above.
    ResultsRecord record = KeyedRecord("321");
    record.condition = 3;
    record.startTick = 777;
    record.osVersion = {148, 6, 1, 7601, 2, ""};
    record.systemInfo.dwPageSize = 4096;
    record.systemInfo.dwNumberOfProcessors = 2;
    record.conditionTime = 1500;
    record.labNumberTime = 2500;
    return record;
}

// The record's bytes as they lie in memory, which is the form of the checkpoint file and of the
// file that interrupted runs are added to.
std::string Bytes(const ResultsRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

TEST_F(SessionLogFolder, RecoveryAppendsTheInterruptedRunsLineMarkedRecovered) {
    WriteFile(in(first, kSessionLogName), kHeader + kWhole);
    // The checkpoint has to be there before the program starts, as it is at the start that an
    // interrupted run is recovered.
    WriteFile(in(first, kCheckpointName), Bytes(InterruptedRecord()));
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    // Checked first and fatal, since the line is only due once the run itself has been kept.
    ASSERT_EQ(ReadFile(in(first, kInterruptedName)), Bytes(InterruptedRecord()));
    // Start tick, time, lab and condition come from the checkpoint's record, not from the program
    // now running, whose start tick is 5000. Its version and display are left out too, as they may
    // not be those of the interrupted run.
    EXPECT_EQ(
        ReadFile(in(first, kSessionLogName)),
        kHeader + kWhole + "recovered,777,2027-03-09T08:07:06.054,321,3" + kNothingKnown + "\r\n");
    EXPECT_TRUE(driver.boxes().empty());
}

TEST_F(SessionLogFolder, RecoveryThatCannotAppendTheRunWritesNoLine) {
    WriteFile(in(first, kCheckpointName), Bytes(InterruptedRecord()));
    driver.holdFileOpen(in(first, kInterruptedName));
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    // The checkpoint stays, so the run is not lost. A line written now would name a run as
    // recovered that is not, so the log must wait for the record.
    EXPECT_TRUE(fs::exists(in(first, kCheckpointName)));
    EXPECT_FALSE(fs::exists(in(first, kSessionLogName)));
}

// The recovery's line is written while the log cannot be: the run is still
// recovered.
TEST_F(SessionLogFolder, RecoveryWithAnUnwritableLogStillRecoversTheRun) {
    WriteFile(in(first, kCheckpointName), Bytes(InterruptedRecord()));
    driver.holdFileOpen(in(first, kSessionLogName));
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    EXPECT_EQ(ReadFile(in(first, kInterruptedName)), Bytes(InterruptedRecord()));
    // The checkpoint goes once the record is kept, whatever becomes of the log. If it stayed
    // because of the log, the same run would be there to recover again at the next start.
    EXPECT_FALSE(fs::exists(in(first, kCheckpointName)));
    EXPECT_TRUE(driver.boxes().empty());
}

}  // namespace

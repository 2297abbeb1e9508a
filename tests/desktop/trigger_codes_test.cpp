// Event codes of the participant program on a simulated trigger interface:
// the command line's options and the port's set-up at start-up (or a box and
// exit code 1 before anything is written), the codes of whole blocks of
// every design in their order and at the moments of the schedule, the save's
// code and the session log's tally, and a port that fails or blocks in the
// middle of a block, which costs codes and nothing else; each step's code
// time in the frame log as the port recorded the byte. Without the option
// nothing is opened, and the frame log's code times are empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "desktop/frame_log_support.h"
#include "desktop/scripted_participant.h"
#include "desktop/trigger_support.h"
#include "platform/sim/driver.h"
#include "results/run_provenance.h"
#include "results/session_log.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "trials/block_state.h"

namespace {

namespace fs = std::filesystem;
using triggers::kPort;

// Times of a trial's pictures from its "+", in ms, for face frames of d ms.
std::vector<uint64_t> StreamTimes(const TrialBlockRecord& record, const TrialSpec& trial) {
    std::vector<uint64_t> times = {0};
    const uint32_t d = record.faceDuration;
    for (uint32_t step = 2; step <= 22; ++step) {
        const uint64_t at = 500 + 100 * ((step - 2) / 2) + (step % 2 == 0 ? 0 : 100 - d);
        if (step % 2 == 0 || (trial.faceIndex != 0 && step + 1 > 2 * record.hiddenFaceFrames + 2)) {
            times.push_back(at);
        }
    }
    times.push_back(1600);
    return times;
}

std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells(1);
    for (char c : line) {
        if (c == ',') {
            cells.emplace_back();
        } else if (c != '\r' && c != '\n') {
            cells.back() += c;
        }
    }
    return cells;
}

class TriggerCodes : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = MakeTempFolder("triggers");
        driver.setCurrentDirectory(folder);
        driver.facts().startTick = 5000;
    }
    void TearDown() override { fs::remove_all(folder); }

    void start(const std::string& arguments) {
        triggers::SetArguments(driver, arguments);
        driver.start(ProgramEntry);
        driver.wait(USER_TIMER_MINIMUM);
    }

    // Runs design a (1 to 26) at its place in the scripts, answered as
    // AnswerBlock does; the keys typed.
    template <typename WrongFirst>
    std::vector<triggers::TrialKeys> runBlock(uint32_t design, WrongFirst wrongFirst) {
        record = &BlockDesigns[design - 1];
        place = triggers::PlacementOf(record);
        EXPECT_NE(place.block, 0u) << "design " << design << " is in no script";
        triggers::StartBlockAtItsPlace(driver, record, place);
        return triggers::AnswerBlock(driver, *record, wrongFirst);
    }

    // The save step, as the script runs it second to last; the session
    // log's line for the run, split into its cells.
    std::vector<std::string> saveAndReadLogLine() {
        driver.onProgramThread([] {
            KillTimer(MainWindow, kSequencerTimerId);
            const ScreenEntry* script = CurrentScript();
            ScreenIndex = 0;
            while (script[ScreenIndex++].kind != EntryKind::saveResults) {
            }
            SaveResultsStep();
        });
        const std::string log = scripted::ReadFile(folder + "/" + kSessionLogName);
        const size_t first = log.find("\r\n");
        return Cells(log.substr(first + 2));
    }

    // The session log's five trigger cells of a line, after the 26 of the run,
    // its display and its missed refreshes.
    static std::vector<std::string> TriggerCells(const std::vector<std::string>& cells) {
        return cells.size() >= 31 ? std::vector<std::string>(cells.begin() + 26, cells.begin() + 31)
                                  : std::vector<std::string>{};
    }

    sim::Driver driver;
    std::string folder;
    const TrialBlockRecord* record = nullptr;
    triggers::Placement place;
};

// ---------------------------------------------------------------------------
// Whole blocks of every design.

class TriggerCodesOfDesign : public TriggerCodes, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(TriggerCodesOfDesign, WholeBlockSendsItsCodesInOrderAtTheScheduledMoments) {
    sim::SerialPort& port = triggers::GivePort();
    start("--trigger-port COM3");
    const std::vector<triggers::TrialKeys> typed =
        runBlock(GetParam(), [](uint32_t position) { return position % 5 == 2; });
    ASSERT_EQ(typed.size(), BlockAreaTrialCount(GetParam()));

    const std::vector<uint8_t> expected = triggers::BlockCodes(*record, place.block, typed);
    ASSERT_EQ(triggers::Values(port.sent), expected);

    // Each picture's code as its drawing is done, at the schedule's moments
    // from the trial's "+"; each key's code as its message is handled.
    size_t i = 1;
    for (uint32_t position = 0; position < typed.size(); ++position) {
        SCOPED_TRACE("trial position " + std::to_string(position));
        const TrialSpec& trial = *record->trials[BlockValue(record->order, position)];
        const uint64_t cross = port.sent[i].micros;
        for (uint64_t at : StreamTimes(*record, trial)) {
            EXPECT_EQ(port.sent[i++].micros - cross, at * 1000);
        }
        // A wrong key's "X" is drawn as its key is handled.
        for (size_t k = 0; k < typed[position].keys.size(); ++k) {
            const uint64_t key = typed[position].at[k] * 1000;
            ASSERT_LT(i, port.sent.size());
            EXPECT_EQ(port.sent[i++].micros, key);
            if (i < port.sent.size() && port.sent[i].value == 5) {
                EXPECT_EQ(port.sent[i++].micros, key);
            }
        }
    }
    EXPECT_EQ(i, port.sent.size());
}

INSTANTIATE_TEST_SUITE_P(Designs, TriggerCodesOfDesign, ::testing::Range(1u, kDesignCount + 1),
                         [](const ::testing::TestParamInfo<uint32_t>& paramInfo) {
                             return "Design" + std::to_string(paramInfo.param);
                         });

// ---------------------------------------------------------------------------
// The port's set-up, the save's code and the tally.

TEST_F(TriggerCodes, PortIsSetUpForAnInterfaceWithoutHandshake) {
    sim::SerialPort& port = triggers::GivePort(12);
    start("--trigger-port=com12 --trigger-baud 9600");
    EXPECT_EQ(driver.openBox(), nullptr);
    EXPECT_EQ(port.opens, 1);
    EXPECT_TRUE(port.openNow);
    ASSERT_TRUE(port.stateSet);
    EXPECT_EQ(port.dcb.BaudRate, 9600u);
    EXPECT_EQ(port.dcb.ByteSize, 8);
    EXPECT_EQ(port.dcb.Parity, NOPARITY);
    EXPECT_EQ(port.dcb.StopBits, ONESTOPBIT);
    // A handshake line left low by an interface would hold every code.
    EXPECT_EQ(port.dcb.fOutxCtsFlow, 0u);
    EXPECT_EQ(port.dcb.fOutxDsrFlow, 0u);
    EXPECT_EQ(port.dcb.fOutX, 0u);
    EXPECT_EQ(port.dcb.fAbortOnError, 0u);
    EXPECT_EQ(port.dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    ASSERT_TRUE(port.timeoutsSet);
    EXPECT_GT(port.timeouts.WriteTotalTimeoutConstant, 0u) << "a held write ends by itself";
    EXPECT_TRUE(port.sent.empty()) << "nothing before the first block";
}

TEST_F(TriggerCodes, SaveSendsItsCodeLastAndTheLogCountsEveryCode) {
    sim::SerialPort& port = triggers::GivePort();
    // A USB interface: each write finishes a millisecond after it was made.
    port.writeMicros = 1000;
    start("--trigger-port COM3");
    const auto typed = runBlock(1, [](uint32_t) { return false; });
    const std::vector<std::string> cells = saveAndReadLogLine();
    ASSERT_FALSE(port.sent.empty());
    EXPECT_EQ(port.sent.back().value, 250);
    const size_t codes = triggers::BlockCodes(*record, place.block, typed).size() + 1;
    EXPECT_EQ(port.sent.size(), codes);
    EXPECT_EQ(TriggerCells(cells),
              (std::vector<std::string>{"COM3", "115200", std::to_string(codes), "0", ""}));
    EXPECT_FALSE(port.openNow) << "closed after the save";
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
}

// ---------------------------------------------------------------------------
// A port that fails or blocks during a block.

struct FaultCase {
    const char* name;
    bool blocks;  // else each write fails with the error
    DWORD error;
    const char* why;  // as the session log gives it
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class TriggerPortFault : public TriggerCodes, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(TriggerPortFault, CostsTheCodesFromThenOnAndNothingElse) {
    const FaultCase c = GetParam();
    sim::SerialPort& port = triggers::GivePort();
    start("--trigger-port COM3");
    record = &BlockDesigns[0];
    place = triggers::PlacementOf(record);
    triggers::StartBlockAtItsPlace(driver, record, place);
    std::vector<uint64_t> promptAt;
    // From the fifth trial's key on (the participant answers 350 ms after
    // the prompt) the port takes nothing more.
    std::vector<triggers::TrialKeys> typed =
        triggers::AnswerBlock(driver, *record, [&](uint32_t position) {
            promptAt.push_back(BlockValue(record->onset, BlockValue(record->order, position)));
            if (position == 4) {
                (c.blocks ? port.blocksFromMicros : port.failsFromMicros) = sim::NowMicros();
                port.writeError = c.error;
            }
            return position % 3 == 1;
        });
    ASSERT_EQ(typed.size(), 16u);
    // The schedule went on as without a port: each prompt came 1500 ms to
    // the next "+" and 1600 ms from it to the prompt after the key that
    // closed the trial before.
    const uint32_t clock = driver.facts().startTick + driver.facts().multimediaClockOffset;
    for (uint32_t p = 1; p < promptAt.size(); ++p) {
        EXPECT_EQ(promptAt[p], clock + typed[p - 1].at.back() + 3100) << "trial position " << p;
    }
    // The codes up to the fifth prompt went out; none after.
    const std::vector<uint8_t> all = triggers::BlockCodes(*record, place.block, typed);
    const std::vector<uint8_t> sent = triggers::Values(port.sent);
    ASSERT_LT(sent.size(), all.size());
    EXPECT_EQ(sent, std::vector<uint8_t>(all.begin(), all.begin() + sent.size()));
    const TrialSpec& fifth = *record->trials[BlockValue(record->order, 4)];
    EXPECT_EQ(sent.back(), triggers::PromptCodeOf(fifth.promptIndex));

    const std::vector<std::string> cells = saveAndReadLogLine();
    const size_t failed = all.size() - sent.size() + 1;  // and the save's code
    // The first that failed: the fifth trial's key.
    const std::string first = "code " + std::to_string(31 + typed[4].keys[0]) + " at " +
                              std::to_string(clock + typed[4].at[0]) + " ms: " + c.why;
    EXPECT_EQ(TriggerCells(cells),
              (std::vector<std::string>{"COM3", "115200", std::to_string(sent.size()),
                                        std::to_string(failed), first}));
    // The run ends as every run does.
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    EXPECT_FALSE(port.openNow);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TriggerPortFault,
    ::testing::Values(FaultCase{"Unplugged", false, ERROR_GEN_FAILURE, "error 31"},
                      FaultCase{"HeldByItsHandshake", true, 0, "port blocked"}),
    [](const ::testing::TestParamInfo<FaultCase>& paramInfo) { return paramInfo.param.name; });

// ---------------------------------------------------------------------------
// Start-up.

struct StartCase {
    const char* name;
    const char* arguments;
    bool portThere;
    bool portOpenElsewhere;
    const char* shows;  // in the box
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class TriggerStart : public TriggerCodes, public ::testing::WithParamInterface<StartCase> {};

TEST_P(TriggerStart, RefusesBeforeAnythingIsWritten) {
    const StartCase c = GetParam();
    if (c.portThere) {
        triggers::GivePort().openElsewhere = c.portOpenElsewhere;
    } else {
        sim::SerialPorts().clear();
    }
    // A run interrupted earlier in this folder stays for the next start.
    const std::string checkpoint = folder + "/results-checkpoint.bin";
    scripted::WriteFile(checkpoint, std::string(18030, '\1'));
    triggers::SetArguments(driver, c.arguments);
    driver.start(ProgramEntry);
    const sim::MessageBoxRecord* box = driver.openBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, "maskface");
    EXPECT_NE(box->text.find(c.shows), std::string::npos) << box->text;
    EXPECT_NE(box->text.find("Programmet avsluttes uten \345 starte et fors\370k."),
              std::string::npos);
    EXPECT_EQ(driver.mainWindow(), nullptr) << "no screen before the box";
    driver.dismissBox();
    EXPECT_EQ(driver.runUntilExit(1000), 1u);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"results-checkpoint.bin"});
    EXPECT_EQ(fs::file_size(checkpoint), 18030u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TriggerStart,
    ::testing::Values(
        StartCase{"NoSuchPort", "--trigger-port COM3", false, false,
                  "Triggerporten COM3 kan ikke \345pnes (--trigger-port): The system cannot find "
                  "the file specified."},
        StartCase{"PortInUse", "--trigger-port COM3", true, true, "Access is denied."},
        StartCase{"PathInsteadOfPort", "--trigger-port C:\\results.bin", true, false,
                  "--trigger-port C:\\results.bin er ikke gyldig."},
        StartCase{"DeviceOfAnotherKind", "--trigger-port \\\\.\\COM3", true, false,
                  "er ikke gyldig."},
        StartCase{"PortBeyond256", "--trigger-port COM257", true, false, "COM257 er ikke gyldig."},
        StartCase{"PortWithoutValue", "--trigger-port", true, false,
                  "--trigger-port mangler verdien sin."},
        StartCase{"BaudNotANumber", "--trigger-port COM3 --trigger-baud fast", true, false,
                  "--trigger-baud fast er ikke gyldig."},
        StartCase{"BaudWithoutPort", "--trigger-baud 9600", true, false,
                  "--trigger-baud virker bare sammen med --trigger-port."},
        StartCase{"MisspelledOption", "--trigger-prot COM3", true, false,
                  "--trigger-prot er ikke gyldig."}),
    [](const ::testing::TestParamInfo<StartCase>& paramInfo) { return paramInfo.param.name; });

// Without the option the program opens no port, whatever the machine has,
// and a block and its save go as they always did.
TEST_F(TriggerCodes, WithoutTheOptionNoPortIsOpened) {
    sim::SerialPort& port = triggers::GivePort();
    start("/unrelated argument");
    EXPECT_EQ(driver.openBox(), nullptr);
    runBlock(2, [](uint32_t position) { return position == 1; });
    const std::vector<std::string> cells = saveAndReadLogLine();
    EXPECT_EQ(port.opens, 0);
    EXPECT_TRUE(port.sent.empty());
    EXPECT_EQ(TriggerCells(cells), std::vector<std::string>(5, ""));
    EXPECT_EQ(CurrentProvenance.triggerPort, 0u);
    const std::vector<framelog::Row> rows =
        framelog::Rows(scripted::ReadFile(folder + "/" + kFrameLogName));
    ASSERT_EQ(rows.size(), 16u);
    for (const framelog::Row& row : rows) {
        for (const std::string& step : framelog::StepNames()) {
            EXPECT_EQ(row.at(step + "_code_sent_us"), "") << step;
        }
    }
}

// The frame log's time of each step's code is the moment the port took the
// byte, on the performance counter in microseconds; a step without a code
// and a code that failed have none. The port is unplugged from the fifth
// trial's key on.
TEST_F(TriggerCodes, FrameLogGivesEachStepsCodeTimeAsThePortTookIt) {
    sim::SerialPort& port = triggers::GivePort();
    start("--trigger-port COM3");
    const std::vector<triggers::TrialKeys> typed = runBlock(5, [&](uint32_t position) {
        if (position == 4) {
            port.failsFromMicros = sim::NowMicros();
        }
        return position % 3 == 1;
    });
    ASSERT_EQ(typed.size(), 24u);
    saveAndReadLogLine();
    const std::vector<framelog::Row> rows =
        framelog::Rows(scripted::ReadFile(folder + "/" + kFrameLogName));
    ASSERT_EQ(rows.size(), 24u);

    // The stream's codes the port took, with their times on the counter.
    std::vector<std::string> taken;
    for (const sim::SentByte& byte : port.sent) {
        const bool stream = byte.value <= 3 || (byte.value >= 21 && byte.value <= 23);
        if (stream) {
            const int64_t counts = sim::CounterAt(byte.micros);
            taken.push_back(
                std::to_string(counts / sim::kCounterFrequency * 1000000 +
                               counts % sim::kCounterFrequency * 1000000 / sim::kCounterFrequency));
        }
    }
    std::vector<std::string> logged;
    for (size_t p = 0; p < rows.size(); ++p) {
        const TrialSpec& trial = *record->trials[BlockValue(record->order, p)];
        const size_t codes = triggers::StreamCodes(*record, trial).size();
        size_t timed = 0;
        for (const std::string& step : framelog::StepNames()) {
            const std::string& cell = rows[p].at(step + "_code_sent_us");
            if (!cell.empty()) {
                logged.push_back(cell);
                ++timed;
            }
        }
        // Up to the fifth trial every code went out; after it none did.
        EXPECT_EQ(timed, p <= 4 ? codes : 0u) << "trial position " << p + 1;
        EXPECT_EQ(rows[p].at("blank_code_sent_us"), "");
    }
    EXPECT_EQ(logged, taken);
    ASSERT_FALSE(taken.empty());
}

}  // namespace

// The run's checkpoint on the simulated desktop: a run killed, or cut off by
// a power failure, at any moment loses at most the screen or block that was
// in progress, and the next start in the same folder puts the rest into
// "results-interrupted.bin", leaving "results.bin" and "results.txt" as they
// were. A recovery that cannot be done leaves the checkpoint for the start
// after, and no run overwrites it meanwhile.
//
// A killed run is a child process that ends with _exit where the test stops
// it, so that nothing is cleaned up and the files stay as they are on disk;
// the fresh start runs in the test's own process.
#include "results/checkpoint.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "scripted_participant.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"

namespace {

namespace fs = std::filesystem;
using namespace scripted;

constexpr uint32_t kCondition = 2;
constexpr uint64_t kFirstTick = USER_TIMER_MINIMUM;
constexpr uint32_t kRecordSize = sizeof(ResultsRecord);

// How a child process ends.
constexpr int kStopped = 0;       // at the point the test chose
// kChildFailed: an expectation failed in the child
constexpr int kNeverStopped = 4;  // the point never came

std::string MakeFolder() {
    char name[] = "/tmp/maskface-checkpoint-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    return name;
}

std::string Bytes(const ResultsRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Ends the child process at once, as a kill or a power cut would.
[[noreturn]] void Stop() {
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? kChildFailed : kStopped);
}

// Runs the body in a child process; returns how it ended.
int RunInChild(const std::function<void()>& body) {
    return scripted::RunInChild(body, kNeverStopped);
}

// What an earlier participant left in the folder.
struct EarlierRun {
    std::string bin;
    std::string txt;
};

EarlierRun PutEarlierRun(const std::string& folder) {
    ResultsRecord earlier = {};
    earlier.condition = 5;
    std::strcpy(earlier.labNumber, "486");
    EarlierRun run{Bytes(earlier), RunBlockOf(earlier)};
    WriteFile(folder + "/results.bin", run.bin);
    WriteFile(folder + "/results.txt", run.txt);
    return run;
}

class CheckpointFolder : public ::testing::Test {
  protected:
    void SetUp() override { folder = MakeFolder(); }
    void TearDown() override { fs::remove_all(folder); }

    std::string in(const char* name) const { return folder + "/" + name; }
    bool exists(const char* name) const { return fs::exists(in(name)); }

    // A fresh start of the program in the folder, up to the selector.
    void startFresh() {
        driver.setCurrentDirectory(folder);
        driver.start(ProgramEntry);
        driver.wait(kFirstTick);
        ASSERT_NE(driver.findControl("1"), nullptr) << "the selector shows";
    }

    std::string folder;
    sim::Driver driver;
};

// ---------------------------------------------------------------------------
// Killed at a screen boundary or inside a block.

struct CrashPoint {
    std::string name;
    uint32_t screensEnded;  // killed in the pause after this many screens ended
    uint32_t block;         // or inside this block (from 1) ...
    uint32_t trial;         // ... after this trial (from 0) was answered
    bool afterSave;         // or after the final save, before the window closed
};

void PrintTo(const CrashPoint& point, std::ostream* out) {
    *out << point.name;
}

// Condition 2 has 39 screens: the selector, the laboratory, twelve titles,
// eight introductions, twelve blocks, and five screens of the questionnaire.
constexpr uint32_t kScreensOfARun = 39;

std::vector<CrashPoint> CrashPoints() {
    std::vector<CrashPoint> points;
    points.push_back({"OnTheSelector", 0, 0, 0, false});
    for (uint32_t n = 1; n <= kScreensOfARun; ++n) {
        points.push_back({"AfterScreen" + std::to_string(n), n, 0, 0, false});
    }
    // The first and the last trial of a 16-trial and of 24-trial blocks.
    const uint32_t inBlocks[][2] = {{1, 0}, {1, 15}, {2, 11}, {7, 0}, {12, 23}};
    for (const auto& [block, trial] : inBlocks) {
        points.push_back({"InBlock" + std::to_string(block) + "AfterTrial" + std::to_string(trial),
                          0, block, trial, false});
    }
    points.push_back({"AfterTheSave", 0, 0, 0, true});
    return points;
}

// The killed run: a participant goes through condition 2 and the process
// ends at the crash point. What the record must hold at the last screen
// change, built from what the participant did, goes to "expected.bin".
void RunUntilKilled(const std::string& folder, const CrashPoint& point) {
    sim::Driver driver;
    driver.facts().startTick = 0xFFF00000u;  // the tick count wraps during the run
    driver.setCurrentDirectory(folder);
    ResultsRecord expected = {};
    ExpectContext(driver.facts(), expected);
    ResultsRecord atLastChange = {};
    bool anyChange = false;
    auto kill = [&] {
        if (anyChange) {
            WriteFile(folder + "/expected.bin", Bytes(atLastChange));
        }
        Stop();
    };
    Participant participant(driver, expected);
    participant.afterTrial = [&](uint32_t block, uint32_t trial) {
        if (block == point.block && trial == point.trial) {
            kill();
        }
    };
    if (point.afterSave) {
        // The window's teardown gives the folder free: the save is done.
        sim::Files().beforeOperation = [](const std::string& operation, const std::string& path) {
            if (operation == "CloseHandle" && path.ends_with(kCheckpointLockName)) {
                Stop();
            }
        };
    }
    driver.start(ProgramEntry);
    if (point.screensEnded == 0 && point.block == 0 && !point.afterSave) {
        participant.waitForScreenText("Experimental condition:");
        kill();
    }
    uint32_t screensEnded = 0;
    WalkRun(driver, participant, expected, kCondition, [&] {
        participant.expectBlocks(Results);
        atLastChange = expected;
        anyChange = true;
        if (++screensEnded == point.screensEnded) {
            kill();
        }
    });
    driver.runUntilExit(60000);
}

class KilledRun : public CheckpointFolder, public ::testing::WithParamInterface<CrashPoint> {};

TEST_P(KilledRun, NextStartRecoversEverythingUpToTheLastScreenChange) {
    const CrashPoint& point = GetParam();
    const EarlierRun earlier = PutEarlierRun(folder);
    ASSERT_EQ(RunInChild([&] { RunUntilKilled(folder, point); }), kStopped);
    const bool anyChange = exists("expected.bin");
    const std::string expected = ReadFile(in("expected.bin"));
    fs::remove(in("expected.bin"));
    if (point.afterSave) {
        EXPECT_FALSE(exists(kCheckpointName)) << "the save deleted the checkpoint";
        EXPECT_EQ(ReadFile(in("results.bin")).size(), 2 * kRecordSize);
    } else {
        EXPECT_EQ(exists(kCheckpointName), anyChange);
    }
    const std::string binBefore = ReadFile(in("results.bin"));
    const std::string txtBefore = ReadFile(in("results.txt"));

    startFresh();
    if (anyChange && !point.afterSave) {
        const std::string recovered = ReadFile(in(kInterruptedName));
        ASSERT_EQ(recovered.size(), kRecordSize);
        EXPECT_TRUE(recovered == expected) << FirstDifference(recovered, expected);
        ResultsRecord record;
        std::memcpy(&record, recovered.data(), sizeof record);
        EXPECT_EQ(record.endTick, 0u) << "an interrupted run has no end";
    } else {
        EXPECT_FALSE(exists(kInterruptedName));
    }
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_FALSE(exists(kCheckpointTempName));
    // Recovery never touches the results files.
    EXPECT_EQ(ReadFile(in("results.bin")), binBefore);
    EXPECT_EQ(ReadFile(in("results.txt")), txtBefore);
    if (!point.afterSave) {
        EXPECT_EQ(binBefore, earlier.bin);
        EXPECT_EQ(txtBefore, earlier.txt);
    }
}

INSTANTIATE_TEST_SUITE_P(ConditionTwo, KilledRun, ::testing::ValuesIn(CrashPoints()),
                         [](const ::testing::TestParamInfo<CrashPoint>& info) {
                             return info.param.name;
                         });

// ---------------------------------------------------------------------------
// Power cut inside the checkpoint's write.

struct PowerCut {
    const char* what;
    uint32_t write;         // the run's checkpoint write that is cut (from 1)
    const char* operation;  // the operation on the temporary file the power goes before
    bool unflushedLost;     // the cut took the unflushed part of the temporary file
    uint32_t survivor;      // the checkpoint write that the next start finds (0: none)
};

void PrintTo(const PowerCut& cut, std::ostream* out) {
    *out << cut.what;
}

// The killed run: condition 2's first screens, the power cut at the chosen
// operation. The record as each earlier checkpoint held it goes to
// "expected.bin" for the survivor.
void RunUntilPowerCut(const std::string& folder, const PowerCut& cut) {
    sim::Driver driver;
    driver.setCurrentDirectory(folder);
    ResultsRecord expected = {};
    Participant participant(driver, expected);
    std::vector<std::string> checkpoints;  // what each write held, from the first
    uint32_t writes = 0;
    const std::string temp = folder + "/" + kCheckpointTempName;
    sim::Files().beforeOperation = [&](const std::string& operation, const std::string& path) {
        if (path != temp) {
            return;
        }
        if (operation == "CreateFileA") {
            ++writes;
        }
        if (writes == cut.write && operation == cut.operation) {
            if (cut.survivor != 0) {
                WriteFile(folder + "/expected.bin", checkpoints.at(cut.survivor - 1));
            }
            Stop();
        }
    };
    driver.start(ProgramEntry);
    WalkRun(driver, participant, expected, kCondition,
            [&] { checkpoints.push_back(Bytes(Results)); });
}

class PowerCutInWrite : public CheckpointFolder, public ::testing::WithParamInterface<PowerCut> {};

TEST_P(PowerCutInWrite, LeavesThePreviousOrTheNewCheckpointWhole) {
    const PowerCut& cut = GetParam();
    ASSERT_EQ(RunInChild([&] { RunUntilPowerCut(folder, cut); }), kStopped);
    const std::string expected = ReadFile(in("expected.bin"));
    fs::remove(in("expected.bin"));
    if (cut.unflushedLost) {
        fs::resize_file(in(kCheckpointTempName), 7000);
    }

    startFresh();
    if (cut.survivor == 0) {
        EXPECT_FALSE(exists(kInterruptedName));
    } else {
        ASSERT_EQ(expected.size(), kRecordSize);
        EXPECT_EQ(ReadFile(in(kInterruptedName)), expected);
    }
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_FALSE(exists(kCheckpointTempName)) << "the temporary file is removed";
    EXPECT_FALSE(exists("results.bin"));
}

INSTANTIATE_TEST_SUITE_P(
    CheckpointWrite, PowerCutInWrite,
    ::testing::Values(PowerCut{"FirstWriteBeforeTheMove", 1, "MoveFileExA", false, 0},
                      PowerCut{"WhileTheTemporaryFileIsWritten", 3, "WriteFile", false, 2},
                      PowerCut{"BeforeTheFlushWithTheTemporaryFileTorn", 3, "FlushFileBuffers",
                               true, 2},
                      PowerCut{"BetweenTheFlushAndTheMove", 3, "MoveFileExA", false, 2},
                      PowerCut{"JustAfterTheMove", 4, "CreateFileA", false, 3}),
    [](const ::testing::TestParamInfo<PowerCut>& info) { return info.param.what; });

// ---------------------------------------------------------------------------
// Recovery at start-up.

// A checkpoint as an interrupted run leaves it.
std::string InterruptedRecord() {
    ResultsRecord record = {};
    record.condition = 3;
    record.startTick = 777;
    std::strcpy(record.labNumber, "321");
    record.titleResults[0] = {0, 4321};
    return Bytes(record);
}

TEST_F(CheckpointFolder, RecoveryAppendsTheCheckpointWholeAndThenDeletesIt) {
    const EarlierRun earlier = PutEarlierRun(folder);
    // An earlier recovery, torn by a power cut in its append.
    const std::string earlierRecovered =
        std::string(kRecordSize, '\x11') + std::string(1000, '\x22');
    WriteFile(in(kInterruptedName), earlierRecovered);
    WriteFile(in(kCheckpointName), InterruptedRecord());
    WriteFile(in(kCheckpointTempName), std::string(500, '\x33'));

    startFresh();
    // The torn record is closed with zero bytes; the recovered one starts
    // on a record boundary.
    EXPECT_EQ(ReadFile(in(kInterruptedName)),
              earlierRecovered + std::string(kRecordSize - 1000, '\0') + InterruptedRecord());
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_FALSE(exists(kCheckpointTempName));
    EXPECT_EQ(ReadFile(in("results.bin")), earlier.bin);
    EXPECT_EQ(ReadFile(in("results.txt")), earlier.txt);
    EXPECT_TRUE(driver.boxes().empty()) << "recovery shows nothing";

    // The new run checkpoints as usual.
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), Bytes(Results));
}

// A checkpoint that cannot be recovered now, or that is not this run's.
struct Unrecovered {
    const char* what;
    std::function<void(sim::Driver&, const std::string& folder)> before;  // before the start
    std::function<void(const std::string& folder)> after;                 // after the selector
};

void PrintTo(const Unrecovered& u, std::ostream* out) {
    *out << u.what;
}

class UnrecoveredCheckpoint : public CheckpointFolder,
                              public ::testing::WithParamInterface<Unrecovered> {};

TEST_P(UnrecoveredCheckpoint, StaysAsItIsThroughTheWholeRun) {
    const Unrecovered& u = GetParam();
    const EarlierRun earlier = PutEarlierRun(folder);
    if (u.before) {
        WriteFile(in(kCheckpointName), InterruptedRecord());
        u.before(driver, folder);
    }
    startFresh();
    if (u.after) {
        u.after(folder);
    }
    // Two screens end, and the run ends on purpose.
    driver.clickControl("2");
    driver.wait(kTickAfterScreen);
    driver.type("485");
    driver.clickControl("G\345 videre");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), InterruptedRecord());
    driver.clickAt(POINT{5, 5}, sim::kControl | sim::kAlt);
    ASSERT_TRUE(driver.exited());
    EXPECT_EQ(ReadFile(in(kCheckpointName)), InterruptedRecord()) << "not this run's to delete";
    EXPECT_FALSE(exists(kCheckpointTempName));
    EXPECT_FALSE(fs::exists(in(kInterruptedName)) && ReadFile(in(kInterruptedName)).size() != 0)
        << "nothing appended";
    EXPECT_EQ(ReadFile(in("results.bin")), earlier.bin);
    EXPECT_EQ(ReadFile(in("results.txt")), earlier.txt);
    EXPECT_TRUE(driver.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, UnrecoveredCheckpoint,
    ::testing::Values(Unrecovered{"RecoveredRunsFileHeldByAnotherProgram",
                                  [](sim::Driver& d, const std::string& f) {
                                      d.holdFileOpen(f + "/" + kInterruptedName);
                                  },
                                  nullptr},
                      Unrecovered{
                          "RecoveredRunsFolderFull",
                          [](sim::Driver& d, const std::string& f) { d.limitFreeSpace(f, 1000); },
                          nullptr},
                      // Another run in this folder is still going: it holds the lock.
                      Unrecovered{"LiveRunInTheSameFolder",
                                  [](sim::Driver& d, const std::string& f) {
                                      d.holdFileOpen(f + "/" + kCheckpointLockName);
                                  },
                                  nullptr},
                      Unrecovered{"RunInterruptedAfterThisOneStarted", nullptr,
                                  [](const std::string& f) {
                                      WriteFile(f + "/" + kCheckpointName, InterruptedRecord());
                                  }}),
    [](const ::testing::TestParamInfo<Unrecovered>& info) { return info.param.what; });

TEST_F(CheckpointFolder, CheckpointOfTheWrongLengthIsKeptAsideNotAppended) {
    const std::string torn = InterruptedRecord().substr(0, 9000);
    WriteFile(in(kCheckpointName), torn);
    startFresh();
    EXPECT_FALSE(exists(kInterruptedName));
    EXPECT_EQ(ReadFile(in(kDamagedCheckpointName)), torn);
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), Bytes(Results)) << "the folder is free again";
}

TEST_F(CheckpointFolder, SecondCheckpointOfTheWrongLengthNeverReplacesTheFirst) {
    WriteFile(in(kDamagedCheckpointName), "kept aside before");
    WriteFile(in(kCheckpointName), "torn");
    startFresh();
    EXPECT_EQ(ReadFile(in(kDamagedCheckpointName)), "kept aside before");
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), "torn") << "left for a person to look at";
}

// ---------------------------------------------------------------------------
// Writing and ending.

// A checkpoint that cannot be written: the run goes on as if there were none.
struct WriteFault {
    const char* what;
    std::function<void(sim::Driver&, const std::string& folder)> provoke;
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
    *out << fault.what;
}

class CheckpointWriteFault : public CheckpointFolder,
                             public ::testing::WithParamInterface<WriteFault> {};

TEST_P(CheckpointWriteFault, IsSilentAndTheRunGoesOn) {
    startFresh();
    driver.clickControl("2");
    const std::string first = Bytes(Results);
    ASSERT_EQ(ReadFile(in(kCheckpointName)), first);
    driver.wait(kTickAfterScreen);
    GetParam().provoke(driver, folder);
    driver.type("485");
    driver.clickControl("G\345 videre");
    const uint64_t ended = driver.elapsed();
    EXPECT_EQ(ReadFile(in(kCheckpointName)), first) << "the previous checkpoint stays whole";
    EXPECT_FALSE(exists(kCheckpointTempName));
    EXPECT_TRUE(driver.boxes().empty());
    // The next screen comes after the usual pause.
    ASSERT_TRUE(
        driver.waitUntil([this] { return driver.findControl("Fortsett") != nullptr; }, 1000));
    EXPECT_EQ(driver.elapsed() - ended, kTickAfterScreen);
}

INSTANTIATE_TEST_SUITE_P(Checkpoint, CheckpointWriteFault,
                         ::testing::Values(WriteFault{"DiskFull",
                                                      [](sim::Driver& d, const std::string& f) {
                                                          d.limitFreeSpace(f, 100);
                                                      }},
                                           WriteFault{"CheckpointHeldByAnotherProgram",
                                                      [](sim::Driver& d, const std::string& f) {
                                                          d.holdFileOpen(f + "/" + kCheckpointName);
                                                      }},
                                           WriteFault{"CloseFailsOnALostShare",
                                                      [](sim::Driver& d, const std::string& f) {
                                                          d.failCloseIn(f, ERROR_NETNAME_DELETED);
                                                      }}),
                         [](const ::testing::TestParamInfo<WriteFault>& info) {
                             return info.param.what;
                         });

TEST_F(CheckpointFolder, RunEndedByCtrlAltClickLeavesNothingBehind) {
    startFresh();
    driver.clickControl("3");
    ASSERT_TRUE(exists(kCheckpointName));
    ASSERT_TRUE(exists(kCheckpointLockName));
    driver.wait(kTickAfterScreen);
    driver.clickAt(POINT{5, 5}, sim::kControl | sim::kAlt);
    ASSERT_TRUE(driver.exited());
    EXPECT_TRUE(fs::is_empty(folder)) << "no checkpoint, no lock, no results file";
}

// The save's folder recovery moves the current directory; the checkpoint in
// the start folder is still the one deleted.
TEST_F(CheckpointFolder, SaveInAnotherFolderDeletesTheCheckpointInTheStartFolder) {
    const std::string second = MakeFolder();
    startFresh();
    driver.clickControl("1");
    ASSERT_TRUE(exists(kCheckpointName));
    driver.holdFileOpen(in("results.bin"));
    driver.onProgramThread([] {
        KillTimer(MainWindow, kSequencerTimerId);
        ScreenIndex = 40;
        SaveResultsStep();
    });
    driver.dismissBox();
    driver.chooseFolder(second);
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    EXPECT_EQ(ReadFile(second + "/results.bin").size(), kRecordSize);
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_FALSE(exists(kCheckpointLockName));
    EXPECT_FALSE(fs::exists(second + "/" + kCheckpointName));
    fs::remove_all(second);
}

}  // namespace

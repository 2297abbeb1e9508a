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

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "results/session_log.h"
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
constexpr int kStopped = 0;  // at the point the test chose
// kChildFailed: an expectation failed in the child
constexpr int kNeverStopped = 4;  // the point never came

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

// The final save, begun at once in place of the screens still to come.
void StartFinalSave(sim::Driver& driver) {
    driver.onProgramThread([] {
        KillTimer(MainWindow, kSequencerTimerId);
        ScreenIndex = 40;
        SaveResultsStep();
    });
}

class CheckpointFolder : public ::testing::Test {
  protected:
    void SetUp() override { folder = MakeTempFolder("checkpoint"); }
    void TearDown() override { fs::remove_all(folder); }

    std::string in(const char* name) const { return folder + "/" + name; }
    bool exists(const char* name) const { return fs::exists(in(name)); }

    // A fresh start of the program in the folder, up to the selector. With
    // a warning expected, its box shows first, before the selector, and is
    // dismissed.
    void startFresh(const char* warning = nullptr) {
        driver.setCurrentDirectory(folder);
        driver.start(ProgramEntry);
        if (warning != nullptr) {
            ASSERT_NE(driver.openBox(), nullptr) << "the warning shows";
            EXPECT_NE(driver.openBox()->text.find(warning), std::string::npos)
                << driver.openBox()->text;
            EXPECT_EQ(driver.findControl("1"), nullptr) << "before the selector";
            driver.dismissBox();
        }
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
    uint32_t screensEnded = 0;
    auto kill = [&] {
        if (anyChange) {
            WriteFile(folder + "/expected.bin", Bytes(atLastChange));
        }
        if (screensEnded == kScreensOfARun) {
            // The closing screen's click: the pause before the save starts now.
            WriteFile(folder + "/closing-tick", std::to_string(driver.tickCount()));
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
    if (point.screensEnded == kScreensOfARun) {
        // Every screen answered, killed in the pause before the save: the
        // run is complete, saved as the save would have saved it, with the
        // pause's first tick as its end.
        ASSERT_TRUE(exists("closing-tick"));
        ResultsRecord complete;
        std::memcpy(&complete, expected.data(), sizeof complete);
        complete.endTick = static_cast<uint32_t>(std::stoul(ReadFile(in("closing-tick"))));
        EXPECT_NE(complete.endTick, 0u);
        EXPECT_FALSE(exists(kInterruptedName)) << "a complete run is not interrupted";
        const std::string bin = ReadFile(in("results.bin"));
        EXPECT_TRUE(bin == earlier.bin + Bytes(complete)) << FirstDifference(
            bin.substr(std::min(bin.size(), earlier.bin.size())), Bytes(complete));
        EXPECT_EQ(ReadFile(in("results.txt")), earlier.txt + RunBlockOf(complete));
        const std::string log = ReadFile(in(kSessionLogName));
        EXPECT_NE(log.find("\r\ncompleted," + std::to_string(complete.startTick) + ","),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("\r\nrecovered,"), std::string::npos) << log;
        EXPECT_FALSE(exists(kCheckpointName));
        return;
    }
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
                         [](const ::testing::TestParamInfo<CrashPoint>& paramInfo) {
                             return paramInfo.param.name;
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
            if (cut.survivor == writes) {
                WriteFile(folder + "/expected.bin", Bytes(Results));
            } else if (cut.survivor != 0) {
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
    // The first write's temporary file, whole without a checkpoint beside it,
    // is the run's newest state and is recovered.
    ::testing::Values(
        PowerCut{"FirstWriteBeforeTheMove", 1, "MoveFileExA", false, 1},
        PowerCut{"FirstWriteBeforeItsFlushWithTheFileTorn", 1, "FlushFileBuffers", true, 0},
        PowerCut{"WhileTheTemporaryFileIsWritten", 3, "WriteFile", false, 2},
        PowerCut{"BeforeTheFlushWithTheTemporaryFileTorn", 3, "FlushFileBuffers", true, 2},
        PowerCut{"BetweenTheFlushAndTheMove", 3, "MoveFileExA", false, 2},
        PowerCut{"JustAfterTheMove", 4, "CreateFileA", false, 3}),
    [](const ::testing::TestParamInfo<PowerCut>& paramInfo) { return paramInfo.param.what; });

// ---------------------------------------------------------------------------
// Every run counted once: a kill or a power cut at each step of the final
// save, and at each step of the recovery that follows, on a plain disk, with
// the checkpoint held by a scanner that refuses its delete, with it held so
// from an earlier screen on (so that the run's later checkpoints cannot
// replace it), and on a volume that replaces by a delete and a rename. Whatever was cut, after the
// next start the run stands once in results.bin (with its results.txt block) or in
// results-interrupted.bin, with every answer, and a start after that changes nothing.

enum class Cut { kill, power };
enum class Disk { plain, refusedDelete, heldFromAnEarlierScreen, deleteThenRename };

const char* NameOf(Cut cut) {
    return cut == Cut::kill ? "Kill" : "PowerCut";
}

const char* NameOf(Disk disk) {
    switch (disk) {
        case Disk::plain:
            return "";
        case Disk::refusedDelete:
            return "WithRefusedDelete";
        case Disk::heldFromAnEarlierScreen:
            return "HeldFromAnEarlierScreen";
        case Disk::deleteThenRename:
            return "OnFat";
    }
    return "";
}

// Stops the process before the chosen file operation, as a kill does, or
// as a power cut does: what was written and not flushed is lost.
struct CutAt {
    Cut cut = Cut::kill;
    uint32_t operation = 0;  // counted from 1; 0: never
    // Or before the first operation this says yes to.
    std::function<bool(const std::string& operation, const std::string& path)> when;
};

void ArmCut(const CutAt& at, const std::function<void()>& beforeStop) {
    auto count = std::make_shared<uint32_t>(0);
    sim::Files().beforeOperation = [at, count, beforeStop](const std::string& operation,
                                                           const std::string& path) {
        ++*count;
        const bool now = *count == at.operation || (at.when && at.when(operation, path));
        if (!now) {
            return;
        }
        if (beforeStop) {
            beforeStop();
        }
        if (at.cut == Cut::power) {
            sim::LoseUnflushedWrites();
        }
        Stop();
    };
}

void PrepareDisk(sim::Driver& driver, const std::string& folder, Disk disk) {
    driver.setCurrentDirectory(folder);
    if (disk == Disk::deleteThenRename) {
        driver.replaceByDeleteAndRenameIn(folder);
    }
}

// A scanner holds the checkpoint from the moment it is there.
bool Held(Disk disk) {
    return disk == Disk::refusedDelete || disk == Disk::heldFromAnEarlierScreen;
}

void HoldCheckpointIfThere(sim::Driver& driver, const std::string& folder, Disk disk) {
    if (Held(disk) && fs::exists(folder + "/" + kCheckpointName)) {
        driver.holdFileForReading(folder + "/" + kCheckpointName);
    }
}

// The run: two screens, then the final save, cut where the test says. The
// record as the save has it goes to "expected.bin" before the cut. With
// `closing`, the second screen is the run's last before its save (as the
// closing screen is), and the record expected is the complete run with the
// tick of that screen's end as its end.
void SaveUntilCut(const std::string& folder, Disk disk, const CutAt& at, bool closing = false) {
    sim::Driver driver;
    PrepareDisk(driver, folder, disk);
    driver.start(ProgramEntry);
    driver.wait(kFirstTick);
    driver.clickControl("2");
    driver.wait(kTickAfterScreen);
    if (disk == Disk::heldFromAnEarlierScreen) {
        ASSERT_TRUE(fs::exists(folder + "/" + kCheckpointName));
        HoldCheckpointIfThere(driver, folder, disk);
    }
    driver.type("485");
    if (closing) {
        driver.onProgramThread([] { ScreenIndex = 39; });  // the save
    }
    driver.clickControl("G\345 videre");
    if (disk == Disk::heldFromAnEarlierScreen) {
        ASSERT_NE(ReadFile(folder + "/" + kCheckpointName), Bytes(Results))
            << "the held checkpoint is the selector's";
    }
    HoldCheckpointIfThere(driver, folder, disk);
    if (closing) {
        // The sequencer itself goes on to the save after the pause.
        const uint32_t closingTick = driver.tickCount();
        ArmCut(at, [folder, closingTick] {
            ResultsRecord complete = Results;
            complete.endTick = closingTick;
            WriteFile(folder + "/expected.bin", Bytes(complete));
        });
        driver.runUntilExit(60000);
        return;
    }
    ArmCut(at, [folder] { WriteFile(folder + "/expected.bin", Bytes(Results)); });
    StartFinalSave(driver);
    driver.runUntilExit(60000);
}

// A start in the folder, cut during its recovery, or (never cut) up to the
// selector; with `newRun`, its run then writes its checkpoint, which must be
// protected, and ends on purpose.
void StartUntilCut(const std::string& folder, Disk disk, const CutAt& at, bool newRun) {
    sim::Driver driver;
    PrepareDisk(driver, folder, disk);
    HoldCheckpointIfThere(driver, folder, disk);
    ArmCut(at, nullptr);
    driver.start(ProgramEntry);
    driver.wait(kFirstTick);
    sim::Files().beforeOperation = nullptr;
    EXPECT_EQ(driver.openBox(), nullptr) << "this run is protected: no warning";
    if (newRun) {
        driver.clickControl("3");
        EXPECT_TRUE(ReadFile(folder + "/" + kCheckpointName) == Bytes(Results) ||
                    ReadFile(folder + "/" + kSecondCheckpointName) == Bytes(Results))
            << "the new run keeps a checkpoint of its own";
        driver.wait(kTickAfterScreen);
        driver.clickAt(POINT{5, 5}, sim::kControl | sim::kAlt);
    }
}

struct FolderFiles {
    std::string bin, txt, interrupted;
    bool operator==(const FolderFiles&) const = default;
};

FolderFiles FilesIn(const std::string& folder) {
    return {ReadFile(folder + "/results.bin"), ReadFile(folder + "/results.txt"),
            ReadFile(folder + "/" + kInterruptedName)};
}

// The same run: every byte equal but the end tick.
bool SameRun(const ResultsRecord& a, const ResultsRecord& b) {
    ResultsRecord x = a;
    ResultsRecord y = b;
    x.endTick = y.endTick = 0;
    return std::memcmp(&x, &y, sizeof x) == 0;
}

std::vector<ResultsRecord> WholeRecords(const std::string& bytes, size_t from) {
    std::vector<ResultsRecord> records;
    for (size_t at = from; at + kRecordSize <= bytes.size(); at += kRecordSize) {
        ResultsRecord record;
        std::memcpy(&record, bytes.data() + at, sizeof record);
        records.push_back(record);
    }
    return records;
}

// The whole lines of the session log whose start tick is the run's: cells
// split at commas outside quotes, as many as the program's header has.
uint32_t SessionLinesOf(const std::string& log, uint32_t startTick) {
    const std::string header = kSessionLogHeader;
    const size_t headerCells = std::count(header.begin(), header.end(), ',') + 1;
    uint32_t found = 0;
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        std::vector<std::string> cells(1);
        bool quoted = false;
        for (size_t i = start; i < end; ++i) {
            if (log[i] == '"') {
                quoted = !quoted;
            } else if (log[i] == ',' && !quoted) {
                cells.emplace_back();
            } else {
                cells.back() += log[i];
            }
        }
        found += cells.size() == headerCells && cells[1] == std::to_string(startTick) ? 1 : 0;
    }
    return found;
}

// With `complete`, every screen was answered: the run stands in results.bin.
void ExpectCountedOnce(const std::string& folder, const EarlierRun& earlier, Disk disk,
                       bool complete) {
    const std::string expectedBytes = ReadFile(folder + "/expected.bin");
    ASSERT_EQ(expectedBytes.size(), kRecordSize);
    ResultsRecord expected;
    std::memcpy(&expected, expectedBytes.data(), sizeof expected);
    const FolderFiles files = FilesIn(folder);
    ASSERT_TRUE(files.bin.starts_with(earlier.bin)) << "the earlier run stays whole";
    ASSERT_TRUE(files.txt.starts_with(earlier.txt));

    // Any record of the run is a copy of it, and must hold every answer.
    uint32_t copies = 0;
    for (const ResultsRecord& record : WholeRecords(files.bin, earlier.bin.size())) {
        if (record.startTick == expected.startTick) {
            ++copies;
            EXPECT_TRUE(SameRun(record, expected)) << "a saved copy holds every answer";
            EXPECT_EQ(record.endTick, expected.endTick) << "a saved copy has its end";
            EXPECT_NE(files.txt.find(RunBlockOf(record), earlier.txt.size()), std::string::npos)
                << "results.txt holds the run that results.bin holds";
        }
    }
    for (const ResultsRecord& record : WholeRecords(files.interrupted, 0)) {
        if (record.startTick == expected.startTick) {
            ++copies;
            EXPECT_TRUE(SameRun(record, expected)) << "an interrupted copy holds every answer";
            EXPECT_EQ(record.endTick, 0u) << "an interrupted copy has no end";
            EXPECT_FALSE(complete) << "a run whose every screen was answered is complete";
        }
    }
    EXPECT_EQ(copies, 1u) << "the run stands once, with every answer";
    const std::string log = ReadFile(folder + "/results-sessions.csv");
    EXPECT_EQ(SessionLinesOf(log, expected.startTick), 1u)
        << "the run has one line in the session log:\n"
        << log;
    if (complete) {
        EXPECT_NE(log.find("\r\ncompleted," + std::to_string(expected.startTick) + ","),
                  std::string::npos)
            << "its line says the recovery completed it:\n"
            << log;
    }
    EXPECT_FALSE(fs::exists(folder + "/" + kCheckpointTempName));
    EXPECT_FALSE(fs::exists(folder + "/" + kSecondCheckpointTempName));
    EXPECT_FALSE(fs::exists(folder + "/" + kSecondCheckpointName));
    if (!Held(disk)) {
        EXPECT_FALSE(fs::exists(folder + "/" + kCheckpointName));
    }
}

// After whatever was cut: a start recovers, and a start after it finds
// nothing more to do.
void ExpectRecoveredOnce(const std::string& folder, const EarlierRun& earlier, Disk disk,
                         bool complete) {
    ASSERT_EQ(RunInChild([&] { StartUntilCut(folder, disk, {}, true); }), kNeverStopped);
    ExpectCountedOnce(folder, earlier, disk, complete);
    const FolderFiles once = FilesIn(folder);
    ASSERT_EQ(RunInChild([&] { StartUntilCut(folder, disk, {}, false); }), kNeverStopped);
    EXPECT_TRUE(FilesIn(folder) == once) << "a second start adds nothing";
}

// Cuts at step 1, 2, ... of what `cutAt` runs in a fresh folder beside an
// earlier run, and checks after each that the run is counted once, until a
// step past the end (the process was never stopped). Returns the steps cut.
uint32_t ForEveryStep(const std::string& folder, const std::string& what, Disk disk,
                      const std::function<int(uint32_t step)>& cutAt, bool complete = false) {
    for (uint32_t step = 1;; ++step) {
        SCOPED_TRACE("cut before file operation " + std::to_string(step) + " of " + what);
        fs::remove_all(folder);
        fs::create_directory(folder);
        const EarlierRun earlier = PutEarlierRun(folder);
        const int ended = cutAt(step);
        if (ended == kNeverStopped) {
            return step - 1;
        }
        EXPECT_EQ(ended, kStopped);
        ExpectRecoveredOnce(folder, earlier, disk, complete);
        if (::testing::Test::HasFailure()) {
            return step;
        }
    }
}

struct SaveCutCase {
    Cut cut;
    Disk disk;
};

std::string NameOf(const SaveCutCase& c) {
    return std::string(NameOf(c.cut)) + NameOf(c.disk);
}

void PrintTo(const SaveCutCase& c, std::ostream* out) {
    *out << NameOf(c);
}

std::vector<SaveCutCase> SaveCutCases() {
    std::vector<SaveCutCase> cases;
    for (Cut cut : {Cut::kill, Cut::power}) {
        for (Disk disk : {Disk::plain, Disk::refusedDelete, Disk::heldFromAnEarlierScreen,
                          Disk::deleteThenRename}) {
            cases.push_back({cut, disk});
        }
    }
    return cases;
}

class CutInTheSave : public CheckpointFolder, public ::testing::WithParamInterface<SaveCutCase> {};

TEST_P(CutInTheSave, AtEveryStepLeavesTheRunCountedOnce) {
    const SaveCutCase& c = GetParam();
    const uint32_t steps = ForEveryStep(folder, "the save", c.disk, [&](uint32_t step) {
        return RunInChild([&] { SaveUntilCut(folder, c.disk, {c.cut, step, nullptr}); });
    });
    EXPECT_GT(steps, 10u) << "the save has that many steps at least";
}

INSTANTIATE_TEST_SUITE_P(FinalSave, CutInTheSave, ::testing::ValuesIn(SaveCutCases()),
                         [](const ::testing::TestParamInfo<SaveCutCase>& paramInfo) {
                             return NameOf(paramInfo.param);
                         });

// What a start may find: the states a save cut short leaves.
struct StartState {
    const char* name;
    std::function<bool(const std::string& operation, const std::string& path)> saveCutWhen;
    bool onFat;            // the state exists only where a replace is a delete and a rename
    bool closing = false;  // the run's last screen before the save had ended
};

bool On(const std::string& path, const char* name) {
    return fs::path(path).filename() == name;
}

const StartState kStartStates[] = {
    // Before the save's first step: an interrupted run's checkpoint.
    {"Interrupted", [](const std::string&, const std::string&) { return true; }, false},
    // Every screen answered, before the stamped checkpoint: the closing
    // screen's checkpoint, which the recovery saves as a complete run.
    {"ClosingScreenEnded",
     [](const std::string& operation, const std::string& path) {
         return operation == "CreateFileA" &&
                (On(path, kCheckpointTempName) || On(path, kSecondCheckpointTempName));
     },
     false, true},
    // The stamped checkpoint is in place; results.bin lacks the run.
    {"SaveBegun",
     [](const std::string& operation, const std::string& path) {
         return operation == "CreateFileA" && On(path, "results.bin");
     },
     false},
    // results.bin holds the run; results.txt lacks it.
    {"TextMissing",
     [](const std::string& operation, const std::string& path) {
         return operation == "CreateFileA" && On(path, "results.txt");
     },
     false},
    // Both hold it; the checkpoint is still there.
    {"DeleteMissing",
     [](const std::string& operation, const std::string&) { return operation == "DeleteFileA"; },
     false},
    // The stamped checkpoint only as its temporary file.
    {"OnlyTheTemporaryFile",
     [](const std::string& operation, const std::string&) {
         return operation == "MoveFileExA.rename";
     },
     true},
};

struct RecoveryCutCase {
    const StartState* state;
    Cut cut;
    Disk disk;
};

std::string NameOf(const RecoveryCutCase& c) {
    return std::string(c.state->name) + NameOf(c.cut) + NameOf(c.disk);
}

void PrintTo(const RecoveryCutCase& c, std::ostream* out) {
    *out << NameOf(c);
}

std::vector<RecoveryCutCase> RecoveryCutCases() {
    std::vector<RecoveryCutCase> cases;
    for (const StartState& state : kStartStates) {
        for (Cut cut : {Cut::kill, Cut::power}) {
            for (Disk disk : {Disk::plain, Disk::refusedDelete, Disk::heldFromAnEarlierScreen,
                              Disk::deleteThenRename}) {
                if (state.onFat == (disk == Disk::deleteThenRename)) {
                    cases.push_back({&state, cut, disk});
                }
            }
        }
    }
    return cases;
}

class CutInTheRecovery : public CheckpointFolder,
                         public ::testing::WithParamInterface<RecoveryCutCase> {};

TEST_P(CutInTheRecovery, AtEveryStepLeavesTheRunCountedOnce) {
    const RecoveryCutCase& c = GetParam();
    ForEveryStep(
        folder, "the recovery", c.disk,
        [&](uint32_t step) {
            const int saved = RunInChild([&] {
                SaveUntilCut(folder, c.disk, {Cut::kill, 0, c.state->saveCutWhen},
                             c.state->closing);
            });
            EXPECT_EQ(saved, kStopped) << "the save stopped where the state is left";
            return RunInChild([&] {
                StartUntilCut(folder, c.disk, {c.cut, step, nullptr}, false);
            });
        },
        c.state->closing);
}

INSTANTIATE_TEST_SUITE_P(Recovery, CutInTheRecovery, ::testing::ValuesIn(RecoveryCutCases()),
                         [](const ::testing::TestParamInfo<RecoveryCutCase>& paramInfo) {
                             return NameOf(paramInfo.param);
                         });

// ---------------------------------------------------------------------------
// The pause stays 500 ms whatever the disk does: the checkpoint's write runs on
// a thread of its own. A whole run of condition 2 on a disk whose every flush
// takes two seconds of virtual time shows every screen at the same moment as
// on a fast disk, and stores the same record, onsets and all.

struct TimedRun {
    std::string record;
    std::string screenEnds;  // the moment each screen ended, one a line
    std::string bin;
    bool checkpointLeft = false;
};

void RunWithFlushesTaking(const std::string& folder, uint32_t milliseconds) {
    sim::Driver driver;
    driver.setCurrentDirectory(folder);
    if (milliseconds != 0) {
        driver.slowFlushesIn(folder, milliseconds);
    }
    ResultsRecord expected = {};
    ExpectContext(driver.facts(), expected);
    Participant participant(driver, expected);
    std::string ends;
    uint32_t boundaries = 0;
    uint32_t stillWriting = 0;
    driver.start(ProgramEntry);
    WalkRun(driver, participant, expected, kCondition, [&] {
        ends += std::to_string(driver.elapsed()) + "\n";
        ++boundaries;
        // The write of this pause has begun; on the slow disk it is still
        // running.
        if (ReadFile(folder + "/" + kCheckpointName) != Bytes(Results)) {
            ++stillWriting;
        }
    });
    driver.runUntilExit(60000);
    std::printf(
        "flushes of %u ms: at %u of %u screen ends the checkpoint was still being "
        "written as the pause began\n",
        milliseconds, stillWriting, boundaries);
    WriteFile(folder + "/record.bin", Bytes(Results));
    WriteFile(folder + "/ends.txt", ends);
}

TimedRun TimedRunWithFlushesTaking(uint32_t milliseconds) {
    const TempFolder folder("checkpoint");
    EXPECT_EQ(RunInChild([&] { RunWithFlushesTaking(folder.path(), milliseconds); }),
              kNeverStopped);
    return {ReadFile(folder / "record.bin"), ReadFile(folder / "ends.txt"),
            ReadFile(folder / "results.bin"), fs::exists(folder / kCheckpointName)};
}

TEST(CheckpointWriter, TwoSecondFlushesLeaveEveryScreenAndOnsetAsItWas) {
    const TimedRun fast = TimedRunWithFlushesTaking(0);
    const TimedRun slow = TimedRunWithFlushesTaking(2000);
    ASSERT_EQ(fast.record.size(), kRecordSize);
    EXPECT_EQ(slow.screenEnds, fast.screenEnds) << "every screen ended at the same moment";
    EXPECT_TRUE(slow.record == fast.record) << FirstDifference(slow.record, fast.record);
    EXPECT_EQ(slow.bin, slow.record) << "the save waited for the last write";
    EXPECT_FALSE(slow.checkpointLeft);
    EXPECT_FALSE(fast.checkpointLeft);
}

// ---------------------------------------------------------------------------
// Recovery at start-up.

// A checkpoint as an interrupted run leaves it: the start-up facts, three
// screens ended.
ResultsRecord InterruptedRun() {
    ResultsRecord record = {};
    record.condition = 3;
    record.startTick = 777;
    record.osVersion = {148, 6, 1, 7601, 2, "Service Pack 1"};
    record.systemInfo.dwPageSize = 4096;
    record.systemInfo.dwNumberOfProcessors = 2;
    record.conditionTime = 1500;
    std::strcpy(record.labNumber, "321");
    record.labNumberTime = 2500;
    record.titleResults[0] = {0, 4321};
    return record;
}

std::string InterruptedRecord() {
    return Bytes(InterruptedRun());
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
    const char* warning;  // what the box at start says, if one shows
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
    startFresh(u.warning);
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
    EXPECT_EQ(driver.boxes().size(), u.warning != nullptr ? 1u : 0u);
}

constexpr char kNotRecoveredWarning[] = "kunne ikke lagres";

INSTANTIATE_TEST_SUITE_P(
    Recovery, UnrecoveredCheckpoint,
    ::testing::Values(Unrecovered{"RecoveredRunsFileHeldByAnotherProgram",
                                  [](sim::Driver& d, const std::string& f) {
                                      d.holdFileOpen(f + "/" + kInterruptedName);
                                  },
                                  nullptr, kNotRecoveredWarning},
                      Unrecovered{
                          "RecoveredRunsFolderFull",
                          [](sim::Driver& d, const std::string& f) { d.limitFreeSpace(f, 1000); },
                          nullptr, kNotRecoveredWarning},
                      // Another run in this folder is still going: it holds the lock.
                      Unrecovered{"LiveRunInTheSameFolder",
                                  [](sim::Driver& d, const std::string& f) {
                                      d.holdFileOpen(f + "/" + kCheckpointLockName);
                                  },
                                  nullptr, "kj\370rer allerede i denne mappen"},
                      Unrecovered{"RunInterruptedAfterThisOneStarted", nullptr,
                                  [](const std::string& f) {
                                      WriteFile(f + "/" + kCheckpointName, InterruptedRecord());
                                  },
                                  nullptr}),
    [](const ::testing::TestParamInfo<Unrecovered>& paramInfo) { return paramInfo.param.what; });

TEST_F(CheckpointFolder, CheckpointOfTheWrongLengthIsKeptAsideNotAppended) {
    const std::string torn = InterruptedRecord().substr(0, 9000);
    WriteFile(in(kCheckpointName), torn);
    startFresh();
    EXPECT_FALSE(exists(kInterruptedName));
    EXPECT_EQ(ReadFile(in(kDamagedCheckpointName)), torn);
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), Bytes(Results)) << "the folder is free again";
}

// A power cut leaves a write's later bytes zero, whatever the file's length:
// a checkpoint, or a temporary file without its checkpoint, whose start-up
// facts (which every run records before its first screen) are zero is no
// whole record of the run. It is kept aside, as one of the wrong length is,
// and nothing is counted from it.
struct TornAtStart {
    const char* what;
    const char* name;  // where the torn record lies
    size_t zeroFrom;
};

void PrintTo(const TornAtStart& c, std::ostream* out) {
    *out << c.what;
}

class CheckpointTornAtStart : public CheckpointFolder,
                              public ::testing::WithParamInterface<TornAtStart> {};

TEST_P(CheckpointTornAtStart, IsKeptAsideAndNothingCounted) {
    const TornAtStart& c = GetParam();
    std::string torn = InterruptedRecord();
    std::fill(torn.begin() + static_cast<std::ptrdiff_t>(c.zeroFrom), torn.end(), '\0');
    WriteFile(in(c.name), torn);
    startFresh();
    EXPECT_FALSE(exists(kInterruptedName)) << "nothing counted";
    EXPECT_FALSE(exists("results.bin"));
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_FALSE(exists(kCheckpointTempName));
    EXPECT_EQ(ReadFile(in(kDamagedCheckpointName)), torn);
    EXPECT_TRUE(driver.boxes().empty()) << "the name is free again: no warning";
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), Bytes(Results)) << "the new run is protected";
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, CheckpointTornAtStart,
    ::testing::Values(TornAtStart{"WindowsVersion", kCheckpointName,
                                  offsetof(ResultsRecord, osVersion) + 1},
                      TornAtStart{"Processors", kCheckpointName,
                                  offsetof(ResultsRecord, systemInfo.dwNumberOfProcessors)},
                      TornAtStart{"WindowsVersionOfALoneTemporaryFile", kCheckpointTempName,
                                  offsetof(ResultsRecord, osVersion.dwPlatformId)},
                      TornAtStart{"ProcessorsOfALoneTemporaryFile", kCheckpointTempName,
                                  offsetof(ResultsRecord, systemInfo.dwPageSize)}),
    [](const ::testing::TestParamInfo<TornAtStart>& paramInfo) { return paramInfo.param.what; });

TEST_F(CheckpointFolder, SecondCheckpointOfTheWrongLengthNeverReplacesTheFirst) {
    WriteFile(in(kDamagedCheckpointName), "kept aside before");
    WriteFile(in(kCheckpointName), "torn");
    startFresh("results-checkpoint.damaged finnes");
    EXPECT_EQ(ReadFile(in(kDamagedCheckpointName)), "kept aside before");
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), "torn") << "left for a person to look at";
}

// A run that will write no checkpoint is told at start, with the reason.
TEST_F(CheckpointFolder, FolderThatTakesNoFilesIsToldAtStart) {
    driver.makeFolderReadOnly(folder);
    startFresh("kan ikke skrive filer i denne mappen");
    driver.clickControl("2");
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_EQ(driver.boxes().size(), 1u);
}

// Both checkpoint names hold saved runs whose delete a sync client refuses:
// nothing is appended again, and the run is told it is unprotected.
TEST_F(CheckpointFolder, BothNamesHeldByASyncClientAreToldAtStart) {
    WriteFile(in(kInterruptedName), InterruptedRecord());
    WriteFile(in(kCheckpointName), InterruptedRecord());
    WriteFile(in(kSecondCheckpointName), InterruptedRecord());
    driver.holdFileForReading(in(kCheckpointName));
    driver.holdFileForReading(in(kSecondCheckpointName));
    startFresh("kan ikke slettes");
    EXPECT_EQ(ReadFile(in(kInterruptedName)), InterruptedRecord()) << "counted once already";
    driver.clickControl("2");
    EXPECT_EQ(ReadFile(in(kCheckpointName)), InterruptedRecord());
    EXPECT_EQ(ReadFile(in(kSecondCheckpointName)), InterruptedRecord());
}

// A scanner that holds the checkpoint for a moment at the end of the save:
// the delete is tried again and nothing stays behind.
TEST_F(CheckpointFolder, DeleteRefusedForAMomentIsTriedAgain) {
    startFresh();
    driver.clickControl("1");
    ASSERT_TRUE(exists(kCheckpointName));
    sim::Files().beforeOperation = [this](const std::string& operation, const std::string& path) {
        if (operation == "CreateFileA" && path.ends_with("/results.txt")) {
            driver.holdFileForReading(in(kCheckpointName), 250);
        }
    };
    StartFinalSave(driver);
    driver.runUntilExit(5000);
    sim::Files().beforeOperation = nullptr;
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_EQ(ReadFile(in("results.bin")).size(), kRecordSize);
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
                         [](const ::testing::TestParamInfo<WriteFault>& paramInfo) {
                             return paramInfo.param.what;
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
    const TempFolder second("checkpoint");
    startFresh();
    driver.clickControl("1");
    ASSERT_TRUE(exists(kCheckpointName));
    driver.holdFileOpen(in("results.bin"));
    StartFinalSave(driver);
    driver.dismissBox();
    driver.chooseFolder(second.path());
    EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
    EXPECT_EQ(ReadFile(second / "results.bin").size(), kRecordSize);
    EXPECT_FALSE(exists(kCheckpointName));
    EXPECT_FALSE(exists(kCheckpointLockName));
    EXPECT_FALSE(fs::exists(second / kCheckpointName));
}

}  // namespace

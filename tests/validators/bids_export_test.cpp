// The export for sharing, from runs the program saved on the simulated
// desktop: a scripted participant goes through each of the six conditions,
// one run is killed and recovered, and one more is saved and then torn (its
// record's end zeroed, as by a power cut); maskface-results writes the
// dataset, and the community's own validators (bids-validator, and
// hed-validator for the HED annotations, installed by scripts/install-deps.sh)
// must find no error in it.
//
// Each run is a child process of its own, so that each starts the program
// with its static state at zero, as a real start does.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/content.h"
#include "desktop/scripted_participant.h"
#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "shell/entry.h"

namespace {

namespace fs = std::filesystem;
using namespace scripted;
using nlohmann::json;

constexpr int kChildDone = 0;

// The runs of the dataset: one per condition, two of them by one
// participant, and one more that is killed in its fifth block.
struct SimulatedRun {
    uint32_t condition;
    const char* lab;
    uint16_t day;  // of December 2026, at the program's start
};
const SimulatedRun kRuns[] = {{1, "485", 7}, {2, "486", 7},  {3, "487", 8},
                              {4, "485", 9}, {5, "0488", 9}, {6, "489", 10}};
const SimulatedRun kKilledRun = {3, "490", 11};
const SimulatedRun kTornRun = {2, "491", 12};
constexpr uint32_t kKilledInBlock = 5;

void StartRun(sim::Driver& driver, const std::string& folder, const SimulatedRun& run) {
    // Two runs of one day start at the same local time here; their tick
    // counts tell them apart, as on a lab PC.
    driver.facts().startTick = 5000000u * run.day + 100000u * run.condition;
    driver.facts().localTime = {2026, 12, 0, run.day, 10, 15, 0, 0};
    driver.setCurrentDirectory(folder);
}

void CompleteRun(const std::string& folder, const SimulatedRun& run) {
    sim::Driver driver;
    StartRun(driver, folder, run);
    ResultsRecord expected = {};
    Participant participant(driver, expected);
    driver.start(ProgramEntry);
    WalkRun(
        driver, participant, expected, run.condition, [] {}, run.lab);
    EXPECT_EQ(driver.runUntilExit(60000), 0u);
}

// Killed after the first trial of a block: the checkpoint holds the run up
// to the block's start.
void KilledRun(const std::string& folder, const SimulatedRun& run) {
    sim::Driver driver;
    StartRun(driver, folder, run);
    ResultsRecord expected = {};
    Participant participant(driver, expected);
    participant.afterTrial = [](uint32_t block, uint32_t) {
        if (block == kKilledInBlock) {
            std::fflush(stdout);
            _exit(kChildDone);
        }
    };
    driver.start(ProgramEntry);
    WalkRun(
        driver, participant, expected, run.condition, [] {}, run.lab);
    ADD_FAILURE() << "the run was not killed";
}

// The next start recovers the killed run into results-interrupted.bin before
// its selector shows.
void StartAfterTheKill(const std::string& folder) {
    sim::Driver driver;
    driver.setCurrentDirectory(folder);
    driver.start(ProgramEntry);
    driver.wait(USER_TIMER_MINIMUM);
    EXPECT_NE(driver.findControl("1"), nullptr) << "the selector shows";
}

// A validator: the variable's path, else where install-deps.sh puts it;
// empty when it or the Node.js it runs on is missing.
std::string FindValidator(const char* variable, const std::string& installed) {
    const char* given = std::getenv(variable);
    const std::string path = given != nullptr && *given ? given : installed;
    const bool node = std::system("command -v node > /dev/null 2>&1") == 0;
    return node && access(path.c_str(), F_OK) == 0 ? path : "";
}

std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, '\t');) {
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

class BidsExport : public ::testing::Test {
  protected:
    void SetUp() override { folder = MakeTempFolder("bids"); }
    void TearDown() override { fs::remove_all(folder); }

    int Shell(const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder;
};

TEST_F(BidsExport, SimulatedRunsOfEveryConditionPassTheValidator) {
    for (const SimulatedRun& run : kRuns) {
        ASSERT_EQ(RunInChild([&] { CompleteRun(folder, run); }, kChildDone), kChildDone)
            << run.condition;
    }
    ASSERT_EQ(RunInChild([&] { KilledRun(folder, kKilledRun); }, kChildDone), kChildDone);
    ASSERT_EQ(RunInChild([&] { StartAfterTheKill(folder); }, kChildDone), kChildDone);
    ASSERT_EQ(fs::file_size(folder + "/results.bin"), 6 * sizeof(ResultsRecord));
    ASSERT_EQ(fs::file_size(folder + "/results-interrupted.bin"), sizeof(ResultsRecord));
    // The torn run: saved in a folder of its own, then its record zeroed from
    // the area of its last block on.
    const std::string tornFolder = folder + "/torn";
    fs::create_directories(tornFolder);
    ASSERT_EQ(RunInChild([&] { CompleteRun(tornFolder, kTornRun); }, kChildDone), kChildDone);
    std::string torn = ReadFile(tornFolder + "/results.bin");
    ASSERT_EQ(torn.size(), sizeof(ResultsRecord));
    const uint32_t tear = BlockAreaOffset(DesignAreaAt(kTornRun.condition, 12)) + 8;
    torn.replace(tear, std::string::npos, sizeof(ResultsRecord) - tear, '\0');
    std::ofstream(folder + "/results-torn.bin", std::ios::binary) << torn;

    const std::string dataset = folder + "/shared";
    ASSERT_EQ(Shell("cd " + folder +
                    " && '" MASKFACE_RESULTS_TOOL
                    "' export results.bin results-interrupted.bin results-torn.bin --bids shared "
                    "> export.out 2>&1"),
              1)
        << ReadFile(folder + "/export.out");

    // Participants by lab number, each with its runs in the order they started.
    const auto participants = ReadTsv(dataset + "/participants.tsv");
    const std::vector<std::vector<std::string>> expectedParticipants = {
        {"participant_id", "age", "sex", "handedness", "lab"},
        {"sub-0488", "34", "F", "R", "0488"},
        {"sub-485", "34", "F", "R", "485"},
        {"sub-486", "34", "F", "R", "486"},
        {"sub-487", "34", "F", "R", "487"},
        {"sub-489", "34", "F", "R", "489"},
        {"sub-490", "n/a", "n/a", "n/a", "490"},
        {"sub-491", "n/a", "n/a", "n/a", "491"},
    };
    EXPECT_EQ(participants, expectedParticipants);
    const auto scans = ReadTsv(dataset + "/sub-485/sub-485_scans.tsv");
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[1][0], "beh/sub-485_task-maskedfaces_run-1_beh.tsv");
    EXPECT_EQ(scans[1][1], "2026-12-07T10:15:00.000");
    EXPECT_EQ(scans[2][0], "beh/sub-485_task-maskedfaces_run-2_beh.tsv");
    EXPECT_EQ(scans[2][1], "2026-12-09T10:15:00.000");
    const auto killed = ReadTsv(dataset + "/sub-490/sub-490_scans.tsv");
    ASSERT_EQ(killed.size(), 2u);
    std::map<std::string, std::string> killedRun;
    for (size_t k = 0; k < killed[0].size(); ++k) {
        killedRun[killed[0][k]] = killed[1][k];
    }
    EXPECT_EQ(killedRun["interrupted"], "1");
    EXPECT_EQ(killedRun["end_tick"], "n/a");
    EXPECT_EQ(killedRun["blocks_completed"], "4");
    EXPECT_EQ(killedRun["goodbye_time"], "n/a") << "a screen never reached";
    EXPECT_EQ(killedRun["title_6_time"], "n/a");
    EXPECT_NE(killedRun["title_5_time"], "n/a");
    // The torn run: what the tear zeroed is n/a, never an answer.
    const auto tornScans = ReadTsv(dataset + "/sub-491/sub-491_scans.tsv");
    ASSERT_EQ(tornScans.size(), 2u);
    std::map<std::string, std::string> tornRun;
    for (size_t k = 0; k < tornScans[0].size(); ++k) {
        tornRun[tornScans[0][k]] = tornScans[1][k];
    }
    for (const char* lost : {"gender", "handedness", "age", "age_time"}) {
        EXPECT_EQ(tornRun[lost], "n/a") << lost;
    }
    EXPECT_NE(tornRun["problems"].find("torn"), std::string::npos) << tornRun["problems"];
    // Only the trials shown are events of the beh file: the torn block's
    // are not known to have been.
    EXPECT_EQ(tornRun["blocks_completed"], "11");
    EXPECT_EQ(ReadTsv(dataset + "/sub-491/beh/sub-491_task-maskedfaces_beh.tsv").size(),
              1u + 2 * 16 + 9 * 24);
    // The killed run: its four blocks, none of the fifth, in which it was killed.
    const auto killedTrials = ReadTsv(dataset + "/sub-490/beh/sub-490_task-maskedfaces_beh.tsv");
    const size_t position =
        std::find(killedTrials[0].begin(), killedTrials[0].end(), "block_position") -
        killedTrials[0].begin();
    ASSERT_LT(position, killedTrials[0].size());
    std::map<std::string, size_t> killedBlocks;
    for (size_t k = 1; k < killedTrials.size(); ++k) {
        ++killedBlocks[killedTrials[k][position]];
    }
    EXPECT_EQ(killedBlocks,
              (std::map<std::string, size_t>{{"1", 16}, {"2", 24}, {"3", 24}, {"4", 24}}));

    // Every trial of the run, with its sidecar describing each column.
    const auto trials = ReadTsv(dataset + "/sub-485/beh/sub-485_task-maskedfaces_run-2_beh.tsv");
    const json sidecar = json::parse(ReadFile(dataset + "/task-maskedfaces_beh.json"));
    ASSERT_GT(trials.size(), 1u);
    EXPECT_EQ(trials.size(), 1u + 2 * 16 + 10 * 24);
    for (const std::string& column : trials[0]) {
        EXPECT_TRUE(sidecar.contains(column) && sidecar[column].contains("Description")) << column;
    }
    EXPECT_EQ(sidecar["TaskName"], "maskedfaces");
    const json description = json::parse(ReadFile(dataset + "/dataset_description.json"));
    EXPECT_EQ(description["GeneratedBy"][0]["Name"], "maskface-results");

    // No path of the machine in the dataset: the runs' folder is a temporary one.
    for (const auto& entry : fs::recursive_directory_iterator(dataset)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadFile(entry.path().string()).find(folder), std::string::npos)
                << entry.path() << " names " << folder;
        }
    }

    std::string missing;
    const std::string hed = FindValidator("MASKFACE_HED_VALIDATOR", MASKFACE_HED_VALIDATOR);
    if (hed.empty()) {
        missing += std::string(" hed-validator (at ") + MASKFACE_HED_VALIDATOR + ")";
    } else {
        // One line per issue, "error CODE: ..." or "warning CODE: ...".
        const int status =
            Shell("node '" MASKFACE_SOURCE_DIR "/tests/validators/hed_validate.js' '" + hed +
                  "' '" + dataset + "' > " + folder + "/hed.out 2>&1");
        std::istringstream lines(ReadFile(folder + "/hed.out"));
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("error", 0) == 0) {
                ADD_FAILURE() << "hed-validator: " << line;
            } else {
                std::cout << "hed-validator: " << line << "\n";
            }
        }
        EXPECT_EQ(status, 0) << ReadFile(folder + "/hed.out");
    }
    const std::string validator = FindValidator("MASKFACE_BIDS_VALIDATOR", MASKFACE_BIDS_VALIDATOR);
    if (validator.empty()) {
        missing += std::string(" bids-validator (at ") + MASKFACE_BIDS_VALIDATOR + ")";
    } else {
        Shell("'" + validator + "' --json '" + dataset + "' > " + folder + "/validator.json 2> " +
              folder + "/validator.err");
        const std::string report = ReadFile(folder + "/validator.json");
        ASSERT_TRUE(json::accept(report)) << report << ReadFile(folder + "/validator.err");
        const json issues = json::parse(report)["issues"];
        for (const json& error : issues["errors"]) {
            ADD_FAILURE() << "validator error " << error["key"] << ": " << error["reason"] << "\n"
                          << error["files"].dump(2).substr(0, 2000);
        }
        for (const json& warning : issues["warnings"]) {
            std::cout << "validator warning " << warning["key"] << ": " << warning["reason"]
                      << "\n";
        }
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "not installed, or Node.js is missing (scripts/install-deps.sh installs "
                        "them):"
                     << missing << "; the dataset was not validated by it";
    }
}

}  // namespace

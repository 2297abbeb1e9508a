// The export for sharing, from runs the program saved on the simulated
// desktop: a scripted participant goes through each of the six conditions
// and one run is killed and recovered; maskface-results writes the dataset
// and the community's own validator (bids-validator, installed by
// scripts/install-deps.sh) must find no error in it.
//
// Each run is a child process of its own, so that each starts the program
// with its static state at zero, as a real start does.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "scripted_participant.h"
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
const SimulatedRun kRuns[] = {{1, "485", 7}, {2, "486", 7}, {3, "487", 8},
                              {4, "485", 9}, {5, "0488", 9}, {6, "489", 10}};
const SimulatedRun kKilledRun = {3, "490", 11};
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
    WalkRun(driver, participant, expected, run.condition, [] {}, run.lab);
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
    WalkRun(driver, participant, expected, run.condition, [] {}, run.lab);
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

// The validator: MASKFACE_BIDS_VALIDATOR, else where install-deps.sh puts it;
// empty when it or the Node.js it runs on is missing.
std::string FindValidator() {
    const char* given = std::getenv("MASKFACE_BIDS_VALIDATOR");
    const std::string path = given != nullptr && *given ? given : MASKFACE_BIDS_VALIDATOR;
    const bool node = std::system("command -v node > /dev/null 2>&1") == 0;
    return node && access(path.c_str(), X_OK) == 0 ? path : "";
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
    void SetUp() override {
        char name[] = "/tmp/maskface-bids-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }

    int Shell(const std::string& command) {
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string folder;
};

TEST_F(BidsExport, SimulatedRunsOfEveryConditionPassTheValidator) {
    for (const SimulatedRun& run : kRuns) {
        ASSERT_EQ(RunInChild([&] { CompleteRun(folder, run); }, kChildDone), kChildDone) << run.condition;
    }
    ASSERT_EQ(RunInChild([&] { KilledRun(folder, kKilledRun); }, kChildDone), kChildDone);
    ASSERT_EQ(RunInChild([&] { StartAfterTheKill(folder); }, kChildDone), kChildDone);
    ASSERT_EQ(fs::file_size(folder + "/results.bin"), 6 * sizeof(ResultsRecord));
    ASSERT_EQ(fs::file_size(folder + "/results-interrupted.bin"), sizeof(ResultsRecord));

    const std::string dataset = folder + "/shared";
    ASSERT_EQ(Shell("cd " + folder + " && '" MASKFACE_RESULTS_TOOL
                    "' export results.bin results-interrupted.bin --bids shared > export.out 2>&1"),
              0)
        << ReadFile(folder + "/export.out");

    // Participants by lab number, each with its runs in the order they started.
    const auto participants = ReadTsv(dataset + "/participants.tsv");
    const std::vector<std::vector<std::string>> expectedParticipants = {
        {"participant_id", "lab", "age", "gender", "handedness"},
        {"sub-485", "485", "34", "1", "2"},  {"sub-486", "486", "34", "1", "2"},
        {"sub-487", "487", "34", "1", "2"},  {"sub-0488", "0488", "34", "1", "2"},
        {"sub-489", "489", "34", "1", "2"},  {"sub-490", "490", "n/a", "0", "0"},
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
    EXPECT_EQ(killedRun["end_tick"], "0");
    EXPECT_EQ(killedRun["blocks_completed"], "4");

    // Every trial of the run, with its sidecar describing each column.
    const auto trials = ReadTsv(dataset + "/sub-485/beh/sub-485_task-maskedfaces_run-2_beh.tsv");
    const json sidecar =
        json::parse(ReadFile(dataset + "/sub-485/beh/sub-485_task-maskedfaces_run-2_beh.json"));
    ASSERT_GT(trials.size(), 1u);
    EXPECT_EQ(trials.size(), 1u + 2 * 16 + 10 * 24);
    for (const std::string& column : trials[0]) {
        EXPECT_TRUE(sidecar.contains(column) && sidecar[column].contains("Description")) << column;
    }
    EXPECT_EQ(sidecar["TaskName"], "maskedfaces");
    const json description = json::parse(ReadFile(dataset + "/dataset_description.json"));
    EXPECT_EQ(description["GeneratedBy"][0]["Name"], "maskface-results");

    const std::string validator = FindValidator();
    if (validator.empty()) {
        GTEST_SKIP() << "bids-validator or Node.js is not installed (scripts/install-deps.sh "
                        "installs them, the validator at "
                     << MASKFACE_BIDS_VALIDATOR << "): the dataset was not validated";
    }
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
        std::cout << "validator warning " << warning["key"] << ": " << warning["reason"] << "\n";
    }
}

}  // namespace

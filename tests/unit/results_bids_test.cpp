// The export for sharing: participant labels from lab numbers, the target
// folder (refused, replaced, never left half written) and the text of its
// tab-separated files. The validator's run on a whole dataset is in
// tests/desktop/bids_export_test.cpp.
#include "bids_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "content/content.h"
#include "results_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

// A run of condition 1 with its first block answered.
ResultsRecord RunOfLab(const char* lab, uint16_t day) {
    ResultsRecord r;
    std::memset(&r, 0, sizeof r);
    r.condition = 1;
    r.startTick = 1000u * day;
    r.endTick = 1000u * day + 500;
    r.localTime = {2026, 12, 0, day, 9, 0, 0, 0};
    r.osVersion.dwOSVersionInfoSize = 148;
    std::strcpy(r.osVersion.szCSDVersion, "Pakke \xe6\xf8\xe5");
    std::strncpy(r.labNumber, lab, sizeof r.labNumber - 1);
    std::strcpy(r.age, "23");
    r.ageTime = 4100;  // the last screen's time, which ends every saved record
    const uint32_t area = DesignAreaAt(1, 1);
    StartBlock(r, area);
    for (uint32_t t = 0; t < TrialsOf(area); ++t) {
        PutArea(r, area, BlockArray::firstRt, t, 500 + t);
        PutArea(r, area, BlockArray::response, t, KeyOf(TrialsOf(area), t));
        PutArea(r, area, BlockArray::correct, t, 1);
        PutArea(r, area, BlockArray::onset, t, 9000 + 2000 * t);
    }
    return r;
}

std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(ReadAll(path));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
            cells.push_back(line.substr(from, tab - from));
        }
        cells.push_back(line.substr(from));
        rows.push_back(cells);
    }
    return rows;
}

TEST(BidsLabels, FromTheLabNumberWhereItIsAValidUniqueLabelElseNumbered) {
    struct Case {
        const char* what;
        std::vector<std::string> labs;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"valid labels are kept", {"485", "0486", "Lab7"}, {"485", "0486", "Lab7"}},
        {"empty ones are numbered, each apart", {"", "485", ""}, {"n1", "485", "n2"}},
        {"characters a label cannot hold",
         {"48 5", "485-2", "485_2", "4.85", "sub-1", "\xc3\xa6" "1", "485\t", "485\r\n"},
         {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8"}},
        {"labels that collide when case is ignored", {"a1", "486", "A1"}, {"n1", "486", "n2"}},
        {"a number already taken is skipped", {"x y", "n1", "", "n3"}, {"n2", "n1", "n4", "n3"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParticipantLabels(c.labs), c.labels) << c.what;
    }
}

class BidsTarget : public ResultsFolderTest {
  protected:
    // Two runs of lab 485 (the later given first) and one of a lab that is no label.
    std::string Results() {
        return WriteFile("results.bin", Bytes(RunOfLab("485", 9)) + Bytes(RunOfLab("485", 7)) +
                                            Bytes(RunOfLab("48\t5\r\n", 8)));
    }
    int Export(const std::string& target, bool replace = false) {
        std::vector<std::string> args = {"export", Results(), "--bids", target};
        if (replace) {
            args.push_back("--replace");
        }
        return ResultsFolderTest::Run(args);
    }
    // The folder's entries by name.
    std::vector<std::string> Entries(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(BidsTarget, WritesTheRunsAsParticipantsAndRunsInUtf8) {
    ASSERT_EQ(Export(Path("shared")), kAllWell) << err_;
    EXPECT_EQ(ReadTsv(Path("shared/participants.tsv")),
              (std::vector<std::vector<std::string>>{
                  {"participant_id", "lab", "age", "gender", "handedness"},
                  {"sub-485", "485", "23", "0", "0"},
                  {"sub-n1", "48 5  ", "23", "0", "0"}}));
    const auto scans = ReadTsv(Path("shared/sub-485/sub-485_scans.tsv"));
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[1][0], "beh/sub-485_task-maskedfaces_run-1_beh.tsv");
    EXPECT_EQ(scans[1][1], "2026-12-07T09:00:00.000") << "the earlier run first";
    EXPECT_EQ(scans[2][1], "2026-12-09T09:00:00.000");
    const std::vector<std::string>& header = scans[0];
    const size_t csd = std::find(header.begin(), header.end(), "os_csd_version") - header.begin();
    ASSERT_LT(csd, header.size());
    EXPECT_EQ(scans[1][csd], "Pakke \xc3\xa6\xc3\xb8\xc3\xa5");
    EXPECT_TRUE(fs::exists(Path("shared/sub-n1/beh/sub-n1_task-maskedfaces_beh.tsv")))
        << "a participant's only run has no run number";

    // A trial without a response is n/a, never an empty cell.
    const auto trials = ReadTsv(Path("shared/sub-485/beh/sub-485_task-maskedfaces_run-1_beh.tsv"));
    ASSERT_GT(trials.size(), 17u);
    for (const auto& row : trials) {
        ASSERT_EQ(row.size(), trials[0].size());
        for (const std::string& cell : row) {
            EXPECT_FALSE(cell.empty());
        }
    }
    const size_t status =
        std::find(trials[0].begin(), trials[0].end(), "block_status") - trials[0].begin();
    ASSERT_LT(status, trials[0].size());
    EXPECT_EQ(trials[1][status], "complete");
    EXPECT_EQ(trials[17][status], "not_reached");
}

TEST_F(BidsTarget, EachRunIsInTheDatasetOnceHoweverManyCopiesAreGiven) {
    const std::string bin = Results();
    const std::string backup = WriteFile("backup.bin", ReadAll(bin));
    for (const auto& args : {std::vector<std::string>{bin, "--bids", Path("all")},
                             std::vector<std::string>{bin, backup, bin, "--all-copies", "--bids",
                                                      Path("copies")}}) {
        std::vector<std::string> command = {"export"};
        command.insert(command.end(), args.begin(), args.end());
        Run(command);
        ASSERT_TRUE(fs::exists(args.back())) << err_;
    }
    for (const char* file : {"participants.tsv", "sub-485/sub-485_scans.tsv"}) {
        auto once = ReadTsv(Path(std::string("all/") + file));
        auto copies = ReadTsv(Path(std::string("copies/") + file));
        EXPECT_EQ(copies.size(), once.size()) << file;
    }
}

TEST_F(BidsTarget, AnExistingTargetIsRefusedUnlessReplacedAndOnlyIfItIsADataset) {
    fs::create_directories(Path("mine"));
    WriteFile("mine/notes.txt", "keep");
    EXPECT_EQ(Export(Path("mine")), kUsageOrOutput);
    EXPECT_NE(err_.find("exists; give --replace"), std::string::npos) << err_;
    EXPECT_EQ(Export(Path("mine"), true), kUsageOrOutput);
    EXPECT_NE(err_.find("not a dataset written by maskface-results"), std::string::npos) << err_;
    EXPECT_EQ(Entries(Path("mine")), std::vector<std::string>{"notes.txt"});

    ASSERT_EQ(Export(Path("shared")), kAllWell) << err_;
    WriteFile("shared/stale.txt", "from before");
    EXPECT_EQ(Export(Path("shared")), kUsageOrOutput);
    EXPECT_TRUE(fs::exists(Path("shared/stale.txt")));
    ASSERT_EQ(Export(Path("shared/"), true), kAllWell) << err_;
    EXPECT_FALSE(fs::exists(Path("shared/stale.txt"))) << "the old dataset is gone";
    EXPECT_TRUE(fs::exists(Path("shared/participants.tsv")));

    // An input inside the dataset would go with it.
    fs::copy_file(Results(), Path("shared/results.bin"));
    EXPECT_EQ(Run({"export", Path("shared/results.bin"), "--bids", Path("shared"), "--replace"}),
              kUsageOrOutput);
    EXPECT_NE(err_.find("holds an input file"), std::string::npos) << err_;
    EXPECT_TRUE(fs::exists(Path("shared/results.bin")));

    // Nothing is left beside the target, after success or failure.
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"mine", "results.bin", "shared"}));
}

TEST_F(BidsTarget, NothingIsWrittenWhenTheTargetCannotBeMadeOrThereIsNoRun) {
    EXPECT_EQ(Export(Path("no/such/folder/shared")), kUsageOrOutput);
    EXPECT_FALSE(fs::exists(Path("no")));
    EXPECT_EQ(Run({"export", Results(), "--runs", Path("shared"), "--bids", Path("shared")}),
              kUsageOrOutput);
    EXPECT_NE(err_.find("holds the file of --runs"), std::string::npos) << err_;
    const std::string empty = WriteFile("empty.bin", "");
    EXPECT_EQ(Run({"export", empty, "--bids", Path("shared")}), kUsageOrOutput);
    EXPECT_NE(err_.find("no run to export"), std::string::npos) << err_;
    EXPECT_FALSE(fs::exists(Path("shared")));
}

TEST(BidsText, TsvCellsAreNeverEmptyAndHoldNoTabOrLineBreak) {
    EXPECT_EQ(TsvCell(""), "n/a");
    EXPECT_EQ(TsvCell("485"), "485");
    EXPECT_EQ(TsvCell("a\tb\r\nc"), "a b  c");
}

}  // namespace

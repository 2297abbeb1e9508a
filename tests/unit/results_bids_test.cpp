// The export for sharing: participant labels that depend on the lab number
// alone, the participants' demographics in the layout's terms, the target
// folder (refused, replaced keeping what the lab added, settled after a kill
// at any step) and no path of the machine in what is shared. The validators'
// run on a whole dataset is in tests/validators/bids_export_test.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/path_names.h"
#include "content/content.h"
#include "export/bids_export.h"
#include "export/bids_folder.h"
#include "results_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

// A run of condition 1 with its first block answered and its questionnaire
// given: gender 1, handedness 2, the age typed.
ResultsRecord RunOfLab(const char* lab, uint16_t day, const char* age = "23") {
    ResultsRecord r;
    // Zeroing the whole record first leaves the later blocks without a trial, and it ends the lab
    // number with a null: strncpy below copies one byte less than the field holds and adds no null
    // when the text fills that space.
    std::memset(&r, 0, sizeof r);
    r.condition = 1;
    // The start tick and the local date both grow with the day, so a run with a higher day is the
    // later one by either measure. Tests pick the day to set the order of runs, whatever their
    // order in the file.
    r.startTick = 1000u * day;
    r.endTick = 1000u * day + 500;
    r.localTime = {2026, 12, 0, day, 9, 0, 0, 0};
    r.osVersion.dwOSVersionInfoSize = 148;
    // Three single-byte Norwegian letters, as a Windows code page stores them. The export test
    // expects the same letters back as two-byte UTF-8.
    std::strcpy(r.osVersion.szCSDVersion, "Pakke \xe6\xf8\xe5");
    std::strncpy(r.labNumber, lab, sizeof r.labNumber - 1);
    r.labNumberTime = 2100;
    r.genderResult = {1, 3000};
    r.handednessResult = {2, 3100};
    std::strcpy(r.age, age);
    r.ageTime = 4100;  // the last screen's time, which ends every saved record
    const uint32_t area = DesignAreaAt(1, 1);
    StartBlock(r, area);
    // Here t is the trial's index in the design, not its place in the order shown. Trial 3, for
    // example, has its onset at 9000 + 2000 * 3 = 15000 and its reaction time at 503, so a value
    // read back tells which trial it came from.
    for (uint32_t t = 0; t < TrialsOf(area); ++t) {
        PutArea(r, area, BlockArray::firstRt, t, 500 + t);
        // The right key on each trial makes the stored response agree with the 1 stored as correct
        // on the next line.
        PutArea(r, area, BlockArray::response, t, KeyOf(TrialsOf(area), t));
        PutArea(r, area, BlockArray::correct, t, 1);
        PutArea(r, area, BlockArray::onset, t, 9000 + 2000 * t);
    }
    return r;
}

// The same run interrupted before its questionnaire: no end tick, no answers.
ResultsRecord InterruptedBeforeQuestions(ResultsRecord r) {
    // The record came in by value, so the caller's run keeps its answers. Lab number, start and
    // the answered first block stay, which lets the export still place this run under its
    // participant.
    r.endTick = 0;
    r.genderResult = {0, 0};
    r.handednessResult = {0, 0};
    std::memset(r.age, 0, sizeof r.age);
    r.ageTime = 0;
    return r;
}

// Splits a file into rows and cells without interpreting them. An empty cell is kept as an empty
// string, so tests can find one, and a carriage return would stay in the last cell because only
// the line feed ends a row.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(ReadAll(path));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> cells;
        size_t from = 0;
        // Each pass takes the text up to the next tab. For "a\tb" it pushes "a" and moves from to
        // 2; the push after the loop then adds "b", or an empty cell if the line ends in a tab.
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1) {
            cells.push_back(line.substr(from, tab - from));
        }
        cells.push_back(line.substr(from));
        rows.push_back(cells);
    }
    return rows;
}

// A tab-separated file's rows as maps from its header's names.
std::vector<std::map<std::string, std::string>> TsvRecords(const std::string& path) {
    const auto rows = ReadTsv(path);
    std::vector<std::map<std::string, std::string>> records;
    // Row 0 is the header. With an empty file there is no row 0, but then the loop does not start
    // either, so the result is simply empty.
    for (size_t i = 1; i < rows.size(); ++i) {
        std::map<std::string, std::string> record;
        // A row shorter than the header leaves its last columns out of the map, so a test reading
        // one with at() throws instead of comparing an empty text.
        for (size_t k = 0; k < rows[0].size() && k < rows[i].size(); ++k) {
            record[rows[0][k]] = rows[i][k];
        }
        records.push_back(record);
    }
    return records;
}

// Every file under a folder, by its path inside it, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders themselves are not listed, so an empty one leaves no trace here and a test that
        // cares about it has to look for it separately. Two trees are equal when they hold the
        // same paths with the same bytes.
        if (entry.is_regular_file()) {
            // The generic form joins the parts with "/", which is what the tests' literal paths
            // use.
            files[entry.path().lexically_relative(folder).generic_string()] =
                ReadAll(entry.path().string());
        }
    }
    return files;
}

// Lab numbers made of digits and small letters are their own label. Others lose the characters a
// label cannot hold, and get an "x" and eight more characters to keep them apart: "Lab7" and
// "lab7" would otherwise both end as "lab7".
TEST(BidsLabels, DependOnTheLabNumberAloneAndTellEveryLabNumberApart) {
    const ResultsRecord run = RunOfLab("", 7);
    struct Case {
        const char* lab;
        std::string label;  // exact, or the start it must have
        bool exact;
    };
    // The literal with the two hex escapes is split before its "1" because a hex escape takes in
    // each hex digit that follows, and would read that digit as part of the byte.
    const Case cases[] = {
        {"485", "485", true},
        {"0486", "0486", true},
        {"lab7", "lab7", true},
        {"Lab7", "lab7x", false},
        {"48 5", "485x", false},
        {"485-2", "4852x", false},
        {"sub-1", "sub1x", false},
        {"\xc3\xa6"
         "1",
         "1x", false},
        {"485\t", "485x", false},
        {"", "nolab", false},
    };
    std::set<std::string> labels;
    for (const Case& c : cases) {
        const std::string label = ParticipantLabel(c.lab, run);
        if (c.exact) {
            EXPECT_EQ(label, c.label) << c.lab;
        } else {
            // rfind with position 0 can match only at the start, so this tests a prefix. The
            // length check after it then pins what follows the prefix to eight characters.
            EXPECT_EQ(label.rfind(c.label, 0), 0u) << c.lab << " gives " << label;
            EXPECT_EQ(label.size(), c.label.size() + 8) << label;
        }
        EXPECT_TRUE(std::all_of(label.begin(), label.end(), [](char ch) {
            return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z');
        })) << label;
        // Collected over the cases, the set shrinks if two lab numbers share a label. The size
        // check after the loop relies on that.
        labels.insert(label);
    }
    EXPECT_EQ(labels.size(), std::size(cases)) << "every lab number its own label";
    EXPECT_NE(ParticipantLabel("A1", run), ParticipantLabel("a1", run)) << "case tells apart";
    // With no lab number the run itself has to supply the label, so two different runs give two
    // participants. The check after this one builds the same run again and expects the same label,
    // which keeps it stable from one export to the next.
    EXPECT_NE(ParticipantLabel("", run), ParticipantLabel("", AnotherRun(run)))
        << "runs without a lab number are participants of their own";
    EXPECT_EQ(ParticipantLabel("", run), ParticipantLabel("", RunOfLab("", 7)));
}

// A number may be followed by a word or use a decimal comma, and is then written plainly: "019"
// gives 19 and "19,5" gives 19.5. Text before the number, a range such as "19-20", a comma with
// nothing after it, or a value as high as 200 gives an empty result rather than a guess.
TEST(BidsAge, IsANumberOfYearsOrNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"19", "19"},   {" 19 ", "19"},   {"19 \xc3\xa5r", "19"}, {"19 years", "19"},
        {"019", "19"},  {"19,5", "19.5"}, {"19.0", "19"},         {"", ""},
        {"nitten", ""}, {"19-20", ""},    {"ca 19", ""},          {"1999", ""},
        {"200", ""},    {"19,", ""},
    };
    for (const auto& [typed, age] : cases) {
        EXPECT_EQ(NumericAge(typed), age) << typed;
    }
}

// Tab, carriage return and line feed each become one space, so "\r\n" turns into two. An empty
// text becomes "n/a", which keeps the number of cells in a row readable.
TEST(BidsText, TsvCellsAreNeverEmptyAndHoldNoTabOrLineBreak) {
    EXPECT_EQ(TsvCell(""), "n/a");
    EXPECT_EQ(TsvCell("485"), "485");
    EXPECT_EQ(TsvCell("a\tb\r\nc"), "a b  c");
}

// Runs the export command on files in the test's own folder and looks at the folder it leaves.
// Results() writes the same three runs on each call, so exporting twice to one target differs only
// in what a test changed in between.
class BidsTarget : public ResultsFolderTest {
  protected:
    // Two runs of lab 485 (the later given first) and one of a lab that is no label.
    std::string Results() {
        // In file order these are records 1, 2 and 3. By start the second comes before the first,
        // which shows whether runs are numbered by time or by their place in the file.
        return WriteFile("results.bin", Bytes(RunOfLab("485", 9)) + Bytes(RunOfLab("485", 7)) +
                                            Bytes(RunOfLab("48\t5\r\n", 8, "19 \xe5r")));
    }
    int Export(const std::string& target, bool replace = false) {
        return ExportFiles({Results()}, target, replace);
    }
    int ExportFiles(std::vector<std::string> files, const std::string& target, bool replace) {
        std::vector<std::string> args = {"export"};
        // The input files come before the options, in the order the test gave them, since some
        // tests check that this order does not decide run numbers.
        args.insert(args.end(), files.begin(), files.end());
        args.insert(args.end(), {"--bids", target});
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
        // A directory iterator gives its entries in no fixed order, so they are sorted before
        // being compared with a written list. Subfolders are named but not entered.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string LabelOf(const char* lab, const ResultsRecord& run) {
        return ParticipantLabel(lab, run);
    }
};

// Follows three records through the whole dataset: the participants table, the scans table of one
// participant, the trial rows of one run, and the JSON files that describe the columns.
TEST_F(BidsTarget, WritesTheRunsAsParticipantsAndRunsInBidsTerms) {
    ASSERT_EQ(Export(Path("shared")), kAllWell) << err_;
    // The run passed here has no lab number, which makes no difference: with a lab number given,
    // the label comes from that text alone.
    const std::string odd = "sub-" + LabelOf("48\t5\r\n", RunOfLab("", 8));
    // The odd lab number keeps its text in the lab column, with the tab, carriage return and line
    // feed each turned into a space. Gender 1 is written as F, handedness 2 as R, and the age
    // typed with a word after it as 19.
    EXPECT_EQ(ReadTsv(Path("shared/participants.tsv")),
              (std::vector<std::vector<std::string>>{
                  {"participant_id", "age", "sex", "handedness", "lab"},
                  {"sub-485", "23", "F", "R", "485"},
                  {odd, "19", "F", "R", "48 5  "}}));
    const nlohmann::json participants =
        nlohmann::json::parse(ReadAll(Path("shared/participants.json")));
    EXPECT_EQ(participants["sex"]["Levels"].size(), 2u);
    EXPECT_EQ(participants["handedness"]["Levels"].size(), 3u);
    EXPECT_EQ(participants["age"]["Units"], "year");

    const auto scans = TsvRecords(Path("shared/sub-485/sub-485_scans.tsv"));
    // Two rows, since both runs of lab 485 belong to one participant. The run of day 7 comes first
    // although it is record 2 of the file.
    ASSERT_EQ(scans.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(scans[k].at("filename"),
                  "beh/sub-485_task-maskedfaces_run-" + std::to_string(k + 1) + "_beh.tsv");
        EXPECT_EQ(scans[k].at("run"), std::to_string(k + 1)) << "the run column is the run- label";
    }
    EXPECT_EQ(scans[0].at("acq_time"), "2026-12-07T09:00:00.000") << "the earlier run first";
    EXPECT_EQ(scans[0].at("record"), "2") << "its place in results.bin";
    EXPECT_EQ(scans[0].at("os_csd_version"), "Pakke \xc3\xa6\xc3\xb8\xc3\xa5");
    EXPECT_TRUE(fs::exists(Path("shared/" + odd + "/beh/" + odd + "_task-maskedfaces_beh.tsv")))
        << "a participant's only run has no run number";

    // One sidecar for every beh file, at the top; the beh files in the
    // layout's own columns, n/a where the run gave nothing.
    EXPECT_TRUE(fs::exists(Path("shared/task-maskedfaces_beh.json")));
    EXPECT_FALSE(fs::exists(Path("shared/sub-485/beh/sub-485_task-maskedfaces_run-1_beh.json")));
    const auto trials = ReadTsv(Path("shared/sub-485/beh/sub-485_task-maskedfaces_run-1_beh.tsv"));
    // The header and the 16 trials of the first block make 17. The blocks the run did not reach
    // add no rows.
    ASSERT_EQ(trials.size(), 17u) << "a row per trial shown: the first block's";
    const std::vector<std::string> leading(trials[0].begin(), trials[0].begin() + 5);
    EXPECT_EQ(leading, (std::vector<std::string>{"onset", "duration", "trial_type", "response_time",
                                                 "stim_file"}));
    // A row of another width or an empty cell would shift or blur the columns for a reader, so
    // each row is held to the header's width and each cell to some text.
    for (const auto& row : trials) {
        ASSERT_EQ(row.size(), trials[0].size());
        for (const std::string& cell : row) {
            EXPECT_FALSE(cell.empty());
        }
    }
    const auto beh = TsvRecords(Path("shared/sub-485/beh/sub-485_task-maskedfaces_run-1_beh.tsv"));
    // The first block's trials in the order shown, 3 then 8: trial t at
    // 9000 + 2000 t ms, answered in 500 + t ms.
    ASSERT_EQ(OrderAt(16, 0), 3u);
    ASSERT_EQ(OrderAt(16, 1), 8u);
    const uint32_t first = 3;
    // Onsets are in seconds from the first trial shown. Trial 3 started at 15000 ms and trial 8 at
    // 25000 ms, so the first two rows read 0.000 and 10.000. The timer_onset column keeps the
    // recorded 15000.
    EXPECT_EQ(beh[0].at("onset"), "0.000");
    EXPECT_EQ(beh[1].at("onset"), "10.000");
    // The first row is trial 3, answered after 500 + 3 = 503 ms. The response was right, and the
    // trial's duration is expected to equal it.
    EXPECT_EQ(beh[0].at("response_time"), "0.503");
    EXPECT_EQ(beh[0].at("duration"), "0.503");
    EXPECT_EQ(beh[0].at("timer_onset"), std::to_string(9000 + 2000 * first));
    EXPECT_EQ(beh[0].at("run"), "1");
    EXPECT_EQ(beh[0].at("block_status"), "complete");
    EXPECT_EQ(beh[0].at("stim_file").rfind("stimulus_200", 0), 0u) << beh[0].at("stim_file");
    EXPECT_EQ(beh[0].at("trial_type").rfind("leftright_", 0), 0u) << beh[0].at("trial_type");

    const nlohmann::json sidecar =
        nlohmann::json::parse(ReadAll(Path("shared/task-maskedfaces_beh.json")));
    // The trial file's header is the list to check against, so a column added to the export
    // without a description in the sidecar fails here.
    for (const std::string& column : trials[0]) {
        EXPECT_TRUE(sidecar.contains(column) && sidecar[column].contains("Description")) << column;
    }
    EXPECT_EQ(sidecar["trial_type"]["HED"].size(), sidecar["trial_type"]["Levels"].size());
    const nlohmann::json description =
        nlohmann::json::parse(ReadAll(Path("shared/dataset_description.json")));
    EXPECT_EQ(description["HEDVersion"], "8.3.0");
    EXPECT_NE(ReadAll(Path("shared/README")).find("2 participants, 3 runs."), std::string::npos);
}

// The three participants cover answers missing from one run, answers that differ between runs, and
// an age left blank. A complete run is preferred over an interrupted one, even when the
// interrupted one is earlier and holds answers.
TEST_F(BidsTarget, DemographicsComeFromTheRunsThatHoldThemAndDisagreementIsTold) {
    // Lab 487's first run was interrupted before the questions; lab 488's
    // runs disagree, its first one interrupted after them.
    ResultsRecord disagreeing = RunOfLab("488", 12, "19");
    // An end tick of 0 marks the run as interrupted, while its answers stay in the record. That
    // makes it different from the first run of lab 487, which holds none.
    disagreeing.endTick = 0;
    ResultsRecord later = RunOfLab("488", 13, "47");
    later.genderResult = {2, 3000};
    // The file order differs from the order of the starts: for lab 487 the run of day 11 is stored
    // before that of day 10. The message below therefore gives both numbers, the participant's run
    // and the record in the file.
    const std::string bin = WriteFile(
        "results.bin", Bytes(RunOfLab("487", 11, "33")) +
                           Bytes(InterruptedBeforeQuestions(RunOfLab("487", 10))) +
                           Bytes(disagreeing) + Bytes(later) + Bytes(RunOfLab("489", 14, "")));
    ASSERT_EQ(Run({"export", bin, "--bids", Path("shared")}), kAllWell) << err_;
    const auto participants = TsvRecords(Path("shared/participants.tsv"));
    ASSERT_EQ(participants.size(), 3u);
    EXPECT_EQ(participants[0].at("age"), "33") << "from the second run, the first holding it";
    EXPECT_EQ(participants[0].at("sex"), "F");
    EXPECT_EQ(participants[1].at("age"), "47") << "the first complete run's";
    EXPECT_EQ(participants[1].at("sex"), "M");
    EXPECT_EQ(participants[2].at("age"), "n/a") << "nothing typed";
    // The offsets follow from the record's size. Two records lie before the third and three before
    // the fourth, so 36060 / 2 and 54090 / 3 both give 18030 bytes. A change in the record's size
    // changes these texts too.
    EXPECT_NE(err_.find("sub-488: the runs disagree on age, sex or handedness:\n"
                        "    run 1 (" +
                        SharedFileName(bin) +
                        " run 3 at offset 36060): age 19, sex F, handedness R\n"
                        "    run 2 (" +
                        SharedFileName(bin) +
                        " run 4 at offset 54090): age 47, sex M, handedness R\n"
                        "    participants.tsv gives those of run 2"),
              std::string::npos)
        << err_;
    // Answers that were not given do not count as a disagreement, so the interrupted run of lab
    // 487 calls for no message.
    EXPECT_EQ(err_.find("sub-487"), std::string::npos) << "agreeing runs are merged quietly";
}

// Exports one file, then the same file after another one, and compares the participants by their
// bytes. A label or number that depended on what else is in the export would change files already
// shared.
TEST_F(BidsTarget, LabelsAndRunNumbersStayWhenAnInputIsAdded) {
    const std::string first =
        WriteFile("first.bin",
                  Bytes(RunOfLab("485", 9)) + Bytes(RunOfLab("x y", 8)) + Bytes(RunOfLab("", 7)));
    ASSERT_EQ(ExportFiles({first}, Path("before"), false), kAllWell) << err_;
    // More runs given first: a lab number that collides when case is ignored,
    // one with the same letters, two more without one, a later run of 485.
    const std::string more = WriteFile(
        "more.bin", Bytes(RunOfLab("X Y", 6)) + Bytes(RunOfLab("xy", 5)) + Bytes(RunOfLab("", 4)) +
                        Bytes(RunOfLab("", 3)) + Bytes(RunOfLab("485", 10)));
    ASSERT_EQ(ExportFiles({more, first}, Path("after"), false), kAllWell) << err_;
    const auto before = Tree(Path("before"));
    const auto after = Tree(Path("after"));
    size_t compared = 0;
    for (const auto& [path, bytes] : before) {
        // Files at the top, such as the participants table, rightly change when runs are added. So
        // do those of 485: its only run had no run number, and with a second run both get one.
        if (path.rfind("sub-", 0) != 0 || path.rfind("sub-485/", 0) == 0) {
            continue;
        }
        ASSERT_EQ(after.count(path), 1u) << path << " is gone";
        EXPECT_EQ(after.at(path), bytes) << path;
        ++compared;
    }
    // Guards the loop above, which would pass without comparing anything if the paths were named
    // differently. The two participants are "x y" and the run without a lab number, each with two
    // files.
    EXPECT_EQ(compared, 4u) << "two participants' beh and scans files";
    // 485's runs are numbered by their start: the added later run is run-2.
    const auto scans = TsvRecords(Path("after/sub-485/sub-485_scans.tsv"));
    ASSERT_EQ(scans.size(), 2u);
    EXPECT_EQ(scans[0].at("acq_time"), "2026-12-09T09:00:00.000");
    // The seven are 485, "x y", "X Y", "xy" and the three runs without a lab number, each of which
    // is a participant of its own.
    EXPECT_EQ(TsvRecords(Path("after/participants.tsv")).size(), 7u);
}

TEST_F(BidsTarget, NoPathOfTheMachineIsInTheDatasetOrTheCsvFiles) {
    // The inputs by absolute paths, one of them outside the current folder.
    const std::string bin = Results();
    const std::string log = WriteFile("results-sessions.csv", "");
    (void)log;
    ASSERT_TRUE(fs::path(bin).is_absolute());
    const std::string copy = WriteFile("copy.bin", ReadAll(bin));
    // The exit status is not checked here; the two assertions after it make sure there are files
    // to search. The option for copies keeps the second file's run, which would give a path
    // another place to appear.
    Run({"export", bin, copy, "--bids", Path("shared"), "--trials", Path("trials.csv"), "--runs",
         Path("runs.csv"), "--provenance", Path("provenance.csv"), "--all-copies"});
    ASSERT_TRUE(fs::exists(Path("shared/participants.tsv"))) << err_;
    ASSERT_TRUE(fs::exists(Path("runs.csv"))) << err_;
    std::map<std::string, std::string> shared = Tree(Path("shared"));
    // The codebook is not an argument of the command above, but it is read from the folder of the
    // CSV files and searched with them.
    for (const char* csv : {"trials.csv", "runs.csv", "provenance.csv", "codebook.json"}) {
        shared[csv] = ReadAll(Path(csv));
    }
    const std::string folder = dir_.string();
    const std::string user = fs::path(folder).parent_path().string();
    for (const auto& [path, bytes] : shared) {
        EXPECT_EQ(bytes.find(folder), std::string::npos) << path << " names " << folder;
        // The slash makes this match a path through the parent folder and not just a longer name
        // that begins the same way.
        EXPECT_EQ(bytes.find(user + "/"), std::string::npos) << path << " names " << user;
    }
    const auto runs = CsvRecords(Path("runs.csv"));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].at("file"), "results.bin") << "a file outside the current folder by its name";
    EXPECT_EQ(runs.back().at("copy").find("copy of results.bin run"), 0u) << runs.back().at("copy");
}

// Changes an exported dataset the way a lab would, replaces it twice, and checks that the
// additions survive while the export's own content is renewed. The last part shows the limit: an
// edit to what the export wrote stops the replace.
TEST_F(BidsTarget, AReplaceKeepsWhatTheLabAdded) {
    ASSERT_EQ(Export(Path("shared")), kAllWell) << err_;
    // The curator's additions: fields of the description, a README line, folders.
    nlohmann::ordered_json description =
        nlohmann::ordered_json::parse(ReadAll(Path("shared/dataset_description.json")));
    description["Name"] = "Masked faces, study 2";
    description["Authors"] = {"Kari Nordmann"};
    description["License"] = "CC0";
    description["HowToAcknowledge"] = "Cite the study.";
    // This one is the export's own field, changed on purpose to show that a replace sets it back,
    // unlike the fields around it.
    description["BIDSVersion"] = "1.0.0";
    WriteFile("shared/dataset_description.json", description.dump(4));
    WriteFile("shared/README", ReadAll(Path("shared/README")) + "Ethics approval 2026/17.\n");
    fs::create_directories(Path("shared/code"));
    WriteFile("shared/code/analysis.R", "library(lme4)\n");
    fs::create_directories(Path("shared/stimuli"));
    // Left empty on purpose. A replace that carried over files only would lose this folder.
    fs::create_directories(Path("shared/derivatives"));
    WriteFile("shared/stimuli/stimulus_2003_happy_full.bmp", "BM");
    WriteFile("shared/CHANGES", "1.0.1 2026-12-18\n  - Authors added.\n");
    WriteFile("shared/sub-485/notes.txt", "run 2 was noisy\n");
    const std::string log = WriteFile("shared/results-sessions.csv", "a session log\n");
    // A missing input changes the exit status but does not stop the export, so this is already a
    // first replace. The next one must therefore carry the additions over a second time.
    ASSERT_EQ(Run({"export", Results(), Path("more.bin"), "--bids", Path("shared"), "--replace"}),
              kDamagedInput)
        << "more.bin is missing: the rest is exported\n"
        << err_;
    WriteFile("more.bin", Bytes(RunOfLab("486", 10)));
    ASSERT_EQ(Run({"export", Results(), Path("more.bin"), "--bids", Path("shared"), "--replace"}),
              kAllWell)
        << err_;

    const nlohmann::ordered_json merged =
        nlohmann::ordered_json::parse(ReadAll(Path("shared/dataset_description.json")));
    EXPECT_EQ(merged["Name"], "Masked faces, study 2");
    EXPECT_EQ(merged["Authors"][0], "Kari Nordmann");
    EXPECT_EQ(merged["License"], "CC0");
    EXPECT_EQ(merged["HowToAcknowledge"], "Cite the study.");
    EXPECT_EQ(merged["BIDSVersion"], "1.9.0") << "the export's own fields are its own";
    EXPECT_EQ(merged["GeneratedBy"][0]["Name"], "maskface-results");
    const std::string readme = ReadAll(Path("shared/README"));
    EXPECT_NE(readme.find("3 participants, 4 runs."), std::string::npos) << "the new text";
    // Comparing the exact end of the text also shows that the addition is there once. Had the two
    // replaces doubled it, the line before the last one would not be the export's marker line.
    const std::string end = std::string(kReadmeLabLine) + "\nEthics approval 2026/17.\n";
    EXPECT_EQ(readme.substr(readme.size() - end.size()), end);
    EXPECT_EQ(ReadAll(Path("shared/code/analysis.R")), "library(lme4)\n");
    EXPECT_EQ(ReadAll(Path("shared/stimuli/stimulus_2003_happy_full.bmp")), "BM");
    EXPECT_TRUE(fs::is_directory(Path("shared/derivatives")));
    EXPECT_EQ(ReadAll(Path("shared/CHANGES")), "1.0.1 2026-12-18\n  - Authors added.\n");
    EXPECT_EQ(ReadAll(Path("shared/sub-485/notes.txt")), "run 2 was noisy\n");
    EXPECT_EQ(ReadAll(log), "a session log\n");
    EXPECT_TRUE(fs::exists(Path("shared/sub-486/sub-486_scans.tsv")));
    // No staging folder or set-aside dataset remains next to the target.
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"more.bin", "results.bin", "shared"}));

    // A change to a file the export wrote refuses the replace; nothing changes.
    WriteFile("shared/participants.tsv",
              ReadAll(Path("shared/participants.tsv")) + "sub-9\t1\tF\tR\t9\n");
    WriteFile("shared/README", "Our study.\n" + ReadAll(Path("shared/README")));
    // Taken after the edits, so the comparison at the end shows that a refused replace leaves even
    // the edited files as they were.
    const auto kept = Tree(Path("shared"));
    EXPECT_EQ(Export(Path("shared"), true), kUsageOrOutput);
    EXPECT_NE(err_.find("participants.tsv: changed since the export wrote it"), std::string::npos)
        << err_;
    EXPECT_NE(err_.find("README: changed above its last line"), std::string::npos) << err_;
    EXPECT_EQ(Tree(Path("shared")), kept);
}

// The replace option is not enough by itself: the folder must also be recognised as the export's
// work. The refusals are checked by the folder's entries as well as by the message.
TEST_F(BidsTarget, OnlyAFolderTheExportWroteIsReplaced) {
    fs::create_directories(Path("mine"));
    WriteFile("mine/notes.txt", "keep");
    EXPECT_EQ(Export(Path("mine")), kUsageOrOutput);
    EXPECT_NE(err_.find("exists; give --replace"), std::string::npos) << err_;
    EXPECT_EQ(Export(Path("mine"), true), kUsageOrOutput);
    EXPECT_NE(err_.find("not a dataset written by maskface-results"), std::string::npos) << err_;
    EXPECT_EQ(Entries(Path("mine")), std::vector<std::string>{"notes.txt"});

    // A folder holding a copy of the export's description is still not its.
    ASSERT_EQ(Export(Path("shared")), kAllWell) << err_;
    fs::create_directories(Path("foreign"));
    fs::copy_file(Path("shared/dataset_description.json"),
                  Path("foreign/dataset_description.json"));
    WriteFile("foreign/data.txt", "the lab's");
    // The description names the export as its maker, but having that one file does not make the
    // folder a dataset the export may replace.
    EXPECT_EQ(Export(Path("foreign"), true), kUsageOrOutput);
    EXPECT_EQ(Entries(Path("foreign")),
              (std::vector<std::string>{"data.txt", "dataset_description.json"}));

    EXPECT_EQ(Export(Path("shared")), kUsageOrOutput) << "without --replace";
    // The trailing slash must name the same target. The list of entries at the end of the test
    // would show a staging folder put in a wrong place.
    ASSERT_EQ(Export(Path("shared/"), true), kAllWell) << err_;
    // An input inside the dataset is the lab's file, and stays.
    fs::copy_file(Results(), Path("shared/results.bin"));
    // The input would be replaced along with the folder it is read from, so the command is refused
    // before anything is moved.
    EXPECT_EQ(Run({"export", Path("shared/results.bin"), "--bids", Path("shared"), "--replace"}),
              kUsageOrOutput);
    EXPECT_NE(err_.find("holds an input file"), std::string::npos) << err_;
    EXPECT_TRUE(fs::exists(Path("shared/results.bin")));
    EXPECT_EQ(Entries(dir_), (std::vector<std::string>{"foreign", "mine", "results.bin", "shared"}))
        << "nothing is left beside the target";
}

// Covers a target whose parent folder does not exist, a target that is also the path of another
// output, and an input without any run. In each case neither the target nor a part of its path may
// appear.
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

TEST_F(BidsTarget, WhatATearLostIsEmptyInTheCsvFilesAndNaInTheDataset) {
    // Torn after the Windows version's minor number, and torn in the first
    // block's area, after its trial order: the values beyond are unknown.
    struct Case {
        const char* what;
        uint32_t tear;
        std::vector<std::string> kept;
        std::vector<std::string> lost;
    };
    const uint32_t area = DesignAreaAt(1, 1);
    const Case cases[] = {
        {"at the start",
         static_cast<uint32_t>(offsetof(ResultsRecord, osVersion) + 12),
         {"os_major_version", "os_minor_version", "processor_level", "local_time", "layout_width"},
         {"os_build_number", "os_platform_id", "lab_time", "condition_time", "gender", "handedness",
          "age", "age_time", "title_1_answer"}},
        {"in the first block",
         BlockArraySlot(area, BlockArray::onset),
         {"os_build_number", "lab", "lab_time", "condition_time", "local_time"},
         {"gender", "handedness", "age", "age_time"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResultsRecord run = RunOfLab("485", 9);
        run.titleResults[0] = {0, 1500};
        run.osVersion.dwMajorVersion = 10;
        run.osVersion.dwMinorVersion = 1;
        // The record keeps its full length and only its content ends early, with zeros from the
        // tear on. Those zeros must not be exported as real values, such as an answer of 0.
        std::memset(reinterpret_cast<char*>(&run) + c.tear, 0, sizeof run - c.tear);
        const std::string bin = WriteFile("results.bin", Bytes(run));
        // Without this the second case would find the first one's dataset and be refused, as the
        // command does not ask for a replace.
        fs::remove_all(Path("shared"));
        ASSERT_EQ(Run({"export", bin, "--runs", Path("runs.csv"), "--trials", Path("trials.csv"),
                       "--bids", Path("shared")}),
                  kDamagedInput)
            << err_;
        const auto runs = CsvRecords(Path("runs.csv"));
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NE(runs[0].at("problems").find("torn"), std::string::npos) << runs[0].at("problems");
        for (const std::string& column : c.kept) {
            EXPECT_FALSE(runs[0].at(column).empty()) << column;
        }
        for (const std::string& column : c.lost) {
            EXPECT_EQ(runs[0].at(column), "") << column;
        }
        const auto trials = CsvRecords(Path("trials.csv"));
        // The trials file has rows for the later blocks too, whereas the dataset's trial files
        // hold only trials shown. The last row tells that blocks beyond the tear count as damaged,
        // not merely as unreached.
        ASSERT_EQ(trials.size(), 272u);
        EXPECT_EQ(trials[0].at("block_status"), "damaged") << "the block the tear reaches";
        EXPECT_EQ(trials[0].at("first_rt"), "");
        EXPECT_EQ(trials.back().at("block_status"), "damaged");
        const auto participants = TsvRecords(Path("shared/participants.tsv"));
        ASSERT_EQ(participants.size(), 1u);
        EXPECT_EQ(participants[0].at("sex"), "n/a");
        EXPECT_EQ(participants[0].at("age"), "n/a");
    }
}

// The steps of an export, in order; a kill after any of them.
const char* const kSteps[] = {"staging begun",     "files written",        "staging complete",
                              "old dataset aside", "new dataset in place", "old dataset removed"};
// Set by the test before it forks, so the child inherits the value. Null means that no step is to
// be cut short.
const char* killAt = nullptr;

void KillAtStep(const char* step) {
    if (killAt != nullptr && std::strcmp(step, killAt) == 0) {
        // _exit ends the process at once, with no destructors and no flushing, so nothing gets the
        // chance to tidy up. The status 7 can come only from here, since the child otherwise ends
        // with 0 whatever the export returns.
        _exit(7);
    }
}

// Each of the six steps is tried with no dataset in place and with one to replace. After the kill
// the test checks what lies on disk, then what the tidying makes of it and says, and finally that
// a full export succeeds on the result.
TEST_F(BidsTarget, AnExportKilledAtAnyStepLeavesADatasetAndTheNextOneSettlesIt) {
    // Lab 486 is only in the export that gets killed, so its files tell the new dataset from the
    // old one.
    const std::string more = WriteFile("more.bin", Bytes(RunOfLab("486", 10)));
    for (const char* step : kSteps) {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(step) + (first ? ", first export" : ", replace"));
            fs::remove_all(Path("shared"));
            std::map<std::string, std::string> before;
            if (!first) {
                ASSERT_EQ(Export(Path("shared")), kAllWell) << err_;
                // A file of the lab's in the old dataset. It must end up in the new one if that
                // takes over.
                WriteFile("shared/code.R", "x <- 1\n");
                before = Tree(Path("shared"));
            }
            killAt = step;
            SetDatasetStepHook(KillAtStep);
            // A fork copies unwritten output too, and the child could then print it a second time.
            std::fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                ExportFiles({Results(), more}, Path("shared"), true);
                // Keeps a child that was not killed from going on with the loop and the remaining
                // tests as a second copy of the program.
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            SetDatasetStepHook(nullptr);
            const bool reached = WIFEXITED(status) && WEXITSTATUS(status) == 7;
            // The two steps whose names speak of the old dataset do not happen on a first export.
            // The child then finishes normally, and the checks below see a completed export.
            const bool stepOfFirst = std::string(step).find("old dataset") == std::string::npos;
            ASSERT_EQ(reached, first ? stepOfFirst : true) << "status " << status;

            // Left: the old dataset whole, or the new one whole, or both beside it.
            const size_t at = std::find(std::begin(kSteps), std::end(kSteps), step) - kSteps;
            const bool newComplete = at >= 2;  // its list is in place
            // After a replace stopped at step 3, counting from 0, the target is missing: the old
            // dataset has been moved aside and the new one is not yet in its place. One of the two
            // folders beside it must then exist.
            if (fs::exists(Path("shared"))) {
                const auto now = Tree(Path("shared"));
                const bool old = !first && now == before;
                const bool complete = now.count(".maskface-results-files") > 0 &&
                                      now.count("sub-486/sub-486_scans.tsv") > 0;
                EXPECT_TRUE(old || complete) << "a mixed dataset";
            } else {
                EXPECT_TRUE(fs::exists(Path("shared.part")) || fs::exists(Path("shared.old")));
            }

            // Settled: the new dataset where it was complete and the old one
            // had stepped aside (or there was none), else the old one.
            std::ostringstream said;
            std::ostringstream failed;
            ASSERT_TRUE(TidyDatasetFolder(Path("shared"), said, failed)) << failed.str();
            // A replace stopped at step 2 has a complete new dataset, yet the old one still stands
            // at the target and wins. From step 3 on the new one wins. On a first export step 2 is
            // enough, as there is nothing to keep.
            const bool expectNew = newComplete && (first || at >= 3);
            if (expectNew) {
                const auto now = Tree(Path("shared"));
                EXPECT_EQ(now.count("sub-486/sub-486_scans.tsv"), 1u) << said.str();
                EXPECT_EQ(now.count("code.R"), first ? 0u : 1u);
            } else if (first) {
                EXPECT_FALSE(fs::exists(Path("shared")));
            } else {
                EXPECT_EQ(Tree(Path("shared")), before) << said.str();
            }
            const char* removed = "unfinished dataset of a stopped export, removed";
            const char* moved = "moved it there from";
            const char* replaced = "the dataset a stopped export had replaced, removed";
            // The message follows what was left: an unfinished or unneeded staging folder is
            // removed, a complete one is moved into place, and a replaced dataset still lying
            // aside is removed. Where the export had finished its moves, nothing is said.
            const std::string told = first ? (at < 2    ? removed
                                              : at == 2 ? moved
                                                        : "")
                                           : (at <= 2   ? removed
                                              : at == 3 ? moved
                                              : at == 4 ? replaced
                                                        : "");
            EXPECT_NE(said.str().find(told), std::string::npos) << said.str();
            // Needed besides the search above, because an empty text is found in any string: this
            // is the check that fails when tidying speaks with nothing to do.
            EXPECT_EQ(said.str().empty(), told.empty()) << said.str();
            EXPECT_FALSE(fs::exists(Path("shared.part")));
            EXPECT_FALSE(fs::exists(Path("shared.old")));

            // Passes with or without a dataset at the target, so the same command serves after
            // each of the outcomes above.
            ASSERT_EQ(ExportFiles({Results(), more}, Path("shared"), true), kAllWell) << err_;
            EXPECT_EQ(Entries(dir_),
                      (std::vector<std::string>{"more.bin", "results.bin", "shared"}));
            const auto after = Tree(Path("shared"));
            EXPECT_EQ(after.count("sub-486/sub-486_scans.tsv"), 1u);
            EXPECT_EQ(after.count("code.R"), first ? 0u : 1u);
        }
    }
}

}  // namespace

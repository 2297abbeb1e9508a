// The one guard of every output of maskface-results: a command that would
// write over a file it reads, a session log, another of its outputs or a file
// the programs write is refused whole, and leaves every file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/output_guard.h"
#include "results_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace results_tool;
using namespace results_test;

class OutputGuardTest : public ResultsFolderTest {
  protected:
    // A lab's folder d as the programs leave it, a copy of its codebook in e
    // given as an input, a dataset this tool wrote in ds with a results file
    // moved into it, notes in other/, and links to the raw files.
    void SetUp() override {
        ResultsFolderTest::SetUp();
        earlier_ = fs::current_path();
        for (const char* folder : {"d", "e", "ds", "other", "x"}) {
            fs::create_directories(dir_ / folder);
        }
        WriteFile("d/results.bin", std::string(18030, '\x11'));
        WriteFile("d/results-interrupted.bin", std::string(18030 * 8, '\x22'));
        WriteFile("d/results.txt", "run block\r\n");
        WriteFile("d/results-sessions.csv", "recorded,start_tick,local_time,lab\r\n");
        WriteFile("d/results-frames.csv", "frames\r\n");
        WriteFile("e/codebook.json", std::string(18030, '\x33'));
        WriteFile("e/results-checkpoint.bin", std::string(18030, '\x44'));
        WriteFile("ds/dataset_description.json",
                  "{\"GeneratedBy\": [{\"Name\": \"maskface-results\"}]}\n");
        WriteFile("ds/results.bin", std::string(18030, '\x55'));
        WriteFile("other/notes.csv", "recorded,start_tick,local_time,lab\r\n");
        WriteFile("other/results.bin", std::string(18030, '\x66'));
        WriteFile("x/old.csv", "an earlier export\r\n");
        WriteFile("d/r.csv.part", std::string(18030, '\x77'));
        fs::create_hard_link(dir_ / "d/results-sessions.csv", dir_ / "d/log-link.csv");
        fs::create_hard_link(dir_ / "x/old.csv", dir_ / "x/old-link.csv");
        fs::create_hard_link(dir_ / "d/results-interrupted.bin", dir_ / "x/bin-link.dat");
        fs::create_symlink(dir_ / "d/results.txt", dir_ / "d/text-link.csv");
        fs::create_directory_symlink(dir_ / "ds", dir_ / "ds-link");
    }

    void TearDown() override {
        fs::current_path(earlier_);
        ResultsFolderTest::TearDown();
    }

    // Every file below the test's folder and its bytes; links by their target.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            const std::string name = fs::relative(entry.path(), dir_).string();
            if (entry.is_symlink()) {
                files[name] = "-> " + fs::read_symlink(entry.path()).string();
            } else if (entry.is_regular_file()) {
                files[name] = ReadAll(entry.path().string());
            } else {
                files[name] = "folder";
            }
        }
        return files;
    }

    fs::path earlier_;
};

TEST_F(OutputGuardTest, AnOutputOverAFileReadAnotherOutputOrAProgramsFileIsRefused) {
    struct Case {
        std::vector<std::string> args;  // names relative to the test's folder
        std::string output;             // the output refused, as the message names it
        std::string other;              // what it would have written over
    };
    const std::vector<Case> cases = {
        // The log beside the input, by its own name and through a hard link.
        {{"export", "d/results.bin", "--runs", "d/results-sessions.csv"},
         "--runs d/results-sessions.csv",
         "results-sessions.csv is the name"},
        {{"export", "d/results.bin", "--runs", "d/log-link.csv"},
         "--runs d/log-link.csv",
         "a session log read, d/results-sessions.csv"},
        {{"export", "d/results.bin", "--provenance", "d/log-link.csv"},
         "--provenance d/log-link.csv",
         "a session log read, d/results-sessions.csv"},
        // A log named on the command line.
        {{"export", "d/results.bin", "--provenance", "other/notes.csv", "--session-log",
          "other/notes.csv"},
         "--provenance other/notes.csv",
         "a session log read, other/notes.csv"},
        {{"report", "d/results.bin", "--out", "x/page.html", "--summary", "other/./notes.csv",
          "--session-log", "other/notes.csv"},
         "--summary other/./notes.csv",
         "a session log read, other/notes.csv"},
        // Inputs, by their names, another spelling and through a link.
        {{"export", "d/results-interrupted.bin", "--trials", "d/results-interrupted.bin", "--runs",
          "d/results.txt"},
         "--trials d/results-interrupted.bin",
         "results-interrupted.bin is the name"},
        {{"export", "e/codebook.json", "--runs", "e/../e/codebook.json"},
         "--runs e/../e/codebook.json",
         "an input file, e/codebook.json"},
        {{"export", "d/results-interrupted.bin", "--runs", "x/bin-link.dat"},
         "--runs x/bin-link.dat",
         "an input file, d/results-interrupted.bin"},
        {{"export", "e/codebook.json", "--runs", "e/r.csv"},
         "the codebook e/codebook.json",
         "an input file, e/codebook.json"},
        {{"export", "d/r.csv.part", "--runs", "d/r.csv"},
         "--runs d/r.csv",
         "its side file d/r.csv.part is also an input file, d/r.csv.part"},
        // The programs' own files, though not given: by name, in any case, and
        // through a link.
        {{"export", "d/results.bin", "--runs", "d/results.txt"},
         "--runs d/results.txt",
         "results.txt is the name"},
        {{"report", "d/results.bin", "--out", "x/page.html", "--summary", "d/results-frames.csv"},
         "--summary d/results-frames.csv",
         "results-frames.csv is the name"},
        {{"report", "d/results.bin", "--out", "other/RESULTS.BIN"},
         "--out other/RESULTS.BIN",
         "RESULTS.BIN is the name"},
        {{"export", "d/results.bin", "--trials", "e/results-checkpoint.bin"},
         "--trials e/results-checkpoint.bin",
         "results-checkpoint.bin is the name"},
        {{"export", "d/results.bin", "--runs", "d/text-link.csv"},
         "--runs d/text-link.csv",
         "results.txt is the name"},
        // Two outputs of one command, existing or not.
        {{"export", "d/results.bin", "--runs", "x/new.csv", "--trials", "x/./new.csv"},
         "--runs x/new.csv",
         "the file of --trials, x/./new.csv"},
        {{"export", "d/results.bin", "--runs", "x/old.csv", "--provenance", "x/old-link.csv"},
         "--provenance x/old-link.csv",
         "the file of --runs, x/old.csv"},
        {{"report", "d/results.bin", "--out", "x/page.html", "--summary", "x/page.html"},
         "--summary x/page.html",
         "the file of --out, x/page.html"},
        {{"report", "d/results.bin", "--out", "x/page.html", "--study", "x/./page.html"},
         "--study x/./page.html",
         "the file of --out, x/page.html"},
        {{"report", "d/results.bin", "--out", "x/page.html", "--study", "d/results.txt"},
         "--study d/results.txt",
         "results.txt is the name"},
        {{"export", "d/results.bin", "--runs", "x/codebook.json"},
         "the codebook x/codebook.json",
         "the file of --runs, x/codebook.json"},
        // A dataset folder that holds an input, a log read or another output.
        {{"export", "ds/results.bin", "--bids", "ds", "--replace"},
         "--bids ds",
         "holds an input file, ds/results.bin"},
        {{"export", "ds/results.bin", "--bids", "ds-link", "--replace"},
         "--bids ds-link",
         "holds an input file, ds/results.bin"},
        {{"export", "other/results.bin", "--bids", "ds-link", "--replace", "--provenance",
          "x/p.csv", "--session-log", "ds/results.bin"},
         "--bids ds-link",
         "holds a session log read, ds/results.bin"},
        {{"export", "d/results.bin", "--bids", "x/set", "--runs", "x/set/runs.csv"},
         "--bids x/set",
         "holds the file of --runs, x/set/runs.csv"},
        {{"export", "d/results.bin", "--bids", "x", "--runs", "x/old.csv"},
         "--bids x",
         "holds the file of --runs, x/old.csv"},
        {{"export", "d/results.bin", "--bids", "d", "--replace"},
         "--bids d",
         "holds an input file, d/results.bin"},
    };
    fs::current_path(dir_);
    const std::map<std::string, std::string> before = Snapshot();
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), kUsageOrOutput) << c.output << "\n" << err_;
        EXPECT_NE(err_.find(c.output + ": "), std::string::npos) << err_;
        EXPECT_NE(err_.find(c.other), std::string::npos) << err_;
        EXPECT_NE(err_.find("; nothing written"), std::string::npos) << err_;
        EXPECT_EQ(Snapshot(), before) << c.output;
    }
}

TEST_F(OutputGuardTest, OutputsBesideTheRawFilesAreWritten) {
    fs::current_path(dir_);
    EXPECT_EQ(Run({"export", "d/results.bin", "--runs", "d/runs.csv", "--trials", "x/old.csv"}),
              kDamagedInput)
        << err_;
    EXPECT_TRUE(fs::exists("d/runs.csv"));
    EXPECT_TRUE(fs::exists("d/codebook.json"));
    EXPECT_NE(ReadAll("x/old.csv"), "an earlier export\r\n");
}

TEST(ProgramFileNames, AreKnownInAnyCaseAndOnlyThose) {
    for (const char* name : {"results.bin", "Results.Bin", "results.txt", "results-interrupted.bin",
                             "results-sessions.csv", "RESULTS-FRAMES.CSV", "results-checkpoint.bin",
                             "results-checkpoint-2.tmp", "results-checkpoint.damaged"}) {
        EXPECT_TRUE(IsProgramFileName(name)) << name;
    }
    for (const char* name : {"runs.csv", "results.csv", "results.bin.csv", "my-results.bin"}) {
        EXPECT_FALSE(IsProgramFileName(name)) << name;
    }
}

}  // namespace

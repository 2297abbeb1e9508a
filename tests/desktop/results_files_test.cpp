// The results files on the simulated desktop: a run appended to "results.bin"
// and "results.txt", and the recovery when a file cannot be opened or written:
// the system's reason in a stop box, the folder chooser, the data whole in the
// chosen folder and nothing partial left behind.
#include "results/results_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sim/driver.h"
#include "results/results_record.h"
#include "results/results_text.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The files the run opened, without the checkpoint's own (its lock, taken at
// start, and its files).
std::vector<std::string> ResultsFilesOpened() {
    std::vector<std::string> opened;
    for (const std::string& path : sim::Files().opened) {
        if (!fs::path(path).filename().string().starts_with("results-checkpoint")) {
            opened.push_back(path);
        }
    }
    return opened;
}

const char kSharingViolation[] =
    "The process cannot access the file because it is being used by another process.\r\n";
const char kAccessDenied[] = "Access is denied.\r\n";
const char kPathNotFound[] = "The system cannot find the path specified.\r\n";
const char kDiskFull[] = "There is not enough space on the disk.\r\n";
const char kNetworkGone[] = "The specified network name is no longer available.\r\n";

bool Exists(const std::string& path) {
    return fs::exists(path);
}

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string RecordBytes() {
    return std::string(reinterpret_cast<const char*>(&Results), sizeof Results);
}

std::string RunBlock(const ResultsRecord& record) {
    static char buffer[kRunBlockMaxBytes];
    return std::string(buffer, formatResultsText(record, buffer, sizeof buffer));
}

// What an earlier run left in the folder: one record and its run block.
std::string EarlierRecord() {
    return std::string(sizeof(ResultsRecord), '\x5A');
}
std::string EarlierBlock() {
    ResultsRecord earlier = {};
    earlier.condition = 2;
    return RunBlock(earlier);
}

class ResultsFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        first = MakeTempFolder("results");
        second = MakeTempFolder("results");
        driver.setCurrentDirectory(first);
        driver.facts().startTick = 5000;
        driver.start(ProgramEntry);
    }

    void TearDown() override {
        fs::remove_all(first);
        fs::remove_all(second);
    }

    // Runs the save step as the second-to-last entry of condition 1's script,
    // in place of the selector still to come, so that closing follows it.
    void save(int runs = 1) {
        driver.onProgramThread([runs] {
            KillTimer(MainWindow, kSequencerTimerId);
            Results.condition = 1;
            ScreenIndex = 40;
            for (int i = 0; i < runs; ++i) {
                SaveResultsStep();
            }
        });
    }

    void expectStopBox(const std::string& text) {
        const sim::MessageBoxRecord* box = driver.openBox();
        ASSERT_NE(box, nullptr) << "expected the box \"" << text << "\"";
        EXPECT_EQ(box->text, text);
        EXPECT_EQ(box->caption, "Error");  // the system's default caption
        EXPECT_EQ(box->type, static_cast<UINT>(MB_ICONHAND | MB_TASKMODAL));
        EXPECT_EQ(box->owner, MainWindow);
    }

    void expectChooser() {
        const sim::FolderChooserRecord* chooser = driver.openFolderChooser();
        ASSERT_NE(chooser, nullptr) << "expected the folder chooser";
        EXPECT_EQ(chooser->owner, MainWindow);
        EXPECT_EQ(chooser->flags, static_cast<UINT>(BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN));
        EXPECT_EQ(chooser->displayName, ChosenFolder);
        EXPECT_FALSE(chooser->rootGiven);
        EXPECT_FALSE(chooser->titleGiven);
        EXPECT_FALSE(chooser->callbackGiven);
        EXPECT_TRUE(chooser->inApartment) << "the chooser needs COM on the GUI thread";
    }

    // The box of the failure, then the chooser answered with this folder.
    void recoverInto(const std::string& text, const std::string& folder) {
        expectStopBox(text);
        driver.dismissBox();
        expectChooser();
        driver.chooseFolder(folder);
    }

    // The program closes at once after saving, back in the folder it started
    // in, with nothing left open or unfreed.
    void expectClosedCleanly(const std::string& currentDirectory) {
        EXPECT_EQ(driver.runUntilExit(USER_TIMER_MINIMUM), 0u);
        EXPECT_EQ(driver.currentDirectory(), currentDirectory);
        EXPECT_EQ(sim::OpenFileCount(), 0);
        EXPECT_EQ(sim::Files().localAllocations, 0);
        EXPECT_EQ(sim::ItemsNotFreed(), 0);
        EXPECT_EQ(sim::ApartmentsEntered(), 0);
    }

    std::string in(const std::string& folder, const char* name) const {
        return folder + "/" + name;
    }

    sim::Driver driver;
    std::string first;   // the folder the program starts in
    std::string second;  // the folder the experimenter chooses
};

TEST_F(ResultsFiles, FirstRunCreatesBothAndASecondRunAppendsToThem) {
    save(2);
    expectClosedCleanly(first);
    EXPECT_TRUE(driver.boxes().empty());
    EXPECT_TRUE(driver.folderChoosers().empty());
    EXPECT_EQ(Results.endTick, 5000u);

    const std::string bin = Read(in(first, "results.bin"));
    EXPECT_EQ(bin.size(), 36060u);
    EXPECT_EQ(bin, RecordBytes() + RecordBytes());

    const std::string text = Read(in(first, "results.txt"));
    EXPECT_EQ(text, RunBlock(Results) + RunBlock(Results));
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    ASSERT_EQ(lines.size(), 300u);
    EXPECT_EQ(lines[149], "");
    EXPECT_EQ(lines[299], "");
    EXPECT_EQ(lines[0], "  1");

    // The session log goes beside results.bin, in the folder that took it.
    const std::string log = in(first, "results-sessions.csv");
    const std::vector<std::string> order = {
        in(first, "results.bin"), in(first, "results.txt"), log,
        in(first, "results.bin"), in(first, "results.txt"), log};
    EXPECT_EQ(ResultsFilesOpened(), order);
}

// An earlier append cut short by a power cut: the record after it starts on
// the next record boundary, the torn bytes closed with zeros and kept.
TEST_F(ResultsFiles, TornRecordFileIsPaddedToTheNextRecordBoundary) {
    const std::string torn = EarlierRecord() + std::string(9000, '\x66');
    Write(in(first, "results.bin"), torn);
    save();
    expectClosedCleanly(first);
    EXPECT_EQ(Read(in(first, "results.bin")),
              torn + std::string(sizeof(ResultsRecord) - 9000, '\0') + RecordBytes());
}

// A results.txt cut short (by hand, or by a power cut in a line): the next
// block starts on a line of its own, after a line break; a whole file gets
// none.
TEST_F(ResultsFiles, TextFileCutInALineGetsALineBreakBeforeTheNextBlock) {
    const std::string whole = "  1\r\n";
    const std::string cut = "  1\r\n  2  5\r\n  3  20";
    for (const std::string& earlier : {whole, cut, cut + "\r"}) {
        SCOPED_TRACE(earlier);
        Write(in(first, "results.txt"), earlier);
        ASSERT_TRUE(AppendRunText(in(first, "results.txt").c_str(), Results));
        const std::string lead = earlier.back() == '\n'   ? ""
                                 : earlier.back() == '\r' ? "\n"
                                                          : "\r\n";
        EXPECT_EQ(Read(in(first, "results.txt")), earlier + lead + RunBlock(Results));
    }
}

// The padding is part of the append: a write that fails takes it back too.
TEST_F(ResultsFiles, FailedAppendToATornRecordFileLeavesItAsItWas) {
    const std::string torn = EarlierRecord() + std::string(9000, '\x66');
    Write(in(first, "results.bin"), torn);
    driver.limitFreeSpace(first, 20000);
    save();
    recoverInto(kDiskFull, second);
    expectClosedCleanly(first);
    EXPECT_EQ(Read(in(first, "results.bin")), torn);
    EXPECT_EQ(Read(in(second, "results.bin")), RecordBytes());
}

TEST_F(ResultsFiles, RunClosedBeforeSavingLeavesBothFilesUntouched) {
    Write(in(first, "results.bin"), EarlierRecord());
    driver.wait(USER_TIMER_MINIMUM);  // the selector is up
    driver.clickAt(POINT{5, 5}, sim::kControl | sim::kAlt);
    EXPECT_TRUE(driver.exited());
    EXPECT_EQ(Read(in(first, "results.bin")), EarlierRecord());
    EXPECT_FALSE(Exists(in(first, "results.txt")));
    EXPECT_TRUE(ResultsFilesOpened().empty());
}

// A file that cannot be opened in the start folder.
struct OpenFailure {
    const char* what;
    const char* blocked;  // the file that cannot be opened
    std::function<void(sim::Driver&, const std::string& folder)> block;
    const char* text;
};

void PrintTo(const OpenFailure& failure, std::ostream* out) {
    *out << failure.what;
}

class OpenRecovery : public ResultsFiles, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenRecovery, ShowsTheReasonAndWritesTheFileInTheChosenFolder) {
    const OpenFailure& failure = GetParam();
    failure.block(driver, first);
    const bool textBlocked = std::string(failure.blocked) == "results.txt";
    save();
    recoverInto(failure.text, second);
    expectClosedCleanly(first);
    EXPECT_EQ(driver.boxes().size(), 1u);

    // "results.bin" comes first: when only the text is blocked, the record is
    // already in the start folder; the folder chosen then takes the rest.
    const std::string& binFolder = textBlocked ? first : second;
    EXPECT_EQ(Read(in(binFolder, "results.bin")), RecordBytes());
    EXPECT_EQ(Read(in(second, "results.txt")), RunBlock(Results));
    if (textBlocked) {
        EXPECT_FALSE(Exists(in(second, "results.bin")));
    } else {
        EXPECT_FALSE(Exists(in(first, "results.txt")));
    }
    if (fs::is_regular_file(in(first, failure.blocked))) {
        // Empty or sparse as it was made: nothing of the run went in.
        std::ifstream blocked(in(first, failure.blocked), std::ios::binary);
        char head[64] = {};
        blocked.read(head, sizeof head);
        EXPECT_EQ(std::string(head, sizeof head), std::string(sizeof head, '\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(
    ResultsFiles, OpenRecovery,
    ::testing::Values(OpenFailure{"TextHeldByAnotherProgram", "results.txt",
                                  [](sim::Driver& d, const std::string& f) {
                                      d.holdFileOpen(f + "/results.txt");
                                  },
                                  kSharingViolation},
                      OpenFailure{"RecordFileHeldByAnotherProgram", "results.bin",
                                  [](sim::Driver& d, const std::string& f) {
                                      d.holdFileOpen(f + "/results.bin");
                                  },
                                  kSharingViolation},
                      OpenFailure{"FolderInPlaceOfTheRecordFile", "results.bin",
                                  [](sim::Driver&, const std::string& f) {
                                      fs::create_directory(f + "/results.bin");
                                  },
                                  kAccessDenied},
                      // Its end lies past what a 32-bit file position reaches (sparse on the host).
                      OpenFailure{"RecordFileOf4GB", "results.bin",
                                  [](sim::Driver&, const std::string& f) {
                                      Write(f + "/results.bin", "");
                                      fs::resize_file(f + "/results.bin", 0x100000000ull);
                                  },
                                  "The parameter is incorrect.\r\n"}),
    [](const ::testing::TestParamInfo<OpenFailure>& paramInfo) { return paramInfo.param.what; });

TEST_F(ResultsFiles, CancelAndUnusableFoldersBringTheBoxBackWithTheirReason) {
    driver.holdFileOpen(in(first, "results.bin"));
    save();
    // Each answer to the chooser, and the box that follows it.
    struct Step {
        std::function<void()> answer;
        const char* nextBox;
    };
    const Step steps[] = {
        {[this] { driver.cancelFolderChooser(); },
         "The filename, directory name, or volume label syntax is incorrect.\r\n"},
        {[this] { driver.chooseFolder(first + "/nowhere"); },
         "The system cannot find the file specified.\r\n"},
        {[this] { driver.chooseFolder(first + "/nowhere/deeper"); }, kPathNotFound},
        {[this] { driver.chooseFolder(first + "/results.bin"); },
         "The directory name is invalid.\r\n"},
    };
    expectStopBox(kSharingViolation);
    for (const Step& step : steps) {
        driver.dismissBox();
        expectChooser();
        step.answer();
        expectStopBox(step.nextBox);
    }
    driver.dismissBox();
    driver.chooseFolder(second);
    expectClosedCleanly(first);
    EXPECT_EQ(driver.boxes().size(), 5u);
    EXPECT_EQ(driver.folderChoosers().size(), 5u);
    EXPECT_EQ(Read(in(second, "results.bin")), RecordBytes());
    EXPECT_EQ(Read(in(second, "results.txt")), RunBlock(Results));
}

TEST_F(ResultsFiles, StartFolderGoneMeansBothFilesInTheChosenOne) {
    fs::remove_all(first);
    save();
    recoverInto(kPathNotFound, second);
    // The start folder cannot be made current again; the step goes on.
    expectClosedCleanly(second);
    EXPECT_EQ(Read(in(second, "results.bin")), RecordBytes());
    EXPECT_EQ(Read(in(second, "results.txt")), RunBlock(Results));
}

// A write or close that fails in the start folder, which already holds an
// earlier run.
struct WriteFailure {
    const char* what;
    std::function<void(sim::Driver&, const std::string& folder)> provoke;
    bool textFails;  // the record went in; the text failed
    const char* text;
};

void PrintTo(const WriteFailure& failure, std::ostream* out) {
    *out << failure.what;
}

class WriteRecovery : public ResultsFiles, public ::testing::WithParamInterface<WriteFailure> {};

TEST_P(WriteRecovery, TakesTheFileBackWholeAndWritesTheRunInTheChosenFolder) {
    const WriteFailure& failure = GetParam();
    Write(in(first, "results.bin"), EarlierRecord());
    Write(in(first, "results.txt"), EarlierBlock());
    failure.provoke(driver, first);
    save();
    recoverInto(failure.text, second);
    expectClosedCleanly(first);
    EXPECT_EQ(driver.boxes().size(), 1u);

    // Neither file holds part of a run: the earlier runs, whole, and this run
    // once, whole, in the folder where its write succeeded.
    if (failure.textFails) {
        EXPECT_EQ(Read(in(first, "results.bin")), EarlierRecord() + RecordBytes());
        EXPECT_FALSE(Exists(in(second, "results.bin")));
    } else {
        EXPECT_EQ(Read(in(first, "results.bin")), EarlierRecord());
        EXPECT_EQ(Read(in(second, "results.bin")), RecordBytes());
    }
    EXPECT_EQ(Read(in(first, "results.txt")), EarlierBlock());
    EXPECT_EQ(Read(in(second, "results.txt")), RunBlock(Results));
}

INSTANTIATE_TEST_SUITE_P(ResultsFiles, WriteRecovery,
                         ::testing::Values(WriteFailure{"DiskFullOnTheRecord",
                                                        [](sim::Driver& d, const std::string& f) {
                                                            d.limitFreeSpace(f, 1000);
                                                        },
                                                        false, kDiskFull},
                                           WriteFailure{"DiskFullOnTheText",
                                                        [](sim::Driver& d, const std::string& f) {
                                                            d.limitFreeSpace(
                                                                f, sizeof(ResultsRecord) + 1000);
                                                        },
                                                        true, kDiskFull},
                                           WriteFailure{"CloseFailsOnALostShare",
                                                        [](sim::Driver& d, const std::string& f) {
                                                            d.failCloseIn(f, ERROR_NETNAME_DELETED);
                                                        },
                                                        false, kNetworkGone}),
                         [](const ::testing::TestParamInfo<WriteFailure>& paramInfo) {
                             return paramInfo.param.what;
                         });

}  // namespace

// The resources a lab's tools rewrite in copies of the released programs: the
// version resource's strings (rewritten by the tools, read back by the
// program's own reader), the version's mark, the note of a lab's set, and the
// refusals of "maskface-stimuli programs" before anything is written (the
// rewriting itself runs on Windows; tests/wine/lab_programs_test.sh).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../version_info_fixture.h"
#include "released_programs.h"
#include "results/own_resources.h"
#include "stimuli_tool.h"
#include "temp_folder.h"
#include "version_info.h"

namespace {

namespace fs = std::filesystem;
using version_fixture::Bytes;

const std::vector<std::pair<std::string, std::string>> kReleased = {
    {"ProductName", "maskface"},           {"ProductVersion", "1.1.0+42ee5b5779c2"},
    {"FileVersion", "1.1.0+42ee5b5779c2"}, {"FileDescription", "maskface masked faces experiment"},
    {"OriginalFilename", "maskface.exe"},
};

// The program's own reader of a string.
std::string ReadByProgram(const Bytes& info, const char* key) {
    char text[128];
    const uint32_t length =
        VersionInfoText(info.data(), static_cast<uint32_t>(info.size()), key, text, sizeof text);
    return length == 0 ? "" : std::string(text, length);
}

// Marked versions of each length parity: the strings after them move by two
// bytes and must stay on their DWORD boundaries.
TEST(VersionResource, MarkedStringsReadBackAndTheRestIsKept) {
    const Bytes released = version_fixture::VersionInfo(kReleased);
    for (const char* version :
         {"1.1.0+42ee5b5779c2.set-0123abcd4567", "1.1.0+42ee5b5779c2.set-0123abcd456", "2"}) {
        std::string problem;
        const Bytes marked = program_resources::WithVersionStrings(
            released, {{"ProductVersion", version}, {"FileVersion", version}}, problem);
        ASSERT_EQ(problem, "") << version;
        // The whole resource's length, and what is not a string: the fixed numbers
        // and the translation at the end.
        EXPECT_EQ(marked[0] | (marked[1] << 8), static_cast<int>(marked.size()));
        EXPECT_TRUE(std::equal(released.begin() + 2, released.begin() + 92, marked.begin() + 2));
        EXPECT_TRUE(std::equal(released.end() - 68, released.end(), marked.end() - 68));
        EXPECT_EQ(marked, version_fixture::VersionInfo({kReleased[0],
                                                        {"ProductVersion", version},
                                                        {"FileVersion", version},
                                                        kReleased[3],
                                                        kReleased[4]}));
        EXPECT_EQ(ReadByProgram(marked, "ProductVersion"), version);
        EXPECT_EQ(ReadByProgram(marked, "OriginalFilename"), "maskface.exe");
        EXPECT_EQ(program_resources::VersionString(marked, "FileVersion"), version);
    }
    EXPECT_EQ(ReadByProgram(released, "ProductVersion"), "1.1.0+42ee5b5779c2");
    EXPECT_EQ(ReadByProgram(released, "Comments"), "");
}

// A damaged or cut resource gives no version (the program then names its
// compiled-in one) and is never read past its end.
TEST(VersionResource, CutOrDamagedResourceGivesNoVersion) {
    const Bytes released = version_fixture::VersionInfo(kReleased);
    for (size_t length = 0; length < released.size(); ++length) {
        const Bytes cut(released.begin(), released.begin() + static_cast<long>(length));
        Bytes copy = cut;  // exactly `length` bytes, so a read past them is caught by ASan
        EXPECT_EQ(ReadByProgram(copy, "ProductVersion"), "") << length;
        std::string problem;
        program_resources::WithVersionStrings(copy, {{"ProductVersion", "x"}}, problem);
        EXPECT_NE(problem, "") << length;
    }
    // A root whose length claims more than there is.
    Bytes lying = released;
    lying[0] = 0xFF, lying[1] = 0xFF;
    EXPECT_EQ(ReadByProgram(lying, "ProductVersion"), "");
    std::string problem;
    program_resources::WithVersionStrings(released, {{"Comments", "x"}}, problem);
    EXPECT_EQ(problem, "the version resource has no Comments");
    program_resources::WithVersionStrings(released, {{"ProductVersion", "1.1.0 \xc3\xb8"}},
                                          problem);
    EXPECT_EQ(problem, "the version text for ProductVersion is not ASCII");
}

TEST(VersionResource, MarkReplacesAnEarlierMarkOfItsKindOnly) {
    struct Case {
        const char* released;
        const char* marked;
    } cases[] = {
        {"1.1.0+42ee5b5779c2", "1.1.0+42ee5b5779c2.set-0123abcd4567"},
        {"1.1.0", "1.1.0.set-0123abcd4567"},
        {"1.1.0+42ee5b5779c2.set-ffffeeeeddddcccc", "1.1.0+42ee5b5779c2.set-0123abcd4567"},
        {"1.1.0+42ee5b5779c2.set-ffff.texts-9a", "1.1.0+42ee5b5779c2.texts-9a.set-0123abcd4567"},
        {"1.1.0+42ee5b5779c2.modified", "1.1.0+42ee5b5779c2.modified.set-0123abcd4567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(program_resources::MarkedVersion(c.released, ".set-", ".set-0123abcd4567"),
                  c.marked)
            << c.released;
}

// ---- The set's note -------------------------------------------------------------

TEST(StimulusSetNote, OriginAndSumOrNothing) {
    const std::string sum(64, 'a');
    char origin[kStimulusSetOriginRoom], sha[kSha256HexLength + 1];
    auto read = [&](const std::string& note) {
        origin[0] = sha[0] = '\0';
        return ReadStimulusSetNote(note.data(), static_cast<uint32_t>(note.size()), origin, sha);
    };
    ASSERT_TRUE(read("maskface-stimuli make, set Gesichter \xc3\xa4\n" + sum + "\n"));
    EXPECT_STREQ(origin, "maskface-stimuli make, set Gesichter \xc3\xa4");
    EXPECT_EQ(sha, sum);
    for (const std::string& bad :
         {"maskface-stimuli make\n" + sum, "maskface-stimuli make\n" + sum + "a\n",
          "maskface-stimuli make\n" + std::string(64, 'A') + "\n", "\n" + sum + "\n",
          "maskface-stimuli make " + sum + "\n", std::string("")})
        EXPECT_FALSE(read(bad)) << bad;
    // An origin too long is cut, never inside a UTF-8 character.
    std::string long_origin(kStimulusSetOriginRoom - 2, 'x');
    long_origin += "\xc3\xa4\xc3\xa4";
    ASSERT_TRUE(read(long_origin + "\n" + sum + "\n"));
    EXPECT_EQ(std::string(origin), std::string(kStimulusSetOriginRoom - 2, 'x'));
}

// ---- maskface-stimuli programs: what it refuses -----------------------------------

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        files[fs::relative(e.path(), folder).string()] =
            e.is_regular_file() ? ReadBytes(e.path()) : Bytes{};
    return files;
}

struct ProgramsCase {
    const char* name;
    // Changes the fixture (dir holds "set", "release" and "out") and the arguments.
    std::function<void(const fs::path& dir, std::vector<std::string>& args)> prepare;
    int exitCode;
    const char* message;
};

const ProgramsCase kProgramsCases[] = {
    {"NoOutputFolder", [](const fs::path&, std::vector<std::string>& a) { a.resize(2); }, 2,
     "maskface-stimuli: programs needs a set's folder and an output folder"},
    {"NoSuchSet",
     [](const fs::path& d, std::vector<std::string>& a) { a[1] = (d / "none").string(); }, 2,
     "none is not a folder"},
    {"SetFailsItsCheck",
     [](const fs::path& d, std::vector<std::string>&) {
         fs::resize_file(d / "set" / "stimulus_2005_angry_full.bmp", 1000);
     },
     1, "2005 stimulus_2005_angry_full.bmp"},
    {"ReleaseWithoutPrograms",
     [](const fs::path& d, std::vector<std::string>&) {
         fs::remove(d / "release" / "maskface-operator.exe");
     },
     2, "release holds no maskface-operator.exe: run the command from the release's folder"},
    {"OutputHoldsPrograms",
     [](const fs::path& d, std::vector<std::string>&) {
         fs::create_directories(d / "out");
         std::ofstream(d / "out" / "Maskface.EXE") << "a lab's earlier program";
     },
     2, "out holds programs (Maskface.EXE); choose a new or empty folder, or give --force"},
    {"OutputIsTheRelease",
     [](const fs::path& d, std::vector<std::string>& a) {
         a[2] = (d / "release").string() + "/";
         a.push_back("--force");
     },
     2, "release is the release's folder"},
    {"OutputIsAFile",
     [](const fs::path& d, std::vector<std::string>&) { std::ofstream(d / "out") << "x"; }, 2,
     "out is a file, not a folder"},
    // All is well but for the machine: the calls that rewrite programs are Windows'.
    {"NotOnWindows",
     [](const fs::path& d, std::vector<std::string>& a) {
         fs::create_directories(d / "out");
         std::ofstream(d / "out" / "maskface.exe") << "a lab's earlier program";
         a.push_back("--force");
     },
     2, "programs runs on Windows only"},
};

void PrintTo(const ProgramsCase& c, std::ostream* os) {
    *os << c.name;
}

class StimuliPrograms : public ::testing::TestWithParam<ProgramsCase> {
  protected:
    void SetUp() override {
        dir_ = MakeTempFolder("programs");
        fs::create_directories(dir_ / "release");
        fs::copy(MASKFACE_STIMULI_DIR, dir_ / "set");
        for (const char* program : program_resources::kParticipantPrograms)
            std::ofstream(dir_ / "release" / program) << "a released program";
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

INSTANTIATE_TEST_SUITE_P(Refusals, StimuliPrograms, ::testing::ValuesIn(kProgramsCases),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// One line naming the problem (after the failing pictures' lines for a set
// that fails), its exit status, and nothing written anywhere.
TEST_P(StimuliPrograms, SayWhyAndWriteNothing) {
    std::vector<std::string> args = {"programs", (dir_ / "set").string(), (dir_ / "out").string(),
                                     "--from", (dir_ / "release").string()};
    GetParam().prepare(dir_, args);
    const auto before = Contents(dir_);
    std::ostringstream out, err;
    EXPECT_EQ(stimuli::RunStimuliTool(args, out, err), GetParam().exitCode);
    EXPECT_NE(err.str().find(GetParam().message), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(Contents(dir_), before);
}

}  // namespace

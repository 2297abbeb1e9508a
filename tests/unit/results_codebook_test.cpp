// The export's codebook: codebook.json beside the CSV files and docs/codebook.md's
// table, both from the column tables the CSV files are written with.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "common/tool_output.h"
#include "content/content.h"
#include "export/codebook.h"
#include "export/csv_export.h"
#include "export/export_columns.h"
#include "maskface_version.h"
#include "results_test_support.h"
#include "screens/screen_texts.h"

namespace {

using namespace results_tool;
using namespace results_test;
using nlohmann::json;

const ResultsContent kContent = {BlockDesigns, DesignAreaAt, ConditionTable};

// A run of condition 4 stopped in its sixth block: five blocks answered (a
// wrong first key now and then, corrected), the sixth half answered, the rest
// not reached; the gender question skipped. Its cells hold values, empty
// cells and levels of every kind the export writes for a run.
ResultsRecord StoppedRun() {
    ResultsRecord r;
    std::memset(&r, 0, sizeof r);
    r.condition = 4;
    r.startTick = 123456;
    r.localTime = {2026, 12, 6, 19, 9, 30, 15, 250};
    r.osVersion.dwOSVersionInfoSize = 148;
    std::strcpy(r.labNumber, "487");
    r.genderResult = {ANSWER_SKIPPED, 900};
    r.handednessResult = {2, 800};
    for (uint32_t k = 0; k < 6; ++k) {
        r.titleResults[k] = {0, 1000 + k};
    }
    for (uint32_t position = 1; position <= 6; ++position) {
        const uint32_t area = DesignAreaAt(r.condition, position);
        StartBlock(r, area);
        const uint32_t n = TrialsOf(area);
        const uint32_t answered = position < 6 ? n : n / 2;
        for (uint32_t p = 0; p < answered; ++p) {
            const uint32_t t = OrderAt(n, p);
            const uint32_t key = KeyOf(n, t);
            const bool wrong = t % 5 == 1;
            PutArea(r, area, BlockArray::onset, t, 50000 + 2000 * p);
            PutArea(r, area, BlockArray::firstRt, t, 400 + t);
            PutArea(r, area, BlockArray::response, t, wrong ? 1 - key : key);
            PutArea(r, area, BlockArray::correct, t, wrong ? 0 : 1);
            PutArea(r, area, BlockArray::correctedRt, t, wrong ? 800 + t : 0);
        }
    }
    return r;
}

json ReadJson(const std::string& path) {
    return json::parse(ReadAll(path));
}

class Codebook : public ResultsFolderTest {
  protected:
    // Every column of trials.csv and runs.csv in this folder is described once
    // in its codebook.json, in the file's order.
    void ExpectEveryColumnDescribed();
};

// Every column of every CSV file is in codebook.json once, in the file's
// order; every value a coded column holds is one of its levels, and a column
// that holds an empty cell says when it is empty.
// So does the codebook of an export that keeps every copy of a run.
TEST_F(Codebook, DescribesEveryColumnTheExportWritesOnce) {
    const std::string bin = WriteFile("results.bin", Bytes(StoppedRun()));
    ASSERT_EQ(Run({"export", bin, "--trials", Path("trials.csv"), "--runs", Path("runs.csv"),
                   "--provenance", Path("provenance.csv")}),
              kAllWell)
        << err_;
    ExpectEveryColumnDescribed();
    ASSERT_EQ(Run({"export", bin, bin, "--all-copies", "--trials", Path("trials.csv"), "--runs",
                   Path("runs.csv")}),
              kCopiesSetAside)
        << err_;
    ExpectEveryColumnDescribed();
}

void Codebook::ExpectEveryColumnDescribed() {
    const json codebook = ReadJson(Path("codebook.json"));
    EXPECT_EQ(codebook["generated_by"], std::string("maskface-results ") + MASKFACE_VERSION);

    std::set<std::string> filesDescribed;
    for (const json& file : codebook["files"]) {
        const std::string name = file["file"];
        SCOPED_TRACE(name);
        EXPECT_TRUE(filesDescribed.insert(name).second) << "described twice";
        const CsvTable table = ParseCsv(ReadAll(Path(name)));
        ASSERT_GE(table.size(), 2u);
        const std::vector<std::string>& header = table[0];
        ASSERT_EQ(file["columns"].size(), header.size());
        std::set<std::string> names;
        for (size_t k = 0; k < header.size(); ++k) {
            const json& column = file["columns"][k];
            const std::string columnName = column["name"];
            SCOPED_TRACE(columnName);
            EXPECT_EQ(columnName, header[k]);
            EXPECT_TRUE(names.insert(columnName).second) << "described twice";
            EXPECT_FALSE(column["description"].get<std::string>().empty());
            std::set<std::string> levels;
            for (const json& level : column["levels"]) {
                EXPECT_FALSE(level["english"].get<std::string>().empty());
                EXPECT_TRUE(levels.insert(level["value"].get<std::string>()).second);
            }
            for (size_t row = 1; row < table.size(); ++row) {
                const std::string& cell = table[row][k];
                if (cell.empty()) {
                    EXPECT_TRUE(column["missing"].is_string()) << "empty in row " << row;
                } else if (!levels.empty()) {
                    EXPECT_EQ(levels.count(cell), 1u) << "\"" << cell << "\" in row " << row;
                }
            }
        }
    }
    EXPECT_EQ(filesDescribed, (std::set<std::string>{"trials.csv", "runs.csv", "provenance.csv"}));
}

TEST_F(Codebook, GoesBesideTheCsvFilesOncePerFolderAndNeverOverAnInput) {
    const std::string bin = WriteFile("results.bin", Bytes(StoppedRun()));
    std::filesystem::create_directories(dir_ / "a");
    std::filesystem::create_directories(dir_ / "b");
    ASSERT_EQ(Run({"export", bin, "--trials", Path("a/t.csv"), "--runs", Path("b/r.csv")}),
              kAllWell)
        << err_;
    EXPECT_EQ(ReadJson(Path("a/codebook.json")), ReadJson(Path("b/codebook.json")));

    ASSERT_EQ(Run({"export", bin, "--runs", Path("r.csv")}), kAllWell) << err_;
    EXPECT_EQ(ReadAll(Path("codebook.json")),
              CodebookJson(ExportCodebook(kContent), ToolNameAndVersion()));

    const std::string input = WriteFile("codebook.json", Bytes(StoppedRun()));
    EXPECT_EQ(Run({"export", input, "--runs", Path("r2.csv")}), kUsageOrOutput);
    EXPECT_NE(err_.find("is also an input file"), std::string::npos) << err_;
    EXPECT_EQ(ReadAll(input), Bytes(StoppedRun()));
    EXPECT_FALSE(std::filesystem::exists(Path("r2.csv")));
}

// docs/codebook.md's table is the codebook's Markdown form, as
// "maskface-results codebook --markdown" prints it.
TEST(CodebookReadme, TableIsTheCodebookOfTheSource) {
    const std::string readme = ReadAll(std::string(MASKFACE_SOURCE_DIR) + "/docs/codebook.md");
    const std::string begin = "<!-- codebook: maskface-results codebook --markdown -->\n";
    const std::string end = "<!-- end of codebook -->";
    const size_t from = readme.find(begin);
    const size_t to = readme.find(end);
    ASSERT_NE(from, std::string::npos) << "docs/codebook.md has no codebook";
    ASSERT_NE(to, std::string::npos);
    EXPECT_TRUE(readme.substr(from + begin.size(), to - from - begin.size()) ==
                "\n" + CodebookMarkdown(ToolCodebook(kContent)))
        << "docs/codebook.md's codebook differs from the source: replace it with the output of "
           "build/host/tools/maskface-results codebook --markdown";
}

// The Norwegian texts of the questionnaire's levels are the options its
// screens show, in their order.
TEST(CodebookLevels, QuestionnaireOptionsAreTheScreensOwn) {
    struct Question {
        const char* column;
        const FormScreenRecord& screen;
    };
    LoadScreenTexts();  // the records' texts come from the catalogue
    const Question questions[] = {{"gender", GenderScreen}, {"handedness", HandednessScreen}};
    const std::vector<Column<RunRow>> columns = RunColumns(kContent);
    for (const Question& q : questions) {
        SCOPED_TRACE(q.column);
        // The texts: the button, the question, then one per option.
        std::vector<std::string> options;
        for (const char* text = q.screen.texts; *text != '\0'; text += std::strlen(text) + 1) {
            options.push_back(Cp1252ToUtf8(text));
        }
        ASSERT_GT(options.size(), 2u);
        options.erase(options.begin(), options.begin() + 2);
        std::map<std::string, std::string> levels;
        for (const Column<RunRow>& column : columns) {
            if (column.info.name == q.column) {
                for (const Level& level : column.info.levels) {
                    levels[level.value] = level.norwegian;
                }
            }
        }
        for (size_t k = 0; k < options.size(); ++k) {
            EXPECT_EQ(levels[std::to_string(k + 1)], options[k]) << "option " << k + 1;
        }
        EXPECT_EQ(levels.count(std::to_string(options.size() + 1)), 0u);
    }
}

}  // namespace

// Helpers of the results tool's tests: filling a record, and reading the CSV
// files the tool writes as a spreadsheet would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "content/content.h"
#include "results/results_record.h"
#include "results_tool.h"
#include "temp_folder.h"

namespace results_test {

inline void Put(ResultsRecord& r, uint32_t offset, uint32_t value) {
    std::memcpy(reinterpret_cast<uint8_t*>(&r) + offset, &value, sizeof value);
}
inline void PutArea(ResultsRecord& r, uint32_t area, BlockArray array, uint32_t i, uint32_t value) {
    Put(r, BlockArraySlot(area, array) + 4 * i, value);
}

// The fixtures' blocks: their trial count, their order and correct keys as
// plain formulas of the trial.
inline uint32_t TrialsOf(uint32_t area) {
    return area <= 4 ? 16 : 24;
}
inline uint32_t OrderAt(uint32_t n, uint32_t p) {
    return (5 * p + 3) % n;  // 5 is prime to 16 and 24: a permutation
}
inline uint32_t KeyOf(uint32_t n, uint32_t t) {
    return (t / (n / 4)) % 2;
}
// A block as its start leaves it: the order with its end mark, and the keys.
inline void StartBlock(ResultsRecord& r, uint32_t area) {
    const uint32_t n = TrialsOf(area);
    for (uint32_t p = 0; p < n; ++p) {
        PutArea(r, area, BlockArray::order, p, OrderAt(n, p));
    }
    PutArea(r, area, BlockArray::order, n, n);
    for (uint32_t t = 0; t < n; ++t) {
        PutArea(r, area, BlockArray::correctKey, t, KeyOf(n, t));
    }
}

// Another run with the same results: started `later` ms after r, so that
// the tools do not take it for a copy of r.
inline ResultsRecord AnotherRun(ResultsRecord r, uint32_t later = 1) {
    r.startTick += later;
    return r;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// RFC 4180 as a spreadsheet reads it: rows of fields, quotes doubled.
using CsvTable = std::vector<std::vector<std::string>>;

inline CsvTable ParseCsv(const std::string& text) {
    CsvTable rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row.push_back(field);
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row.push_back(field);
            field.clear();
            rows.push_back(row);
            row.clear();
            ++i;
        } else {
            field += c;
        }
    }
    EXPECT_TRUE(field.empty() && row.empty()) << "last line without CR LF";
    return rows;
}

// The rows of a CSV file as maps from the header's names.
inline std::vector<std::map<std::string, std::string>> CsvRecords(const std::string& path) {
    const CsvTable table = ParseCsv(ReadAll(path));
    std::vector<std::map<std::string, std::string>> records;
    if (table.empty()) {
        ADD_FAILURE() << path << " has no header";
        return records;
    }
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_EQ(table[i].size(), table[0].size()) << "row " << i;
        std::map<std::string, std::string> record;
        for (size_t k = 0; k < table[0].size() && k < table[i].size(); ++k) {
            record[table[0][k]] = table[i][k];
        }
        records.push_back(record);
    }
    return records;
}

inline std::string Bytes(const ResultsRecord& r) {
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// A folder of its own for each test, and the tool run in-process with the
// participant build's content.
class ResultsFolderTest : public ::testing::Test {
  protected:
    void SetUp() override { dir_ = MakeTempFolder("results"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    std::string WriteFile(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }

    int Run(std::vector<std::string> args) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = results_tool::RunResultsTool(
            args, out, err, {BlockDesigns, DesignAreaAt, ConditionTable});
        out_ = out.str();
        err_ = err.str();
        return status;
    }

    std::filesystem::path dir_;
    std::string out_;
    std::string err_;
};

}  // namespace results_test

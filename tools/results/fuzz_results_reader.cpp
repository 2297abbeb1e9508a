// Fuzz target of the record reader: any bytes as a results.bin, read, checked
// and exported in memory. Built with -DMASKFACE_FUZZ=ON and clang:
//   fuzz_results_reader -max_len=40000 CORPUS_DIR
// (a record is 18030 bytes, far above libFuzzer's default length limit).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "content/content.h"
#include "export/csv_export.h"
#include "reading/results_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace results_tool;
    const ResultsContent content = {BlockDesigns, DesignAreaAt, ConditionTable};

    // The leading bytes also serve as a file name from the command line.
    const std::string name(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
    const std::string file = PathToUtf8(name);

    static const std::vector<Column<TrialRow>> trialColumns = TrialColumns(content);
    static const std::vector<Column<RunRow>> runColumns = RunColumns(content);
    size_t produced = 0;
    ReadResultsBytes(name, data, size, [&](const FileRecord& record) {
        const RecordCheck check = CheckRecord(record.record, content);
        produced += TrialRows(trialColumns, name, record, check, content).size();
        produced += RunRowLine(runColumns, name, record, check).size();
        produced += ConsoleText(RecordText(record.record.labNumber, kTextFieldSize)).size();
        produced += IsoLocalTime(record.record.localTime).size();
    });
    // Kept, so that the formatting is not optimised away.
    static volatile size_t total;
    total = total + produced + file.size();
    return 0;
}

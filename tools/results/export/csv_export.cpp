/*
 * Turns checked run records into CSV text, with the column tables deciding what stands in each
 * cell. ForEachTrial walks a record's blocks by position and hands one TrialRow per trial to a
 * callback; TrialRows is that walk with CsvLine as the callback, and RunRowLine makes the one row
 * of a run. Both give an empty string for a record the check did not recognise, and neither writes
 * the header row.
 */
#include "export/csv_export.h"

#include <cstdio>

#include "common/path_names.h"

namespace results_tool {

std::string CopyCell(const CopyVerdict& verdict) {
    if (!verdict.setAside) {
        return "counted";
    }
    return PathToUtf8("copy of " + verdict.countedCopy + ", set aside: " + verdict.why);
}

void ForEachTrial(const std::string& file, const FileRecord& fileRecord, const RecordCheck& check,
                  const ResultsContent& content, const std::function<void(const TrialRow&)>& each,
                  const FrameLogs* frames) {
    if (!check.recognised) {
        return;
    }
    const ResultsRecord& record = fileRecord.record;
    const std::string fileText = PathToUtf8(SharedFileName(file));
    for (uint32_t position = 1; position <= kBlockPositions; ++position) {
        const uint32_t area = content.designAreaAt(record.condition, position);
        // Areas count from 1 and the arrays from 0: area 26 is designs[25] and check.areas[25].
        const TrialBlockRecord& design = content.designs[area - 1];
        const AreaState state = check.areas[area - 1];
        for (uint32_t k = 0; k < BlockAreaTrialCount(area); ++k) {
            // A drawn block lists its trials in the order shown; any other by index.
            const uint32_t t =
                state == AreaState::written ? AreaValue(record, area, BlockArray::order, k) : k;
            // The log numbers a drawn block's trials in the order shown, from 1.
            const FrameRow* row = state == AreaState::written
                                      ? FindFrameRow(frames, record, position, k + 1)
                                      : nullptr;
            // Here k is the place shown, from 0, and t the index in the design's list. For a block
            // that was not written the two are equal.
            each({fileText, fileRecord, check, content, position, area, design, state, k, t, row});
        }
    }
}

std::string TrialRows(const std::vector<Column<TrialRow>>& columns, const std::string& file,
                      const FileRecord& fileRecord, const RecordCheck& check,
                      const ResultsContent& content, const FrameLogs* frames) {
    std::string rows;
    ForEachTrial(
        file, fileRecord, check, content,
        [&](const TrialRow& row) { rows += CsvLine(columns, row); }, frames);
    return rows;
}

std::string RunRowLine(const std::vector<Column<RunRow>>& columns, const std::string& file,
                       const FileRecord& fileRecord, const RecordCheck& check) {
    if (!check.recognised) {
        return "";
    }
    return CsvLine(columns, RunRow{PathToUtf8(SharedFileName(file)), fileRecord, check});
}

}  // namespace results_tool

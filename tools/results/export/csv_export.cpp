#include "export/csv_export.h"

#include <cstdio>

#include "common/path_names.h"
#include "results/cp1252_utf8.h"

namespace results_tool {

namespace {

bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t follow = 0;
        char32_t value = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
            value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            value = c & 0x07;
        } else {
            return false;
        }
        if (i + follow >= text.size()) {
            return false;
        }
        for (size_t k = 1; k <= follow; ++k) {
            const auto f = static_cast<unsigned char>(text[i + k]);
            if ((f & 0xC0) != 0x80) {
                return false;
            }
            value = (value << 6) | (f & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((follow == 2 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
            (follow == 3 && (value < 0x10000 || value > 0x10FFFF))) {
            return false;
        }
        i += follow + 1;
    }
    return true;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char byte : bytes) {
        char utf8[3];
        out.append(utf8, Cp1252ByteToUtf8(static_cast<unsigned char>(byte), utf8));
    }
    return out;
}

std::string PathToUtf8(const std::string& path) {
    return IsUtf8(path) ? path : Cp1252ToUtf8(path);
}

std::string CsvField(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(utf8);
    }
    std::string quoted = "\"";
    for (char c : utf8) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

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

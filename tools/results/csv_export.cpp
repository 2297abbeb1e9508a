/*
 * Turns results records into CSV text, one table with a row for each trial and one with a row for
 * each run. Each header is a fixed list of columns, and its row function adds the cells by hand in
 * the same order, so a column must be added to both at the same place. The cells pass through
 * CsvLine, which sets the commas and quotes by CsvField. Text from the records is made UTF-8
 * before it gets there. A record the check did not recognise gives no row in either table.
 */
#include "csv_export.h"

#include <cstdio>

#include "block_facts.h"
#include "results/cp1252_utf8.h"

namespace results_tool {

namespace {

// Plain ASCII and the empty string count as UTF-8. The first byte tells how many must follow, and
// value gathers their bits for the range test at the end.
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
            // ED A0 80 builds 0xD, then 0x360, then 0xD800, a surrogate: its bytes are well formed
            // one by one, and only the test below refuses it.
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

// One CSV line assembled field by field.
class CsvLine {
  public:
    // Expects text that is UTF-8 already; it quotes but does not convert. Like the other cell
    // methods it returns the line, so that calls can be chained in column order.
    CsvLine& text(std::string_view utf8) {
        separate();
        line_ += CsvField(utf8);
        return *this;
    }
    CsvLine& number(uint64_t value) { return text(std::to_string(value)); }
    // Coordinates may be negative. Through number() a -8 would turn unsigned and be written as
    // 18446744073709551608.
    CsvLine& signedNumber(int64_t value) { return text(std::to_string(value)); }
    // An empty cell unless value is non-zero: 0 stands for "nothing recorded".
    CsvLine& nonZero(uint32_t value) { return value == 0 ? empty() : number(value); }
    CsvLine& empty() {
        separate();
        return *this;
    }
    // Adds the line end to a copy and resets nothing, so each row needs a CsvLine of its own.
    std::string finish() { return line_ + "\r\n"; }

  private:
    // The comma goes before each cell but the first. The flag is needed because an empty first
    // cell leaves line_ empty, and testing line_ instead would lose the comma after it.
    void separate() {
        if (!first_) {
            line_ += ',';
        }
        first_ = false;
    }
    std::string line_;
    bool first_ = true;
};

// The Low and Full indices of one expression give the same word, so the column does not tell them
// apart. An index not listed here is written as its number rather than hidden.
std::string FaceName(uint32_t index) {
    switch (index) {
        case kNoFace:
            return "none";
        case kHappyLow:
        case kHappyFull:
            return "happy";
        case kAngryLow:
        case kAngryFull:
            return "angry";
        case kNeutralLow:
            return "neutral";
        case kPressNow:
            return "press";
        default:
            return std::to_string(index);
    }
}

// Any value but 0 reads as "K". Callers must first rule out a 0 that means no response, or it
// would show as "D".
const char* KeyName(uint32_t key) {
    return key == 0 ? "D" : "K";
}

// Adds two cells, the answer and then its time, as the header names them in pairs.
void AppendScreen(CsvLine& line, const ScreenResult& result) {
    line.number(result.answer).number(result.time);
}

// The caller passes the size with sizeof on the record's own array, since the pointer no longer
// carries its length.
std::string Text(const char* field, size_t size) {
    return Cp1252ToUtf8(RecordText(field, size));
}

// Two problems become "first; second" in one cell, and none gives an empty cell.
std::string JoinProblems(const RecordCheck& check) {
    std::string joined;
    for (const std::string& problem : check.problems) {
        joined += (joined.empty() ? "" : "; ") + problem;
    }
    return joined;
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // The size is a lower bound: characters outside ASCII take two or three bytes, and the string
    // grows for them.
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
    // Only a comma, a quote or a line break makes quoting necessary. Within quotes each quote is
    // doubled: 5" wide becomes "5"" wide".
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

std::string TrialsHeader() {
    return "file,run,lab,condition,local_time,block_position,design_area,design,family,"
           "face_duration,faces_shown,feedback,block_status,trial_position,trial_index,"
           "masked_face,prompt,correct_key,response,first_rt,corrected_rt,correct,onset\r\n";
}

std::string TrialRows(const std::string& file, const FileRecord& fileRecord,
                      const RecordCheck& check, const ResultsContent& content) {
    if (!check.recognised) {
        return "";
    }
    const ResultsRecord& record = fileRecord.record;
    const std::string fileText = PathToUtf8(file);
    const std::string lab = Text(record.labNumber, sizeof record.labNumber);
    const std::string when = IsoLocalTime(record.localTime);
    std::string rows;
    // Each block position gets its rows whether or not the block was run. One that was not written
    // has its design cells filled and its result cells empty.
    for (uint32_t position = 1; position <= kBlockPositions; ++position) {
        const uint32_t area = content.designAreaAt(record.condition, position);
        // Areas count from 1, so the design and check arrays take area - 1, while the area
        // functions take the number as it is.
        const TrialBlockRecord& design = content.designs[area - 1];
        const uint32_t n = BlockAreaTrialCount(area);
        // The record's area may have more trials than the design lists, so listed is kept apart
        // from n and guards design.trials below.
        const uint32_t listed = DesignTrialCount(design);
        const AreaState state = check.areas[area - 1];
        const bool written = state == AreaState::written;
        for (uint32_t k = 0; k < n; ++k) {
            // A drawn block lists its trials in the order shown; any other by index.
            const uint32_t t = written ? AreaValue(record, area, BlockArray::order, k) : k;
            CsvLine line;
            line.text(fileText).number(fileRecord.run).text(lab).number(record.condition);
            line.text(when).number(position).number(area);
            line.text(Cp1252ToUtf8(design.name != nullptr ? design.name : ""));
            line.text(FamilyOf(design)).number(design.faceDuration);
            // Ten less the hidden frames: a design with 4 of them shows 6.
            line.number(10 - design.hiddenFaceFrames).number(design.feedback);
            line.text(BlockStatus(record, area, state));
            // k is the place in the order shown, t the trial's own index. If the order starts with
            // 17, the first row has position 0 and index 17, and its results are read at 17.
            // Without a written order there is no position to give.
            if (written) {
                line.number(k);
            } else {
                line.empty();
            }
            line.number(t);
            if (t < listed) {
                line.text(FaceName(design.trials[t]->faceIndex));
                line.text(FaceName(design.trials[t]->promptIndex));
            } else {
                line.empty().empty();
            }
            if (!written) {
                // The six empty cells stand for correct_key to onset and keep the row as wide as
                // the header.
                rows += line.empty().empty().empty().empty().empty().empty().finish();
                continue;
            }
            const uint32_t firstRt = AreaValue(record, area, BlockArray::firstRt, t);
            line.text(KeyName(AreaValue(record, area, BlockArray::correctKey, t)));
            // A first time of 0 means no response. The stored response and correct values are then
            // left out, as their zeros would read as key "D" and a wrong answer.
            if (firstRt != 0) {
                line.text(KeyName(AreaValue(record, area, BlockArray::response, t)));
            } else {
                line.empty();
            }
            line.nonZero(firstRt);
            line.nonZero(AreaValue(record, area, BlockArray::correctedRt, t));
            if (firstRt != 0) {
                line.number(AreaValue(record, area, BlockArray::correct, t));
            } else {
                line.empty();
            }
            line.nonZero(AreaValue(record, area, BlockArray::onset, t));
            rows += line.finish();
        }
    }
    return rows;
}

std::string RunsHeader() {
    std::string header = "file,run,offset,condition,condition_time,lab,lab_time";
    // The 12 here and the 8 below must equal the lengths of titleResults and introResults: RunRow
    // loops over the arrays themselves, and a difference would shift all later columns.
    for (int k = 1; k <= 12; ++k) {
        header += ",title_" + std::to_string(k) + "_answer,title_" + std::to_string(k) + "_time";
    }
    for (int k = 1; k <= 8; ++k) {
        header += ",intro_" + std::to_string(k) + "_answer,intro_" + std::to_string(k) + "_time";
    }
    header +=
        ",demography_intro_answer,demography_intro_time,gender,gender_time,handedness,"
        "handedness_time,age,age_time,goodbye_answer,goodbye_time,start_tick,end_tick,"
        "layout_left,layout_top,layout_width,layout_height,client_left,client_top,client_right,"
        "client_bottom,timer_period_min,timer_period_max,local_time,day_of_week,"
        "processor_architecture,processor_reserved,page_size,minimum_application_address,"
        "maximum_application_address,active_processor_mask,number_of_processors,processor_type,"
        "allocation_granularity,processor_level,processor_revision,os_major_version,"
        "os_minor_version,os_build_number,os_platform_id,os_csd_version,blocks_started,"
        "blocks_completed,skipped_screens,problems,interrupted,last_screen,last_screen_name\r\n";
    return header;
}

// Adds the cells in the order of RunsHeader. No cell may be skipped when a value is missing, or
// those after it would fall under the wrong names.
std::string RunRow(const std::string& file, const FileRecord& fileRecord,
                   const RecordCheck& check) {
    if (!check.recognised) {
        return "";
    }
    const ResultsRecord& r = fileRecord.record;
    CsvLine line;
    line.text(PathToUtf8(file)).number(fileRecord.run).number(fileRecord.offset);
    line.number(r.condition).number(r.conditionTime);
    line.text(Text(r.labNumber, sizeof r.labNumber)).number(r.labNumberTime);
    for (const ScreenResult& result : r.titleResults) {
        AppendScreen(line, result);
    }
    for (const ScreenResult& result : r.introResults) {
        AppendScreen(line, result);
    }
    AppendScreen(line, r.demographyIntroResult);
    AppendScreen(line, r.genderResult);
    AppendScreen(line, r.handednessResult);
    line.text(Text(r.age, sizeof r.age)).number(r.ageTime);
    AppendScreen(line, r.goodbyeResult);
    line.number(r.startTick).number(r.endTick);
    // The layout box is written as left, top, width and height, but the client rectangle as left,
    // top, right and bottom.
    line.signedNumber(r.layoutBox.left).signedNumber(r.layoutBox.top);
    line.signedNumber(r.layoutBox.width).signedNumber(r.layoutBox.height);
    line.signedNumber(r.clientRect.left).signedNumber(r.clientRect.top);
    line.signedNumber(r.clientRect.right).signedNumber(r.clientRect.bottom);
    line.number(r.timeCaps.wPeriodMin).number(r.timeCaps.wPeriodMax);
    line.text(IsoLocalTime(r.localTime)).number(r.localTime.wDayOfWeek);
    const SystemInfo32& s = r.systemInfo;
    line.number(s.wProcessorArchitecture).number(s.wReserved).number(s.dwPageSize);
    line.number(s.lpMinimumApplicationAddress).number(s.lpMaximumApplicationAddress);
    line.number(s.dwActiveProcessorMask).number(s.dwNumberOfProcessors);
    line.number(s.dwProcessorType).number(s.dwAllocationGranularity);
    line.number(s.wProcessorLevel).number(s.wProcessorRevision);
    const OsVersionInfo32& v = r.osVersion;
    line.number(v.dwMajorVersion).number(v.dwMinorVersion).number(v.dwBuildNumber);
    line.number(v.dwPlatformId).text(Text(v.szCSDVersion, sizeof v.szCSDVersion));
    line.number(check.blocksStarted).number(check.blocksCompleted).number(check.skippedScreens);
    line.text(JoinProblems(check));
    const RunProgress& progress = check.progress;
    // The interrupted flag is written as 1 or 0, while a last screen of 0 leaves its cell empty.
    line.number(progress.interrupted ? 1 : 0).nonZero(progress.lastScreen);
    line.text(Cp1252ToUtf8(progress.lastScreenName));
    return line.finish();
}

}  // namespace results_tool

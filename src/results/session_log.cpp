#include "results/session_log.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "build_variant.h"
#include "maskface_stimuli_origin.h"
#include "maskface_version.h"
#include "platform/windows_api.h"
#include "results/cp1252_utf8.h"
#include "results/csv_line.h"
#include "results/own_resources.h"
#include "results/results_files.h"

const char kSessionLogHeader[] =
    "recorded,start_tick,local_time,lab,condition,program,version,stimuli_origin,"
    "stimuli_sha256,display_width,display_height,display_dpi,refresh_hz,frame_locked,"
    "missed_refreshes_block_1,missed_refreshes_block_2,missed_refreshes_block_3,"
    "missed_refreshes_block_4,missed_refreshes_block_5,missed_refreshes_block_6,"
    "missed_refreshes_block_7,missed_refreshes_block_8,missed_refreshes_block_9,"
    "missed_refreshes_block_10,missed_refreshes_block_11,missed_refreshes_block_12,"
    "trigger_port,trigger_baud,trigger_codes_sent,trigger_codes_failed,"
    "trigger_first_failure,"
    "compositor_missed_block_1,compositor_missed_block_2,compositor_missed_block_3,"
    "compositor_missed_block_4,compositor_missed_block_5,compositor_missed_block_6,"
    "compositor_missed_block_7,compositor_missed_block_8,compositor_missed_block_9,"
    "compositor_missed_block_10,compositor_missed_block_11,compositor_missed_block_12,"
    "compositor_dropped_block_1,compositor_dropped_block_2,compositor_dropped_block_3,"
    "compositor_dropped_block_4,compositor_dropped_block_5,compositor_dropped_block_6,"
    "compositor_dropped_block_7,compositor_dropped_block_8,compositor_dropped_block_9,"
    "compositor_dropped_block_10,compositor_dropped_block_11,compositor_dropped_block_12\r\n";

namespace {

constexpr uint32_t kBlocks = sizeof(RunProvenance::missedRefreshes) / sizeof(uint32_t);

// The trigger port's cells: its name and speed, the codes sent and failed,
// and the first that failed ("code 2 at 81234 ms: port blocked"); all empty
// for a run without a port.
void TriggerCells(CsvLine& line, const RunProvenance* provenance) {
    if (provenance == nullptr || provenance->triggerPort == 0) {
        for (int k = 0; k < 5; ++k) {
            line.empty();
        }
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "COM%u", static_cast<unsigned>(provenance->triggerPort));
    line.utf8(text);
    line.number(provenance->triggerBaud);
    line.number(provenance->triggerCodesSent);
    line.number(provenance->triggerCodesFailed);
    if (provenance->triggerCodesFailed == 0) {
        line.empty();
        return;
    }
    const unsigned error = provenance->firstFailedCodeError;
    char why[32] = "port blocked";
    if (error != 0) {
        std::snprintf(why, sizeof why, "error %u", error);
    }
    std::snprintf(text, sizeof text, "code %u at %u ms: %s",
                  static_cast<unsigned>(provenance->firstFailedCode),
                  static_cast<unsigned>(provenance->firstFailedCodeMs), why);
    line.utf8(text);
}

// The bytes a UTF-8 character needs whose first byte this is; 1 for any other.
uint32_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    return lead >= 0xC2 ? 2 : 1;
}

// The first cell of a line.
const char* KindName(SessionLineKind kind) {
    switch (kind) {
        case SessionLineKind::saved:
            return "saved";
        case SessionLineKind::recovered:
            return "recovered";
        case SessionLineKind::completed:
            return "completed";
    }
    return "recovered";
}

// The line read back from the end of the log for SessionLogLead.
constexpr uint32_t kTailRoom = 2 * kSessionLineMaxBytes;
char Tail[kTailRoom];
char Lead[kSessionLineMaxBytes];
char Appended[2 * kSessionLineMaxBytes];
char Line[kSessionLineMaxBytes];

}  // namespace

uint32_t FormatSessionLine(const ResultsRecord& record, SessionLineKind kind,
                           const ProgramFacts* program, const RunProvenance* provenance, char* out,
                           uint32_t room) {
    CsvLine line(out, room);
    line.utf8(KindName(kind));
    RunKeyCells(line, record);
    line.number(record.condition);
    if (program != nullptr) {
        line.utf8(program->name);
        line.utf8(program->version);
        line.utf8(program->stimuliOrigin);
        line.utf8(program->stimuliSha256);
    } else {
        for (int k = 0; k < 4; ++k) {
            line.empty();
        }
    }
    if (provenance != nullptr) {
        line.known(provenance->displayWidth);
        line.known(provenance->displayHeight);
        line.known(provenance->displayDpi);
        line.milliHz(provenance->refreshMilliHz);
        line.number(provenance->frameLocked != 0 ? 1 : 0);
    } else {
        for (int k = 0; k < 5; ++k) {
            line.empty();
        }
    }
    // Only the frame-locked program counts missed refreshes.
    const bool counted = provenance != nullptr && provenance->frameLocked != 0;
    for (uint32_t block = 0; block < kBlocks; ++block) {
        if (counted) {
            line.number(provenance->missedRefreshes[block]);
        } else {
            line.empty();
        }
    }
    TriggerCells(line, provenance);
    // The compositor's own count, in every program, where it answered.
    for (const bool dropped : {false, true}) {
        for (uint32_t block = 0; block < kBlocks; ++block) {
            if (provenance != nullptr && provenance->compositorCounted[block] != 0) {
                line.number(dropped ? provenance->compositorDropped[block]
                                    : provenance->compositorMissed[block]);
            } else {
                line.empty();
            }
        }
    }
    return line.finish();
}

uint32_t SessionLogLead(const char* tail, uint32_t tailLength, bool wholeFile, char* out) {
    return LogLead(kSessionLogHeader, tail, tailLength, wholeFile, out);
}

uint32_t LogLead(const char* header, const char* tail, uint32_t tailLength, bool wholeFile,
                 char* out) {
    const auto headerLength = static_cast<uint32_t>(std::strlen(header));
    // A new file, or its header torn by a power cut: the header, or its rest.
    if (wholeFile && tailLength < headerLength && std::memcmp(tail, header, tailLength) == 0) {
        std::memcpy(out, header + tailLength, headerLength - tailLength);
        return headerLength - tailLength;
    }
    if (tailLength == 0 || tail[tailLength - 1] == '\n') {
        return 0;
    }
    // The torn line: from the last line end on.
    uint32_t start = tailLength;
    while (start > 0 && tail[start - 1] != '\n') {
        --start;
    }
    uint32_t length = 0;
    // A character cut in its middle is completed, so the file stays UTF-8.
    for (uint32_t back = 1; back <= 3 && back <= tailLength - start; ++back) {
        const auto c = static_cast<unsigned char>(tail[tailLength - back]);
        if ((c & 0xC0) != 0x80) {
            for (uint32_t have = back; have < Utf8Length(c); ++have) {
                // After E0 and F0 the next byte starts higher, or the form is overlong.
                const bool second = have == 1;
                out[length++] = static_cast<char>(second && c == 0xE0   ? 0xA0
                                                  : second && c == 0xF0 ? 0x90
                                                                        : 0x80);
            }
            break;
        }
    }
    // An odd count of quotes leaves a quoted cell open: it is closed, or the
    // next line would become part of it.
    uint32_t quotes = 0;
    for (uint32_t i = start; i < tailLength; ++i) {
        quotes += tail[i] == '"' ? 1 : 0;
    }
    if (quotes % 2 == 1) {
        out[length++] = '"';
    } else if (tail[tailLength - 1] == '\r') {
        out[length++] = '\n';
        return length;
    }
    out[length++] = '\r';
    out[length++] = '\n';
    return length;
}

bool AppendSessionLine(const char* name, const char* line, uint32_t length) {
    return AppendLogText(name, kSessionLogHeader, line, length, Appended, sizeof Appended);
}

bool AppendLogText(const char* name, const char* header, const char* text, uint32_t length,
                   char* buffer, uint32_t room) {
    if (length + kSessionLineMaxBytes > room) {
        return false;
    }
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_ARCHIVE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD end = SetFilePointer(file, 0, nullptr, FILE_END);
    if (end == INVALID_SET_FILE_POINTER) {
        CloseHandle(file);
        return false;
    }
    // The last bytes tell whether the file is new or its last line torn.
    const DWORD tailLength = end < kTailRoom ? end : kTailRoom;
    DWORD read = 0;
    const bool tailRead = SetFilePointer(file, static_cast<LONG>(end - tailLength), nullptr,
                                         FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                          ReadFile(file, Tail, tailLength, &read, nullptr) && read == tailLength &&
                          SetFilePointer(file, static_cast<LONG>(end), nullptr, FILE_BEGIN) == end;
    if (!tailRead) {
        CloseHandle(file);
        return false;
    }
    const uint32_t leadLength = LogLead(header, Tail, tailLength, tailLength == end, Lead);
    std::memcpy(buffer, Lead, leadLength);
    std::memcpy(buffer + leadLength, text, length);
    return WriteWhole(file, name, end, buffer, leadLength + length);
}

ProgramFacts ThisProgram() {
    const char* name = kOperatorBuild ? "maskface-operator"
                       : kFrameLocked ? "maskface-framelocked"
                                      : "maskface";
    ProgramFacts facts = {name, MASKFACE_VERSION, MASKFACE_STIMULI_ORIGIN, MASKFACE_STIMULI_SHA256};
    // A program whose pictures were put in after the build says so in its resources.
    ReadOwnResources(facts);
    return facts;
}

namespace {

// The folder that took results.bin, by its wide name (the ANSI one of a
// folder named with letters outside the code page cannot be opened), and
// the current directory while the line is appended there.
WCHAR SavedRunFolder[kPathBufferSize];
WCHAR CurrentFolder[kPathBufferSize];
bool SavedRunFolderKnown;

bool GetFolder(WCHAR* folder) {
    const DWORD length = GetCurrentDirectoryW(kPathBufferSize, folder);
    return length != 0 && length < kPathBufferSize;
}

}  // namespace

void NoteSavedRunFolder() {
    // The timing tools run blocks, not sessions.
    SavedRunFolderKnown = kBuild.writesSessionLog && GetFolder(SavedRunFolder);
}

// The line is made last, so that it holds what the end of the run added
// (the trigger port's tally), and goes in by the log's own name in the
// folder that took results.bin, which is made current for it and then given
// back.
void LogSavedRun() {
    if (!SavedRunFolderKnown || !GetFolder(CurrentFolder)) {
        return;
    }
    const ProgramFacts program = ThisProgram();
    const uint32_t length = FormatSessionLine(Results, SessionLineKind::saved, &program,
                                              &CurrentProvenance, Line, sizeof Line);
    if (length != 0 && SetCurrentDirectoryW(SavedRunFolder)) {
        AppendSessionLine(kSessionLogName, Line, length);
        SetCurrentDirectoryW(CurrentFolder);
    }
}

void LogRecoveredRun(const ResultsRecord& record, SessionLineKind kind) {
    if constexpr (!kBuild.writesSessionLog) {
        return;
    }
    const uint32_t length = FormatSessionLine(record, kind, nullptr, nullptr, Line, sizeof Line);
    if (length == 0) {
        return;
    }
    // The run's key as every line of it spells it: ",start tick,local time,lab,".
    uint32_t keyStart = 0;
    while (keyStart < length && Line[keyStart] != ',') {
        ++keyStart;
    }
    uint32_t keyEnd = keyStart;
    for (uint32_t commas = 0; keyEnd < length && commas < 4; ++keyEnd) {
        commas += Line[keyEnd] == ',' ? 1 : 0;
        // A quoted lab number's commas are its own: a quote opens and closes it.
        if (Line[keyEnd] == '"') {
            for (++keyEnd; keyEnd < length && Line[keyEnd] != '"'; ++keyEnd) {
            }
        }
    }
    // A log that cannot be read gets no line that might stand twice.
    if (FindBytes(kSessionLogName, Line + keyStart, keyEnd - keyStart) == RecordSearch::notFound) {
        AppendSessionLine(kSessionLogName, Line, length);
    }
}

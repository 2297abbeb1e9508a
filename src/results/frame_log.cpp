#include "results/frame_log.h"

#include <cstring>

#include "build_variant.h"
#include "platform/windows_api.h"
#include "results/background_writer.h"
#include "results/csv_line.h"
#include "results/session_log.h"
#include "shell/sequencer.h"
#include "trials/trial_block.h"

const char kFrameLogHeader[] =
    "recorded,start_tick,local_time,lab,block,trial,face_picture,refresh_clock,refresh_hz,"
    "frames_exact,fixation_first_refresh,fixation_refreshes,blank_first_refresh,blank_refreshes,"
    "mask_1_first_refresh,mask_1_refreshes,face_1_first_refresh,face_1_refreshes,"
    "mask_2_first_refresh,mask_2_refreshes,face_2_first_refresh,face_2_refreshes,"
    "mask_3_first_refresh,mask_3_refreshes,face_3_first_refresh,face_3_refreshes,"
    "mask_4_first_refresh,mask_4_refreshes,face_4_first_refresh,face_4_refreshes,"
    "mask_5_first_refresh,mask_5_refreshes,face_5_first_refresh,face_5_refreshes,"
    "mask_6_first_refresh,mask_6_refreshes,face_6_first_refresh,face_6_refreshes,"
    "mask_7_first_refresh,mask_7_refreshes,face_7_first_refresh,face_7_refreshes,"
    "mask_8_first_refresh,mask_8_refreshes,face_8_first_refresh,face_8_refreshes,"
    "mask_9_first_refresh,mask_9_refreshes,face_9_first_refresh,face_9_refreshes,"
    "mask_10_first_refresh,mask_10_refreshes,face_10_first_refresh,face_10_refreshes,"
    "mask_11_first_refresh,mask_11_refreshes,prompt_first_refresh,prompt_refreshes,"
    "fixation_code_sent_us,blank_code_sent_us,mask_1_code_sent_us,face_1_code_sent_us,"
    "mask_2_code_sent_us,face_2_code_sent_us,mask_3_code_sent_us,face_3_code_sent_us,"
    "mask_4_code_sent_us,face_4_code_sent_us,mask_5_code_sent_us,face_5_code_sent_us,"
    "mask_6_code_sent_us,face_6_code_sent_us,mask_7_code_sent_us,face_7_code_sent_us,"
    "mask_8_code_sent_us,face_8_code_sent_us,mask_9_code_sent_us,face_9_code_sent_us,"
    "mask_10_code_sent_us,face_10_code_sent_us,mask_11_code_sent_us,prompt_code_sent_us\r\n";

namespace {

// A row takes about 250 bytes, and up to 24 times 16 more with its codes'
// times; a block's rows, and the lead before them.
constexpr uint32_t kRowRoom = 1024;
constexpr uint32_t kRowsRoom = kFrameLogTrialRoom * kRowRoom;
char Rows[kRowsRoom];
char Appended[kRowsRoom + kSessionLineMaxBytes];
BlockFrames RecoveredBlock;

const char* ClockName(RefreshClock clock) {
    switch (clock) {
        case RefreshClock::compositorClock:
            return "compositor_clock";
        case RefreshClock::kernelVblank:
            return "kernel_vblank";
        case RefreshClock::none:
            break;
    }
    return "none";
}

// The cells before a row's first: its kind; the key and block follow.
uint32_t FormatRow(const ResultsRecord& record, FrameRowKind kind, const BlockFrames& block,
                   const TrialFrames& trial, char* out, uint32_t room) {
    CsvLine line(out, room);
    line.utf8(kind == FrameRowKind::blockEnd ? "block_end" : "recovered");
    RunKeyCells(line, record);
    line.number(block.block);
    line.number(trial.trial);
    line.number(trial.facePicture);
    const bool known = trial.clock != RefreshClock::none;
    if (kind == FrameRowKind::recovered) {
        line.empty();
    } else {
        line.utf8(ClockName(trial.clock));
    }
    line.milliHz(known ? trial.refreshMilliHz : 0);
    if (!known || trial.exact == FramesExact::unknown) {
        line.empty();
    } else {
        line.number(trial.exact == FramesExact::yes ? 1 : 0);
    }
    for (const StepShown& step : trial.steps) {
        if (known) {
            line.number(step.firstRefresh);
            line.number(step.refreshes);
        } else {
            line.empty();
            line.empty();
        }
    }
    // The codes' times: empty where no code went out.
    for (const int64_t sent : trial.codeSentMicros) {
        if (sent > 0) {
            char digits[24];
            std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(sent));
            line.utf8(digits);
        } else {
            line.empty();
        }
    }
    return line.finish();
}

}  // namespace

uint32_t FormatFrameRows(const ResultsRecord& record, FrameRowKind kind, const BlockFrames& block,
                         char* out, uint32_t room) {
    uint32_t length = 0;
    for (uint32_t k = 0; k < block.trialCount && k < kFrameLogTrialRoom; ++k) {
        const uint32_t row =
            FormatRow(record, kind, block, block.trials[k], out + length, room - length);
        if (row == 0) {
            return 0;
        }
        length += row;
    }
    return length;
}

namespace {

bool AppendRows(const ResultsRecord& record, FrameRowKind kind, const BlockFrames& block) {
    const uint32_t length = FormatFrameRows(record, kind, block, Rows, sizeof Rows);
    return length != 0 &&
           AppendLogText(kFrameLogName, kFrameLogHeader, Rows, length, Appended, sizeof Appended);
}

// The writer thread: a flush can take seconds (a USB stick, a network
// folder, a virus scanner), and the screens after a block must not wait for
// it. The block's end only copies its rows for a thread of its own, as the
// checkpoint's pauses do; rows that come while a write runs wait, and go in
// with the next append. The thread shares nothing with the others but the
// copy, taken under a lock held only while it is copied.
constexpr uint32_t kWaitingRoom = 2 * kRowsRoom;
BackgroundWriter Writer;
char Waiting[kWaitingRoom];
uint32_t WaitingLength;
char BeingWritten[kWaitingRoom];
char WriterAppended[kWaitingRoom + kSessionLineMaxBytes];

// Takes the waiting rows, if any, under the lock; reports idle when none.
uint32_t TakeWaitingRows() {
    EnterCriticalSection(&Writer.handOver);
    const uint32_t length = WaitingLength;
    if (length != 0) {
        std::memcpy(BeingWritten, Waiting, length);
        WaitingLength = 0;
    } else {
        SetEvent(Writer.idle);
    }
    LeaveCriticalSection(&Writer.handOver);
    return length;
}

DWORD WINAPI WriterThread(LPVOID) {
    for (;;) {
        WaitForSingleObject(Writer.wake, INFINITE);
        while (const uint32_t length = TakeWaitingRows()) {
            AppendLogText(kFrameLogName, kFrameLogHeader, BeingWritten, length, WriterAppended,
                          sizeof WriterAppended);
        }
    }
}

bool StartWriter() {
    return StartBackgroundWriter(Writer, WriterThread);
}

// Rows for which the waiting copy has no room are given up whole.
bool HandToWriter(const char* rows, uint32_t length) {
    EnterCriticalSection(&Writer.handOver);
    const bool room = WaitingLength + length <= kWaitingRoom;
    if (room) {
        std::memcpy(Waiting + WaitingLength, rows, length);
        WaitingLength += length;
        ResetEvent(Writer.idle);
    }
    LeaveCriticalSection(&Writer.handOver);
    if (room) {
        SetEvent(Writer.wake);
    }
    return room;
}

}  // namespace

bool LogBlockFrames(const BlockFrames& block) {
    // The timing tools run blocks, not sessions.
    if constexpr (!kBuild.hasParticipant) {
        return false;
    }
    if (block.trialCount == 0 || block.block == 0) {
        return false;
    }
    const uint32_t length =
        FormatFrameRows(Results, FrameRowKind::blockEnd, block, Rows, sizeof Rows);
    if (length == 0) {
        return false;
    }
    // Without its thread the rows are written here.
    if (StartWriter()) {
        return HandToWriter(Rows, length);
    }
    return AppendLogText(kFrameLogName, kFrameLogHeader, Rows, length, Appended, sizeof Appended);
}

void WaitForFrameLog() {
    if (Writer.thread != nullptr) {
        WaitForSingleObject(Writer.idle, INFINITE);
    }
}

namespace {

// Whether the log in the current directory has a row whose cells after the
// first begin with the prefix; false also when it cannot be read.
char ReadBuffer[64 * 1024];

bool LogHasRowsOf(const char* prefix, uint32_t prefixLength) {
    HANDLE file = CreateFileA(kFrameLogName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Lines are taken whole from the buffer; a line longer than it is skipped.
    bool found = false;
    uint32_t kept = 0;
    bool skipping = false;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, ReadBuffer + kept, sizeof ReadBuffer - kept, &read, nullptr) ||
            read == 0) {
            break;
        }
        const uint32_t filled = kept + read;
        uint32_t start = 0;
        for (uint32_t i = 0; i < filled && !found; ++i) {
            if (ReadBuffer[i] != '\n') {
                continue;
            }
            const char* lineStart = ReadBuffer + start;
            const uint32_t lineLength = i - start;
            start = i + 1;
            if (skipping) {
                skipping = false;
                continue;
            }
            const void* comma = std::memchr(lineStart, ',', lineLength);
            if (comma == nullptr) {
                continue;
            }
            const char* rest = static_cast<const char*>(comma) + 1;
            const auto restLength = static_cast<uint32_t>(lineStart + lineLength - rest);
            found = restLength >= prefixLength && std::memcmp(rest, prefix, prefixLength) == 0;
        }
        if (found) {
            break;
        }
        kept = filled - start;
        if (kept == sizeof ReadBuffer) {
            kept = 0;
            skipping = true;
        } else {
            std::memmove(ReadBuffer, ReadBuffer + start, kept);
        }
    }
    CloseHandle(file);
    return found;
}

uint32_t RecordU32(const ResultsRecord& record, ResultsSlot slot) {
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const char*>(&record) + slot, sizeof value);
    return value;
}

}  // namespace

void LogRecoveredFrames(const ResultsRecord& record) {
    if constexpr (!kBuild.keepsRecovery) {
        return;
    }
    if (record.condition < 1 || record.condition > kConditionCount) {
        return;
    }
    uint32_t position = 0;
    for (const ScreenEntry* entry = ConditionTable[record.condition]; entry->kind != EntryKind::end;
         ++entry) {
        if (entry->kind != EntryKind::trialBlock) {
            continue;
        }
        ++position;
        const auto& design = *static_cast<const TrialBlockRecord*>(entry->record);
        uint32_t n = 0;
        while (n < kFrameLogTrialRoom && design.trials[n] != nullptr) {
            ++n;
        }
        // The trials in the order shown whose prompts came up.
        BlockFrames& block = RecoveredBlock;
        std::memset(&block, 0, sizeof block);
        block.block = position;
        for (uint32_t shown = 0; shown < n; ++shown) {
            const uint32_t t = RecordU32(record, design.order + 4 * shown);
            if (t >= n || RecordU32(record, design.onset + 4 * t) == 0) {
                continue;
            }
            TrialFrames& trial = block.trials[block.trialCount++];
            trial.trial = shown + 1;
            const uint32_t face = design.trials[t]->faceIndex;
            trial.facePicture = face == 0 ? 0 : FaceIds[face];
        }
        if (block.trialCount == 0) {
            continue;
        }
        char prefix[kSessionLineMaxBytes];
        CsvLine key(prefix, sizeof prefix);
        RunKeyCells(key, record);
        key.number(position);
        const uint32_t keyLength = key.finish();
        if (keyLength < 2) {
            continue;
        }
        // The key's cells and the comma after the block's number.
        prefix[keyLength - 2] = ',';
        if (!LogHasRowsOf(prefix, keyLength - 1)) {
            AppendRows(record, FrameRowKind::recovered, block);
        }
    }
}

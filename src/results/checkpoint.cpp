#include "results/checkpoint.h"

#include <cstring>
#include <initializer_list>

#include "build_variant.h"
#include "platform/windows_api.h"
#include "results/results_files.h"
#include "results/results_record.h"
#include "results/session_log.h"

namespace {

// Whether this run writes checkpoints.
enum class CheckpointState {
    notYet,   // none written yet; the folder is checked at the first one
    writing,  // the folder is this run's: it holds the lock, and the checkpoint there is its own
    off,      // none: the folder belongs to another run, holds an unrecovered
              // checkpoint, or the run has ended
};

CheckpointState State;
HANDLE FolderLock = INVALID_HANDLE_VALUE;

// The files' full names in the start folder: the current directory may move
// when the final save asks for another folder.
constexpr DWORD kNameRoom = kPathBufferSize + 32;
char CheckpointPath[kNameRoom];
char TempPath[kNameRoom];
char InterruptedPath[kNameRoom];
char LockPath[kNameRoom];
char DamagedPath[kNameRoom];

// The checkpoint read back at start-up.
ResultsRecord Recovered;

bool Exists(const char* path) {
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Fills the five names from the current directory; false if it cannot be read.
bool NameFilesInStartFolder() {
    char folder[kPathBufferSize];
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) {
        return false;
    }
    // A drive's root ends with its separator already.
    const char* separator = folder[length - 1] == '\\' || folder[length - 1] == '/' ? "" : "\\";
    struct Name {
        char* path;
        const char* file;
    };
    for (const Name& name :
         {Name{CheckpointPath, kCheckpointName}, Name{TempPath, kCheckpointTempName},
          Name{InterruptedPath, kInterruptedName}, Name{LockPath, kCheckpointLockName},
          Name{DamagedPath, kDamagedCheckpointName}}) {
        std::strcpy(name.path, folder);
        std::strcat(name.path, separator);
        std::strcat(name.path, name.file);
    }
    return true;
}

// The lock is held until the window goes, and the system deletes it when the
// last handle closes; a second run in the same folder cannot open it while
// this one lives.
bool TakeFolderLock() {
    if (FolderLock == INVALID_HANDLE_VALUE) {
        FolderLock = CreateFileA(LockPath, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    return FolderLock != INVALID_HANDLE_VALUE;
}

// What reading the checkpoint found.
enum class CheckpointRead {
    whole,        // one whole record, now in Recovered
    wrongLength,  // not one record long: not the program's own writing
    unreadable,   // could not be opened or read, for now
};

CheckpointRead ReadCheckpoint() {
    HANDLE file = CreateFileA(CheckpointPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return CheckpointRead::unreadable;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    CheckpointRead found = CheckpointRead::unreadable;
    if (size == sizeof Recovered && high == 0) {
        DWORD read = 0;
        if (ReadFile(file, &Recovered, sizeof Recovered, &read, nullptr) &&
            read == sizeof Recovered) {
            found = CheckpointRead::whole;
        }
    } else if (size != INVALID_FILE_SIZE) {
        found = CheckpointRead::wrongLength;
    }
    CloseHandle(file);
    return found;
}

// The checkpoint goes to the recovered runs, and only once it is safely
// there is it deleted. Anything else leaves it for the next start.
void RecoverCheckpoint() {
    switch (ReadCheckpoint()) {
        case CheckpointRead::whole:
            if (AppendRecord(InterruptedPath, &Recovered)) {
                // At start-up the current directory is the start folder.
                LogRecoveredRun(Recovered);
                if (DeleteFileA(CheckpointPath)) {
                    return;
                }
            }
            break;
        case CheckpointRead::wrongLength:
            // Appended as it is, it would put every later record off its
            // boundary; never replaces one kept aside before.
            if (MoveFileExA(CheckpointPath, DamagedPath, MOVEFILE_WRITE_THROUGH)) {
                return;
            }
            break;
        case CheckpointRead::unreadable:
            break;
    }
    State = CheckpointState::off;
}

// The checkpoint is written to the temporary file, flushed to the disk and
// then moved over the previous one in one step.
bool WriteCheckpoint() {
    HANDLE file = CreateFileA(TempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    bool done = WriteFile(file, &Results, sizeof Results, &written, nullptr) &&
                written == sizeof Results && FlushFileBuffers(file);
    done = CloseHandle(file) && done;
    done = done && MoveFileExA(TempPath, CheckpointPath,
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
        DeleteFileA(TempPath);
    }
    return done;
}

}  // namespace

void RecoverInterruptedRun() {
    // The timing programs run no participant: they neither keep a run on disk
    // nor take a participant's checkpoint for one of theirs.
    if constexpr (kTimingTrace) {
        State = CheckpointState::off;
        return;
    }
    State = CheckpointState::notYet;
    if (!NameFilesInStartFolder()) {
        State = CheckpointState::off;
        return;
    }
    if (!Exists(CheckpointPath) && !Exists(TempPath)) {
        return;
    }
    // A run still going in this folder holds the lock: its files are its own.
    if (!TakeFolderLock()) {
        State = CheckpointState::off;
        return;
    }
    // A temporary file was never moved into place and may be torn; the
    // checkpoint it was to replace, if there was one, is still whole.
    DeleteFileA(TempPath);
    if (Exists(CheckpointPath)) {
        RecoverCheckpoint();
    }
}

void SaveCheckpoint() {
    if (State == CheckpointState::notYet) {
        // A checkpoint found now belongs to a run that was interrupted after
        // this one started, and waits for the next start.
        const bool folderFree = TakeFolderLock() && !Exists(CheckpointPath);
        State = folderFree ? CheckpointState::writing : CheckpointState::off;
    }
    if (State == CheckpointState::writing) {
        WriteCheckpoint();
    }
}

void DiscardCheckpoint() {
    if (State == CheckpointState::writing) {
        DeleteFileA(CheckpointPath);
    }
    State = CheckpointState::off;
}

void ReleaseCheckpointFolder() {
    if (FolderLock != INVALID_HANDLE_VALUE) {
        CloseHandle(FolderLock);
        FolderLock = INVALID_HANDLE_VALUE;
    }
    State = CheckpointState::off;
}

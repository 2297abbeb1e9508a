// The checkpoint and its recovery: every run is counted once.
//
// A run on disk goes through these states, each left by one step that is
// whole or not done at all (a record append is taken back on failure, a
// checkpoint is moved into place whole):
//
//   1. running:  the checkpoint holds the run up to its last screen change,
//                with end tick 0.
//   2. saving:   the final save writes the checkpoint once more with the end
//                tick stamped, then appends the run to results.bin, then its
//                block to results.txt, then deletes the checkpoint.
//
// A kill or a power cut can stop this anywhere, and a delete can be refused
// (a virus scanner or a sync client holding the file). So recovery never
// trusts the steps it cannot see and looks at what the files hold: it reads
// the checkpoint's record and searches results.bin for it: a record of the
// same start that holds every byte the checkpoint holds (a later state of
// the run holds more), with the same end tick unless the checkpoint, written
// before the save, has none.
//   - results.bin holds the run whole: the save got that far. Only its
//     results.txt block may be missing, and is appended if it is.
//   - results.bin lacks it and the end tick is stamped: the save had begun,
//     every screen was done. The save is completed: results.bin, then
//     results.txt.
//   - neither, but the checkpoint was taken in the pause after the closing
//     screen, the last before the save: every screen was answered, and the
//     run is complete. Its end tick is the tick count at which that
//     checkpoint was taken, which the checkpoint carries behind the record
//     (the save would have stamped its own about 500 ms later). It is saved
//     as the save would have saved it: results.bin, then results.txt, and
//     its session-log line says "completed".
//   - else: the run was interrupted. It is appended to
//     results-interrupted.bin, unless that file holds it already (a recovery
//     stopped before its delete).
// Only then is the checkpoint deleted. Each branch can be stopped and done
// again at the next start without a second copy: the search finds what an
// earlier attempt appended.
//
// A checkpoint whose delete is refused (at the end of a run or of a
// recovery) is harmless once its run stands in the files: the next start
// finds it there and appends nothing. Meanwhile the run that is starting
// writes its checkpoint under the second name, so that it is protected too.
//
// A checkpoint that cannot be replaced (a virus scanner holds it, letting
// others read and write it but not delete it) would keep the run at the
// screen where the hold began. The run then goes on under the other name,
// and deletes both at its end. At the next start the second name is
// recovered first: its newer record goes where it belongs, and the held one
// under the first name is then found in the files as an earlier state of a
// run they hold, so the run stands once, with every answer.
//
// The temporary file: a checkpoint is written to its .tmp, flushed and moved
// over the previous one. NTFS replaces in one step; FAT and exFAT delete the
// target and then rename, so a crash between the two leaves only the .tmp.
// A whole .tmp (one record of the program's own) without its checkpoint is
// therefore that checkpoint, and is moved into place and recovered; beside a
// checkpoint it is an unfinished write, and is deleted.
//
// All names are relative to the current directory, as the results files'
// are: the system keeps that in full, whatever letters the folder's name has,
// and the run does not change it until its final save (which puts it back
// before the checkpoint is deleted).
//
// The writer thread: a flush can take longer than the 500 ms pause (a USB
// stick, a network folder, a virus scanner), and the participant's screens
// must not wait for it. So the pause only copies the record for a thread of
// its own, which writes it while the next screen runs; the GUI thread never
// waits for it then. It is one of the program's two writer threads (the
// frame log's, in frame_log.cpp, is the other), and it shares nothing with
// the GUI thread, the timer's or the other writer but the copy, taken under
// a lock held only while the record is copied. A write still running when
// the next pause comes is not doubled: the newest record waits, and the
// thread writes it next. So a slow write may still be finishing while a
// block starts; it runs below normal priority, touches nothing a block uses,
// and no new one starts until the block has ended. The final save and a run
// ended on purpose wait for it, so that nothing is written after them.
//
// A run that will not be protected (the folder cannot take the lock, another
// run holds it, a checkpoint could not be recovered or is kept aside damaged)
// is told to the experimenter at start, before the condition is chosen.
// Nothing here is shown to the participant.
#include "results/checkpoint.h"

#include <cstring>

#include "build_variant.h"
#include "platform/windows_api.h"
#include "results/background_writer.h"
#include "results/frame_log.h"
#include "results/results_files.h"
#include "results/results_record.h"
#include "results/session_log.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"

namespace {

// Whether this run writes checkpoints.
enum class CheckpointState {
    notYet,   // none written yet; the name is chosen at the first one
    writing,  // the folder is this run's: it holds the lock, and Names[Own] is its own
    off,      // none: see Unprotected; or the run has ended
};

// Why a run writes no checkpoint, as the experimenter is told.
enum class Unprotected {
    no,
    folderLocked,    // another run in this folder holds the lock
    folderReadOnly,  // the lock cannot be made: the folder takes no files
    notRecovered,    // a checkpoint could not be recovered now
    damagedKept,     // a damaged checkpoint could not be set aside
    noFreeName,      // both checkpoint names hold files that cannot be deleted
};

// The names of one checkpoint: the first is the usual one; the second is
// used while a saved run's checkpoint under the first cannot be deleted.
struct CheckpointNames {
    const char* checkpoint;
    const char* temporary;
    const char* damaged;
};
constexpr CheckpointNames Names[] = {
    {kCheckpointName, kCheckpointTempName, kDamagedCheckpointName},
    {kSecondCheckpointName, kSecondCheckpointTempName, kSecondDamagedCheckpointName},
};
constexpr uint32_t kNameCount = sizeof Names / sizeof Names[0];

// A refused delete is tried again this often, this far apart: a scanner
// holds a file for a moment.
constexpr uint32_t kDeleteAttempts = 5;
constexpr DWORD kDeleteRetryDelay = 100;

CheckpointState State;
Unprotected Reason;
uint32_t Own;
// Set when the checkpoint under the run's first name could not be replaced
// (a program such as a virus scanner holds it, letting others read and
// write it but not delete it): the run goes on under the other name, and the
// held file, an earlier state of this run, goes with it at its end.
bool MovedOn;
uint32_t LeftBehind;
HANDLE FolderLock = INVALID_HANDLE_VALUE;

// What a checkpoint file holds: the record, and behind it, only in the one
// taken in the pause after the closing screen (the run's next step is its
// save), the tick count at which it was taken. Every other checkpoint is the
// record alone, as results.bin holds it.
#pragma pack(push, 1)
struct CheckpointImage {
    ResultsRecord record;
    uint32_t closingTick;
};
#pragma pack(pop)
constexpr DWORD kClosingCheckpointSize = sizeof(CheckpointImage);

// The checkpoint read back at start-up, and its copy found in a file.
ResultsRecord Recovered;
ResultsRecord Found;
// The closing tick behind Recovered; 0 when the checkpoint has none.
uint32_t RecoveredClosingTick;
CheckpointImage ReadImage;

bool Exists(const char* name) {
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

bool DeleteWithRetries(const char* name) {
    for (uint32_t attempt = 1;; ++attempt) {
        if (DeleteFileA(name) || !Exists(name)) {
            return true;
        }
        if (attempt == kDeleteAttempts) {
            return false;
        }
        Sleep(kDeleteRetryDelay);
    }
}

// The lock is held until the window goes, and the system deletes it when the
// last handle closes; a second run in the same folder cannot open it while
// this one lives.
bool TakeFolderLock() {
    FolderLock = CreateFileA(kCheckpointLockName, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (FolderLock != INVALID_HANDLE_VALUE) {
        return true;
    }
    Reason = GetLastError() == ERROR_SHARING_VIOLATION ? Unprotected::folderLocked
                                                       : Unprotected::folderReadOnly;
    return false;
}

// What reading a checkpoint found.
enum class CheckpointRead {
    whole,        // one whole record, now in Recovered
    wrongLength,  // not one record long: not the program's own writing
    unreadable,   // could not be opened or read, for now
};

CheckpointRead ReadCheckpoint(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return CheckpointRead::unreadable;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file, &high);
    CheckpointRead found = CheckpointRead::unreadable;
    if ((size == sizeof Recovered || size == kClosingCheckpointSize) && high == 0) {
        ReadImage.closingTick = 0;
        DWORD read = 0;
        if (ReadFile(file, &ReadImage, size, &read, nullptr) && read == size) {
            Recovered = ReadImage.record;
            RecoveredClosingTick = ReadImage.closingTick;
            found = CheckpointRead::whole;
        }
    } else if (size != INVALID_FILE_SIZE) {
        found = CheckpointRead::wrongLength;
    }
    CloseHandle(file);
    return found;
}

// What recovering one checkpoint name left.
enum class NameState {
    free,       // nothing there: a run may write its checkpoint under it
    counted,    // a checkpoint whose run stands in the files, not deletable for now
    untouched,  // a checkpoint that could not be recovered: it must stay as it is
};

// Every record the program writes holds its start-up facts from the run's
// first moment: the size of its version block, the Windows version, the
// page size and the processors. A record of the right length without them
// had its later bytes lost to a write cut short (a power cut leaves them
// zero): it is no whole checkpoint.
bool IsProgramRecord(const ResultsRecord& record) {
    return record.osVersion.dwOSVersionInfoSize == sizeof record.osVersion &&
           record.osVersion.dwMajorVersion != 0 && record.osVersion.dwPlatformId != 0 &&
           record.systemInfo.dwPageSize != 0 && record.systemInfo.dwNumberOfProcessors != 0;
}

// A checkpoint that is not the program's whole writing is kept aside for a
// person to look at, never replacing one kept aside before.
NameState KeepAside(const char* name, const CheckpointNames& names) {
    if (MoveFileExA(name, names.damaged, MOVEFILE_WRITE_THROUGH)) {
        return NameState::free;
    }
    Reason = Unprotected::damagedKept;
    return NameState::untouched;
}

// Appends the run's results.txt block unless the file holds it; false when
// it cannot be, or the file cannot be read to tell.
bool CompleteRunText(const ResultsRecord& record) {
    switch (FindRunText(kResultsTxtName, record)) {
        case RecordSearch::found:
            return true;
        case RecordSearch::notFound:
            return AppendRunText(kResultsTxtName, record);
        case RecordSearch::unreadable:
            break;
    }
    return false;
}

// Whether the recovered checkpoint is the closing one of a run that never
// had its own stamp: every screen answered, the save not begun.
bool AnsweredEveryScreen() {
    return Recovered.endTick == 0 && RecoveredClosingTick != 0;
}

// How the log names a run that results.bin holds: completed here when its
// end tick is the one the closing checkpoint gave it.
SessionLineKind KindOfSaved(const ResultsRecord& saved) {
    return AnsweredEveryScreen() && saved.endTick == RecoveredClosingTick
               ? SessionLineKind::completed
               : SessionLineKind::recovered;
}

// Puts the recovered run into the files where it belongs, completing only
// what is missing. False if that cannot be done now. A run this stores gets
// its line in the session log of the start folder (the current directory).
bool StoreRecoveredRun() {
    switch (FindRunRecord(kResultsBinName, Recovered, Found)) {
        case RecordSearch::found:
            // Saved: its text block and its log line are all that may be missing.
            if (!CompleteRunText(Found)) {
                return false;
            }
            LogRecoveredRun(Found, KindOfSaved(Found));
            LogRecoveredFrames(Found);
            return true;
        case RecordSearch::notFound:
            if (Recovered.endTick != 0) {
                // The save had begun: it is completed here.
                if (!AppendRecord(kResultsBinName, &Recovered) || !CompleteRunText(Recovered)) {
                    return false;
                }
                LogRecoveredRun(Recovered, SessionLineKind::recovered);
                LogRecoveredFrames(Recovered);
                return true;
            }
            break;
        case RecordSearch::unreadable:
            return false;
    }
    if (AnsweredEveryScreen()) {
        // Unless an earlier program's recovery stored it as interrupted
        // already (then it stands there, once), the save is done here with
        // the closing checkpoint's tick as its end.
        switch (FindRunRecord(kInterruptedName, Recovered, Found)) {
            case RecordSearch::found:
                LogRecoveredRun(Found, SessionLineKind::recovered);
                LogRecoveredFrames(Found);
                return true;
            case RecordSearch::notFound:
                break;
            case RecordSearch::unreadable:
                return false;
        }
        Recovered.endTick = RecoveredClosingTick;
        if (!AppendRecord(kResultsBinName, &Recovered) || !CompleteRunText(Recovered)) {
            return false;
        }
        LogRecoveredRun(Recovered, SessionLineKind::completed);
        LogRecoveredFrames(Recovered);
        return true;
    }
    switch (FindRunRecord(kInterruptedName, Recovered, Found)) {
        case RecordSearch::found:
            LogRecoveredRun(Found, SessionLineKind::recovered);
            LogRecoveredFrames(Found);
            return true;
        case RecordSearch::notFound:
            if (!AppendRecord(kInterruptedName, &Recovered)) {
                return false;
            }
            LogRecoveredRun(Recovered, SessionLineKind::recovered);
            LogRecoveredFrames(Recovered);
            return true;
        case RecordSearch::unreadable:
            return false;
    }
    return false;
}

NameState RecoverName(const CheckpointNames& names) {
    const bool checkpointThere = Exists(names.checkpoint);
    if (Exists(names.temporary)) {
        // Without its checkpoint a whole temporary file is the newest one,
        // cut off between a replacing move's delete and its rename. One of
        // the record's length whose bytes were lost may hold all that is
        // left of the run, and is kept aside.
        const bool fullLength =
            !checkpointThere && ReadCheckpoint(names.temporary) == CheckpointRead::whole;
        if (fullLength && IsProgramRecord(Recovered)) {
            if (!MoveFileExA(names.temporary, names.checkpoint, MOVEFILE_WRITE_THROUGH)) {
                Reason = Unprotected::notRecovered;
                return NameState::untouched;
            }
        } else if (fullLength) {
            return KeepAside(names.temporary, names);
        } else {
            // Cut short in its first write, or an unfinished write beside a
            // whole checkpoint.
            DeleteFileA(names.temporary);
        }
    }
    if (!Exists(names.checkpoint)) {
        return NameState::free;
    }
    switch (ReadCheckpoint(names.checkpoint)) {
        case CheckpointRead::whole:
            if (!IsProgramRecord(Recovered)) {
                return KeepAside(names.checkpoint, names);
            }
            if (!StoreRecoveredRun()) {
                Reason = Unprotected::notRecovered;
                return NameState::untouched;
            }
            return DeleteWithRetries(names.checkpoint) ? NameState::free : NameState::counted;
        case CheckpointRead::wrongLength:
            // Appended as it is, it would put every later record off its
            // boundary.
            return KeepAside(names.checkpoint, names);
        case CheckpointRead::unreadable:
            break;
    }
    Reason = Unprotected::notRecovered;
    return NameState::untouched;
}

// The checkpoint is written to the temporary file, flushed to the disk and
// then moved over the previous one.
bool WriteCheckpoint(const CheckpointNames& names, const CheckpointImage& image) {
    HANDLE file = CreateFileA(names.temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD size = image.closingTick != 0 ? kClosingCheckpointSize : sizeof image.record;
    DWORD written = 0;
    bool done = WriteFile(file, &image, size, &written, nullptr) && written == size &&
                FlushFileBuffers(file);
    done = CloseHandle(file) && done;
    done = done && MoveFileExA(names.temporary, names.checkpoint,
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!done) {
        DeleteFileA(names.temporary);
    }
    return done;
}

// Writes the run's checkpoint; under the other name, once and for the rest
// of the run, when its own cannot be replaced.
void WriteOwnCheckpoint(const CheckpointImage& image) {
    if (WriteCheckpoint(Names[Own], image) || MovedOn) {
        return;
    }
    const uint32_t other = (Own + 1) % kNameCount;
    if (Exists(Names[other].checkpoint) || Exists(Names[other].temporary)) {
        return;  // another run's, kept for the next start
    }
    if (WriteCheckpoint(Names[other], image)) {
        LeftBehind = Own;
        Own = other;
        MovedOn = true;
    }
}

// The record handed to the writer thread, and the one it writes.
BackgroundWriter Writer;
CheckpointImage Waiting;
bool WaitingThere;
CheckpointImage BeingWritten;

// Takes the waiting record, if any, under the lock; reports idle when none.
bool TakeWaitingRecord() {
    EnterCriticalSection(&Writer.handOver);
    const bool taken = WaitingThere;
    if (taken) {
        BeingWritten = Waiting;
        WaitingThere = false;
    } else {
        SetEvent(Writer.idle);
    }
    LeaveCriticalSection(&Writer.handOver);
    return taken;
}

DWORD WINAPI WriterThread(LPVOID) {
    for (;;) {
        WaitForSingleObject(Writer.wake, INFINITE);
        while (TakeWaitingRecord()) {
            WriteOwnCheckpoint(BeingWritten);
        }
    }
}

// The writer is started at the first checkpoint; false if it cannot be.
bool StartWriter() {
    return StartBackgroundWriter(Writer, WriterThread);
}

// Hands the record to the writer and returns at once.
void HandToWriter(const ResultsRecord& record, uint32_t closingTick) {
    EnterCriticalSection(&Writer.handOver);
    Waiting.record = record;
    Waiting.closingTick = closingTick;
    WaitingThere = true;
    ResetEvent(Writer.idle);
    LeaveCriticalSection(&Writer.handOver);
    SetEvent(Writer.wake);
}

// The image written on the GUI thread, when the writer is not used.
CheckpointImage DirectImage;

// Whether the script's next step, after the screen that has just ended, is
// the save: the screen was the closing one.
bool NextStepIsTheSave() {
    const ScreenEntry* script = CurrentScript();
    for (uint32_t i = 0; i < ScreenIndex; ++i) {
        if (script[i].kind == EntryKind::end) {
            return false;  // past the script's end
        }
    }
    return script[ScreenIndex].kind == EntryKind::saveResults;
}

// Returns once the writer has written all it was given.
void WaitForWriter() {
    if (Writer.thread != nullptr) {
        WaitForSingleObject(Writer.idle, INFINITE);
    }
}

// The box's texts, Windows-1252: why, and what to do.
struct UnprotectedText {
    Unprotected reason;
    const char* text;
};
constexpr char kUnprotectedTitle[] = "Ingen sikkerhetskopi";
constexpr UnprotectedText kUnprotectedTexts[] = {
    {Unprotected::folderLocked,
     "Dette fors\370ket blir ikke sikret underveis: programmet kj\370rer allerede i "
     "denne mappen.\n\n"
     "Avslutt det andre programmet (eller start dette i en annen mappe) og start "
     "programmet p\345 nytt."},
    {Unprotected::folderReadOnly,
     "Dette fors\370ket blir ikke sikret underveis: programmet kan ikke skrive filer "
     "i denne mappen.\n\n"
     "Flytt programmet til en mappe du kan skrive i (eller frigj\370r plass p\345 "
     "disken) og start programmet p\345 nytt."},
    {Unprotected::notRecovered,
     "Dette fors\370ket blir ikke sikret underveis: et avbrutt fors\370k i denne mappen "
     "(results-checkpoint.bin) kunne ikke lagres.\n\n"
     "Lukk programmer som har results.bin, results.txt eller results-interrupted.bin "
     "\345pne (eller frigj\370r plass p\345 disken) og start programmet p\345 nytt."},
    {Unprotected::damagedKept,
     "Dette fors\370ket blir ikke sikret underveis: en skadet sikkerhetskopi "
     "(results-checkpoint.bin) ligger i mappen, og results-checkpoint.damaged finnes "
     "allerede.\n\n"
     "Flytt begge filene til en annen mappe og start programmet p\345 nytt."},
    {Unprotected::noFreeName,
     "Dette fors\370ket blir ikke sikret underveis: sikkerhetskopiene i denne mappen "
     "kan ikke slettes (et annet program holder dem \345pne).\n\n"
     "Lukk programmet som holder dem (for eksempel et synkroniseringsprogram) og "
     "start programmet p\345 nytt."},
};

}  // namespace

void RecoverInterruptedRun() {
    State = CheckpointState::off;
    Reason = Unprotected::no;
    MovedOn = false;
    // The timing programs run no participant: they neither keep a run on disk
    // nor take a participant's checkpoint for one of theirs.
    if constexpr (!kBuild.keepsRecovery) {
        return;
    }
    // A run still going in this folder holds the lock: its files are its own.
    if (!TakeFolderLock()) {
        return;
    }
    bool anyUntouched = false;
    bool anyFree = false;
    // The second name first: where a run went on under it, its checkpoint is
    // newer than the held one under the first, which is then found in the
    // files as the earlier state of a run they hold.
    for (uint32_t i = kNameCount; i-- > 0;) {
        const NameState state = RecoverName(Names[i]);
        anyUntouched = anyUntouched || state == NameState::untouched;
        anyFree = anyFree || state == NameState::free;
    }
    // An unrecovered checkpoint is never written over, nor put beside
    // another, which the next start would have to tell apart from it.
    if (anyUntouched) {
        return;
    }
    if (!anyFree) {
        Reason = Unprotected::noFreeName;
        return;
    }
    State = CheckpointState::notYet;
}

void WarnIfRunUnprotected() {
    for (const UnprotectedText& entry : kUnprotectedTexts) {
        if (entry.reason == Reason) {
            MessageBoxA(MainWindow, entry.text, kUnprotectedTitle,
                        MB_OK | MB_ICONWARNING | MB_TASKMODAL);
        }
    }
}

void SaveCheckpoint() {
    if (State == CheckpointState::notYet) {
        // A checkpoint found now under a name belongs to a run that was
        // interrupted after this one started, and waits for the next start.
        State = CheckpointState::off;
        for (uint32_t i = 0; i < kNameCount; ++i) {
            if (!Exists(Names[i].checkpoint)) {
                Own = i;
                State = CheckpointState::writing;
                break;
            }
        }
    }
    if (State != CheckpointState::writing) {
        return;
    }
    // Taken in the pause before the save, it carries the tick count of this
    // moment: should the run end before its save, that is its end. A tick
    // count of 0 (once in 49.7 days) is taken a millisecond later.
    uint32_t closingTick = 0;
    if (NextStepIsTheSave()) {
        closingTick = GetTickCount();
        closingTick = closingTick != 0 ? closingTick : 1;
    }
    // Without its thread the run still keeps a checkpoint, written here.
    if (StartWriter()) {
        HandToWriter(Results, closingTick);
    } else {
        DirectImage.record = Results;
        DirectImage.closingTick = closingTick;
        WriteOwnCheckpoint(DirectImage);
    }
}

// Only a run that keeps a checkpoint writes it once more; one that never
// wrote any (it saves before a screen ended) starts none now.
void SaveFinalCheckpoint() {
    WaitForWriter();
    if (State == CheckpointState::writing) {
        // Stamped, it needs no closing tick.
        DirectImage.record = Results;
        DirectImage.closingTick = 0;
        WriteOwnCheckpoint(DirectImage);
    }
}

void DiscardCheckpoint() {
    // A write still running would bring the checkpoint back after the delete.
    WaitForWriter();
    if (State == CheckpointState::writing) {
        DeleteWithRetries(Names[Own].checkpoint);
        if (MovedOn) {
            // Still held, it is found in the files at the next start.
            DeleteWithRetries(Names[LeftBehind].checkpoint);
        }
    }
    State = CheckpointState::off;
}

void ReleaseCheckpointFolder() {
    WaitForWriter();
    if (FolderLock != INVALID_HANDLE_VALUE) {
        CloseHandle(FolderLock);
        FolderLock = INVALID_HANDLE_VALUE;
    }
    State = CheckpointState::off;
}

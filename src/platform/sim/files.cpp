// Files in the host file system behind the simulated current directory, the
// system's error texts and the local buffers FormatMessageA hands out.
//
// Sharing is kept here, among the handles of this process and the holds of
// "other programs" that a test sets up, as the system does for every process
// at once. A folder can be given a free-space budget (a write that does not
// fit writes what fits and fails with ERROR_DISK_FULL, as on a full FAT
// volume) and an error for CloseHandle (as a lost network share reports a
// deferred write that failed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "host_files.h"
#include "sim_internal.h"

namespace sim {
namespace {

// One entry stands for one handle, so a file opened twice has two entries with the same path.
// `folder` is FolderOf(path), kept because budgets, close errors and flush delays are looked up by
// folder; the two must change together, as MoveFileExA does.
struct OpenFile {
    int descriptor = -1;
    std::string path;
    std::string folder;
    DWORD access = 0;
    DWORD shareMode = 0;
    bool deleteOnClose = false;
};

// Handles are small multiples of four, as kernel handles are.
std::map<uintptr_t, OpenFile> openFiles;
// Counts up by 4 and does not go back when a handle closes: the first file gets 0x40, the second
// 0x44. A closed handle's number is therefore not given to a later file, and using it again ends
// in ERROR_INVALID_HANDLE.
uintptr_t nextHandle = 0x40;
// The buffers FormatMessageA allocated that are not freed yet. LocalFree frees only what it finds
// here.
std::set<void*> localBuffers;

// The pointer leads into the map. It survives other opens, since a std::map does not move its
// entries, but ends with the erase in CloseHandle.
OpenFile* FindFile(HANDLE handle) {
    auto it = openFiles.find(reinterpret_cast<uintptr_t>(handle));
    return it != openFiles.end() ? &it->second : nullptr;
}

// The open file of a handle that may be written, or null with the reason set.
OpenFile* FileForWriting(HANDLE handle) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only the GENERIC_WRITE bit counts here, so a handle opened with GENERIC_READ alone is
    // refused by writing, flushing and setting the end.
    if (!(file->access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

// The length of a path's root: "/", or a drive's "C:" or "C:/" on Windows.
size_t RootLength(const std::string& path) {
    // Expects '/' as separator. "/a" gives 1, "C:/a" gives 3, "C:a" gives 2 and "a/b" gives 0,
    // which ResolvePath takes as the sign of a relative name.
    size_t length = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        length = 2;
    }
    if (length < path.size() && path[length] == '/') {
        ++length;
    }
    return length;
}

// The folder a normalized path lies in ("/" and "C:/" are their own).
std::string FolderOf(const std::string& path) {
    const size_t root = RootLength(path);
    const size_t slash = path.rfind('/');
    // A slash inside the root is no separator between names: for "C:/x" the last slash is at 2 and
    // the root is 3 long, so the folder is "C:/" and not "C:". For "/a/b" the slash at 2 lies
    // behind the root and the folder is "/a".
    if (slash == std::string::npos || slash < root) {
        return path.substr(0, root);
    }
    return path.substr(0, std::max(slash, root));
}

// One spelling of a path: '/' between names, no "." or "..", and no '/' at
// the end but a root's.
std::string Normalized(const std::string& path) {
    const size_t root = RootLength(path);
    std::vector<std::string> names;
    // The step to `end + 1` passes the separator; after the last name it goes beyond path.size()
    // and ends the loop. A path that ends in '/' yields one more, empty name, which is skipped.
    for (size_t at = root; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string name = path.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".") {
            continue;
        }
        // A ".." removes the name before it. With nothing left to remove it is dropped under a
        // root, so "/../a" becomes "/a", but kept in a relative path, where "a/../../b" becomes
        // "../b". The test for a ".." at the back keeps "../.." from cancelling itself.
        if (name == ".." && !names.empty() && names.back() != "..") {
            names.pop_back();
        } else if (name != ".." || root == 0) {
            names.push_back(name);
        }
    }
    std::string p = path.substr(0, root);
    for (size_t i = 0; i < names.size(); ++i) {
        // A root that ends in '/' brings its own separator, so one is added only from the second
        // name on.
        p += (i == 0 ? "" : "/") + names[i];
    }
    return p.empty() ? "." : p;
}

// Whether an open with this access and sharing can stand beside one that is
// already there: each must share what the other one does.
bool Compatible(DWORD access, DWORD share, DWORD otherAccess, DWORD otherShare) {
    // Looks at reading and writing only. Delete sharing has no part in it and is checked by the
    // callers.
    auto allowed = [](DWORD wanted, DWORD shared) {
        if ((wanted & GENERIC_READ) && !(shared & FILE_SHARE_READ)) {
            return false;
        }
        if ((wanted & GENERIC_WRITE) && !(shared & FILE_SHARE_WRITE)) {
            return false;
        }
        return true;
    };
    // Both directions count. Opening for reading with FILE_SHARE_READ beside a writer that shares
    // reading still fails: the writer allows the reader, but the new open does not share the
    // writing already going on.
    return allowed(access, otherShare) && allowed(otherAccess, share);
}

// Compares the spelling exactly, so the list must hold paths in the form ResolvePath returns.
bool HeldByOthers(const std::string& path) {
    for (const std::string& held : Files().heldByOthers) {
        if (held == path) {
            return true;
        }
    }
    return false;
}

// Another program's read hold on the path, if it still lasts.
const FileSystemState::ReadHold* ReadHoldOf(const std::string& path) {
    auto it = Files().readByOthers.find(path);
    if (it == Files().readByOthers.end()) {
        return nullptr;
    }
    // An `until` of 0 means no end by time. A hold is over at the very moment `until` is reached,
    // and it is removed here, on the first lookup after that, so no timer is needed.
    if (it->second.until != 0 && Now() >= it->second.until) {
        Files().readByOthers.erase(it);
        return nullptr;
    }
    return &it->second;
}

// A handle opened to be deleted on close asks for delete access, which every
// other handle of the file must share, and it must share theirs.
bool SharingAllows(const std::string& path, DWORD access, DWORD share, bool deleting) {
    // Such a hold shares nothing, so the wanted access and sharing do not matter.
    if (HeldByOthers(path)) {
        return false;
    }
    if (const FileSystemState::ReadHold* hold = ReadHoldOf(path)) {
        // The hold counts as one more handle opened with GENERIC_READ and its own share mode. If
        // it shares only reading, a reader that shares reading gets in, while a writer or a
        // delete-on-close open is refused.
        if (!Compatible(access, share, GENERIC_READ, hold->shareMode) ||
            (deleting && !(hold->shareMode & FILE_SHARE_DELETE))) {
            return false;
        }
    }
    for (const auto& [handle, file] : openFiles) {
        if (file.path != path) {
            continue;
        }
        if (!Compatible(access, share, file.access, file.shareMode)) {
            return false;
        }
        // Delete sharing also goes both ways: the handles already there must share it with an open
        // that deletes on close, and a new open must share it with a handle that will delete on
        // close.
        if ((deleting && !(file.shareMode & FILE_SHARE_DELETE)) ||
            (file.deleteOnClose && !(share & FILE_SHARE_DELETE))) {
            return false;
        }
    }
    return true;
}

// Deleting or renaming a file needs every open handle of it to share delete.
bool OpenWithoutDeleteSharing(const std::string& path) {
    // True means that the delete or rename has to be refused. This hold has no share mode to ask,
    // so it blocks outright.
    if (HeldByOthers(path)) {
        return true;
    }
    if (const FileSystemState::ReadHold* hold = ReadHoldOf(path)) {
        if (!(hold->shareMode & FILE_SHARE_DELETE)) {
            return true;
        }
    }
    for (const auto& [handle, file] : openFiles) {
        if (file.path == path && !(file.shareMode & FILE_SHARE_DELETE)) {
            return true;
        }
    }
    return false;
}

bool IsFolder(const std::string& path) {
    return FactsOfHostPath(path).folder;
}

// The error of a name that is not there: the file alone, or its folder too.
DWORD NotFoundError(const std::string& path) {
    return IsFolder(FolderOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Gives a test the chance to act just before an operation touches the host file, for example to
// change the state or to stop the program there. CreateFileA calls it ahead of its sharing and
// existence checks, so these see what the hook has changed.
void NoteOperation(const char* operation, const std::string& path) {
    if (Files().beforeOperation) {
        Files().beforeOperation(operation, path);
    }
}

// What a file gives up is free again in a folder with a free-space budget.
void GiveBackSpace(const std::string& folder, uint64_t bytes) {
    // A folder without an entry has no limit, so there is nothing to count for it.
    auto budget = Files().freeSpace.find(folder);
    if (budget != Files().freeSpace.end()) {
        budget->second += bytes;
    }
}

DWORD ErrorOfErrno(int error) {
    // ENOENT becomes the error of a missing file only; a missing folder must be found before the
    // host call, as CreateFileA and MoveFileExA do. Errors not listed become ERROR_ACCESS_DENIED,
    // so a failed call does not report success through the last error.
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

off_t SizeOf(int descriptor) {
    struct stat info;
    // A failed fstat counts as an empty file; callers get no error from here.
    return fstat(descriptor, &info) == 0 ? static_cast<off_t>(info.st_size) : 0;
}

// The English texts of the system message table, as Windows gives them.
struct SystemText {
    DWORD id;
    const char* text;
};
// An id that is not listed makes FormatMessageA fail with ERROR_MR_MID_NOT_FOUND. The texts go out
// as they stand, with the line break at the end and with inserts such as %2 unreplaced; a '%' in a
// text also sets off the insert check there.
const SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_SHARING_VIOLATION,
     "The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_WRONG_DISK,
     "The wrong diskette is in the drive.\r\nInsert %2 (Volume Serial Number: %3) into drive "
     "%1.\r\n"},
    {ERROR_HANDLE_EOF, "Reached the end of the file.\r\n"},
    {ERROR_HANDLE_DISK_FULL, "The disk is full.\r\n"},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_NEGATIVE_SEEK,
     "An attempt was made to move the file pointer before the beginning of the file.\r\n"},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
    {ERROR_DIRECTORY, "The directory name is invalid.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, "Cannot find window class.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, "Class already exists.\r\n"},
};

const char* SystemTextOf(DWORD id) {
    for (const SystemText& entry : kSystemTexts) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return nullptr;
}

}  // namespace

// The one state that the test side sets up and the calls below consult. Being a local static, it
// is constructed on first use, so code running during static initialization can use it too.
FileSystemState& Files() {
    static FileSystemState state;
    return state;
}

// Leaves files as a power cut can: the length is kept, but what was written since the last flush
// reads as zeros. After 100 flushed bytes and 50 unflushed ones the file still has 150 bytes, the
// last 50 of them zero.
void LoseUnflushedWrites() {
    for (const auto& [path, ranges] : Files().unflushed) {
        const int descriptor = OpenHostFile(path, O_WRONLY);
        if (descriptor < 0) {
            continue;
        }
        const uint64_t size = static_cast<uint64_t>(SizeOf(descriptor));
        for (const auto& [offset, length] : ranges) {
            // The file may have been cut since the write. Zeros put beyond the present end would
            // make it grow again, so such a range is passed over.
            if (offset >= size) {
                continue;
            }
            // A range that crosses the end is clipped: offset 80 and length 50 in a file of 100
            // bytes give 20 zeros.
            const std::string zeros(std::min(length, size - offset), '\0');
            if (!WriteHostFileAt(descriptor, zeros.data(), zeros.size(), offset)) {
                break;
            }
        }
        close(descriptor);
    }
    // The loss happens once; a second call finds nothing to overwrite until there are new writes.
    Files().unflushed.clear();
}

std::string CurrentDirectory() {
    FileSystemState& files = Files();
    // Without a directory set, the host's is taken at the first use and then kept, so a later
    // change of the host's directory has no effect on relative names.
    if (files.currentDirectory.empty()) {
        files.currentDirectory = Normalized(HostCurrentFolder());
    }
    return files.currentDirectory;
}

// Turns a name into the absolute, normalized form that serves as key for open files, holds,
// budgets and unflushed ranges. With the current directory "/t/run", the name "..\log\a.txt"
// becomes "/t/log/a.txt".
std::string ResolvePath(const std::string& name) {
    std::string p = name;
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    // The backslashes must be gone by now, because RootLength knows only '/': "\a" would otherwise
    // pass for a relative name.
    if (RootLength(p) == 0) {
        p = CurrentDirectory() + "/" + p;
    }
    return Normalized(p);
}

// Counts file handles only. Serial handles have their own bookkeeping and are not in this map.
int OpenFileCount() {
    return static_cast<int>(openFiles.size());
}

}  // namespace sim

using namespace sim;

// The order of the checks decides which error the program sees when several apply: missing folder,
// folder instead of file, missing file, sharing, read-only folder. All of them come before the
// host open, which may create or truncate the file.
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD creation, DWORD flagsAndAttributes, HANDLE) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Device names must be sorted out before ResolvePath, which would make a file in the current
    // directory of them.
    if (IsSerialDeviceName(name)) {
        return OpenSerialDevice(name, access, shareMode, creation, flagsAndAttributes);
    }
    // A mode that is not simulated stops the run with a failure instead of an error code, which
    // the program might handle as an ordinary fault.
    if (creation != OPEN_ALWAYS && creation != OPEN_EXISTING && creation != CREATE_ALWAYS) {
        throw Failure(
            "CreateFileA: only OPEN_ALWAYS, OPEN_EXISTING and CREATE_ALWAYS are simulated");
    }
    const std::string path = ResolvePath(name);
    NoteOperation("CreateFileA", path);
    const bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
    // Asked here because the host reports a missing folder and a missing file with the same
    // ENOENT.
    if (!IsFolder(FolderOf(path))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const HostPathFacts info = FactsOfHostPath(path);
    const bool existed = info.exists;
    if (existed && info.folder) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!existed && creation == OPEN_EXISTING) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Comes before the truncation that CREATE_ALWAYS brings, so a refused open leaves the contents
    // as they are.
    if (!SharingAllows(path, access, shareMode, deleteOnClose)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    if ((access & GENERIC_WRITE) && Files().readOnlyFolders.count(FolderOf(path)) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // An access with neither generic bit also gets a read-only descriptor, but ReadFile and
    // WriteFile test the stored access and refuse such a handle.
    int flags = (access & GENERIC_READ) && (access & GENERIC_WRITE) ? O_RDWR
                : (access & GENERIC_WRITE)                          ? O_WRONLY
                                                                    : O_RDONLY;
    // This holds for a handle opened only for reading as well: with OPEN_ALWAYS a missing file
    // comes into being empty.
    if (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS) {
        flags |= O_CREAT;
    }
    if (creation == CREATE_ALWAYS) {
        flags |= O_TRUNC;
        if (existed) {
            // The truncation frees the old contents. With a budget of 10 bytes and an old file of
            // 30, the new contents may take 40.
            GiveBackSpace(FolderOf(path), info.size);
        }
    }
    const int descriptor = OpenHostFile(path, flags);
    if (descriptor < 0) {
        SetLastError(ErrorOfErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    OpenFile file;
    file.descriptor = descriptor;
    file.path = path;
    file.folder = FolderOf(path);
    file.access = access;
    file.shareMode = shareMode;
    file.deleteOnClose = deleteOnClose;
    const uintptr_t handle = nextHandle;
    nextHandle += 4;
    openFiles[handle] = file;
    // A log of successful opens in their order. A file opened twice appears twice; a refused open
    // does not appear.
    Files().opened.push_back(path);
    // OPEN_ALWAYS and CREATE_ALWAYS report whether the file was there before.
    SetLastError(existed && creation != OPEN_EXISTING ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handle);
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD method) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // Without the high half the distance is a signed 32-bit number, so -10 moves back by 10.
    int64_t move = distance;
    if (distanceHigh != nullptr) {
        // With the high half both parts form one signed 64-bit number and the low one loses its
        // sign: high -1 with low -10 is -10, but high 0 with low -1 is 4294967295.
        move = static_cast<int64_t>(
            (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
            static_cast<uint32_t>(distance));
    }
    int64_t base = 0;
    if (method == FILE_CURRENT) {
        // A move by nothing returns the present position.
        base = lseek(file->descriptor, 0, SEEK_CUR);
    } else if (method == FILE_END) {
        base = SizeOf(file->descriptor);
    } else if (method != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t position = base + move;
    // The pointer stays where it was. From the end of a 4-byte file, -10 would lead to -6 and
    // fails, while -4 leads to 0 and is allowed.
    if (position < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a place for the high half, the position must fit in the 32-bit result and differ
    // from 0xFFFFFFFF, which is INVALID_SET_FILE_POINTER.
    if (distanceHigh == nullptr && position > 0xFFFFFFFE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // A position beyond the end is allowed and does not change the size; only a later write or
    // SetEndOfFile makes the file grow.
    lseek(file->descriptor, position, SEEK_SET);
    if (distanceHigh != nullptr) {
        *distanceHigh = static_cast<LONG>(position >> 32);
    }
    // With a high half, a valid low half can equal INVALID_SET_FILE_POINTER. The caller then tells
    // success from failure by the last error, so an old one must not remain.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

// Cuts or extends the file to the handle's current position, so SetFilePointer has to come first.
// The position itself stays.
BOOL WINAPI SetEndOfFile(HANDLE handle) {
    OpenFile* file = FileForWriting(handle);
    if (file == nullptr) {
        return FALSE;
    }
    const off_t position = lseek(file->descriptor, 0, SEEK_CUR);
    const off_t size = SizeOf(file->descriptor);
    auto budget = Files().freeSpace.find(file->folder);
    if (budget != Files().freeSpace.end()) {
        // Only growth can fail for lack of space. With size 100, a move to 130 is refused when the
        // budget is 20, while a cut to 40 adds 60 to it. This check also keeps the unsigned sum
        // below from going under zero.
        if (position > size && static_cast<uint64_t>(position - size) > budget->second) {
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        // What a file gives up is free again; what it grows by is taken.
        budget->second =
            budget->second + static_cast<uint64_t>(size) - static_cast<uint64_t>(position);
    }
    if (ftruncate(file->descriptor, position) != 0) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
    OpenFile* file = FindFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // The size is split into two 32-bit halves. Without `sizeHigh` the upper one is lost to the
    // caller: a file of 4 GiB and 5 bytes reports 5.
    const uint64_t size = static_cast<uint64_t>(SizeOf(file->descriptor));
    if (sizeHigh != nullptr) {
        *sizeHigh = static_cast<DWORD>(size >> 32);
    }
    return static_cast<DWORD>(size);
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD count, LPDWORD written,
                      LPOVERLAPPED overlapped) {
    // Serial handles are not in openFiles, so FindFile would report them as invalid.
    if (IsSerialHandle(handle)) {
        return WriteSerial(handle, buffer, count, written, overlapped);
    }
    // For files the overlapped structure matters only in this check; the write starts at the
    // handle's position and is finished on return.
    if (written == nullptr && overlapped == nullptr) {
        throw Failure("WriteFile without overlapped structure needs the count-written pointer");
    }
    if (written != nullptr) {
        *written = 0;
    }
    OpenFile* file = FileForWriting(handle);
    if (file == nullptr) {
        return FALSE;
    }
    NoteOperation("WriteFile", file->path);
    uint64_t fits = count;
    auto budget = Files().freeSpace.find(file->folder);
    if (budget != Files().freeSpace.end()) {
        const uint64_t position = static_cast<uint64_t>(lseek(file->descriptor, 0, SEEK_CUR));
        const uint64_t size = static_cast<uint64_t>(SizeOf(file->descriptor));
        // Bytes that replace existing ones cost no space. With size 100, position 90, count 30 and
        // a budget of 5, 10 bytes overwrite and 15 fit in all; the budget falls to 0 and the call
        // fails with 15 written.
        const uint64_t overwrite = position < size ? std::min<uint64_t>(size - position, count) : 0;
        fits = std::min<uint64_t>(count, overwrite + budget->second);
        budget->second -= fits - overwrite;
    }
    const char* bytes = static_cast<const char*>(buffer);
    // Taken before the loop, since writing moves the position and the unflushed range needs its
    // start.
    const uint64_t start = static_cast<uint64_t>(lseek(file->descriptor, 0, SEEK_CUR));
    uint64_t done = 0;
    // The host may take fewer bytes than asked in one call, so the rest is offered again.
    while (done < fits) {
        const ssize_t n = write(file->descriptor, bytes + done, fits - done);
        if (n < 0) {
            SetLastError(ErrorOfErrno(errno));
            if (written != nullptr) {
                *written = static_cast<DWORD>(done);
            }
            return FALSE;
        }
        done += static_cast<uint64_t>(n);
    }
    // The range stays at risk in LoseUnflushedWrites until a flush of this path. A write of no
    // bytes leaves no entry.
    if (done > 0) {
        Files().unflushed[file->path].push_back({start, done});
    }
    if (written != nullptr) {
        *written = static_cast<DWORD>(done);
    }
    // What fitted is already in the file and counted in `written`; the caller gets a partial write
    // together with the error.
    if (done < count) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD count, LPDWORD read,
                     LPOVERLAPPED overlapped) {
    if (read == nullptr && overlapped == nullptr) {
        throw Failure("ReadFile without overlapped structure needs the count-read pointer");
    }
    if (read != nullptr) {
        *read = 0;
    }
    OpenFile* file = FindFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(file->access & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    char* bytes = static_cast<char*>(buffer);
    DWORD done = 0;
    // Goes on after short reads until the count is met or the file ends. Asking for 100 bytes with
    // 30 left gives TRUE and 30; at the end it gives TRUE and 0.
    while (done < count) {
        // The leading colons are needed because the parameter `read` hides the host's function.
        const ssize_t n = ::read(file->descriptor, bytes + done, count - done);
        if (n < 0) {
            SetLastError(ErrorOfErrno(errno));
            if (read != nullptr) {
                *read = done;
            }
            return FALSE;
        }
        if (n == 0) {
            break;  // the end of the file: a short count, no error
        }
        done += static_cast<DWORD>(n);
    }
    if (read != nullptr) {
        *read = done;
    }
    return TRUE;
}

// Nothing is sent to the host here. A flush means that the path's ranges are forgotten and so
// escape LoseUnflushedWrites, including those written through other handles of the same file.
BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    OpenFile* file = FileForWriting(handle);
    if (file == nullptr) {
        return FALSE;
    }
    NoteOperation("FlushFileBuffers", file->path);
    auto slow = Files().flushMilliseconds.find(file->folder);
    if (slow != Files().flushMilliseconds.end()) {
        // The path is copied so that nothing after the delay depends on `file`, whose entry ends
        // when the handle is closed.
        const std::string path = file->path;
        // The ranges are erased only after the time has passed, so until then the writes still
        // count as unflushed. The value is widened to 64 bits before the multiplication; 250 ms
        // become 250000.
        SpendOnThisThread(uint64_t{slow->second} * 1000);  // micros
        Files().unflushed.erase(path);
        return TRUE;
    }
    Files().unflushed.erase(file->path);
    return TRUE;
}

DWORD WINAPI GetFileAttributesA(LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string path = ResolvePath(name);
    const HostPathFacts info = FactsOfHostPath(path);
    if (!info.exists) {
        SetLastError(NotFoundError(path));
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only these two values are reported; a file set up as read-only by its folder does not show
    // it here.
    return info.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
}

// Both fail on a file that some handle holds without sharing delete, as the
// system refuses to take a file away from under an open handle.
BOOL WINAPI DeleteFileA(LPCSTR name) {
    // Also deals with a null, empty or missing name and sets its error, so such a call ends before
    // NoteOperation and the hook does not see it.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FALSE;
    }
    const std::string path = ResolvePath(name);
    NoteOperation("DeleteFileA", path);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (OpenWithoutDeleteSharing(path)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // Must be read before the deletion; afterwards there is no size left to give back.
    const uint64_t size = FactsOfHostPath(path).size;
    if (!DeleteHostFile(path)) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    // A new file of the same name would otherwise inherit the ranges and have its contents zeroed.
    Files().unflushed.erase(path);
    GiveBackSpace(FolderOf(path), size);
    return TRUE;
}

// A rename within the host file system, one step as on NTFS: the target is
// replaced whole or not at all.
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    const DWORD attributes = GetFileAttributesA(existing);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return FALSE;
    }
    if (target == nullptr || *target == '\0') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string from = ResolvePath(existing);
    const std::string to = ResolvePath(target);
    // Noted under the source's path, before the sharing checks and before the target is touched.
    NoteOperation("MoveFileExA", from);
    if (OpenWithoutDeleteSharing(from)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    const HostPathFacts info = FactsOfHostPath(to);
    if (info.exists) {
        if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // A target in use gives ERROR_ACCESS_DENIED, whereas a source in use gives
        // ERROR_SHARING_VIOLATION above.
        if (info.folder || OpenWithoutDeleteSharing(to)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        GiveBackSpace(FolderOf(to), info.size);
        // On FAT and exFAT the target goes first; the move follows it.
        if (Files().replaceByDeleteAndRename.count(FolderOf(to)) != 0) {
            // The hook called after this deletion sees the moment between the two steps: the
            // target is gone and the contents exist only under the source's name.
            DeleteHostFile(to);
            Files().unflushed.erase(to);
            NoteOperation("MoveFileExA.rename", from);
        }
    } else if (!IsFolder(FolderOf(to))) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (!RenameHostFile(from, to)) {
        SetLastError(ErrorOfErrno(errno));
        return FALSE;
    }
    // A rename is no flush. Extracting the node lets its key be changed without copying the
    // ranges, so they stay at risk under the new name.
    auto pending = Files().unflushed.extract(from);
    if (!pending.empty()) {
        pending.key() = to;
        Files().unflushed.insert(std::move(pending));
    }
    // Handles that share delete can be open during the move and follow the file. Later sharing
    // checks then find them under the new name, and their writes count against the new folder's
    // budget.
    for (auto& [handle, file] : openFiles) {
        if (file.path == from) {
            file.path = to;
            file.folder = FolderOf(to);
        }
    }
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE handle) {
    // The pseudo-handles of the current process and thread close without effect.
    const LONG_PTR value = reinterpret_cast<LONG_PTR>(handle);
    // -1 is also INVALID_HANDLE_VALUE, so closing the result of a failed CreateFileA reports
    // success.
    if (value == -1 || value == -2) {
        return TRUE;
    }
    if (IsSerialHandle(handle)) {
        return CloseSerial(handle);
    }
    OpenFile* file = FindFile(handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    NoteOperation("CloseHandle", file->path);
    // Closing is not flushing either: the path's unflushed ranges remain and can still be lost
    // after the handle is gone.
    close(file->descriptor);
    // Copied because `file` points into the entry that is erased below, and the folder is needed
    // after that.
    const std::string folder = file->folder;
    if (file->deleteOnClose) {
        DeleteHostFile(file->path);
    }
    openFiles.erase(reinterpret_cast<uintptr_t>(handle));
    // The handle is gone even when the close reports an error.
    auto error = Files().closeErrors.find(folder);
    if (error != Files().closeErrors.end()) {
        // The folder's entry stays in place, so later closes of its files fail in the same way.
        SetLastError(error->second);
        return FALSE;
    }
    return TRUE;
}

DWORD WINAPI GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    const std::string current = CurrentDirectory();
    const DWORD length = static_cast<DWORD>(current.size());
    // The result means two things: the length without the terminator after a copy, or the size
    // needed with it. "/t/run" has 6 characters, so a size of 6 copies nothing and returns 7,
    // while 7 copies and returns 6.
    if (buffer == nullptr || size <= length) {
        return length + 1;  // the size needed, with the terminator
    }
    std::memcpy(buffer, current.c_str(), length + 1);
    return length;
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR path) {
    if (path == nullptr || *path == '\0') {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // A relative path is resolved against the directory still in force. Each check below returns
    // before the assignment, so a failed call leaves that directory unchanged.
    const std::string target = ResolvePath(path);
    const HostPathFacts info = FactsOfHostPath(target);
    if (!info.exists) {
        SetLastError(NotFoundError(target));
        return FALSE;
    }
    if (!info.folder) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (!HostFolderEnterable(target)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Only the simulated directory changes; the host process stays in its own.
    Files().currentDirectory = target;
    return TRUE;
}

namespace {

// The host's names are UTF-8; the wide calls see them as UTF-16.
std::u16string Utf16Of(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow, and the mask below keeps its payload: 0x1F,
        // 0x0F or 0x07 for one, two or three. For C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        // The second condition keeps a sequence cut off at the end of the text from reading beyond
        // it.
        for (int k = 1; k <= extra && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += static_cast<size_t>(extra) + 1;
        // Codes above the 16-bit range need a surrogate pair. 0x1F600 less 0x10000 is 0xF600; its
        // upper part 0x3D gives D83D and its lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string Utf8Of(const char16_t* text) {
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t code = text[i];
        // Looking one unit ahead stays within the text: at the last unit it reads the terminating
        // 0, which is no low surrogate. D83D DE00 join to 0x1F600; a surrogate without its partner
        // is encoded by itself in three bytes.
        if (code >= 0xD800 && code < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        // The size of the code decides the number of bytes, with six bits in each one after the
        // first. 0xE9 needs two: 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

}  // namespace

DWORD WINAPI GetCurrentDirectoryW(DWORD size, LPWSTR buffer) {
    const std::u16string current = Utf16Of(CurrentDirectory());
    // Counted in UTF-16 units, not bytes, as are `size` and the result; only the copy below
    // converts to bytes.
    const DWORD length = static_cast<DWORD>(current.size());
    if (buffer == nullptr || size <= length) {
        return length + 1;
    }
    std::memcpy(buffer, current.c_str(), (length + 1) * sizeof(char16_t));
    return length;
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR path) {
    if (path == nullptr || *path == 0) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    // Goes through the narrow call so that both share the same checks, errors and stored UTF-8
    // path.
    return SetCurrentDirectoryA(Utf8Of(path).c_str());
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                            va_list* arguments) {
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
        throw Failure("FormatMessageA: only system message texts are simulated");
    }
    const char* text = SystemTextOf(messageId);
    if (text == nullptr) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    // IGNORE_INSERTS or an argument list lets the text pass; the arguments are not put into it.
    if (std::strchr(text, '%') != nullptr && !(flags & FORMAT_MESSAGE_IGNORE_INSERTS) &&
        arguments == nullptr) {
        // The system would read insert arguments that were never given.
        throw Failure(
            "FormatMessageA: a text with inserts, without arguments or "
            "FORMAT_MESSAGE_IGNORE_INSERTS");
    }
    const DWORD length = static_cast<DWORD>(std::strlen(text));
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        // When allocating, `size` is the least size of the buffer and not a limit. "Access is
        // denied." with its line break has 19 characters, so size 0 gives 20 bytes and size 256
        // gives 256.
        const size_t bytes = std::max<size_t>(length + 1, size);
        char* memory = new char[bytes];
        std::memcpy(memory, text, length + 1);
        localBuffers.insert(memory);
        // Goes up here and down in LocalFree, so a count above zero shows buffers the program has
        // not freed.
        ++Files().localAllocations;
        *reinterpret_cast<LPSTR*>(buffer) = memory;
        return length;
    }
    // The terminator needs a place too: a size equal to the length is too small, and nothing is
    // copied.
    if (buffer == nullptr || size <= length) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text, length + 1);
    return length;
}

// As in the system, null means success and the unchanged argument means failure.
HLOCAL WINAPI LocalFree(HLOCAL memory) {
    if (memory == nullptr) {
        return nullptr;
    }
    auto it = localBuffers.find(memory);
    // Catches a second free of the same buffer and memory that did not come from FormatMessageA,
    // before delete[] could touch it.
    if (it == localBuffers.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return memory;
    }
    // The cast restores the type used with new[] in FormatMessageA; the set holds only untyped
    // addresses.
    delete[] static_cast<char*>(memory);
    localBuffers.erase(it);
    --Files().localAllocations;
    return nullptr;
}

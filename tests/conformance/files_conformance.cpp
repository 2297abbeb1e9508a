// Files: the behaviours the checkpoint and its recovery rely on. A move
// replaces its target in one step, a file held open cannot be taken away, and
// a lock opened to be deleted on close keeps every other opener out and is
// gone once closed.
#include <string>

#include "conformance.h"

namespace {

const char kOld[] = "conformance-old.tmp";
const char kNew[] = "conformance-new.tmp";
const char kLock[] = "conformance-lock.tmp";

HANDLE OpenForWriting(const char* name, DWORD creation) {
    return CreateFileA(name, GENERIC_WRITE, 0, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WriteText(const char* name, const std::string& text) {
    HANDLE file = OpenForWriting(name, CREATE_ALWAYS);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// The file's bytes, read with one call that asks for more than there is.
std::string ReadText(const char* name) {
    HANDLE file =
        CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "(missing)";
    }
    char buffer[256];
    DWORD read = 0;
    const BOOL done = ReadFile(file, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(file);
    return done ? std::string(buffer, read) : "(unreadable)";
}

bool Missing(const char* name) {
    return GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES &&
           GetLastError() == ERROR_FILE_NOT_FOUND;
}

void CleanUp() {
    DeleteFileA(kOld);
    DeleteFileA(kNew);
    DeleteFileA(kLock);
}

}  // namespace

CONFORMANCE_CASE(MoveReplacesAnExistingFileWhole) {
    CleanUp();
    WriteText(kOld, "previous checkpoint");
    WriteText(kNew, "new");
    CHECK(!MoveFileExA(kNew, kOld, MOVEFILE_WRITE_THROUGH));
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CHECK(MoveFileExA(kNew, kOld, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    CHECK(ReadText(kOld) == "new");
    CHECK(Missing(kNew));
    CHECK(!MoveFileExA(kNew, kOld, MOVEFILE_REPLACE_EXISTING));
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CleanUp();
}

CONFORMANCE_CASE(FileHeldOpenCannotBeDeletedMovedOrReplaced) {
    CleanUp();
    WriteText(kOld, "held");
    WriteText(kNew, "new");
    HANDLE held = OpenForWriting(kOld, OPEN_EXISTING);
    CHECK(held != INVALID_HANDLE_VALUE);
    CHECK(!DeleteFileA(kOld));
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CHECK(!MoveFileExA(kOld, kLock, MOVEFILE_WRITE_THROUGH));
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CHECK(!MoveFileExA(kNew, kOld, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    CloseHandle(held);
    CHECK(ReadText(kOld) == "held");
    CHECK(ReadText(kNew) == "new");
    CHECK(DeleteFileA(kOld));
    CHECK(Missing(kOld));
    CHECK(!DeleteFileA(kOld));
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    CleanUp();
}

CONFORMANCE_CASE(LockDeletedOnCloseKeepsOtherOpenersOut) {
    CleanUp();
    HANDLE lock = CreateFileA(kLock, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    CHECK(lock != INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileA(kLock, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    CHECK(second == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CHECK(GetFileAttributesA(kLock) != INVALID_FILE_ATTRIBUTES);
    CloseHandle(lock);
    CHECK(Missing(kLock));
    CleanUp();
}

CONFORMANCE_CASE(CreateAlwaysEmptiesTheFileAndSaysItWasThere) {
    CleanUp();
    WriteText(kNew, "a longer text from before");
    HANDLE file = OpenForWriting(kNew, CREATE_ALWAYS);
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD written = 0;
    WriteFile(file, "short", 5, &written, nullptr);
    CloseHandle(file);
    CHECK(ReadText(kNew) == "short");
    CleanUp();
}

// A name reaches its file however it is spelled: with "." and ".." in it,
// with either slash, relative or from the current directory; and the current
// directory set with such a name comes back in its one spelling.
CONFORMANCE_CASE(NamesWithDotsAndEitherSlashReachTheSameFile) {
    CleanUp();
    WriteText(kNew, "spelled");
    char current[1024] = {};
    CHECK(GetCurrentDirectoryA(sizeof current, current) > 0);
    const std::string folder = current;
    const size_t last = folder.find_last_of("\\/");
    CHECK(last != std::string::npos);
    const std::string own = folder.substr(last + 1);
    for (const std::string& name :
         {std::string(".\\") + kNew, std::string("./") + kNew, folder + "\\.\\" + kNew,
          folder + "/../" + own + "/" + kNew, folder + "\\..\\" + own + "\\\\" + kNew}) {
        CHECK(ReadText(name.c_str()) == "spelled");
    }
    CHECK(SetCurrentDirectoryA((folder + "\\..\\" + own + "\\.").c_str()));
    char again[1024] = {};
    CHECK(GetCurrentDirectoryA(sizeof again, again) > 0);
    CHECK(std::string(again) == folder);
    CHECK(SetCurrentDirectoryA(folder.c_str()));
    CleanUp();
}

// The host's file calls (host_files.h) where the system is POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host_files.h"

namespace sim {

// Answers each host file call with its POSIX or standard library counterpart, passing UTF-8 paths
// through unchanged. Failures come back as plain return values, with errno left as the system call
// set it.
HostPathFacts FactsOfHostPath(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {true, S_ISDIR(info.st_mode), static_cast<uint64_t>(info.st_size)};
}

int OpenHostFile(const std::string& path, int flags) {
    // The mode 0644, less the umask, matters only when O_CREAT makes a new file.
    return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

bool WriteHostFileAt(int descriptor, const void* bytes, size_t count, uint64_t offset) {
    // Leaves the descriptor's own position where it was.
    return pwrite(descriptor, bytes, count, static_cast<off_t>(offset)) >= 0;
}

bool DeleteHostFile(const std::string& path) {
    return unlink(path.c_str()) == 0;
}

bool RenameHostFile(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool HostFolderEnterable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

std::string HostCurrentFolder() {
    return std::filesystem::current_path().string();
}

std::string MakeHostTempFolder() {
    // In the temp folder the tests use ($TMPDIR, else /tmp).
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. The string must be writable, because mkdtemp replaces the
    // X's in place and so leaves the real folder name in it.
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/maskface-sim-XXXXXX";
    return mkdtemp(name.data()) != nullptr ? name : std::string();
}

void RemoveHostFolderTree(const std::string& path) {
    std::error_code ignored;
    // The error_code overload reports failures there instead of throwing.
    std::filesystem::remove_all(path, ignored);
}

}  // namespace sim

// The host's own file calls behind the simulated files (files.cpp): the
// simulated desktop keeps a program's files as real files of the machine it
// runs on. Paths are UTF-8 with '/' between names; the calls set errno as
// the C library does.
//
// On the host they are the POSIX calls; on Windows (host_files_windows.cpp)
// the system's wide-character calls, so that a folder whose name has a
// letter like ø works under any code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

struct HostPathFacts {
    bool exists = false;
    bool folder = false;
    uint64_t size = 0;
};
HostPathFacts FactsOfHostPath(const std::string& path);

// open(2) with O_RDONLY, O_WRONLY or O_RDWR and O_CREAT or O_TRUNC; the
// descriptor is binary and not inherited by child processes. -1 on failure.
int OpenHostFile(const std::string& path, int flags);
// On Windows it moves the descriptor's position too.
bool WriteHostFileAt(int descriptor, const void* bytes, size_t count, uint64_t offset);
bool DeleteHostFile(const std::string& path);
// Replaces the target whole if it is there.
bool RenameHostFile(const std::string& from, const std::string& to);
// Whether the folder may be made the current directory.
bool HostFolderEnterable(const std::string& path);
// The process's current directory.
std::string HostCurrentFolder();
// A fresh empty folder in the temp folder, "" if none can be made; and the
// removal of a folder with all it holds.
std::string MakeHostTempFolder();
void RemoveHostFolderTree(const std::string& path);

}  // namespace sim

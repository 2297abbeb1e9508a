#include "common/output_guard.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "common/path_names.h"
#include "reading/session_log_reader.h"

namespace results_tool {

namespace {

namespace fs = std::filesystem;

// What a file is, whatever the name it is reached by: the volume and the
// file's number on it.
struct FileIdentity {
    bool exists = false;
    uint64_t volume = 0;
    uint64_t index = 0;

    bool operator==(const FileIdentity& other) const {
        return exists && other.exists && volume == other.volume && index == other.index;
    }
};

#ifdef _WIN32

FileIdentity IdentityOf(const fs::path& path) {
    FileIdentity identity;
    // No access asked and every sharing allowed: this opens a file another
    // program holds, and a folder (which needs backup semantics).
    const HANDLE file =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return identity;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(file, &info)) {
        identity.exists = true;
        identity.volume = info.dwVolumeSerialNumber;
        identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    CloseHandle(file);
    return identity;
}

// Names on Windows are one whatever their case.
fs::path::string_type Folded(const fs::path& name) {
    fs::path::string_type text = name.native();
    if (!text.empty()) {
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
    }
    return text;
}

#else

FileIdentity IdentityOf(const fs::path& path) {
    FileIdentity identity;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        identity.exists = true;
        identity.volume = static_cast<uint64_t>(info.st_dev);
        identity.index = static_cast<uint64_t>(info.st_ino);
    }
    return identity;
}

fs::path::string_type Folded(const fs::path& name) {
    return name.native();
}

#endif

// A name as the guard compares it: the file's identity where it exists;
// else its folder's identity and its own name; else, where the folder is
// missing too, its whole path as spelled.
struct FileKey {
    FileIdentity file;
    FileIdentity folder;
    fs::path::string_type name;
    fs::path::string_type spelled;
};

fs::path FolderOf(const fs::path& path) {
    const fs::path folder = path.parent_path();
    return folder.empty() ? fs::path(".") : folder;
}

// The whole path, absolute, without "." and "..", as the key spells it.
fs::path::string_type SpelledPath(const std::string& text) {
    std::error_code ec;
    fs::path path = fs::absolute(PathOfName(text), ec).lexically_normal();
    if (path.filename().empty()) {
        path = path.parent_path();
    }
    return Folded(path);
}

FileKey KeyOf(const std::string& text) {
    const fs::path path = PathOfName(text);
    FileKey key;
    key.file = IdentityOf(path);
    if (!key.file.exists) {
        key.folder = IdentityOf(FolderOf(path));
        key.name = Folded(path.filename());
        key.spelled = SpelledPath(text);
    }
    return key;
}

bool SameKey(const FileKey& a, const FileKey& b) {
    if (a.file.exists || b.file.exists) {
        return a.file == b.file;
    }
    if (a.folder.exists && b.folder.exists) {
        return a.folder == b.folder && a.name == b.name;
    }
    return a.spelled == b.spelled;
}

// The folders that hold the file, from its own up to the root, by identity;
// the file's existing part is followed through its links.
std::vector<FileIdentity> FoldersHolding(const std::string& text) {
    std::error_code ec;
    fs::path path = fs::weakly_canonical(fs::absolute(PathOfName(text), ec), ec);
    if (ec) {
        path = fs::absolute(PathOfName(text), ec).lexically_normal();
    }
    std::vector<FileIdentity> folders;
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        const FileIdentity identity = IdentityOf(folder);
        if (identity.exists) {
            folders.push_back(identity);
        }
        if (folder == folder.parent_path()) {
            break;
        }
    }
    return folders;
}

bool Holds(const std::vector<FileIdentity>& folders, const FileIdentity& folder) {
    for (const FileIdentity& each : folders) {
        if (each == folder) {
            return true;
        }
    }
    return false;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name the system stores for a name as typed: Windows drops trailing dots
// and spaces and reads what follows a colon as a stream of the file.
std::string StoredName(const std::string& fileName) {
    std::string name = fileName;
#ifdef _WIN32
    const size_t colon = name.find(':');
    if (colon != std::string::npos) {
        name.resize(colon);
    }
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
#endif
    for (char& c : name) {
        c = LowerAscii(c);
    }
    return name;
}

// The program file name an output would write over, or "".
std::string ProgramFileNameOf(const std::string& text) {
    const fs::path path = PathOfName(text);
    if (IsProgramFileName(NameOfPath(path.filename()))) {
        return NameOfPath(path.filename());
    }
    // A link to a program's file, or a short name of one.
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (!ec && IsProgramFileName(NameOfPath(real.filename()))) {
        return NameOfPath(real.filename());
    }
    return "";
}

}  // namespace

bool IsProgramFileName(const std::string& fileName) {
    const std::string name = StoredName(fileName);
    for (const char* own : {"results.bin", "results.txt", "results-interrupted.bin",
                            "results-sessions.csv", "results-frames.csv"}) {
        if (name == own) {
            return true;
        }
    }
    // The checkpoints, their side files, locks and the damaged ones kept aside.
    return name.rfind("results-checkpoint", 0) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    return a == b || SameKey(KeyOf(a), KeyOf(b));
}

std::vector<std::string> SessionLogsBeside(const std::vector<std::string>& resultsFiles) {
    std::vector<std::string> logs;
    for (const std::string& file : resultsFiles) {
        const std::string log = NameOfPath(PathOfName(file).parent_path() / kSessionLogFileName);
        bool known = false;
        for (const std::string& other : logs) {
            known = known || SameFile(other, log);
        }
        if (!known) {
            logs.push_back(log);
        }
    }
    return logs;
}

OutputGuard GuardOfReads(const std::vector<std::string>& files,
                         const std::vector<std::string>& namedLogs,
                         const std::vector<std::string>& frameLogs) {
    OutputGuard guard;
    for (const std::string& file : files) {
        guard.Read(file, "an input file");
    }
    // Each log beside an input is read when it exists, and is never written
    // over when it does not yet.
    for (const std::string& log : SessionLogsBeside(files)) {
        guard.Read(log, "a session log read");
    }
    for (const std::string& log : namedLogs) {
        guard.Read(log, "a session log read");
    }
    for (const std::string& log : frameLogs) {
        guard.Read(log, "a frame log read");
    }
    return guard;
}

void OutputGuard::Read(const std::string& path, const std::string& role) {
    reads_.push_back({path, role});
}

void OutputGuard::Output(const std::string& path, const std::string& label) {
    if (path.empty()) {
        return;  // an output not asked for
    }
    outputs_.push_back({path, label});
}

void OutputGuard::Folder(const std::string& path, const std::string& label) {
    if (path.empty()) {
        return;
    }
    folders_.push_back({path, label});
}

bool OutputGuard::Allows(std::ostream& err) const {
    struct Keyed {
        const Named* named;
        FileKey key;
    };
    std::vector<Keyed> reads;
    for (const Named& read : reads_) {
        reads.push_back({&read, KeyOf(read.path)});
    }
    std::vector<Keyed> outputs;
    for (const Named& output : outputs_) {
        outputs.push_back({&output, KeyOf(output.path)});
    }
    const auto refuse = [&](const Named& output, const std::string& complaint) {
        err << output.what << " " << output.path << ": " << complaint << "; nothing written\n";
        return false;
    };

    for (size_t k = 0; k < outputs.size(); ++k) {
        const Named& output = *outputs[k].named;
        const std::string programName = ProgramFileNameOf(output.path);
        if (!programName.empty()) {
            return refuse(output, programName + " is the name of a file the programs write");
        }
        const FileKey side = KeyOf(output.path + ".part");
        for (const Keyed& read : reads) {
            if (output.path == read.named->path || SameKey(outputs[k].key, read.key)) {
                return refuse(output, "is also " + read.named->what + ", " + read.named->path);
            }
            if (SameKey(side, read.key)) {
                return refuse(output, "its side file " + output.path + ".part is also " +
                                          read.named->what + ", " + read.named->path);
            }
        }
        for (size_t j = 0; j < k; ++j) {
            const Named& other = *outputs[j].named;
            if (output.path == other.path || SameKey(outputs[k].key, outputs[j].key)) {
                return refuse(output, "is also the file of " + other.what + ", " + other.path);
            }
        }
    }

    for (const Named& folder : folders_) {
        const FileKey key = KeyOf(folder.path);
        // A folder not made yet holds what its path leads to.
        const auto holdsOrIs = [&](const Named& file, const FileKey& fileKey) {
            if (folder.path == file.path || SameKey(key, fileKey)) {
                return true;
            }
            if (key.file.exists) {
                return Holds(FoldersHolding(file.path), key.file);
            }
            const fs::path::string_type inner = SpelledPath(file.path);
            return inner.size() > key.spelled.size() &&
                   inner.compare(0, key.spelled.size(), key.spelled) == 0 &&
                   fs::path::string_type(1, fs::path::preferred_separator) ==
                       inner.substr(key.spelled.size(), 1);
        };
        for (const Keyed& read : reads) {
            if (holdsOrIs(*read.named, read.key)) {
                return refuse(folder, "holds " + read.named->what + ", " + read.named->path);
            }
        }
        for (const Keyed& output : outputs) {
            if (holdsOrIs(*output.named, output.key)) {
                return refuse(
                    folder, "holds the file of " + output.named->what + ", " + output.named->path);
            }
        }
    }
    return true;
}

}  // namespace results_tool

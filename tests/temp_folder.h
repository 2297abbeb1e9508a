// Folders of a test's own in the temp folder ($TMPDIR, or /tmp where it is
// unset), so that a test run leaves nothing behind there.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

// A fresh folder maskface-WHAT-XXXXXX in the temp folder; the caller removes
// it (TempFolder does).
inline std::string MakeTempFolder(const std::string& what) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/maskface-" +
                       what + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("no temporary folder " + name);
    }
    return name;
}

// A fresh folder, removed with all it holds when the object goes, also when
// an assertion ends the test early. A child process forked from the test
// leaves the folder to the process that made it.
class TempFolder {
  public:
    explicit TempFolder(const std::string& what) : path_(MakeTempFolder(what)), owner_(getpid()) {}
    ~TempFolder() {
        if (getpid() == owner_) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // The path of a file or folder in it.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
    pid_t owner_;
};

// The process's current folder moved to a folder while the object lives, and
// back when it goes, also when an assertion ends the test early; for code
// that writes where the program was started.
class WorkingFolder {
  public:
    explicit WorkingFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(before_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

  private:
    std::filesystem::path before_;
};

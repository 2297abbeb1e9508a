// Each run (a condition at a dpi) goes on in a child process of its own: the
// program's state starts at zero in each, as at a real start. The children
// of one dpi run side by side and report through a pipe, a line a finding.
#include "layout_check.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "screen_fit.h"
#include "screen_walk.h"
#include "shell/entry.h"

namespace {

constexpr uint32_t kConditionCount = 6;
// The simulated screen at 96 dpi; at a higher dpi it grows with it, so that
// the layout box lies on it as on a lab's display of that dpi.
constexpr int kScreenWidth96 = 1280;
constexpr int kScreenHeight96 = 1024;

void WriteLine(int fd, char kind, const std::string& text) {
    std::string line = std::string(1, kind) + text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    for (size_t done = 0; done < line.size();) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

// The child's part: one run, its findings written to fd.
void RunOne(const std::string& catalogue, uint32_t condition, int dpi, int fd) {
    static char pool[kTextCount * (kTextRoom + 1)];
    CatalogueTexts texts = {};
    if (ReadTextCatalogue(catalogue.data(), catalogue.size(), pool, sizeof pool, texts.texts) !=
        CatalogueFault::none) {
        WriteLine(fd, 'F', "the catalogue cannot be read");
        return;
    }
    FitFindings findings;
    std::string failure;
    {
        sim::Driver driver;
        driver.facts().resources[{10, kTextCatalogueId}] =
            std::vector<uint8_t>(catalogue.begin(), catalogue.end());
        driver.facts().dpiX = dpi;
        driver.facts().dpiY = dpi;
        driver.facts().screenWidth = kScreenWidth96 * dpi / 96;
        driver.facts().screenHeight = kScreenHeight96 * dpi / 96;
        screen_walk::Observer observer;
        observer.screen = [&](const screen_walk::ShownScreen& screen) {
            CheckScreenFit(screen, Results.layoutBox, dpi, texts, findings);
        };
        observer.box = [&](const sim::MessageBoxRecord& box) {
            CheckBoxFit(box, Results.layoutBox, dpi, texts, findings);
        };
        try {
            driver.start(ProgramEntry);
            failure = screen_walk::WalkWholeRun(driver, condition, observer);
        } catch (const std::exception& refused) {
            failure = refused.what();
        }
    }
    for (const std::string& problem : findings.problems) {
        WriteLine(fd, 'P', problem);
    }
    for (uint32_t entry : findings.entriesSeen) {
        WriteLine(fd, 'S', std::to_string(entry));
    }
    if (!failure.empty()) {
        WriteLine(fd, 'F', failure);
    }
}

struct Child {
    pid_t pid = -1;
    int fd = -1;
    uint32_t condition = 0;
};

}  // namespace

bool LayoutCheckRunsHere() {
    return true;
}

std::vector<std::string> LayoutProblemsOf(const std::string& catalogue) {
    std::vector<std::string> problems;
    std::set<uint32_t> seen;
    auto add = [&](const std::string& problem) {
        if (std::find(problems.begin(), problems.end(), problem) == problems.end()) {
            problems.push_back(problem);
        }
    };
    for (const int dpi : kCheckedDpis) {
        std::vector<Child> children;
        std::fflush(nullptr);
        for (uint32_t condition = 1; condition <= kConditionCount; ++condition) {
            int pipeEnds[2];
            if (pipe(pipeEnds) != 0) {
                add("the layout check cannot start its runs (no pipe)");
                break;
            }
            const pid_t pid = fork();
            if (pid == 0) {
                close(pipeEnds[0]);
                RunOne(catalogue, condition, dpi, pipeEnds[1]);
                close(pipeEnds[1]);
                _exit(0);
            }
            close(pipeEnds[1]);
            if (pid < 0) {
                close(pipeEnds[0]);
                add("the layout check cannot start its runs (no process)");
                break;
            }
            children.push_back(Child{pid, pipeEnds[0], condition});
        }
        for (const Child& child : children) {
            std::string lines;
            char buffer[4096];
            for (ssize_t n; (n = read(child.fd, buffer, sizeof buffer)) > 0;) {
                lines.append(buffer, static_cast<size_t>(n));
            }
            close(child.fd);
            int status = 0;
            waitpid(child.pid, &status, 0);
            const std::string run = "the run of condition " + std::to_string(child.condition) +
                                    " at " + std::to_string(dpi) + " dpi";
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                add(run + " crashed");
            }
            for (size_t at = 0; at < lines.size();) {
                size_t end = lines.find('\n', at);
                if (end == std::string::npos) {
                    end = lines.size();
                }
                const std::string line = lines.substr(at, end - at);
                at = end + 1;
                if (line.empty()) {
                    continue;
                }
                const std::string text = line.substr(1);
                if (line[0] == 'P') {
                    add(text);
                } else if (line[0] == 'S') {
                    seen.insert(static_cast<uint32_t>(std::stoul(text)));
                } else {
                    add(run + " did not reach its end: " + text);
                }
            }
        }
    }
    for (uint32_t i = 0; i < kTextCount; ++i) {
        // The "press now" words are a picture's, not a control's.
        if (i != static_cast<uint32_t>(TextId::pressNowText) && seen.count(i) == 0) {
            add("[" + std::string(TextKeys[i].screen) + "] " + TextKeys[i].key +
                ": no screen of the layout check's runs showed it");
        }
    }
    return problems;
}

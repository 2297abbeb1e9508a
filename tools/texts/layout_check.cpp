// Each run (a condition at a dpi) goes on in a child process of its own
// (layout_runs.h). The runs of one dpi go side by side and report a line a
// finding.
#include "layout_check.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <set>

#include "layout_runs.h"
#include "screen_fit.h"
#include "screen_walk.h"
#include "shell/entry.h"

namespace {

// Lays out a translation's catalogue on simulated screens and turns what the runs find into a list
// of distinct problems. LayoutProblemsOf, in the parent, starts the six conditions of one dpi
// together and takes in their output before the next dpi. WriteLayoutRun, in a child, walks one
// run and writes its findings as lines whose first character is the kind: P a problem, S the
// number of an entry shown, F why the run broke off. The parent's loop takes these lines apart
// again, so both sides must change together.
constexpr uint32_t kConditionCount = 6;
// The simulated screen at 96 dpi; at a higher dpi it grows with it, so that
// the layout box lies on it as on a lab's display of that dpi.
constexpr int kScreenWidth96 = 1280;
constexpr int kScreenHeight96 = 1024;

// A newline inside the text becomes a space, since the parent splits the output at newlines and
// would take the rest for another finding.
void WriteLine(int fd, char kind, const std::string& text) {
    std::string line = std::string(1, kind) + text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    // write may take only part of the line, so the loop goes on from the first byte not yet
    // written.
    for (size_t done = 0; done < line.size();) {
        const auto n = write(fd, line.data() + done, static_cast<unsigned>(line.size() - done));
        if (n <= 0) {
            return;
        }
        done += static_cast<size_t>(n);
    }
}

}  // namespace

void WriteLayoutRun(const std::string& catalogue, uint32_t condition, int dpi, int fd) {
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
        // The walk has a scope of its own, so the driver is gone before the findings are written.
        sim::Driver driver;
        driver.facts().resources[{10, kTextCatalogueId}] =
            std::vector<uint8_t>(catalogue.begin(), catalogue.end());
        driver.facts().dpiX = dpi;
        driver.facts().dpiY = dpi;
        // Multiplying before dividing keeps the integer result exact: 1280 * 120 / 96 is 1600,
        // while 120 / 96 alone would be 1.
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
            // An exception ends only the walk: what the observer found up to then is still written
            // below.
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

int LayoutRunCommand(const std::vector<std::string>& args) {
    unsigned long condition = 0;
    unsigned long dpi = 0;
    try {
        if (args.size() == 3) {
            condition = std::stoul(args[1]);
            dpi = std::stoul(args[2]);
        }
    } catch (const std::exception&) {
        // Zero lies outside 1 to 6, so the test below turns away unreadable numbers just as it
        // does a wrong count of arguments.
        condition = 0;
    }
    if (condition < 1 || condition > kConditionCount ||
        std::find(std::begin(kCheckedDpis), std::end(kCheckedDpis), static_cast<int>(dpi)) ==
            std::end(kCheckedDpis)) {
        std::cerr << "maskface-texts: layout-run CONDITION DPI is the layout check's own\n";
        return 2;
    }
    PrepareLayoutRunChild();
    const std::string catalogue((std::istreambuf_iterator<char>(std::cin)),
                                std::istreambuf_iterator<char>());
    // WriteLayoutRun writes to descriptor 1 directly, past cout's buffer, so what cout holds must
    // go out first.
    std::cout.flush();
    WriteLayoutRun(catalogue, static_cast<uint32_t>(condition), static_cast<int>(dpi), 1);
    return 0;
}

// The entries seen are gathered over all dpis and conditions: one run that reports an entry is
// enough for it to count as shown.
std::vector<std::string> LayoutProblemsOf(const std::string& catalogue) {
    std::vector<std::string> problems;
    std::set<uint32_t> seen;
    auto add = [&](const std::string& problem) {
        // Several conditions may report the same problem; it is listed once, where it first turned
        // up.
        if (std::find(problems.begin(), problems.end(), problem) == problems.end()) {
            problems.push_back(problem);
        }
    };
    for (const int dpi : kCheckedDpis) {
        std::vector<LayoutRun> runs;
        for (uint32_t condition = 1; condition <= kConditionCount; ++condition) {
            runs.push_back(LayoutRun{condition, dpi});
        }
        const std::vector<LayoutRunOutput> outputs = RunLayoutRuns(catalogue, runs);
        for (size_t r = 0; r < runs.size(); ++r) {
            const LayoutRunOutput& output = outputs[r];
            const std::string run = "the run of condition " + std::to_string(runs[r].condition) +
                                    " at " + std::to_string(dpi) + " dpi";
            if (!output.startFailure.empty()) {
                add("the layout check cannot start " + run + " (" + output.startFailure + ")");
                continue;
            }
            if (!output.ended) {
                add(run + " crashed");
            }
            const std::string& lines = output.lines;
            for (size_t at = 0; at < lines.size();) {
                size_t end = lines.find('\n', at);
                if (end == std::string::npos) {
                    // Output that breaks off may leave a last line with no newline.
                    end = lines.size();
                }
                const std::string line = lines.substr(at, end - at);
                at = end + 1;
                if (line.empty()) {
                    continue;
                }
                const std::string text = line.substr(1);
                // At most five digits, so stoul can neither throw nor overflow: S12 marks entry
                // 12, while a line such as "Segmentation fault" is no entry and is reported whole.
                const bool entry = line[0] == 'S' && !text.empty() && text.size() < 6 &&
                                   text.find_first_not_of("0123456789") == std::string::npos;
                if (line[0] == 'P') {
                    add(text);
                } else if (entry) {
                    seen.insert(static_cast<uint32_t>(std::stoul(text)));
                } else {
                    // Its own failure, or what else the child wrote (a crash's
                    // report on Windows, whose standard error is the same pipe).
                    add(run + " did not reach its end: " + (line[0] == 'F' ? text : line));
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

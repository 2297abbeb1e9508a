// maskface-display-figures: the whole-run table of a run of condition 2 on
// the simulated display, with the bench's step costs (the timer's lateness
// and the drawing costs measured under Wine), one row per program.
//
//   maskface-display-figures [--rate HZ] [--compositor-delay-ms D]
//                            [--random-delay-ms] [--csv] [--no-header]
//
// --rate: the display's refresh (default 100; up to three decimals).
// --compositor-delay-ms: the compositor takes the window's content D ms after
// each vertical blank (default 0); with --random-delay-ms at random from 0 to
// D, drawn per refresh from a fixed seed, so each run gives the same table.
// --csv: the columns program,rate_hz,compositor_delay_ms,frames,off_nominal,
// counted_missed; without it the Markdown table of docs/timing.md. --no-header: the
// rows alone, for a table of several runs.
//
// Each program runs in a process of its own, as its state lives for the
// whole run: this one (built with the participant program) runs its row and
// starts maskface-display-figures-framelocked, beside it, for the other.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "build_variant.h"
#include "desktop/display_figures.h"

extern char** environ;

namespace {

constexpr char kUsage[] =
    "usage: maskface-display-figures [--rate HZ] [--compositor-delay-ms D] [--random-delay-ms] "
    "[--csv] [--no-header]\n";
constexpr char kCsvHeader[] =
    "program,rate_hz,compositor_delay_ms,frames,off_nominal,counted_missed\n";
constexpr char kTableHeader[] =
    "| Program | Rate | Compositor takes the content | Frames off nominal | Counted as missed | "
    "Stream (\"+\" to prompt) | Prompt on the screen after its drawing |\n"
    "|---|---|---|---|---|---|---|\n";

struct Options {
    display::FiguresDisplay shown;
    bool csv = false;
    bool header = true;
    bool ownRowOnly = false;  // --row: this program's row alone (the sibling's call)
};

// A decimal with up to three places, as thousandths; false if it is not one.
bool ParseThousandths(const char* text, uint64_t maximum, uint64_t& value) {
    uint64_t whole = 0;
    uint64_t fraction = 0;
    int places = -1;
    const char* p = text;
    if (*p == '\0') {
        return false;
    }
    for (; *p != '\0'; ++p) {
        if (*p == '.' && places < 0) {
            places = 0;
        } else if (*p >= '0' && *p <= '9' && places < 3) {
            if (places < 0) {
                whole = whole * 10 + static_cast<uint64_t>(*p - '0');
                if (whole > maximum) {
                    return false;
                }
            } else {
                fraction = fraction * 10 + static_cast<uint64_t>(*p - '0');
                ++places;
            }
        } else {
            return false;
        }
    }
    if (places == 0) {
        return false;  // "100." is not a number
    }
    for (; places < 3; ++places) {
        fraction *= 10;
    }
    value = whole * 1000 + fraction;
    return value <= maximum * 1000;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    uint64_t delayThousandths = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        uint64_t value = 0;
        if (arg == "--rate" && i + 1 < argc && ParseThousandths(argv[i + 1], 1000, value) &&
            value >= 20000) {
            options.shown.milliHz = static_cast<uint32_t>(value);
            ++i;
        } else if (arg == "--compositor-delay-ms" && i + 1 < argc &&
                   ParseThousandths(argv[i + 1], 1000, value)) {
            delayThousandths = value;
            ++i;
        } else if (arg == "--random-delay-ms") {
            options.shown.randomDelay = true;
        } else if (arg == "--csv") {
            options.csv = true;
        } else if (arg == "--no-header") {
            options.header = false;
        } else if (arg == "--row") {
            options.ownRowOnly = true;
        } else {
            return false;
        }
    }
    options.shown.compositorDelayMicros = delayThousandths;
    // Within the refresh: the compositor takes each refresh's content once.
    const uint64_t periodMicros = 1000000000ull / options.shown.milliHz;
    return options.shown.compositorDelayMicros < periodMicros;
}

// 100, 99.98, 0.7: thousandths without the trailing zeros.
std::string Decimal(uint64_t thousandths) {
    std::string text = std::to_string(thousandths / 1000);
    if (thousandths % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, "%03u", static_cast<unsigned>(thousandths % 1000));
        std::string f = fraction;
        while (f.back() == '0') {
            f.pop_back();
        }
        text += "." + f;
    }
    return text;
}

std::string DelayCell(const display::FiguresDisplay& shown) {
    const std::string delay = Decimal(shown.compositorDelayMicros);
    return shown.randomDelay ? "0-" + delay : delay;
}

std::string DelayText(const display::FiguresDisplay& shown) {
    if (shown.compositorDelayMicros == 0) {
        return "at the blank";
    }
    const std::string delay = Decimal(shown.compositorDelayMicros);
    return shown.randomDelay ? "0 to " + delay + " ms after, at random" : delay + " ms after";
}

std::string StreamText(const display::FrameCounts& counts) {
    std::string text;
    size_t i = 0;
    for (const auto& entry : counts.streamRefreshes) {
        text += (i == 0                                   ? ""
                 : i + 1 == counts.streamRefreshes.size() ? " or "
                                                          : ", ") +
                std::to_string(entry.first);
        ++i;
    }
    return text + " refreshes";
}

std::string Milliseconds(uint64_t micros) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(micros) / 1000.0);
    return text;
}

std::string Row(const Options& options, const display::RunFigures& figures) {
    const char* program = kFrameLocked ? "maskface-framelocked" : "maskface";
    const display::FrameCounts& c = figures.counts;
    const std::string rate = Decimal(options.shown.milliHz);
    if (options.csv) {
        if (figures.refused) {
            return std::string(program) + "," + rate + "," + DelayCell(options.shown) +
                   ",0,refused,\n";
        }
        const std::string counted = kFrameLocked ? std::to_string(figures.countedMissed) : "";
        return std::string(program) + "," + rate + "," + DelayCell(options.shown) + "," +
               std::to_string(c.frames) + "," + std::to_string(c.offNominal) + "," + counted + "\n";
    }
    std::string row = "| `" + std::string(program) + ".exe` | " + rate + " Hz | " +
                      DelayText(options.shown) + " | ";
    if (figures.refused) {
        return row + "refuses the rate | | | |\n";
    }
    char off[64];
    std::snprintf(off, sizeof off, "%u of %u (%.1f %%)", c.offNominal, c.frames,
                  c.frames != 0 ? 100.0 * c.offNominal / c.frames : 0.0);
    row += std::string(off) + " | ";
    row += kFrameLocked ? std::to_string(figures.countedMissed) : std::string("not counted");
    row += " | " + StreamText(c) + " | ";
    if (c.prompts != 0) {
        row += Milliseconds(c.promptOffsetSumMicros / c.prompts) + " ms (" +
               Milliseconds(c.promptOffsetMinMicros) + " to " +
               Milliseconds(c.promptOffsetMaxMicros) + ")";
    }
    return row + " |\n";
}

// This program's row: the run, with the scripted participant's checks
// collected; a run that fails one gives no figures.
bool OwnRow(const Options& options, std::string& row) {
    ::testing::TestPartResultArray failures;
    display::RunFigures figures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        sim::Driver driver;
        figures = display::RunConditionTwo(driver, options.shown);
    }
    if (failures.size() != 0) {
        for (int i = 0; i < failures.size(); ++i) {
            std::fprintf(stderr, "%s:%d: %s\n", failures.GetTestPartResult(i).file_name(),
                         failures.GetTestPartResult(i).line_number(),
                         failures.GetTestPartResult(i).message());
        }
        std::fprintf(stderr,
                     "maskface-display-figures: the run did not go as the participant did it\n");
        return false;
    }
    row = Row(options, figures);
    return true;
}

// The frame-locked program's row, from its own build beside this one.
bool SiblingRow(char** argv, std::string& row) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string sibling =
        (self.parent_path() / "maskface-display-figures-framelocked").string();
    std::vector<char*> args;
    args.push_back(const_cast<char*>(sibling.c_str()));
    std::string rowFlag = "--row";
    args.push_back(rowFlag.data());
    for (char** a = argv + 1; *a != nullptr; ++a) {
        args.push_back(*a);
    }
    args.push_back(nullptr);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, sibling.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        std::fprintf(stderr, "maskface-display-figures: cannot start %s\n", sibling.c_str());
        return false;
    }
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        row.append(buffer, static_cast<size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        std::fputs("  --rate: 20 to 1000 Hz; --compositor-delay-ms: less than one refresh\n",
                   stderr);
        return 2;
    }
    std::string own;
    if (!OwnRow(options, own)) {
        return 1;
    }
    if (options.ownRowOnly) {
        std::fputs(own.c_str(), stdout);
        return 0;
    }
    std::string other;
    if (!SiblingRow(argv, other)) {
        return 1;
    }
    if (options.header) {
        std::fputs(options.csv ? kCsvHeader : kTableHeader, stdout);
    }
    std::fputs(own.c_str(), stdout);
    std::fputs(other.c_str(), stdout);
    return 0;
}

// The layout check's runs, each in a child process of its own: the
// program's state starts at zero in each, as at a real start. On POSIX the
// tool forks; on Windows it starts itself with the internal command
// `layout-run CONDITION DPI`, the catalogue on its standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LayoutRun {
    uint32_t condition = 0;
    int dpi = 96;
};

struct LayoutRunOutput {
    bool ended = false;        // the child ended by itself with status 0
    std::string lines;         // what it wrote, a line a finding
    std::string startFailure;  // why it could not be started, if it was not
};

// Runs them side by side and collects what each wrote.
std::vector<LayoutRunOutput> RunLayoutRuns(const std::string& catalogue,
                                           const std::vector<LayoutRun>& runs);

// The child's part (layout_check.cpp): one run, its findings written as
// lines to the descriptor.
void WriteLayoutRun(const std::string& catalogue, uint32_t condition, int dpi, int fd);

// The internal command: the catalogue read from standard input, the
// findings written to standard output. The exit status: 0 ran, 2 a wrong
// command line.
int LayoutRunCommand(const std::vector<std::string>& args);

// The child's process made ready (Windows): standard input and output as
// bytes, with no line ends translated, and no crash box to wait for an
// answer if the run fails hard (the check names the run as crashed).
void PrepareLayoutRunChild();

// The layout check's runs as forked children (layout_runs.h).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "layout_runs.h"

namespace {

// Forks a child for each run and gathers its findings through a pipe. The children are all started
// before the first is read, so they work side by side, and outputs keep the order of the runs. A
// pid of -1 marks a run that did not start.
struct Child {
    pid_t pid = -1;
    int fd = -1;
};

}  // namespace

std::vector<LayoutRunOutput> RunLayoutRuns(const std::string& catalogue,
                                           const std::vector<LayoutRun>& runs) {
    std::vector<LayoutRunOutput> outputs(runs.size());
    std::vector<Child> children(runs.size());
    std::fflush(nullptr);
    for (size_t i = 0; i < runs.size(); ++i) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            outputs[i].startFailure = "no pipe";
            continue;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            WriteLayoutRun(catalogue, runs[i].condition, runs[i].dpi, pipeEnds[1]);
            close(pipeEnds[1]);
            // _exit leaves out the exit handlers and stdio buffers copied from the parent.
            _exit(0);
        }
        // While the parent held this end open, its read would never see the end of the output.
        close(pipeEnds[1]);
        if (pid < 0) {
            close(pipeEnds[0]);
            outputs[i].startFailure = "no process";
            continue;
        }
        children[i] = Child{pid, pipeEnds[0]};
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (children[i].pid < 0) {
            continue;
        }
        char buffer[4096];
        // Read to the end before waitpid: a child blocked on a full pipe could not exit.
        for (ssize_t n; (n = read(children[i].fd, buffer, sizeof buffer)) > 0;) {
            outputs[i].lines.append(buffer, static_cast<size_t>(n));
        }
        close(children[i].fd);
        int status = 0;
        waitpid(children[i].pid, &status, 0);
        outputs[i].ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return outputs;
}

void PrepareLayoutRunChild() {}

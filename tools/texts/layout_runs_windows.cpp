// The layout check's runs as child processes of the tool itself
// (layout_runs.h), on Windows, where there is no fork. Each child gets its
// own two pipes and inherits nothing else: the parent makes a child's ends
// inheritable just for its start and closes them at once, so no later child
// can hold them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <string>

#include "layout_runs.h"

namespace {

struct Child {
    HANDLE process = nullptr;
    HANDLE output = nullptr;  // the parent's end of the child's standard output
};

std::wstring OwnProgram() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

// Starts one run; the problem if it cannot be started.
std::string Start(const std::wstring& program, const std::string& catalogue, const LayoutRun& run,
                  Child& child) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (CreatePipe(&inputRead, &inputWrite, &inheritable, 64 * 1024) == FALSE) {
        return "no pipe";
    }
    if (CreatePipe(&outputRead, &outputWrite, &inheritable, 64 * 1024) == FALSE) {
        CloseHandle(inputRead);
        CloseHandle(inputWrite);
        return "no pipe";
    }
    // The parent's ends stay its own.
    SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

    // The program's path quoted (it may hold spaces); the rest is digits.
    std::wstring commandLine = L"\"" + program + L"\" layout-run " +
                               std::to_wstring(run.condition) + L" " + std::to_wstring(run.dpi);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION started = {};
    const BOOL ok = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW, nullptr, nullptr, &startup, &started);
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    if (ok == FALSE) {
        CloseHandle(inputWrite);
        CloseHandle(outputRead);
        return "no process (error " + std::to_string(GetLastError()) + ")";
    }
    CloseHandle(started.hThread);
    // The catalogue is a few kilobytes: the pipe holds it whole.
    for (size_t done = 0; done < catalogue.size();) {
        DWORD written = 0;
        if (WriteFile(inputWrite, catalogue.data() + done,
                      static_cast<DWORD>(catalogue.size() - done), &written, nullptr) == FALSE) {
            break;
        }
        done += written;
    }
    CloseHandle(inputWrite);
    child.process = started.hProcess;
    child.output = outputRead;
    return {};
}

}  // namespace

std::vector<LayoutRunOutput> RunLayoutRuns(const std::string& catalogue,
                                           const std::vector<LayoutRun>& runs) {
    std::vector<LayoutRunOutput> outputs(runs.size());
    std::vector<Child> children(runs.size());
    const std::wstring program = OwnProgram();
    for (size_t i = 0; i < runs.size(); ++i) {
        outputs[i].startFailure = Start(program, catalogue, runs[i], children[i]);
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        if (children[i].process == nullptr) {
            continue;
        }
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(children[i].output, buffer, sizeof buffer, &read, nullptr) != FALSE &&
               read > 0) {
            outputs[i].lines.append(buffer, read);
        }
        CloseHandle(children[i].output);
        WaitForSingleObject(children[i].process, INFINITE);
        DWORD status = 1;
        GetExitCodeProcess(children[i].process, &status);
        CloseHandle(children[i].process);
        outputs[i].ended = status == 0;
    }
    return outputs;
}

void PrepareLayoutRunChild() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    _setmode(0, _O_BINARY);
    _setmode(1, _O_BINARY);
}

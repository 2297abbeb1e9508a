// maskface-timingcheck: the trial engine of the experiment with the timing
// trace and no participant. It waits for the display's vertical blanks for a
// second, runs three of the experiment's blocks (64 trials with 80 ms and
// 40 ms faces) with a quarter second of vertical blanks after each, and where
// the measured rate fits the schedule 16 trials paced by refreshes; then it
// reports the display's refresh (nominal and measured), the timer's period,
// the display's scaling (whether the pictures are shown pixel for pixel), the
// achieved duration of every kind of step and the refreshes for which the
// display showed it, on screen and in a report beside the program named for
// the check's date and time (maskface-timingcheck-2026-12-19-084107.txt),
// which keeps the earlier ones. Its exit status tells the verdict (0 OK, 1 a
// figure to check, 2 no report written).
//
// With --photodiode every step draws a 64 x 64 pixel square in the top-left
// corner of the screen, white with each face frame and black with every other
// step, for a light sensor on the screen; with --trigger-port as well it flips
// with each step that sends a code instead.
#include <cstring>
#include <cwchar>

#include "check_script.h"
#include "content/content.h"
#include "display_check.h"
#include "maskface_version.h"
#include "platform/windows_api.h"
#include "results/results_record.h"
#include "results/run_provenance.h"
#include "shell/entry.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "timing_figures.h"
#include "timing_run.h"
#include "trials/block_state.h"

namespace {

constexpr size_t kReportNameRoom = 64;

double Work[kTraceRoom];
DisplayCheck Display;
char Report[8192];
char Summary[4096];
// The report's path for the system (wide, so that a folder with any letters
// is found, "Badanie łódź" too) and as the box shows it (ANSI code page).
wchar_t ReportFile[MAX_PATH + kReportNameRoom];
char ReportPath[2 * (MAX_PATH + kReportNameRoom)];
// When the check began, for the report's name and head.
SYSTEMTIME Began;
char BeganText[32];
int ExitStatus = kCheckNoReport;
bool PhotodiodeOn;

// --photodiode among the arguments; the others (the trigger port's options)
// are read where they belong, and any other is ignored, as the programs do.
void ReadCommandLine() {
    const char* at = GetCommandLineA();
    // The program's own name first, quoted or not.
    if (*at == '"') {
        at = std::strchr(at + 1, '"');
        at = at != nullptr ? at + 1 : "";
    } else {
        while (*at != '\0' && *at != ' ' && *at != '\t') {
            ++at;
        }
    }
    constexpr char kOption[] = "--photodiode";
    constexpr size_t kLength = sizeof kOption - 1;
    for (;;) {
        while (*at == ' ' || *at == '\t') {
            ++at;
        }
        if (*at == '\0') {
            return;
        }
        const char* word = at;
        while (*at != '\0' && *at != ' ' && *at != '\t') {
            ++at;
        }
        if (static_cast<size_t>(at - word) == kLength &&
            std::strncmp(word, kOption, kLength) == 0) {
            PhotodiodeOn = true;
        }
    }
}

void BeginCheck() {
    ReadCommandLine();
    GetLocalTime(&Began);
    FormatText(BeganText, "%04u-%02u-%02u %02u:%02u:%02u", Began.wYear, Began.wMonth, Began.wDay,
               Began.wHour, Began.wMinute, Began.wSecond);
    if (PhotodiodeOn) {
        StepDrawnHook = DrawPhotodiodePatch;
    }
    TimingBlocksWanted = kTimerPacedBlocks;
    BeginTimingRun();
}

// The report goes beside the program, whatever the working folder, under a
// name of its own: one already there (an earlier check in the same second)
// is never written over. Returns false if it could not be written whole.
bool WriteReport(const char* text, size_t length) {
    const DWORD n = GetModuleFileNameW(nullptr, ReportFile, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return false;
    }
    wchar_t* slash = std::wcsrchr(ReportFile, L'\\');
    wchar_t* name = slash != nullptr ? slash + 1 : ReportFile;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (uint32_t attempt = 1; attempt <= 99 && file == INVALID_HANDLE_VALUE; ++attempt) {
        char reportName[kReportNameRoom];
        const size_t nameLength =
            ReportFileName(Began.wYear, Began.wMonth, Began.wDay, Began.wHour, Began.wMinute,
                           Began.wSecond, attempt, reportName, sizeof reportName);
        if (nameLength == 0) {
            return false;
        }
        for (size_t k = 0; k <= nameLength; ++k) {  // with its terminating zero
            name[k] = static_cast<wchar_t>(reportName[k]);
        }
        file = CreateFileW(ReportFile, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
            return false;
        }
    }
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    if (WideCharToMultiByte(CP_ACP, 0, ReportFile, -1, ReportPath, sizeof ReportPath, nullptr,
                            nullptr) == 0) {
        ReportPath[0] = '\0';
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    return wrote && closed && written == length;
}

// The PC's name and the primary display adapter's, in the ANSI code page.
char ComputerName[MAX_COMPUTERNAME_LENGTH + 1];
char AdapterName[128];

void ReadWhereTheCheckRuns() {
    DWORD size = sizeof ComputerName;
    if (!GetComputerNameA(ComputerName, &size)) {
        ComputerName[0] = '\0';
    }
    DISPLAY_DEVICEA device = {};
    device.cb = sizeof device;
    AdapterName[0] = '\0';
    for (DWORD i = 0; EnumDisplayDevicesA(nullptr, i, &device, 0); ++i) {
        if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
            std::strncpy(AdapterName, device.DeviceString, sizeof AdapterName - 1);
            AdapterName[sizeof AdapterName - 1] = '\0';
            break;
        }
    }
}

// The whole report goes to the file; the screen gets the verdicts in short
// lines, which a message box shows legibly.
void ShowReport() {
    SummariseDisplay(TraceRecords, TraceCount, kTimerPacedBlocks, Display);
    TimingFigures figures;
    SummariseTrace(TraceRecords, Display.timerPacedRecords, TraceFrequency(), Work, figures);
    const CheckFacts facts{
        .refreshHz = GetDeviceCaps(WindowDC, VREFRESH),
        .periodMin = Results.timeCaps.wPeriodMin,
        .periodMax = Results.timeCaps.wPeriodMax,
        .dpiX = GetDeviceCaps(WindowDC, LOGPIXELSX),
        .dpiY = GetDeviceCaps(WindowDC, LOGPIXELSY),
        .dpiAware = IsProcessDPIAware() != FALSE,
        .version = MASKFACE_VERSION,
        .display = &Display.timing,
        .when = BeganText,
        .computer = ComputerName,
        .adapter = AdapterName,
        .width = GetDeviceCaps(WindowDC, HORZRES),
        .height = GetDeviceCaps(WindowDC, VERTRES),
        .photodiode = PhotodiodeOn,
        .photodiodeFlipsWithCodes = PhotodiodeOn && CurrentProvenance.triggerPort != 0,
    };
    ReadWhereTheCheckRuns();
    const size_t length = FormatReport(facts, figures, Report, sizeof Report);
    const bool written = WriteReport(Report, length);
    ExitStatus = CheckStatus(CheckVerdict(facts, figures), written);
    FormatSummary(facts, figures, written ? ReportPath : nullptr, Summary, sizeof Summary);
    StopDismissingBoxes();
    MessageBoxA(MainWindow, Summary, "maskface timing check",
                MB_OK | MB_SYSTEMMODAL | (written ? MB_ICONINFORMATION : MB_ICONWARNING));
    ArmSequencerTick(kTickAtStart);
}

// The window closes as the sequencer's close would, then the program ends
// with the verdict's status.
void CloseWithStatus() {
    CloseStep();
    ExitProcess(static_cast<UINT>(ExitStatus));
}

constexpr auto kCheckScript = CheckScript(BeginCheck, ShowReport, CloseWithStatus);

}  // namespace

// The program's entry, with the check's steps in place of the experiment's.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RunOwnSteps(kCheckScript.data());
    ProgramEntry();
}

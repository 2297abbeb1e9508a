// maskface-timingcheck: the trial engine of the experiment with the timing
// trace and no participant. It waits for the display's vertical blanks for a
// second, runs three of the experiment's blocks (64 trials with 80 ms and
// 40 ms faces) with a quarter second of vertical blanks after each, and where
// the measured rate fits the schedule 16 trials paced by refreshes; then it
// reports the display's refresh (nominal and measured), the timer's period,
// the display's scaling (whether the pictures are shown pixel for pixel), the
// achieved duration of every kind of step and the refreshes for which the
// display showed it, on screen and in maskface-timingcheck.txt beside the
// program.
#include <cstring>
#include <cwchar>

#include "check_script.h"
#include "content/content.h"
#include "display_check.h"
#include "maskface_version.h"
#include "platform/windows_api.h"
#include "results/results_record.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "timing_figures.h"
#include "timing_run.h"

namespace {

constexpr char kReportName[] = "maskface-timingcheck.txt";

double Work[kTraceRoom];
DisplayCheck Display;
char Report[8192];
char Summary[4096];
// The report's path for the system (wide, so that a folder with any letters
// is found, "Badanie łódź" too) and as the box shows it (ANSI code page).
wchar_t ReportFile[MAX_PATH + sizeof kReportName];
char ReportPath[2 * (MAX_PATH + sizeof kReportName)];

void BeginCheck() {
    TimingBlocksWanted = kTimerPacedBlocks;
    BeginTimingRun();
}

// The report goes beside the program, whatever the working folder. Returns
// false if it could not be written whole.
bool WriteReport(const char* text, size_t length) {
    const DWORD n = GetModuleFileNameW(nullptr, ReportFile, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) {
        return false;
    }
    wchar_t* slash = std::wcsrchr(ReportFile, L'\\');
    wchar_t* name = slash != nullptr ? slash + 1 : ReportFile;
    for (size_t k = 0; k < sizeof kReportName; ++k) {  // with its terminating zero
        name[k] = static_cast<wchar_t>(kReportName[k]);
    }
    if (WideCharToMultiByte(CP_ACP, 0, ReportFile, -1, ReportPath, sizeof ReportPath, nullptr,
                            nullptr) == 0) {
        ReportPath[0] = '\0';
    }
    HANDLE file = CreateFileW(ReportFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    return wrote && closed && written == length;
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
    };
    const size_t length = FormatReport(facts, figures, Report, sizeof Report);
    const bool written = WriteReport(Report, length);
    FormatSummary(facts, figures, written ? ReportPath : nullptr, Summary, sizeof Summary);
    StopDismissingBoxes();
    MessageBoxA(MainWindow, Summary, "maskface timing check",
                MB_OK | MB_SYSTEMMODAL | (written ? MB_ICONINFORMATION : MB_ICONWARNING));
    ArmSequencerTick(kTickAtStart);
}

constexpr auto kCheckScript = CheckScript(BeginCheck, ShowReport);

}  // namespace

const ScreenEntry* const ConditionTable[kConditionCount + 2] = {
    kCheckScript.data(), kCheckScript.data(), kCheckScript.data(), kCheckScript.data(),
    kCheckScript.data(), kCheckScript.data(), kCheckScript.data(), nullptr,
};

uint32_t DesignAreaAt(uint32_t, uint32_t) {
    return 1;
}

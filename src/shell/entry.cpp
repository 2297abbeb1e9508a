#include "shell/entry.h"

#include "platform/windows_api.h"
#include "results/checkpoint.h"
#include "results/results_record.h"
#include "screens/screen_texts.h"
#include "shell/main_window.h"
#include "shell/sequencer.h"
#include "shell/trigger_port.h"
#include "trials/frame_pacing.h"

void ProgramEntry() {
    // The texts the screens show; a program without them ends here.
    LoadScreenTexts();
    // The frame-locked program first makes sure the display's refresh can
    // pace the schedule, and otherwise ends before anything is written.
    CheckDisplayForPacing();
    // A lab that records event codes learns at once if their port is missing.
    OpenTriggerPortFromCommandLine();

    // A run that was killed or lost its power in this folder left its
    // checkpoint; it is safe in the recovered runs' file before anything of
    // this run happens.
    RecoverInterruptedRun();

    // All program state is static and starts at zero; the record is zeroed
    // again here as it receives the start-of-run facts.
    initResultsRecord();

    // Start from an empty clipboard, whatever it held before; the calls are
    // made whether or not the clipboard could be opened.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();

    CreateMainWindow();
    // Before the selector: the experimenter learns if this run is unprotected.
    WarnIfRunUnprotected();
    ArmSequencerTick(kTickAtStart);

    while (GetMessageA(&LoopMessage, nullptr, 0, 0)) {
        TranslateMessage(&LoopMessage);
        DispatchMessageA(&LoopMessage);
    }
    ExitProcess(static_cast<UINT>(LoopMessage.wParam));
}

// A trial block's set-up and teardown: bitmaps, order, controls, priorities,
// timer period, instructions and the first event; and the way back to the
// sequencer.
#include "trials/trial_block.h"

#include <initializer_list>

#include "build_variant.h"
#include "operator/operator_tools.h"
#include "screens/control_builder.h"
#include "screens/layout.h"
#include "screens/screen_texts.h"
#include "shell/main_window.h"
#include "trials/block_state.h"
#include "trials/frame_pacing.h"
#include "trials/random_order.h"
#include "trials/step_codes.h"
#include "trials/stream_frames.h"
#include "trials/timing_trace.h"

const uint32_t MaskIds[] = {1000, 1001, 1002, 1003, 1004, 0};
const uint32_t FaceIds[] = {2000, 2001, 2002, 2003, 2004, 2005, 2006, 2007, 0};
HBITMAP MaskBitmaps[kBitmapTableSize];
HBITMAP FaceBitmaps[kBitmapTableSize];
uint32_t noiseMaskCount;

const TrialBlockRecord* blockRecord;
uint32_t trialPos;
uint32_t frameTick;
uint32_t responseOpen;
std::atomic<uint32_t> pendingEvent;
bool trialAnswered;
uint32_t rtSum;
uint32_t trialsDone;
uint32_t firstCorrect;
const TrialSpec* trialListCopy[kTrialListRoom];
uint32_t blockOrder[kTrialListRoom];
uint32_t blockKeys[kTrialListRoom];

namespace {

// The process and thread priorities found at set-up, given back at teardown.
HANDLE savedProcess;
DWORD savedPriorityClass;
HANDLE savedThread;
int savedThreadPriority;

constexpr DWORD kLabelStyle = WS_CHILD | WS_VISIBLE | SS_CENTER;
constexpr DWORD kImageStyle = WS_CHILD | WS_VISIBLE | SS_BITMAP | SS_CENTERIMAGE;
static_assert(kLabelStyle == 0x50000001 && kImageStyle == 0x5000020E);
constexpr int32_t kImageWidth = 171;
constexpr int32_t kImageHeight = 256;
constexpr UINT kFirstEventDelay = 2000;

// The layout's halvings are unsigned shifts.
int32_t Half(int32_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(value) >> 1);
}

// Copies the record's trial list with its end mark; returns N. A list longer
// than the copy has room for is cut short rather than overrun.
uint32_t CopyTrialList(const TrialSpec* const* trials) {
    uint32_t n = 0;
    while (n < kTrialListRoom - 1 && trials[n] != nullptr) {
        trialListCopy[n] = trials[n];
        ++n;
    }
    trialListCopy[n] = nullptr;
    return n;
}

uint32_t TrialCount() {
    uint32_t n = 0;
    while (trialListCopy[n] != nullptr) {
        ++n;
    }
    return n;
}

// An area holds an earlier run of its block once its order is written: its
// end mark, entry N, is N, never 0 for a block of two trials or more.
bool AreaHoldsEarlierRun() {
    return BlockValue(blockRecord->order, TrialCount()) != 0;
}

}  // namespace

void StoreBlockOrder() {
    const uint32_t n = TrialCount();
    for (uint32_t k = 0; k <= n; ++k) {
        SetBlockValue(blockRecord->order, k, blockOrder[k]);
    }
    for (uint32_t k = 0; k < 4 * (n / 4); ++k) {
        SetBlockValue(blockRecord->correctKey, k, blockKeys[k]);
    }
}

void ClearBlockAnswers() {
    const uint32_t n = TrialCount();
    const TrialBlockRecord& r = *blockRecord;
    for (ResultsSlot array : {r.response, r.onset, r.firstRt, r.correctedRt, r.correct}) {
        for (uint32_t i = 0; i <= n; ++i) {
            SetBlockValue(array, i, 0);
        }
    }
    StoreBlockOrder();
}

uint32_t TrialBlocksAmongFirst(uint32_t entries) {
    const ScreenEntry* script = CurrentScript();
    uint32_t blocks = 0;
    for (uint32_t i = 0; i < entries && script[i].kind != EntryKind::end; ++i) {
        if (script[i].kind == EntryKind::trialBlock) {
            ++blocks;
        }
    }
    return blocks;
}

// The entry running is the one before ScreenIndex.
uint32_t RunningBlockPosition() {
    return ScreenIndex == 0 ? 0 : TrialBlocksAmongFirst(ScreenIndex - 1);
}

HWND ImageControl() {
    return ControlSlots[2].control;
}

HWND MarkControl() {
    return ControlSlots[3].control;
}

uint32_t BlockValue(ResultsSlot array, uint32_t i) {
    return ReadResultsU32(array + 4 * i);
}

void SetBlockValue(ResultsSlot array, uint32_t i, uint32_t value) {
    WriteResultsU32(array + 4 * i, value);
}

uint32_t LoadBitmapList(const uint32_t* ids, HBITMAP* table) {
    uint32_t count = 0;
    while (count < kBitmapTableSize - 1 && ids[count] != 0) {
        table[count] = LoadBitmapA(ModuleHandle, MAKEINTRESOURCEA(ids[count]));
        ++count;
    }
    table[count] = nullptr;
    return count;
}

void DeleteBitmapList(HBITMAP* table) {
    for (uint32_t k = 0; k < kBitmapTableSize && table[k] != nullptr; ++k) {
        DeleteObject(table[k]);
        table[k] = nullptr;
    }
}

void BuildTrialBlockControls() {
    const LayoutBoxField box = Results.layoutBox;
    SplitMultiString(blockRecord->texts, ControlSlots);
    LockWindowUpdate(MainWindow);

    ControlTemplate.dwExStyle = WS_EX_NOPARENTNOTIFY;
    ControlTemplate.lpClassName = "STATIC";
    ControlTemplate.dwStyle = kLabelStyle;
    ControlTemplate.hMenu = nullptr;
    SelectFont(kFont16);

    // The two labels side by side over the top of the box, equally tall.
    ControlTemplate.X = box.left;
    ControlTemplate.Y = box.top;
    ControlTemplate.nWidth = Half(box.width);
    PlaceBodyText(ControlSlots[0]);
    ControlTemplate.X = box.left + Half(box.width);
    CreateSlotControl(ControlSlots[1]);

    // The image area in the middle of the box, blank to begin with.
    ControlTemplate.dwStyle = kImageStyle;
    SelectFont(kFont24);
    ControlTemplate.X = box.left + Half(box.width - kImageWidth);
    ControlTemplate.nWidth = kImageWidth;
    ControlTemplate.Y = box.top + Half(box.height - kImageHeight);
    ControlTemplate.nHeight = kImageHeight;
    HWND image = CreateSlotControl(ControlSlots[2]);
    SendMessageA(image, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(MaskBitmaps[0]));
    WatchImagePaints(image);

    // The place of the red "X", directly below the image, as large as one X.
    ControlTemplate.dwStyle = kLabelStyle;
    SelectFont(kFont48);
    ControlTemplate.Y += kImageHeight;
    const TextExtent mark = MeasureText("X");
    ControlTemplate.nWidth = mark.width;
    ControlTemplate.nHeight = mark.height;
    ControlTemplate.X = box.left + Half(box.width - mark.width);
    CreateSlotControl(ControlSlots[3]);

    if constexpr (kOperatorBuild) {
        if (LayoutOverlayOn()) {
            AddControlBorders();
        }
    }
    LockWindowUpdate(nullptr);
    UpdateWindow(MainWindow);
}

void StartTrialBlock() {
    StartTrialBlockOf(*static_cast<const TrialBlockRecord*>(CurrentRecord));
}

void StartTrialBlockOf(const TrialBlockRecord& record) {
    blockRecord = &record;
    rtSum = 0;
    trialsDone = 0;
    firstCorrect = 0;
    trialPos = 0;
    responseOpen = 0;
    frameTick = 0;
    trialAnswered = false;

    noiseMaskCount = LoadBitmapList(MaskIds, MaskBitmaps) - 1;
    LoadBitmapList(FaceIds, FaceBitmaps);
    const uint32_t n = CopyTrialList(blockRecord->trials);
    ShuffleTrialsInto(n, blockOrder, blockKeys);
    // A first run's order goes in at once, as the area holds nothing yet; a
    // run again leaves the earlier run's order beside its answers until its
    // own first prompt replaces both.
    if (!AreaHoldsEarlierRun()) {
        StoreBlockOrder();
    }

    BeginStreamFrames();
    BuildTrialBlockControls();
    InstallScreenProc(TrialBlockProc);

    savedProcess = GetCurrentProcess();
    savedPriorityClass = GetPriorityClass(savedProcess);
    SetPriorityClass(savedProcess, HIGH_PRIORITY_CLASS);
    savedThread = GetCurrentThread();
    savedThreadPriority = GetThreadPriority(savedThread);
    SetThreadPriority(savedThread, THREAD_PRIORITY_TIME_CRITICAL);
    if constexpr (!kOperatorBuild) {
        ShowCursor(FALSE);
    }

    MessageBoxA(MainWindow,
                ScreenText(blockRecord->feedback != 0 ? TextId::instructionsFeedback
                                                      : TextId::instructionsPlain),
                ScreenText(TextId::instructionsCaption), MB_SYSTEMMODAL);
    SendBlockCode();

    timeBeginPeriod(Results.timeCaps.wPeriodMin);
    BeginPacedBlock();
    ArmTrialEvent(kFirstEventDelay);
}

void EndTrialBlock() {
    // An event that fired meanwhile is already released; killing it again
    // does no harm.
    if (const uint32_t event = pendingEvent.exchange(0)) {
        timeKillEvent(event);
    }
    timeEndPeriod(Results.timeCaps.wPeriodMin);
    SetThreadPriority(savedThread, savedThreadPriority);
    SetPriorityClass(savedProcess, savedPriorityClass);
    if constexpr (!kOperatorBuild) {
        ShowCursor(TRUE);
    }
    DeleteBitmapList(FaceBitmaps);
    DeleteBitmapList(MaskBitmaps);
    EndPacedBlock();
    EndStreamFrames();
    MarkBlockEnd();
    EndScreen();
}

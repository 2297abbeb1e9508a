/*
 * Measures the texts of a shown screen or message box with their fonts and records where they do
 * not fit. For a screen, EntriesOf first matches the controls to catalogue keys by their text;
 * ScreenCheck then tests the texts, the rectangles against the layout box, and each pair of
 * controls for overlap. A message box has no controls to measure, so CheckBoxFit works out its
 * size from the font and the layout box. Both add to the caller's FitFindings, so results gather
 * over many calls and a repeated fit problem is listed once.
 */
#include "screen_fit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "screens/layout.h"
#include "screens/wrapping.h"

namespace {

using screen_walk::IsOfClass;
using screen_walk::ShownControl;
using screen_walk::ShownScreen;

constexpr int kNoEntry = -1;
constexpr uint32_t kBoxFontPoints = 9;
constexpr int32_t kBoxFrameLines = 8;

// Measures in a device context of the check's own with one font selected.
class Measure {
  public:
    // The font stays the caller's: it must outlive this object, because it is selected in the
    // device context until the destructor deletes that context.
    explicit Measure(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
        SelectObject(dc_, font);
        GetTextMetricsA(dc_, &metrics_);
    }
    ~Measure() { DeleteDC(dc_); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    int32_t width(const char* text, size_t bytes) const {
        SIZE size = {0, 0};
        GetTextExtentPoint32A(dc_, text, static_cast<int>(bytes), &size);
        return size.cx;
    }
    int32_t width(const std::string& text) const { return width(text.data(), text.size()); }
    int32_t lineHeight() const { return metrics_.tmHeight; }
    int32_t averageCharWidth() const { return metrics_.tmAveCharWidth; }

    // The text's height wrapped at the width as a text control wraps it
    // (screens/wrapping.h: a piece as wide as the width still fits).
    int32_t wrappedHeight(const std::string& text, int32_t maxWidth) const {
        // The callback captures nothing, so it reaches this object through the pointer. The
        // pointer is set anew on each call and is separate for each thread, so an old value is not
        // used.
        active = this;
        const WrapResult wrapped =
            WrapLines(text.c_str(), static_cast<uint32_t>(std::max(maxWidth, 0)),
                      FitRule::inclusive, [](const char* piece, uint32_t bytes) {
                          return static_cast<uint32_t>(active->width(piece, bytes));
                      });
        return static_cast<int32_t>(wrapped.lines) * lineHeight();
    }

    // How much wider than maxWidth the widest word is (0 if none is), the word
    // in `word`.
    int32_t widestWordOver(const std::string& text, int32_t maxWidth, std::string& word) const {
        // Words end at blanks and line breaks. With a maxWidth of 50 and words of 40, 62 and 55
        // pixels the result is 12 and `word` is the second one. Of equally wide words the first is
        // kept, and `word` is left alone when none is too wide.
        int32_t over = 0;
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find_first_of(" \n", start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const int32_t excess = width(text.data() + start, end - start) - maxWidth;
            if (excess > over) {
                over = excess;
                word = text.substr(start, end - start);
            }
            // After the last word this is one past the text's size, which ends the loop.
            start = end + 1;
        }
        return over;
    }

  private:
    static thread_local const Measure* active;
    HDC dc_;
    TEXTMETRICA metrics_ = {};
};

thread_local const Measure* Measure::active = nullptr;

// `entry` must be a real index into TextKeys; kNoEntry has to be sorted out by the caller, as
// report() does.
std::string EntryName(int entry) {
    return "[" + std::string(TextKeys[entry].screen) + "] " + TextKeys[entry].key;
}

std::string Pixels(int32_t pixels) {
    return std::to_string(pixels) + " px";
}

std::string Quoted(const std::string& text) {
    // Texts over 40 bytes are cut to 37 and three dots, which makes 40 again. Line breaks become
    // blanks below so that a problem stays on one line.
    std::string shown = text.size() > 40 ? text.substr(0, 37) + "..." : text;
    for (char& c : shown) {
        if (c == '\n') {
            c = ' ';
        }
    }
    return "\"" + shown + "\"";
}

bool IsPushButton(const ShownControl& c) {
    // The button type is a number in the low style bits, not a set of flags, so the masked value
    // is compared as a whole.
    return IsOfClass(c, "BUTTON") && (c.style & BS_TYPEMASK) == BS_PUSHBUTTON;
}
bool IsOption(const ShownControl& c) {
    return IsOfClass(c, "BUTTON") && (c.style & BS_TYPEMASK) == BS_RADIOBUTTON;
}
bool IsPicture(const ShownControl& c) {
    return IsOfClass(c, "STATIC") && (c.style & SS_TYPEMASK) == SS_BITMAP;
}
bool IsText(const ShownControl& c) {
    return IsOfClass(c, "STATIC") && !IsPicture(c);
}

// The keys whose text a shown text is: the title's with its two numbers
// filled in, every other as the catalogue gives it.
std::vector<int> KeysShowing(const std::string& text, const CatalogueTexts& catalogue) {
    std::vector<int> keys;
    for (uint32_t i = 0; i < kTextCount; ++i) {
        if (text == catalogue.texts[i]) {
            keys.push_back(static_cast<int>(i));
        }
    }
    const int title = static_cast<int>(TextId::titleText);
    // Tried only when no text matched as it stands, and left at the first block number that
    // matches. The title serves as the format string here, so its placeholders must take exactly
    // two unsigned numbers.
    for (unsigned block = 1; block <= 12 && keys.empty(); ++block) {
        char filled[kTextRoom + 32];
        std::snprintf(filled, sizeof filled, catalogue.texts[title], block, 12u);
        if (text == filled) {
            keys.push_back(title);
        }
    }
    return keys;
}

// Each control's entry, and the entries whose text it shows: where a text
// belongs to several keys (one button word on many screens), the keys of the
// screen most of the controls are on; of those (the left and the right label
// alike) one not given to an earlier control. A text no key of that screen
// has (a translation "1" beside the selector's numbers) is no entry here.
struct ScreenEntries {
    std::vector<int> entries;
    std::set<uint32_t> shown;
};

ScreenEntries EntriesOf(const ShownScreen& screen, const CatalogueTexts& catalogue) {
    std::vector<std::vector<int>> candidates;
    std::map<std::string, int> votes;
    std::string screenName;
    int best = 0;
    for (const ShownControl& control : screen.controls) {
        candidates.push_back(IsPicture(control) ? std::vector<int>{}
                                                : KeysShowing(control.text, catalogue));
        // A set, so a control whose text belongs to two keys of one screen still gives that screen
        // one vote.
        std::set<std::string> screens;
        for (int key : candidates.back()) {
            screens.insert(TextKeys[key].screen);
        }
        for (const std::string& name : screens) {
            // The count must exceed the best, so on a tie the screen that got there first stays.
            // If a button word is on screens A and B, A leads with one vote; a next text found on
            // B alone gives B two and makes it the screen.
            if (++votes[name] > best) {
                best = votes[name];
                screenName = name;
            }
        }
    }
    ScreenEntries result;
    std::set<int> given;
    for (const std::vector<int>& keys : candidates) {
        int entry = kNoEntry;
        for (int key : keys) {
            if (screenName != TextKeys[key].screen) {
                continue;
            }
            // All keys of the screen with this text count as shown, also those that no control
            // gets as its entry.
            result.shown.insert(static_cast<uint32_t>(key));
            // The first key is taken and given up only for a later one that is still free. With
            // keys 4 and 5 for the same text, the first control gets 4 and the second 5; a third
            // would get 4 again.
            if (entry == kNoEntry || (given.count(entry) != 0 && given.count(key) == 0)) {
                entry = key;
            }
        }
        given.insert(entry);
        // One element is added per control, kNoEntry included, so that entries[i] belongs to
        // screen.controls[i].
        result.entries.push_back(entry);
    }
    return result;
}

// Checks one screen at one dpi. It keeps references to the screen and the findings, so both must
// outlive it. The matching is done in the constructor, and run() relies on it.
class ScreenCheck {
  public:
    ScreenCheck(const ShownScreen& screen, const LayoutBoxField& box, int dpi,
                const CatalogueTexts& catalogue, FitFindings& findings)
        : screen_(screen),
          box_(box),
          dpi_(dpi),
          screenEntries_(EntriesOf(screen, catalogue)),
          findings_(findings) {
        findings_.entriesSeen.insert(screenEntries_.shown.begin(), screenEntries_.shown.end());
        // A control without a text of its own (the entry field, the
        // selector's numbers) is where the screen's first text put it.
        for (size_t i = 0; i < entries_.size() && bodyEntry_ == kNoEntry; ++i) {
            if (IsText(screen_.controls[i]) && entries_[i] != kNoEntry) {
                bodyEntry_ = entries_[i];
            }
        }
    }

    void run() {
        for (size_t i = 0; i < screen_.controls.size(); ++i) {
            if (entries_[i] != kNoEntry) {
                checkText(i);
            }
            checkInBox(i);
            // j starts after i, so a pair is compared once and a control is not compared with
            // itself.
            for (size_t j = i + 1; j < screen_.controls.size(); ++j) {
                checkApart(i, j);
            }
        }
    }

  private:
    void report(int entry, const std::string& what) {
        std::string problem = entry == kNoEntry ? "[a screen]" : EntryName(entry);
        problem += " at " + std::to_string(dpi_) + " dpi: " + what;
        // The findings are shared by many checks, and the same problem can turn up again on
        // another showing of the screen. The whole message is compared, so a different dpi or
        // pixel count makes a new problem.
        if (std::find(findings_.problems.begin(), findings_.problems.end(), problem) ==
            findings_.problems.end()) {
            findings_.problems.push_back(problem);
        }
    }

    // The entry a problem is filed under when the control itself may have none. The result can
    // still be kNoEntry if no text control of the screen matched the catalogue, and report() then
    // writes "[a screen]".
    int blamed(size_t i) const { return entries_[i] != kNoEntry ? entries_[i] : bodyEntry_; }

    // A control as a problem names it: the blamed entry's own control plainly,
    // any other with its text and key.
    std::string nameOf(size_t i, int blamedEntry) const {
        const ShownControl& c = screen_.controls[i];
        // The blamed entry already opens the message, so its own control is called just "its
        // button" or "its text". Another control needs its quoted text, and its key if it has one,
        // to be found.
        const bool own = entries_[i] != kNoEntry && entries_[i] == blamedEntry;
        const std::string which =
            own ? ""
            : entries_[i] != kNoEntry
                ? " " + Quoted(c.text) + " (" + std::string(TextKeys[entries_[i]].key) + ")"
                : " " + Quoted(c.text);
        if (IsPicture(c)) {
            return "the picture";
        }
        if (IsOfClass(c, "EDIT")) {
            return "the entry field";
        }
        if (IsPushButton(c)) {
            return (own ? "its button" : "the button") + which;
        }
        if (IsOption(c)) {
            return (own ? "its option" : "the option") + which;
        }
        return (own ? "its text" : "the text") + which;
    }

    // The bottom of what a control shows: a text control's text may end
    // above the control (the right label beside the picture is as tall as
    // the left one).
    int32_t shownBottom(size_t i) const {
        const ShownControl& c = screen_.controls[i];
        if (!IsText(c) || c.text.empty()) {
            return c.rect.bottom;
        }
        const Measure measure(c.font);
        const int32_t textHeight = measure.wrappedHeight(c.text, c.rect.right - c.rect.left);
        // A control from 10 to 110 whose text wraps to two lines of 16 pixels ends at 42, not 110.
        // The smaller value also keeps text that is too tall, which checkText reports, from
        // counting as an overlap.
        return std::min<int32_t>(c.rect.bottom, c.rect.top + textHeight);
    }

    void checkText(size_t i) {
        const ShownControl& c = screen_.controls[i];
        const Measure measure(c.font);
        const int32_t width = c.rect.right - c.rect.left;
        const int32_t height = c.rect.bottom - c.rect.top;
        std::string word;
        if (IsPushButton(c)) {
            // The label is measured on one line, without wrapping. A button 80 wide with an
            // average character of 6 leaves 68, so a label of 75 is 7 too wide.
            const int32_t over = measure.width(c.text) - (width - 2 * measure.averageCharWidth());
            if (over > 0) {
                report(entries_[i],
                       "its label is " + Pixels(over) + " wider than its button less its margins");
            }
            return;
        }
        int32_t room = width;
        if (IsOption(c)) {
            // The label's room: what the layout box leaves beside the radio
            // glyph, its borders and one average character (the option is
            // only as wide as its label, and narrower than a word too wide).
            room = box_.left + box_.width - c.rect.left -
                   (UiMetrics.checkWidth + UiMetrics.borderX2 + measure.averageCharWidth());
        }
        // At most one problem is reported per text: the height is looked at only when every word
        // fits the width. An option is wrapped at its computed room, not at the width of its
        // control.
        if (const int32_t over = measure.widestWordOver(c.text, room, word); over > 0) {
            report(entries_[i],
                   "the word " + Quoted(word) + " is " + Pixels(over) + " wider than " +
                       (IsOption(c) ? "the room beside its radio button" : "its control"));
        } else if (const int32_t taller = measure.wrappedHeight(c.text, room) - height;
                   taller > 0) {
            report(entries_[i],
                   "its wrapped text is " + Pixels(taller) + " taller than its control");
        }
    }

    void checkInBox(size_t i) {
        // Each number is how far the control sticks out at that side, negative when it is inside.
        // A box that starts at 10 and a control that starts at 4 give 6 at the left.
        const RECT& r = screen_.controls[i].rect;
        const std::pair<int32_t, const char*> sides[] = {
            {box_.left - r.left, "left"},
            {box_.top - r.top, "top"},
            {r.right - (box_.left + box_.width), "right"},
            {r.bottom - (box_.top + box_.height), "bottom"},
        };
        // Only the side that sticks out furthest is reported.
        const auto worst = std::max_element(std::begin(sides), std::end(sides));
        if (worst->first > 0) {
            report(blamed(i), nameOf(i, blamed(i)) + " reaches " + Pixels(worst->first) +
                                  " beyond the layout box at its " + worst->second);
        }
    }

    void checkApart(size_t i, size_t j) {
        const RECT& a = screen_.controls[i].rect;
        const RECT& b = screen_.controls[j].rect;
        // The size of the shared area in each direction. Spans of 10 to 50 and 40 to 90 share 10;
        // edges that merely touch give 0 and do not count as an overlap.
        const int32_t across = std::min(a.right, b.right) - std::max(a.left, b.left);
        const int32_t down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
        if (across <= 0 || down <= 0) {
            return;
        }
        // The control with the smaller top is the upper one, and on equal tops the earlier one.
        // The problem is filed under the upper control, as the one that runs into the other.
        const bool iAbove = a.top <= b.top;
        const size_t upper = iAbove ? i : j;
        const size_t lower = iAbove ? j : i;
        // The rectangles may overlap while the upper text ends before the lower control begins;
        // then this is 0 or less and nothing is reported.
        const int32_t into = shownBottom(upper) - screen_.controls[lower].rect.top;
        if (into > 0) {
            const int entry = blamed(upper);
            report(entry, nameOf(upper, entry) + " runs " + Pixels(into) + " into " +
                              nameOf(lower, entry));
        }
    }

    const ShownScreen& screen_;
    const LayoutBoxField box_;
    const int dpi_;
    const ScreenEntries screenEntries_;
    // Refers to the member above and must stay declared after it, since members are initialized in
    // the order of their declaration.
    const std::vector<int>& entries_ = screenEntries_.entries;
    FitFindings& findings_;
    int bodyEntry_ = kNoEntry;
};

// The box's entry: its text as the catalogue has it, or the feedback with
// its figures filled in (matched by its words before the first figure).
int BoxEntryOf(const std::string& text, const CatalogueTexts& catalogue) {
    const std::vector<int> keys = KeysShowing(text, catalogue);
    if (!keys.empty()) {
        return keys.front();
    }
    const std::string feedback = catalogue.texts[static_cast<int>(TextId::feedbackText)];
    // Without a "%" in the feedback, find gives npos and substr the whole text, so the shown text
    // must then begin with all of it.
    if (text.rfind(feedback.substr(0, feedback.find('%')), 0) == 0) {
        return static_cast<int>(TextId::feedbackText);
    }
    return kNoEntry;
}

}  // namespace

void CheckScreenFit(const ShownScreen& screen, const LayoutBoxField& box, int dpi,
                    const CatalogueTexts& catalogue, FitFindings& findings) {
    ScreenCheck(screen, box, dpi, catalogue, findings).run();
}

void CheckBoxFit(const sim::MessageBoxRecord& messageBox, const LayoutBoxField& box, int dpi,
                 const CatalogueTexts& catalogue, FitFindings& findings) {
    const std::string where = " at " + std::to_string(dpi) + " dpi: ";
    const int textEntry = BoxEntryOf(messageBox.text, catalogue);
    const std::vector<int> captionKeys = KeysShowing(messageBox.caption, catalogue);
    if (textEntry == kNoEntry || captionKeys.empty()) {
        findings.problems.push_back("a box that is none of the screens' texts showed at " +
                                    std::to_string(dpi) + " dpi: " + Quoted(messageBox.caption) +
                                    ", " + Quoted(messageBox.text));
        return;
    }
    // The same caption may stand on several screens. A key on the screen of the box's text is
    // preferred, and the first match serves if there is none.
    int captionEntry = captionKeys.front();
    for (int key : captionKeys) {
        if (std::strcmp(TextKeys[key].screen, TextKeys[textEntry].screen) == 0) {
            captionEntry = key;
        }
    }
    // Two entries of one box with the same text are both shown.
    for (const std::vector<int>& keys : {KeysShowing(messageBox.text, catalogue), captionKeys}) {
        for (int key : keys) {
            if (std::strcmp(TextKeys[key].screen, TextKeys[textEntry].screen) == 0) {
                findings.entriesSeen.insert(static_cast<uint32_t>(key));
            }
        }
    }
    // The loop above misses a feedback text with its figures filled in, and a caption whose key
    // belongs to another screen. The set ignores what it already has.
    findings.entriesSeen.insert(static_cast<uint32_t>(textEntry));
    findings.entriesSeen.insert(static_cast<uint32_t>(captionEntry));

    LOGFONTA description = {};
    description.lfHeight = FontHeightFor(kBoxFontPoints, dpi);
    description.lfWeight = FW_NORMAL;
    std::strcpy(description.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&description);
    {
        // In a block of its own so that the device context is gone before the font is deleted; a
        // font must not be deleted while it is selected.
        const Measure measure(font);
        // Multiplied before it is divided, since 3 / 4 alone is 0 in integers. A layout box 800
        // wide leaves 600.
        const int32_t room = box.width * 3 / 4;
        auto add = [&](int entry, const std::string& what) {
            const std::string problem = EntryName(entry) + where + what;
            if (std::find(findings.problems.begin(), findings.problems.end(), problem) ==
                findings.problems.end()) {
                findings.problems.push_back(problem);
            }
        };
        std::string word;
        if (const int32_t over = measure.widestWordOver(messageBox.text, room, word); over > 0) {
            add(textEntry, "the word " + Quoted(word) + " is " + Pixels(over) +
                               " wider than the box's text can be");
        }
        // Five wrapped lines of 15 pixels with the eight frame lines make 13 * 15 = 195.
        const int32_t height =
            measure.wrappedHeight(messageBox.text, room) + kBoxFrameLines * measure.lineHeight();
        if (height > box.height) {
            add(textEntry,
                "the box is " + Pixels(height - box.height) + " taller than the layout box");
        }
        if (const int32_t over = measure.width(messageBox.caption) - room; over > 0) {
            add(captionEntry, "the title bar's text is " + Pixels(over) + " wider than the box");
        }
    }
    DeleteObject(font);
}

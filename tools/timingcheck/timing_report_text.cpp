// The timing check's report in a lab's terms, its short form for the message
// box on screen, and the report's file name.
#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "timing_figures.h"

namespace {

// Builds the timing check's two texts, the full report and the short summary, and the report's
// file name. FormatReport and FormatSummary each start a Writer on the caller's buffer and pass it
// by reference through the Put helpers, which append at its length, so the order of the calls is
// the order of the text. The figures arrive already computed; the OK or check beside them comes
// mostly from the verdict functions, and a few lines with nothing measured carry a fixed check.
// Text beyond the buffer is cut, and the result stays zero-terminated.
struct Writer {
    char* text;
    size_t room;
    size_t length;
};

// Appends formatted text at w.length and moves the length on. The arguments must match the format
// as for printf, since nothing here checks them.
void Put(Writer& w, const char* format, ...) {
    // Full once only the terminating zero fits. Adding 1 to the length, rather than taking 1 from
    // room, keeps a room of 0 from wrapping round to a huge size.
    if (w.length + 1 >= w.room) {
        return;
    }
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(w.text + w.length, w.room - w.length, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, even when it cut it. With room
    // 16, length 10 and a text of 20 characters, the sum 30 is brought down to 15, where the
    // terminating zero stands, and later calls add nothing. A negative result leaves the length as
    // it was.
    if (n > 0) {
        w.length = std::min(w.room - 1, w.length + static_cast<size_t>(n));
    }
}

// The column widths repeat those of the heading line in FormatReport, so the two must change
// together. A label longer than 22 characters is not cut but pushes its row to the right.
void PutSpread(Writer& w, const char* label, const Spread& s, const char* verdict) {
    Put(w, "%-22s %6u %8.2f %8.2f %8.2f %8.2f  %s\r\n", label, s.count, s.median, s.p95, s.p99,
        s.max, verdict);
}

// "120 dpi (125 %)", or both axes when they differ; the percentage is the
// scaling that Windows' display settings show.
void PutDpi(Writer& w, const CheckFacts& facts) {
    if (facts.dpiX == facts.dpiY) {
        // Adding 48, half of 96, rounds to the nearest percent in whole numbers: 120 dpi gives
        // 12048 / 96 = 125, and 110 dpi gives 11048 / 96 = 115 where plain division would give
        // 114.
        Put(w, "%d dpi (%d %%)", facts.dpiX, (facts.dpiX * 100 + 48) / 96);
    } else {
        Put(w, "%d x %d dpi", facts.dpiX, facts.dpiY);
    }
}

// "Measured refresh: ..." from the display's vertical-blank clock, or why
// there is none.
void PutMeasuredRefresh(Writer& w, const DisplayTiming& d) {
    const double hz = RefreshRateOf(d.clock, d.frequency);
    // Only the kernel's wait can earn an OK. The other two sources have check written into their
    // text, in step with CheckVerdict, which accepts no source but kernelWait.
    switch (d.source) {
        case VblankSource::kernelWait:
            // OK where every duration is a whole number of its refreshes.
            Put(w,
                "Measured refresh: %.2f Hz (one frame %.3f ms), from %u vertical blanks over %.2f "
                "s  %s\r\n",
                hz, 1000.0 / hz, d.clock.vblanks, static_cast<double>(d.clock.span) / d.frequency,
                VerdictText(RateFitsSchedule(hz) ? Verdict::ok : Verdict::check));
            break;
        case VblankSource::compositorClock:
            Put(w,
                "Measured refresh: %.2f Hz (one frame %.3f ms) from the compositor's clock  "
                "check\r\n"
                "  this system has no wait for a vertical blank: the refreshes below are the\r\n"
                "  clock's, which may not be the display's own\r\n",
                hz, 1000.0 / hz);
            break;
        case VblankSource::none:
            Put(w,
                "Measured refresh: none. This system has no wait for a vertical blank and no\r\n"
                "  compositor's clock (as under Wine): the check cannot tell which refresh\r\n"
                "  showed a step, and the rate above is the system's nominal one  check\r\n");
            break;
    }
}

// "Face 40 ms (4 refreshes): 4 refreshes 88.9 %, 5 refreshes 11.1 %  check"
void PutShownRow(Writer& w, const ShownRow& row, double hz) {
    Put(w, "  %s %u ms ", StepKindName(row.kind), row.nominal);
    // Zero nominal refreshes stands for a duration that is no whole number of them, so the
    // fraction is worked out for the reader: 40 ms at 60 Hz gives 40 * 60 / 1000 = 2.40 refreshes.
    if (row.nominalRefreshes != 0) {
        Put(w, "(%u refreshes):", row.nominalRefreshes);
    } else {
        Put(w, "(%.2f refreshes):", row.nominal * hz / 1000.0);
    }
    const char* separator = " ";
    // Counts of zero are left out, so a row lists just the refresh numbers that occurred. The last
    // counter also holds all longer showings, hence its "or more".
    for (uint32_t n = 0; n < kCountedRefreshes; ++n) {
        if (row.byRefreshes[n] != 0) {
            Put(w, "%s%u%s %.1f %%", separator, n,
                n + 1 == kCountedRefreshes ? " refreshes or more"
                : n == 1                   ? " refresh"
                                           : " refreshes",
                100.0 * row.byRefreshes[n] / row.steps);
            separator = ", ";
        }
    }
    // Other kinds of step get their distribution but no verdict.
    if (IsFaceOrMask(row.kind)) {
        // The test for zero comes first because zero is no real index here: without it the row
        // would be judged by the steps counted at 0 refreshes. A single step off its nominal
        // number makes the row check.
        const bool nominal =
            row.nominalRefreshes != 0 && row.byRefreshes[row.nominalRefreshes] == row.steps;
        Put(w, "  %s", VerdictText(nominal ? Verdict::ok : Verdict::check));
    }
    Put(w, "\r\n");
}

void PutShownFigures(Writer& w, const ShownFigures& f) {
    for (uint32_t r = 0; r < f.rowCount; ++r) {
        PutShownRow(w, f.rows[r], f.rateHz);
    }
    // No frames at all also means no off frames, so this case must come before the next or an
    // empty trace would read as OK.
    if (f.frames == 0) {
        Put(w, "  No face or mask frame was traced  check\r\n");
    } else if (f.offFrames == 0) {
        Put(w, "  Every one of %u face and mask frames for its nominal refreshes  OK\r\n",
            f.frames);
    } else {
        Put(w, "  %u of %u face and mask frames not for their nominal refreshes  check\r\n",
            f.offFrames, f.frames);
    }
}

// What the display showed: the steps of the trials paced by the timer, then
// those paced by refreshes where they ran.
void PutShownSection(Writer& w, const DisplayTiming& d) {
    // Without a vertical-blank source there are no refreshes to count in, so the whole section is
    // left out, heading included.
    if (d.source == VblankSource::none || d.timerPaced == nullptr) {
        return;
    }
    Put(w,
        "\r\nShown on the display, in refreshes from the first refresh showing a step's\r\n"
        "drawing to the first showing the next step's:\r\n");
    PutShownFigures(w, *d.timerPaced);
    const double hz = RefreshRateOf(d.clock, d.frequency);
    if (d.refreshPaced == nullptr) {
        // Says why the refresh-paced trials are absent, but only when the rate is the reason. The
        // rates in the text are written out by hand and must agree with RateFitsSchedule.
        if (!RateFitsSchedule(hz)) {
            Put(w,
                "Trials paced by refreshes: none; at %.2f Hz not every duration is a whole\r\n"
                "  number of refreshes (50, 100, 150 or 200 Hz are)\r\n",
                hz);
        }
        return;
    }
    Put(w, "\r\nTrials paced by refreshes: %u; missed refreshes %u  %s\r\n", d.refreshPacedTrials,
        d.missedRefreshes, VerdictText(d.missedRefreshes == 0 ? Verdict::ok : Verdict::check));
    PutShownFigures(w, *d.refreshPaced);
}

// The face and mask rows of what the display showed, one short line each.
void PutShownSummary(Writer& w, const DisplayTiming& d) {
    // Shared by the timer-paced and the refresh-paced figures, so both lists have the same form.
    // It captures the writer by reference, because a copy would leave the caller's length behind.
    const auto rows = [&w](const char* title, const ShownFigures& f) {
        Put(w, "%s\r\n", title);
        for (uint32_t r = 0; r < f.rowCount; ++r) {
            const ShownRow& row = f.rows[r];
            if (!IsFaceOrMask(row.kind)) {
                continue;
            }
            // Leaves before the lookup below, which needs a real nominal number as its index.
            if (row.nominalRefreshes == 0) {
                Put(w, "  %s %u ms: no whole number  check\r\n", StepKindName(row.kind),
                    row.nominal);
                continue;
            }
            const uint32_t nominal = row.byRefreshes[row.nominalRefreshes];
            // The verdict compares the counts and not the printed percentage: 2999 of 3000 steps
            // prints as 100.0 % and still reads check.
            Put(w, "  %s %u ms (%u): %.1f %%  %s\r\n", StepKindName(row.kind), row.nominal,
                row.nominalRefreshes, 100.0 * nominal / row.steps,
                VerdictText(nominal == row.steps ? Verdict::ok : Verdict::check));
        }
    };
    if (d.source == VblankSource::none || d.timerPaced == nullptr) {
        return;
    }
    rows("Shown for the nominal refreshes (n):", *d.timerPaced);
    if (d.refreshPaced != nullptr) {
        rows("Paced by refreshes:", *d.refreshPaced);
        Put(w, "  %u trials, %u missed refreshes  %s\r\n", d.refreshPacedTrials, d.missedRefreshes,
            VerdictText(d.missedRefreshes == 0 ? Verdict::ok : Verdict::check));
    }
    Put(w, "\r\n");
}

}  // namespace

// Returns the length without the terminating zero, which is what WriteReport puts in the file. The
// text is cut at room - 1 characters, so a longer report needs a larger buffer at the caller.
size_t FormatReport(const CheckFacts& facts, const TimingFigures& figures, char* text,
                    size_t room) {
    Writer w{text, room, 0};
    // Put writes nothing when room is 1, so the empty string is set here; with a room of 0 even
    // this one byte may not be touched.
    if (room != 0) {
        text[0] = '\0';
    }
    if (facts.version != nullptr) {
        Put(w, "maskface timing check %s\r\n", facts.version);
    } else {
        Put(w, "maskface timing check\r\n");
    }
    // The caller leaves the name empty when Windows gives none, so an empty name is treated like a
    // null one.
    Put(w, "Run: %s on PC %s\r\n", facts.when != nullptr ? facts.when : "(time not known)",
        facts.computer != nullptr && facts.computer[0] != '\0' ? facts.computer
                                                               : "(name not known)");
    Put(w, "Display: ");
    if (facts.width > 0 && facts.height > 0) {
        Put(w, "%d x %d pixels", facts.width, facts.height);
    } else {
        Put(w, "size not known");
    }
    if (facts.adapter != nullptr && facts.adapter[0] != '\0') {
        Put(w, ", %s", facts.adapter);
    }
    Put(w, "\r\n");
    // The flipping patch is tested first, since photodiode is set in that case too and the plain
    // branch would otherwise describe the wrong behaviour.
    if (facts.photodiode && facts.photodiodeFlipsWithCodes) {
        Put(w,
            "Photodiode patch: a square in the top-left corner that turns from black to\r\n"
            "  white or back with every step that sends an event code\r\n");
    } else if (facts.photodiode) {
        Put(w,
            "Photodiode patch: a white square in the top-left corner with every face frame,\r\n"
            "  black with every other step\r\n");
    }
    // The same CheckVerdict on the same facts and figures gives the program's exit status, so the
    // head of the report and the status agree.
    Put(w, "Verdict: %s\r\n\r\n",
        CheckVerdict(facts, figures) == Verdict::ok
            ? "OK (the display, the timer and the trials paced by refreshes are within\r\n"
              "  every bound below)"
            : "check (a figure of the display, the timer or the trials paced by refreshes\r\n"
              "  below is marked \"check\")");

    // Windows reports 0 or 1 for a display at its hardware's default rate, which is not a
    // frequency; this also keeps the division below from a zero.
    const bool known = facts.refreshHz > 1;
    if (known) {
        Put(w, "Display refresh: %d Hz (one frame %.2f ms)  %s\r\n", facts.refreshHz,
            1000.0 / facts.refreshHz, VerdictText(RefreshVerdict(facts.refreshHz)));
    } else {
        Put(w, "Display refresh: unknown  check\r\n");
    }
    // At 60 Hz a frame lasts 16.67 ms, so 40 ms is 2.4 frames and cannot be shown exactly; at 100
    // Hz it is 4 frames.
    for (uint32_t ms : kDisplayedDurations) {
        const RefreshFit fit = FitToRefresh(ms, facts.refreshHz);
        if (!fit.known) {
            Put(w, "  %3u ms: unknown\r\n", ms);
        } else if (fit.whole) {
            Put(w, "  %3u ms: %u frames, exact\r\n", ms, fit.frames);
        } else {
            Put(w, "  %3u ms: not a whole number of frames; shown as %.0f or %.0f ms\r\n", ms,
                fit.shorterMs, fit.longerMs);
        }
    }
    if (facts.display != nullptr) {
        PutMeasuredRefresh(w, *facts.display);
    }
    // The verdict rests on the minimum alone; the maximum is there for information.
    Put(w, "Timer period: minimum %u ms, maximum %u ms  %s\r\n", facts.periodMin, facts.periodMax,
        VerdictText(TimerVerdict(facts.periodMin)));
    Put(w, "Display scaling: ");
    PutDpi(w, facts);
    if (facts.dpiAware) {
        Put(w, "; the 171 x 256 pictures are shown pixel for pixel  %s\r\n\r\n",
            VerdictText(ScalingVerdict(facts.dpiAware)));
    } else {
        Put(w,
            " as told to a program that the system may stretch; the pictures may not be\r\n"
            "  shown pixel for pixel (see the program's compatibility settings)  %s\r\n\r\n",
            VerdictText(ScalingVerdict(facts.dpiAware)));
    }

    Put(w, "Trials: %u. |achieved - nominal| in ms:\r\n", figures.trials);
    Put(w, "%-22s %6s %8s %8s %8s %8s\r\n", "Step", "count", "median", "p95", "p99", "max");
    char label[48];
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        const StepRow& row = figures.rows[r];
        std::snprintf(label, sizeof label, "%s %u ms", StepKindName(row.kind), row.nominal);
        PutSpread(w, label, row.error, VerdictText(StepVerdict(row.error)));
    }
    PutSpread(w, "Stream 1600 ms", figures.stream, VerdictText(StreamVerdict(figures.stream)));
    // Unlike the spreads above, which are of absolute errors, this mean keeps its sign, so early
    // and late streams offset each other in it.
    Put(w, "Mean lateness: stream %+.2f ms\r\n", figures.streamMeanError);
    if (facts.display != nullptr) {
        PutShownSection(w, *facts.display);
    }
    Put(w, "\r\n");

    Put(w, "Where a step's time goes (ms):\r\n");
    // These rows pass an empty verdict: they show where lateness arises and have no bound of their
    // own.
    PutSpread(w, "Timer after due time", figures.latency.timer, "");
    PutSpread(w, "Message to drawing", figures.latency.message, "");
    PutSpread(w, "Drawing", figures.latency.drawing, "");
    PutSpread(w, "Onset to prompt drawn", figures.onsetToDrawn, "");
    // The bounds are repeated here in words. A change to StepVerdict, StreamVerdict or
    // TimerVerdict must be made here and in the summary's closing lines too.
    Put(w,
        "\r\nOK: p99 within 1 ms for a step, 2 ms for the stream; a refresh on which\r\n"
        "every duration is a whole number of frames; a 1 ms timer; pictures that the\r\n"
        "system does not stretch; every face and mask frame shown for its nominal\r\n"
        "number of refreshes, and no refresh missed by the trials paced by refreshes.\r\n");
    return w.length;
}

// Follows the report's order with its own short lines, and takes each verdict from the same
// functions so that the two texts cannot disagree. A null reportPath means that the report was not
// written.
size_t FormatSummary(const CheckFacts& facts, const TimingFigures& figures, const char* reportPath,
                     char* text, size_t room) {
    Writer w{text, room, 0};
    if (room != 0) {
        text[0] = '\0';
    }
    Put(w, "Verdict: %s\r\n\r\n", VerdictText(CheckVerdict(facts, figures)));
    if (facts.refreshHz > 1) {
        Put(w, "Display refresh: %d Hz  %s\r\n", facts.refreshHz,
            VerdictText(RefreshVerdict(facts.refreshHz)));
    } else {
        Put(w, "Display refresh: unknown  check\r\n");
    }
    for (uint32_t ms : kDisplayedDurations) {
        const RefreshFit fit = FitToRefresh(ms, facts.refreshHz);
        // Only the durations that do not fit are listed; at a rate that suits them all the box
        // shows no line here.
        if (fit.known && !fit.whole) {
            Put(w, "  %u ms is shown as %.0f or %.0f ms\r\n", ms, fit.shorterMs, fit.longerMs);
        }
    }
    if (facts.display != nullptr) {
        const DisplayTiming& d = *facts.display;
        if (d.source == VblankSource::none) {
            Put(w, "Measured refresh: none (no wait\r\nfor a vertical blank)  check\r\n");
        } else if (d.source == VblankSource::compositorClock) {
            Put(w, "Measured refresh: %.2f Hz\r\n(the compositor's clock)  check\r\n",
                RefreshRateOf(d.clock, d.frequency));
        } else {
            const double hz = RefreshRateOf(d.clock, d.frequency);
            Put(w, "Measured refresh: %.2f Hz  %s\r\n", hz,
                VerdictText(RateFitsSchedule(hz) ? Verdict::ok : Verdict::check));
        }
    }
    Put(w, "Timer period: %u ms  %s\r\n", facts.periodMin,
        VerdictText(TimerVerdict(facts.periodMin)));
    Put(w, "Display scaling: ");
    PutDpi(w, facts);
    Put(w, "\r\n%s  %s\r\n\r\n",
        facts.dpiAware ? "Pictures pixel for pixel" : "Pictures may be stretched",
        VerdictText(ScalingVerdict(facts.dpiAware)));

    Put(w, "%u trials; p99 of |achieved - nominal|:\r\n", figures.trials);
    for (uint32_t r = 0; r < figures.rowCount; ++r) {
        const StepRow& row = figures.rows[r];
        Put(w, "  %s %u ms: %.2f ms  %s\r\n", StepKindName(row.kind), row.nominal, row.error.p99,
            VerdictText(StepVerdict(row.error)));
    }
    Put(w, "  Stream 1600 ms: %.2f ms  %s\r\n", figures.stream.p99,
        VerdictText(StreamVerdict(figures.stream)));
    Put(w, "  (the stream is %+.2f ms on average)\r\n\r\n", figures.streamMeanError);
    if (facts.display != nullptr) {
        PutShownSummary(w, *facts.display);
    }
    Put(w, "A step is OK within 1 ms,\r\nthe stream within 2 ms.\r\n\r\n");
    if (reportPath != nullptr) {
        Put(w, "All figures are in\r\n%s\r\n", reportPath);
    } else {
        Put(w, "The report file could not be written\r\nbeside the program.\r\n");
    }
    return w.length;
}

// Returns the name's length, or 0 if it did not fit. The first attempt has no suffix and the
// second ends in "-2", which lets WriteReport step past names already taken.
size_t ReportFileName(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                      uint32_t second, uint32_t attempt, char* name, size_t room) {
    char suffix[16] = "";
    if (attempt > 1) {
        std::snprintf(suffix, sizeof suffix, "-%u", static_cast<unsigned>(attempt));
    }
    const int length =
        std::snprintf(name, room, "maskface-timingcheck-%04u-%02u-%02u-%02u%02u%02u%s.txt",
                      static_cast<unsigned>(year), static_cast<unsigned>(month),
                      static_cast<unsigned>(day), static_cast<unsigned>(hour),
                      static_cast<unsigned>(minute), static_cast<unsigned>(second), suffix);
    // snprintf returns the full length even when it cuts the name, so a length equal to room is a
    // failure too: a name of 42 characters needs a room of 43.
    return length > 0 && static_cast<size_t>(length) < room ? static_cast<size_t>(length) : 0;
}

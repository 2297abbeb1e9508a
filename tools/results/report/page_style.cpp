// The page's head and its style sheet: plain CSS inline, laid out for the
// screen and for A4 print with a page per run.
#include "report/page_parts.h"

namespace results_tool::page {

namespace {

// PageHead pastes this sheet into the style element as it stands. The class names are the contract
// with the markup: a renamed rule leaves its elements unstyled without any error. The verdict rule
// sets a border without a colour, and ok, warn or bad adds it. In print, rows stay whole while
// tables may break, so a long table runs over several sheets with its head repeated on each.
// Browsers tend to drop backgrounds when printing, hence print-color-adjust. The raw literal ends
// at the first closing parenthesis followed directly by a double quote.
const char kStyle[] = R"(
body { font: 10.5pt/1.35 "Liberation Sans", Arial, Helvetica, sans-serif; color: #111;
       margin: 1.5em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 1.6em; margin: 0 0 .2em; }
h2 { font-size: 1.3em; margin: 1.2em 0 .4em; border-bottom: 2px solid #345; }
h3 { font-size: 1.05em; margin: 1em 0 .3em; }
table { border-collapse: collapse; margin: .3em 0 .8em; font-size: .9em; }
th, td { border: 1px solid #bbb; padding: .15em .45em; text-align: left; vertical-align: top; }
td.t { overflow-wrap: anywhere; }
th { background: #e8ecf0; }
td.n { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
dl.who { display: grid; grid-template-columns: max-content auto max-content auto;
         gap: .1em 1em; margin: .4em 0; }
dl.who dt { font-weight: bold; }
dl.who dd { margin: 0; min-width: 0; overflow-wrap: anywhere; }
h2, h3, p, li { overflow-wrap: anywhere; }
.verdict { padding: .4em .7em; margin: .5em 0; border-left: 6px solid; }
.verdict.ok { border-color: #2a7; background: #eef8f2; }
.verdict.warn { border-color: #d80; background: #fdf5e6; }
.verdict.bad { border-color: #c33; background: #fbeeee; }
.verdict ul { margin: .2em 0 0; padding-left: 1.2em; }
.w { display: inline-block; min-width: 4.6em; font-size: .8em; font-weight: bold; text-transform: uppercase;
     padding: 0 .3em; margin-right: .4em; border-radius: 2px; text-align: center; }
.w.grave { background: #b22; color: #fff; }
.w.warning { background: #f0c36a; color: #111; }
.w.note { background: #dde3ea; color: #333; }
tr.out td { background: #f3f3f3; color: #555; }
tr.out td:first-child { border-left: 4px solid #999; }
.study-rules { padding: .4em .7em; border: 1px solid #bbb; background: #f7f9fb; margin: .4em 0; }
.none { color: #777; }
table.across { font-size: .85em; }
table.across td.n { white-space: normal; }
table.study { font-size: .8em; }
table.study td.n { white-space: normal; }
td.why { color: #555; font-size: .9em; min-width: 8em; }
td.lab { overflow-wrap: anywhere; min-width: 4.5em; }
td.path { word-break: break-all; min-width: 10em; }
.note { color: #444; font-size: .9em; }
svg { display: block; max-width: 100%; height: auto; margin: .3em 0; }
svg text { font-family: "Liberation Sans", Arial, Helvetica, sans-serif; }
.charts { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
@page { size: A4; margin: 12mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 9pt; }
  section.run, section.input { break-before: page; }
  svg, .verdict, tr { break-inside: avoid; }
  table { break-inside: auto; }
  thead { display: table-header-group; }
  .w { print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  h2, h3 { break-after: avoid; }
  th { background: #e8ecf0 !important; print-color-adjust: exact; -webkit-print-color-adjust: exact; }
}
)";

}  // namespace

// The title goes in unchanged, so the caller passes text already escaped for HTML. The body is
// left open: the caller appends the content and closes both body and html. The content policy
// refuses every load and script and lets only inline styles through, which fits a page that
// carries everything itself. A script, web font, linked style sheet or image file added to the
// page would be ignored by the browser until the policy names it.
std::string PageHead(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           title + "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

}  // namespace results_tool::page

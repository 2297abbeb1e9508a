// The cells of the CSV files: any text as one field (RFC 4180), and text that
// a person typed, which a spreadsheet must show as text, never run as a formula.
#pragma once

#include <string>
#include <string_view>

namespace results_tool {

// One field, quoted when it holds a comma, a quote, CR or LF.
std::string CsvField(std::string_view utf8);

// One CSV field of text that a participant or experimenter typed (or a file
// name given on the command line). Text that starts with "=", "+", "-", "@",
// a tab or a carriage return would be read by a spreadsheet as a formula; it
// gets a single quote in front, inside a quoted field, which spreadsheets
// show as text. Other text is the plain field. Numbers the tool computes are
// never passed here, so they stay numbers.
std::string CsvTypedText(std::string_view utf8);

}  // namespace results_tool

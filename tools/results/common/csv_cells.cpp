#include "common/csv_cells.h"

namespace results_tool {

namespace {

bool StartsLikeAFormula(std::string_view text) {
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string CsvField(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(utf8);
    }
    std::string quoted = "\"";
    for (char c : utf8) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

std::string CsvTypedText(std::string_view utf8) {
    if (!StartsLikeAFormula(utf8)) {
        return CsvField(utf8);
    }
    std::string prefixed = "'";
    prefixed += utf8;
    const std::string field = CsvField(prefixed);
    // A field without a comma, quote or line break comes back bare, and holds
    // no quote to double.
    return field.front() == '"' ? field : '"' + field + '"';
}

}  // namespace results_tool

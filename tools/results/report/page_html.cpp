// The page's HTML text: escaping, numbers as the page prints them, table
// cells, and a file name as a link.
#include <cctype>
#include <cstdio>

#include "common/text_utf8.h"
#include "report/page_parts.h"
#include "report/report.h"

namespace results_tool {

std::string HtmlEscape(std::string_view utf8) {
    std::string escaped;
    escaped.reserve(utf8.size());
    for (char c : utf8) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string UrlPathSegment(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string url;
    for (unsigned char c : name) {
        if (std::isalnum(c) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

}  // namespace results_tool

namespace results_tool::page {

std::string Fixed(double value, int decimals) {
    return Decimal(value, decimals);
}

std::string Fixed(const std::optional<double>& value, int decimals) {
    return Decimal(value, decimals, kMissing);
}

std::string Num(uint64_t value) {
    return std::to_string(value);
}

std::string Counted(size_t n, const char* one, const char* many) {
    return Num(n) + " " + (n == 1 ? one : many);
}

std::string PValue(double p) {
    if (p < 0.0001) {
        return "&lt; 0.0001";
    }
    return Fixed(p, 4);
}

std::string IntervalText(const std::optional<Interval>& interval, int decimals, double scale) {
    if (!interval) {
        return kMissing;
    }
    // Appended piece by piece: GCC 12 at -O3 takes "[" + a temporary for an
    // overlapping copy (-Wrestrict) once this is inlined.
    std::string text = "[";
    text += Fixed(interval->low * scale, decimals);
    text += ", ";
    text += Fixed(interval->high * scale, decimals);
    return text + "]";
}

// A text from a record: control bytes shown as \xNN, the rest read as
// Windows-1252, all of it escaped.
std::string RecordHtml(const char* field, size_t size) {
    std::string visible;
    for (unsigned char c : RecordText(field, size)) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned{c});
            visible += escaped;
        } else {
            visible += static_cast<char>(c);
        }
    }
    return HtmlEscape(Cp1252ToUtf8(visible));
}

std::string FileHtml(const std::string& path) {
    return HtmlEscape(PathToUtf8(path));
}

std::string Cell(const std::string& html, bool numeric) {
    return numeric ? "<td class=\"n\">" + html + "</td>" : "<td>" + html + "</td>";
}

// A cell of text a person typed (or a file name): it may run long without a
// space, so it wraps anywhere rather than widen the table.
std::string TextCell(const std::string& html) {
    return "<td class=\"t\">" + html + "</td>";
}

// A table's header, which a printed table repeats on each page.
std::string HeaderRow(std::initializer_list<const char*> names) {
    std::string row = "<thead><tr>";
    for (const char* name : names) {
        row += std::string("<th>") + name + "</th>";
    }
    return row + "</tr></thead>\n";
}

}  // namespace results_tool::page

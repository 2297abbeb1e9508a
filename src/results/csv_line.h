// One CSV line (RFC 4180, UTF-8) assembled cell by cell in a fixed buffer,
// for the logs the programs write beside the results files; and the run's
// key, the cells by which the results tool joins a log's lines to a run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "results/cp1252_utf8.h"
#include "results/results_record.h"

// A line that would overflow its buffer is given up whole.
class CsvLine {
  public:
    CsvLine(char* out, uint32_t room) : out_(out), room_(room) {}

    void empty() { separate(); }
    void number(uint32_t value) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(value));
        utf8(digits);
    }
    // Empty when 0, the value of a fact not known.
    void known(uint32_t value) {
        if (value == 0) {
            empty();
        } else {
            number(value);
        }
    }
    void utf8(const char* text) { cell(text, std::strlen(text), false); }
    // A rate in thousandths of a hertz, as Hz with three decimals; empty when 0 (not known).
    void milliHz(uint32_t value) {
        if (value == 0) {
            empty();
            return;
        }
        char text[24];
        std::snprintf(text, sizeof text, "%u.%03u", static_cast<unsigned>(value / 1000),
                      static_cast<unsigned>(value % 1000));
        utf8(text);
    }
    // A text field of the record: Windows-1252, ending at its first NUL.
    void recordText(const char* field, uint32_t size) {
        const void* nul = std::memchr(field, 0, size);
        cell(field, nul == nullptr ? size : static_cast<const char*>(nul) - field, true);
    }
    // The line with its CR LF; 0 if it did not fit.
    uint32_t finish() {
        put('\r');
        put('\n');
        return overflow_ ? 0 : length_;
    }

  private:
    void put(char c) {
        if (length_ < room_) {
            out_[length_++] = c;
        } else {
            overflow_ = true;
        }
    }
    void separate() {
        if (cells_++ > 0) {
            put(',');
        }
    }
    // Quoted when it holds a comma, a quote, CR or LF, its quotes doubled.
    void cell(const char* text, size_t length, bool fromCp1252) {
        separate();
        bool quoted = false;
        for (size_t i = 0; i < length; ++i) {
            quoted = quoted || std::strchr(",\"\r\n", text[i]) != nullptr;
        }
        if (quoted) {
            put('"');
        }
        for (size_t i = 0; i < length; ++i) {
            if (text[i] == '"') {
                put('"');
            }
            char bytes[3] = {text[i]};
            const uint32_t count =
                fromCp1252 ? Cp1252ByteToUtf8(static_cast<unsigned char>(text[i]), bytes) : 1;
            for (uint32_t k = 0; k < count; ++k) {
                put(bytes[k]);
            }
        }
        if (quoted) {
            put('"');
        }
    }

    char* out_;
    uint32_t room_;
    uint32_t length_ = 0;
    uint32_t cells_ = 0;
    bool overflow_ = false;
};

// The run's key: its start tick, local time and lab number, exactly as the
// record stores them.
void RunKeyCells(CsvLine& line, const ResultsRecord& record);

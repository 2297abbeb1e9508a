/*
 * Appends three cells in fixed order to a line that the caller finishes.
 */
#include "results/csv_line.h"

void RunKeyCells(CsvLine& line, const ResultsRecord& record) {
    line.number(record.startTick);
    const SystemTime32& t = record.localTime;
    char localTime[64];
    // Zero padding writes 7 ms as .007, not .7.
    std::snprintf(localTime, sizeof localTime, "%04u-%02u-%02uT%02u:%02u:%02u.%03u",
                  unsigned{t.wYear}, unsigned{t.wMonth}, unsigned{t.wDay}, unsigned{t.wHour},
                  unsigned{t.wMinute}, unsigned{t.wSecond}, unsigned{t.wMilliseconds});
    line.utf8(localTime);
    // The size bounds the read when the field holds no NUL.
    line.recordText(record.labNumber, sizeof record.labNumber);
}

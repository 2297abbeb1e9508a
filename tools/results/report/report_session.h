// The report's part of the session log.
#pragma once

#include <string>

#include "reading/session_log_reader.h"
#include "report/report_measures.h"

namespace results_tool {

// Joins the run's session-log line to its figures, and flags the refreshes
// a frame-locked run missed.
void JoinSession(RunFigures& run, SessionLogs& logs);

// The run's program, pictures, display and frames as items of its "who" list.
std::string SessionItems(const RunFigures& run);

}  // namespace results_tool

#pragma once

#include "core/foundation/str.h"

namespace VO50 {

// The engine's one text log, "logfile.txt" in the folder set at start-up.
// Each entry is one line: the ctime stamp, ": " and the message. The file is
// opened and closed per entry so it survives a crash; past 102,400 bytes the
// writing goes back to 51,200 behind a banner. Safe from any thread: one lock
// around each entry, so entries never interleave.
//
// One log per running copy of the program: the file stays locked while it
// is the log, and a copy that finds "logfile.txt" locked by another takes
// "logfile2.txt" (then 3, 4, ...) and says so in it.

// Sets the folder of the log and empties the file (the first one of the
// folder that no other running copy holds). A null folder stops logging to
// a file; a text starting "__MEMORYMAX__" is ignored.
void SetLogFolder(const char* folder);

// From now until the first SetLogFolder, lines are kept (up to 256) and
// written into the first folder's file: a program logs before it knows
// where its log goes. Without this call they are dropped.
void KeepEarlyLogLines();

// Appends one entry; the message is written unchanged ("%" means nothing).
void WriteLog(const str& message);

// A copy of the log file's path; empty while there is none.
str GetLogPath();

}  // namespace VO50

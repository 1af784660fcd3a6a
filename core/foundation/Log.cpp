#include "core/foundation/Log.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "core/foundation/TypedFormat.h"

namespace VO50 {

namespace {

constexpr unsigned kWrapAt = 102400;
constexpr unsigned kWrapTo = 51200;
constexpr char kWrapBanner[] = "\n\n\n\n ****************** LOG WRAP AROUND ******************\n\n\n\n";

// A plain std::mutex: TMutex logs through here, so it cannot guard the log.
std::mutex& LogLock() {
    static std::mutex lock;
    return lock;
}

str gLogPath;
unsigned gWriteOffset = 0;

// Lines written before the log has its folder (the settings file is read
// before the user folder is known) wait here for the file, once a program
// asked for it; once a folder was set, or logging turned off, nothing waits
// any more.
constexpr size_t kMaxEarlyLines = 256;
std::vector<str> gEarlyLines;
bool gKeepEarly = false;
bool gFolderSettled = false;

void WriteLine(const str& path, const str& line) {
    FILE* file = std::fopen(path.CStr(), "r+");
    if (!file) file = std::fopen(path.CStr(), "w");
    if (!file) return;
    if (gWriteOffset <= kWrapAt) {
        std::fseek(file, long(gWriteOffset), SEEK_SET);
    } else {
        std::fseek(file, long(kWrapTo), SEEK_SET);
        gWriteOffset = kWrapTo;
        std::fwrite(kWrapBanner, 1, sizeof(kWrapBanner) - 1, file);
    }
    std::fwrite(line.CStr(), 1, size_t(line.ByteLength()), file);
    const long end = std::ftell(file);
    if (end >= 0) gWriteOffset = unsigned(end);
    std::fflush(file);
    std::fclose(file);
}

}  // namespace

void SetLogFolder(const char* folder) {
    // The platform passes the memory limit through this call; it is no folder.
    if (folder && std::strncmp(folder, "__MEMORYMAX__", 13) == 0) return;

    std::lock_guard<std::mutex> hold(LogLock());
    std::vector<str> early;
    if (!gFolderSettled) early.swap(gEarlyLines);
    gFolderSettled = true;
    if (!folder) {
        gLogPath = str();
        return;
    }
    ::mkdir(folder, 0755);  // one level; a failure shows when the file is opened
    gLogPath = str(folder) + "/logfile.txt";
    if (gLogPath.IsNotEmpty()) {
        std::remove(gLogPath.CStr());
        gWriteOffset = 0;
        for (const str& line : early) WriteLine(gLogPath, line);
    }
}

void KeepEarlyLogLines() {
    std::lock_guard<std::mutex> hold(LogLock());
    gKeepEarly = !gFolderSettled;
}

void WriteLog(const str& message) {
    std::lock_guard<std::mutex> hold(LogLock());

    // ctime's fixed 24-character form without its newline.
    char stamp[64] = {0};
    const std::time_t now = std::time(nullptr);
    if (ctime_r(&now, stamp)) {
        const size_t n = std::strlen(stamp);
        if (n > 0 && stamp[n - 1] == '\n') stamp[n - 1] = 0;
    }
    str line = TypedFormat("%s: ", static_cast<const char*>(stamp));
    line.Append(message);
    line.Append("\n");

    if (gLogPath.IsNotEmpty()) {
        WriteLine(gLogPath, line);
    } else if (gKeepEarly && !gFolderSettled && gEarlyLines.size() < kMaxEarlyLines) {
        gEarlyLines.push_back(line);
    }
}

str GetLogPath() {
    std::lock_guard<std::mutex> hold(LogLock());
    return gLogPath;
}

}  // namespace VO50

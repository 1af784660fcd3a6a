#include "core/foundation/Log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The log file stays open and locked for the run, so that a second copy of
// the program (started with --multiple) sees it taken and writes a file of
// its own: "logfile2.txt", "logfile3.txt" and so on.
constexpr int kMaxLogCopies = 99;
int gLockFd = -1;

void ReleaseLogFile() {
    if (gLockFd >= 0) ::close(gLockFd);  // also ends the lock
    gLockFd = -1;
}

// The name of the log of the copy numbered n (1 for the first).
str LogName(const char* folder, int n) {
    return n == 1 ? str(folder) + "/logfile.txt" : TypedFormat("%s/logfile%d.txt", folder, n);
}

// Takes the first log file of the folder that no running copy holds and
// empties it; its number, or 0 when every one is taken (or none can be
// locked: then the first is used as it is).
int TakeLogFile(const char* folder, str& path) {
    for (int n = 1; n <= kMaxLogCopies; ++n) {
        const str name = LogName(folder, n);
        const int fd = ::open(name.CStr(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) break;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A failure leaves old text past the first entries' end only.
            if (::ftruncate(fd, 0) != 0) errno = 0;
            gLockFd = fd;
            path = name;
            return n;
        }
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        if (!taken) break;
    }
    path = LogName(folder, 1);
    std::remove(path.CStr());
    return 0;
}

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

    int copy = 0;
    {
        std::lock_guard<std::mutex> hold(LogLock());
        std::vector<str> early;
        if (!gFolderSettled) early.swap(gEarlyLines);
        gFolderSettled = true;
        ReleaseLogFile();
        if (!folder) {
            gLogPath = str();
            return;
        }
        ::mkdir(folder, 0755);  // one level; a failure shows when the file is opened
        copy = TakeLogFile(folder, gLogPath);
        gWriteOffset = 0;
        for (const str& line : early) WriteLine(gLogPath, line);
    }
    if (copy > 1)
        WriteLog(TypedFormat(
            "Another copy of the program writes logfile.txt; this copy writes logfile%d.txt.", copy));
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

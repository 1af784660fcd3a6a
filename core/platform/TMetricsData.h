#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <vector>

#include "core/foundation/str.h"

namespace VO50 {

// The metrics handler's record: the last value of each key, the stopwatches,
// the play time and the files, "metrics.txt" and "time.dat" in the user data
// folder. Main thread only.
class TMetricsData {
public:
    // Takes the start time from TPlatform::GetTime.
    TMetricsData();

    struct Less {
        bool operator()(const str& a, const str& b) const { return a.Less(b); }
    };

    // A stopwatch. The reading of a running one is ms plus the time since
    // it was (re)started; a stopped one holds ms.
    struct Timer {
        int32_t ms = 0;
        bool running = false;
        uint32_t since = 0;  // TPlatform::GetTime when it last started
        int32_t Reading(uint32_t now) const { return running ? int32_t(uint32_t(ms) + (now - since)) : ms; }
    };

    std::map<str, str, Less> states;
    std::map<str, Timer, Less> timers;

    // --- play time --------------------------------------------------------
    uint32_t GetStartTime() const { return mStartTime; }
    // Milliseconds of this run plus those saved by earlier runs.
    int TotalElapsed() const;
    int GetSavedPlayTime() const { return mSavedPlayTime; }

    // --- files ------------------------------------------------------------
    // Sets the user data folder (a native path); the files go nowhere before.
    void SetFolder(const str& folder);
    const str& GetFolder() const { return mFolder; }
    // A plain file name, with or without one leading "/".
    void SetFileName(const str& name);
    const str& GetOutputPath() const { return mOutputPath; }
    const str& GetTimeFilePath() const { return mTimeFilePath; }

    // Reads the 4-byte play time; a missing or short file changes nothing.
    void ReadTimeFile();
    // Writes the total play time (4 bytes, least significant first).
    bool WriteTimeFile() const;

    // Appends "tag,date,time,seconds,values...\r\n" to the metrics file
    // (opened, written and closed for the line). Nothing without a folder.
    bool WriteLine(const str& tag, const std::vector<str>& fields) const;
    // "dd.mm.yyyy,hh:mm:ss,seconds" of the local time and the play time.
    str Timestamp() const;

    // The local wall-clock time source, replaceable for tests.
    using LocalTimeFunc = std::tm (*)();
    void SetLocalTimeSource(LocalTimeFunc source) { mLocalTime = source; }

    // A value as one field: quotes doubled, and enclosed in quotes unless
    // it is a plain number-like text (see the .cpp).
    static str QuoteField(const str& value);

private:
    void UpdatePaths();

    uint32_t mStartTime = 0;
    int mSavedPlayTime = 0;
    str mFolder;
    str mFileName;
    str mOutputPath;
    str mTimeFilePath;
    LocalTimeFunc mLocalTime;
};

}  // namespace VO50

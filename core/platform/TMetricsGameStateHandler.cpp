/*
 * Listens to the keys passing through the game-state chain and turns them into metrics. Between a
 * "begin-" and an "end-" key, writes describe a block of values; outside one, an ordinary write is
 * recorded and also drives a stopwatch of the same name. A status block is written as it ends, a
 * session block in Shutdown, an elapsed block once the play time reaches its minutes. No timer
 * runs for that: the chain's own calls check for due blocks. Shutdown and FinishRun must run while
 * the derived class, which supplies WriteBlock, is whole.
 */
#include "core/platform/TMetricsGameStateHandler.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>

#include "core/foundation/Log.h"
#include "core/foundation/PrintableText.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/platform/TPlatform.h"
#include "core/foundation/XmlText.h"

namespace VO50 {

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

uint32_t Now() {
    const TPlatform* platform = TPlatform::Instance();
    return platform ? platform->GetTime() : 0;
}

// Rounds down: 119999 ms is 1 minute, 120000 ms is 2. The cast keeps a total beyond the int range
// counting upward.
unsigned WholeMinutes(int ms) {
    return unsigned(ms) / 60000u;
}

// One file name inside the user data folder: one leading "/" allowed, then
// no separator, no "..", no zero byte.
bool IsPlainFileName(const str& value) {
    const char* p = value.CStr();
    if (int(std::strlen(p)) != value.ByteLength()) return false;
    if (*p == '/') ++p;
    if (*p == 0) return false;
    return !std::strpbrk(p, "/\\") && !std::strstr(p, "..");
}

}  // namespace

TMetricsGameStateHandler::~TMetricsGameStateHandler() {
    // A derived class that did not finish its run still gets its play time
    // saved; its due blocks cannot be written from here.
    if (!mFinished && mFolderKnown) mData.WriteTimeFile();
    mFinished = true;
    mStatus.reset();
    mCurrent = nullptr;
    mSessionBlocks.clear();
    mElapsedBlocks.clear();
    WriteComputerDescription();
}

// Meant for a derived destructor: due blocks are written while its WriteBlock can still be called,
// then the play time is saved. mFinished makes a second call do nothing and keeps the base
// destructor from saving again.
void TMetricsGameStateHandler::FinishRun() {
    if (mFinished) return;
    CheckElapsedBlocks();
    if (mFolderKnown) mData.WriteTimeFile();
    mFinished = true;
}

bool TMetricsGameStateHandler::SetState(const char* keyChars, const char* valueChars) {
    CheckElapsedBlocks();
    const str key(keyChars);
    const str value(valueChars);
    if (key.IsEmpty()) return true;
    // Keys of a block are consumed here, so later handlers do not get them and they are not
    // recorded as values. The keys below return false and travel on.
    if (ParseBlockKey(key, value)) return true;

    if (key == str("commondatadir")) return false;
    if (key == str("userdatadir")) {
        // The engine sends the folder once at start-up; it decides where
        // files are written, so nothing later may move it.
        if (mData.GetFolder().IsNotEmpty()) {
            WriteLog(str::Format("userdatadir ignored: the folder is already set (\"%s\")",
                                 PrintableText(value, 200).CStr()));
            return false;
        }
        if (value.IsEmpty()) return false;
        mData.SetFolder(value);
        SetSetting(SettingKeys::kCollectSpecs, value);
        mData.ReadTimeFile();
        mFolderKnown = true;
        return false;
    }
    if (key == str("outputfile")) {
        if (!IsPlainFileName(value)) {
            WriteLog(str::Format("outputfile ignored: \"%s\" is not a plain file name",
                                 PrintableText(value, 200).CStr()));
            return false;
        }
        mData.SetFileName(value);
        if (mData.GetFolder().IsNotEmpty()) {
            mData.ReadTimeFile();
            mFolderKnown = true;
        }
        return false;
    }

    // An ordinary key doubles as a stopwatch: writing "3" to "level" starts "level" if it stands
    // still, and "0" stops it.
    RunStopwatch(key, value);
    mData.states[key] = value;
    return false;
}

bool TMetricsGameStateHandler::ParseBlockKey(const str& key, const str& value) {
    const char* k = key.CStr();
    switch (mParser) {
        case Parser::kIdle:
            if (key == str("begin-status")) {
                mParser = Parser::kStatus;
                mStatus = std::make_unique<TStatusBlock>();
                mStatus->SetName(value);
                mCurrent = mStatus.get();
                return true;
            }
            if (key == str("begin-session")) {
                mParser = Parser::kSession;
                mCurrent = &mSessionBlocks[value];
                mCurrent->SetName(value);
                return true;
            }
            // "begin-elapsed" has 13 characters, so the number starts at index 14:
            // "begin-elapsed-30" gives 30.
            if (StartsWith(k, "begin-elapsed")) {
                // One separator character of any kind, then the minutes.
                const int minutes = key.ToInt(14);
                // Compared with the time saved by earlier runs: at 1800000 ms a block for 30
                // minutes is already past and is skipped. Until time.dat has been read the saved
                // time is 0, so the folder belongs before the blocks.
                if (minutes <= 0) {
                    LogError(str("Incorrect time value in: ") + key);
                } else if (WholeMinutes(mData.GetSavedPlayTime()) < unsigned(minutes)) {
                    mParser = Parser::kElapsed;
                    mCurrent = &mElapsedBlocks[minutes];
                    mCurrent->SetName(value);
                    return true;
                }
                // Already past (or unusable): the block's keys go nowhere.
                mParser = Parser::kSkip;
                mCurrent = &mSkipBlock;
                return true;
            }
            return false;

        case Parser::kSession:
        case Parser::kStatus:
        case Parser::kElapsed:
            if (StartsWith(k, "end-")) {
                if (mParser == Parser::kStatus && mStatus) {
                    WriteBlock(mStatus.get(), &mData);
                    mStatus.reset();
                }
                mParser = Parser::kIdle;
                mCurrent = nullptr;
            } else if (mCurrent && key == str("add-state")) {
                mCurrent->AddValue(std::make_shared<TStatusValue>(value));
            } else if (mCurrent && key == str("add-timer")) {
                mCurrent->AddValue(std::make_shared<TElapsedTimeValue>(value));
            } else if (mCurrent && key == str("add-value")) {
                mCurrent->AddValue(std::make_shared<TConstValue>(value));
            }
            // Consumed even when the key is none of these, so an ordinary write inside an open
            // block neither sets a value nor runs a stopwatch.
            return true;

        case Parser::kSkip:
            if (StartsWith(k, "end-")) {
                mParser = Parser::kIdle;
                mCurrent = nullptr;
            }
            return true;
    }
    return false;
}

void TMetricsGameStateHandler::RunStopwatch(const str& key, const str& value) {
    const uint32_t now = Now();
    TMetricsData::Timer& timer = mData.timers[key];
    if (StartsWith(key.CStr(), "elapsed-time")) {
        // The name starts at index 13, after the 12 characters of "elapsed-time" and one
        // separator: "elapsed-time-level" sets "level".
        TMetricsData::Timer& target = mData.timers[key.Substring(13)];
        const int ms = value.ToInt();
        // A negative count is a stopwatch running since that long before 0.
        target.ms = ms;
        // With -5000 the reading is the clock less 5000, so 60000 at clock time 65000; zero or a
        // positive count stands still at that value.
        target.running = ms < 0;
        target.since = 0;
        return;
    }
    if (value == str("0")) {
        if (timer.running) {
            // The reading is taken while running is still true; afterwards it would return the old
            // ms and lose the last stretch.
            timer.ms = timer.Reading(now);
            timer.running = false;
        }
    } else if (StartsWith(value.CStr(), "restart")) {
        timer.ms = 0;
        timer.running = true;
        timer.since = now;
    } else if (!timer.running) {
        // Time gathered before a stop stays in ms, so this resumes. A stopwatch already running is
        // left alone, since resetting its start would lose the time counted so far.
        timer.running = true;
        timer.since = now;
    }
}

const char* TMetricsGameStateHandler::GetState(const char* keyChars, const char* value) {
    CheckElapsedBlocks();
    if (!StartsWith(keyChars, "elapsed-time")) return value;
    const str name = str(keyChars).Substring(13);
    // An unknown name is created here as a stopped stopwatch, reading 0. The text goes into a
    // member, padded on the left to 12 characters, so the pointer outlives the call.
    const int32_t reading = mData.timers[name].Reading(Now());
    std::snprintf(mElapsedText, sizeof mElapsedText, "%12d", int(reading));
    return mElapsedText;
}

bool TMetricsGameStateHandler::QueryRestartMode() {
    CheckElapsedBlocks();
    return false;
}

bool TMetricsGameStateHandler::QueryJumpToMenu() {
    CheckElapsedBlocks();
    return false;
}

bool TMetricsGameStateHandler::QueryMuteGame() {
    CheckElapsedBlocks();
    return false;
}

bool TMetricsGameStateHandler::QueryPaused() {
    CheckElapsedBlocks();
    return false;
}

// The store calls this just before it deletes the handler, when WriteBlock still reaches the
// derived class; the base destructor would be too late.
void TMetricsGameStateHandler::Shutdown() {
    for (auto& [name, block] : mSessionBlocks) WriteBlock(&block, &mData);
}

void TMetricsGameStateHandler::CheckElapsedBlocks() {
    // Relies on the smallest minute count coming first: once that one is not due, none is. Until
    // the folder is known the blocks wait, as they could not be written.
    while (mFolderKnown && !mElapsedBlocks.empty()) {
        auto first = mElapsedBlocks.begin();
        if (WholeMinutes(mData.TotalElapsed()) < unsigned(first->first)) return;
        // A block still being declared is finished first, so its "add-" keys
        // cannot land in a freed block.
        if (mCurrent == &first->second) {
            mParser = Parser::kSkip;
            mCurrent = &mSkipBlock;
        }
        WriteBlock(&first->second, &mData);
        mElapsedBlocks.erase(first);
    }
}

void TMetricsGameStateHandler::LogError(const str& message) {
    mData.WriteLine(str("TForeglanceHandlerError"), {message});
}

void TMetricsGameStateHandler::WriteComputerDescription() {
    if (!mFolderKnown) return;
    SetSetting(SettingKeys::kGetSpecs, mData.GetFolder());
    const str specs = GetSetting(SettingKeys::kSpecs);
    if (specs.IsEmpty()) return;

    TiXmlDocument document;
    const bool parsed =
        ParseXmlText(document, specs.CStr(), std::strlen(specs.CStr())) == TXmlTextCheck::kParsed;
    const TiXmlElement* root = document.RootElement();
    if (!parsed || document.Error() || !root) {
        WriteLog(str("The computer description could not be read; it is left out of the metrics"));
        return;
    }
    // The report carries its facts as attributes of the root; child
    // elements are read as well, after them.
    std::vector<str> names;
    // Filled in step with names, so each field of the second line is the value of the field at the
    // same place in the first.
    std::vector<str> texts;
    for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
        names.emplace_back(a->Name());
        texts.emplace_back(a->Value());
    }
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        names.emplace_back(e->Value());
        texts.emplace_back(e->GetText());
    }
    if (names.empty()) return;
    mData.WriteLine(str("ComputerSpecFields"), names);
    mData.WriteLine(str("ComputerSpecs"), texts);
}

}  // namespace VO50

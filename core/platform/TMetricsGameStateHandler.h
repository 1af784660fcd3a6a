#pragma once

#include <map>
#include <memory>

#include "core/foundation/str.h"
#include "core/platform/TGameStateHandler.h"
#include "core/platform/TMetricsData.h"
#include "core/platform/TStatusBlock.h"

namespace VO50 {

// Turns game-state keys into usage metrics: keeps the last value of every
// key, times every key as a stopwatch, and reads a small block grammar
//   "begin-status" | "begin-session" | "begin-elapsed:<minutes>"  = block name
//   "add-state" = key, "add-timer" = timer, "add-value" = text
//   "end-..."
// whose blocks become lines of the metrics file: status blocks at their
// end, elapsed blocks once the play time reaches their minutes, session
// blocks at shutdown. How a block becomes a line is WriteBlock's.
//
// The user data folder arrives once, as "userdatadir" from the engine;
// nothing is written before it. Main thread only.
class TMetricsGameStateHandler : public TGameStateHandler {
public:
    TMetricsGameStateHandler() = default;
    // Writes what is due, the play time, and the computer description.
    ~TMetricsGameStateHandler() override;

    bool SetState(const char* key, const char* value) override;
    const char* GetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool QueryPaused() override;
    // Writes every session block, by ascending name.
    void Shutdown() override;

    virtual void WriteBlock(TStatusBlock* block, TMetricsData* data) = 0;

    TMetricsData& GetData() { return mData; }
    bool IsFolderKnown() const { return mFolderKnown; }

protected:
    // Must run first in the most derived destructor, while WriteBlock is
    // still that class's: writes due elapsed blocks and the time file.
    void FinishRun();
    // A "TForeglanceHandlerError" line.
    void LogError(const str& message);

private:
    enum class Parser { kIdle, kSession, kStatus, kElapsed, kSkip };

    bool ParseBlockKey(const str& key, const str& value);
    void RunStopwatch(const str& key, const str& value);
    void CheckElapsedBlocks();
    void WriteComputerDescription();

    TMetricsData mData;
    Parser mParser = Parser::kIdle;
    bool mFolderKnown = false;
    bool mFinished = false;
    TStatusBlock* mCurrent = nullptr;  // one of the blocks below, or mStatus
    std::unique_ptr<TStatusBlock> mStatus;
    std::map<str, TStatusBlock, TMetricsData::Less> mSessionBlocks;
    std::map<int, TStatusBlock> mElapsedBlocks;
    TStatusBlock mSkipBlock;
    char mElapsedText[16] = {};
};

}  // namespace VO50

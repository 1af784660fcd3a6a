#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/foundation/TMersenneTwister.h"
#include "core/foundation/str.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

// A scene's ambient sound effect: one of several sounds of the sound list,
// chosen at random or in turn, played once or again and again with a pause
// between plays, in a volume group; it tells its owner when a one-shot has
// finished. Plays through the audio manager's handles (GameplayAudio).
// Main thread only.
class GameplaySoundEffect {
public:
    // "loop", "name", "delay", "initialdelay", "sounds" (required: reported
    // with the quit flag when missing), "groupid", "playorder".
    explicit GameplaySoundEffect(const VO50::TLuaTable& table);
    ~GameplaySoundEffect();
    GameplaySoundEffect(const GameplaySoundEffect&) = delete;
    GameplaySoundEffect& operator=(const GameplaySoundEffect&) = delete;

    // done (may be empty) is told once when a one-shot has finished; the
    // next play is initial delay + delay away.
    void Start(std::function<void()> done);
    // Counts the countdown down; plays when it runs out.
    void Update(uint32_t elapsedMs);
    // Plays the next sound now.
    void Play();
    // Every playback of the current sound; nothing when none is current.
    void Pause();
    void Resume();
    // Stops the current sound; a pending countdown goes on.
    void Stop();
    // Loads the handles once.
    void Load();
    // Releases the handles; playbacks still running report nothing.
    void Unload();

    // Nothing playing and nothing counted down: the effect has played
    // through.
    bool IsIdle() const { return mCountdown < 0 && mPlaying == 0; }
    bool IsLooping() const { return mLoop; }
    const str& GetName() const { return mName; }
    int32_t GetCountdown() const { return mCountdown; }
    const std::vector<str>& GetSounds() const { return mSounds; }
    const std::vector<uint32_t>& GetHandles() const { return mHandles; }

private:
    void OnEnded();

    std::vector<str> mSounds;
    std::vector<uint32_t> mHandles;
    uint32_t mCurrent = 0;  // 0: none
    int32_t mPlaying = 0;   // playbacks not yet ended
    bool mLoop = false;
    str mName;
    int32_t mDelay = 0;
    int32_t mCountdown = -1;
    int32_t mInitialDelay = 0;
    int32_t mOrder = 0;  // 0 random, 1 linear
    uint32_t mNextIndex = 0;
    VO50::TMersenneTwister mGenerator;
    std::function<void()> mDone;
    // Playbacks hold it weakly: once it is replaced, their ends are ignored.
    std::shared_ptr<int> mToken = std::make_shared<int>(0);
};

}  // namespace zvlib

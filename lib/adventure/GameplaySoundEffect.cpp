/*
 * Runs an effect as a cycle driven by Update: Start arms the countdown, Update runs it down to
 * Play, and the end of a playback reaches OnEnded, which arms the countdown again for a loop or
 * tells the owner of a finished one-shot. A countdown of -1 means nothing is scheduled.
 */
#include "lib/adventure/GameplaySoundEffect.h"

#include <algorithm>
#include <cmath>

#include "core/script/lua/TLuaTable.h"
#include "lib/LibraryFrame.h"
#include "lib/adventure/AdventureTables.h"
#include "lib/adventure/GameplayAudio.h"

namespace zvlib {

namespace {

int32_t Truncate(double v) {
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

}  // namespace

GameplaySoundEffect::GameplaySoundEffect(const VO50::TLuaTable& table) {
    mLoop = table.GetBool("loop", false);
    mName = table.GetString("name", str());
    mDelay = Truncate(table.GetNumber("delay", 0.0));
    mInitialDelay = Truncate(table.GetNumber("initialdelay", 0.0));
    mOrder = table.GetString("playorder", "random") == str("linear") ? 1 : 0;
    const int32_t group = Truncate(table.GetNumber("groupid", 0.0));
    std::unique_ptr<VO50::TLuaTable> sounds(table.GetTable("sounds"));
    if (!sounds) {
        ReportError("No sound files for SoundEffect", "soundeffect", 31, true);
        return;
    }
    for (int i = 1; i <= ArrayLength(*sounds); ++i) {
        str text = sounds->GetStringAt(i, str());
        if (group != 0) text += str::Format(text.FindChar('?') >= 0 ? "group=%d" : "?group=%d", int(group));
        mSounds.push_back(text);
    }
}

GameplaySoundEffect::~GameplaySoundEffect() {
    Unload();
}

void GameplaySoundEffect::Start(std::function<void()> done) {
    mDone = std::move(done);
    mCountdown = std::max(mInitialDelay, 0) + std::max(mDelay, 0);
}

void GameplaySoundEffect::Update(uint32_t elapsedMs) {
    if (mCountdown < 0) return;
    if (elapsedMs >= uint32_t(mCountdown)) {
        // Cleared before Play so that a countdown armed by an end reported inside that call is not
        // overwritten.
        mCountdown = -1;
        Play();
    } else {
        mCountdown -= int32_t(elapsedMs);
    }
}

void GameplaySoundEffect::Play() {
    Load();
    if (mHandles.empty()) return;
    size_t index;
    if (mOrder == 1) {
        index = mNextIndex % mHandles.size();
        mNextIndex = uint32_t((mNextIndex + 1) % mHandles.size());
    } else {
        // The min keeps a product rounded up to the size in range; with 3 handles, 0.7 picks index
        // 2.
        index = std::min(size_t(mGenerator.NextDouble() * double(mHandles.size())), mHandles.size() - 1);
    }
    mCurrent = mHandles[index];
    ++mPlaying;
    // The callback captures this, so it looks at the token first: once Unload, which the
    // destructor calls too, has replaced it, the object is not touched.
    std::weak_ptr<int> token = mToken;
    AudioPlayTracked(mCurrent, [this, token] {
        if (!token.expired()) OnEnded();
    });
}

void GameplaySoundEffect::OnEnded() {
    if (mPlaying > 0) --mPlaying;
    if (mLoop) {
        mCountdown = std::max(mInitialDelay, 0) + std::max(mDelay, 0);
    } else if (mPlaying == 0 && mDone) {
        // Moved out first because done may call Start, which stores a new mDone that must survive
        // this call.
        std::function<void()> done = std::move(mDone);
        mDone = nullptr;
        done();
    }
}

void GameplaySoundEffect::Pause() {
    AudioPause(mCurrent);
}

void GameplaySoundEffect::Resume() {
    AudioResume(mCurrent);
}

void GameplaySoundEffect::Stop() {
    AudioStop(mCurrent);
    mCurrent = 0;
}

void GameplaySoundEffect::Load() {
    if (!mHandles.empty()) return;
    // A sound whose load gives 0 is skipped, so positions in mHandles need not match those in
    // mSounds.
    for (const str& s : mSounds)
        if (const uint32_t h = AudioLoad(s)) mHandles.push_back(h);
    mCurrent = 0;
}

void GameplaySoundEffect::Unload() {
    mToken = std::make_shared<int>(0);
    mPlaying = 0;
    for (uint32_t h : mHandles) AudioRelease(h);
    mHandles.clear();
    mCurrent = 0;
}

}  // namespace zvlib

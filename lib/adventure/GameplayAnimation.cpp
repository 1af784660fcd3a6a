#include "lib/adventure/GameplayAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "core/render/TAnimatedSprite.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/visuals/AnimatedBitmap.h"

namespace zvlib {

using VO50::TLuaTable;

namespace {

uint32_t TruncatePattern(double v) {
    if (!std::isfinite(v)) return 0;
    return uint32_t(int64_t(std::clamp(std::trunc(v), -2147483648.0, 4294967295.0)));
}

// Elements 1..n of an array of strings.
std::vector<str> StringArray(const TLuaTable& table, const char* key) {
    std::vector<str> out;
    std::unique_ptr<TLuaTable> list(table.GetTable(key));
    if (!list) return out;
    lua_State* L = list->GetState();
    list->Push();
    const size_t n = lua_objlen(L, -1);
    lua_pop(L, 1);
    for (size_t i = 1; i <= n; ++i) out.push_back(list->GetStringAt(double(i), str()));
    return out;
}

// A time key of a track as the bitmap reads it: held to the int32 range,
// a negative one none.
int64_t TrackMs(const TLuaTable& track, const char* key) {
    return std::max<int64_t>(TruncateToInt32(track.GetNumber(key, 0.0)), 0);
}

}  // namespace

GameplayAnimation::animCallbacks::animCallbacks(const GameplayCallback* cb,
                                                std::vector<std::shared_ptr<animCallbacks>>* list,
                                                int32_t* state)
    : callback(cb), siblings(list), animationState(state) {}

GameplayAnimation::GameplayAnimation(const TLuaTable& table, uint8_t index) : mIndex(index) {
    mActivateSounds = StringArray(table, "activatesounds");
    mDeactivateSounds = StringArray(table, "deactivatesounds");
    mName = table.GetString("name", str());
    mLayer = table.GetString("layer", str());
    mInitialFrame = TruncatePattern(table.GetNumber("initialframe", 0.0));
    mFrameSpeed = TruncatePattern(table.GetNumber("framespeed", 0.0));
    mCrossfade = table.GetBool("crossfade", false);
    mAnimation = table.GetString("animation", str());
    mClearPrevious = table.GetBool("clearprevious", false);
    mWaitForCallback = table.GetBool("callback", false);
    mMove.reset(table.GetTable("move"));
    mRotate.reset(table.GetTable("rotate"));
    mAlpha.reset(table.GetTable("alpha"));
    mFade.reset(table.GetTable("fade"));
    mPath.reset(table.GetTable("path"));
    mScale.reset(table.GetTable("scale"));
    mNextAnimations = StringArray(table, "nextanimations");
}

GameplayAnimation::~GameplayAnimation() = default;

int64_t GameplayAnimation::GetMostMs(AnimatedBitmap* bitmap) const {
    int64_t most = 0;
    // A track reports at the end of its first round: after its initial
    // delay, its delays and its run, and its way back when it oscillates.
    auto track = [&](const TLuaTable* t, std::initializer_list<const char*> delays) {
        if (!t) return;
        int64_t round = TrackMs(*t, "duration");
        for (const char* delay : delays) round += TrackMs(*t, delay);
        most += TrackMs(*t, "initialdelay") + (t->GetBool("oscillate", false) ? 2 * round : round);
    };
    track(mMove.get(), {"mindelay", "maxdelay"});
    track(mRotate.get(), {"forwarddelay", "backwarddelay"});
    track(mFade.get(), {"delay"});
    track(mPath.get(), {"delay"});
    track(mScale.get(), {"delay"});
    // A flicker's first flash and its way back, each after a delay.
    if (mAlpha) most += 2 * (TrackMs(*mAlpha, "mindelay") + TrackMs(*mAlpha, "maxdelay")) + 2;
    if (mAnimation == "once" && mFrameSpeed != 0) {
        int64_t frames = 1;
        if (bitmap) {
            frames = std::max<int64_t>(frames, int64_t(bitmap->GetImageNameList().size()));
            frames = std::max<int64_t>(frames, bitmap->GetSprite().GetFrameCount());
        }
        most += (frames + 1) * std::abs(int64_t(int32_t(mFrameSpeed)));
    }
    return most;
}

GameplayAnimation::animCallbacks& GameplayAnimation::ChooseCounter(const GameplayCallback* cb) {
    // A counter serves one start at a time: only one whose tracks have all
    // reported is used again, and then for this start's callback.
    for (auto it = mCompletionRecords.rbegin(); it != mCompletionRecords.rend(); ++it)
        if ((*it)->trackCallbacks.empty()) {
            (*it)->callback = cb;
            (*it)->finishedCount = 0;
            (*it)->cut = false;
            return **it;
        }
    mCompletionRecords.push_back(std::make_shared<animCallbacks>(cb, &mCompletionRecords, &mState));
    return *mCompletionRecords.back();
}

TM_CallBack* GameplayAnimation::MakeTrackCallback(animCallbacks& counter) {
    counter.trackCallbacks.push_back(std::make_unique<TM_CallBack>(TM_CallBack{&counter, &TrackFinished}));
    return counter.trackCallbacks.back().get();
}

void GameplayAnimation::TrackFinished(void* owner, TM_Transform*, int value) {
    animCallbacks& counter = *static_cast<animCallbacks*>(owner);
    if (value == AnimatedBitmap::kTrackStopped) counter.cut = true;
    counter.finishedCount += 1;
    if (size_t(counter.finishedCount) != counter.trackCallbacks.size()) return;
    const GameplayCallback* cb = counter.callback;
    if (counter.cut) value = AnimatedBitmap::kTrackStopped;
    // Emptied before the callback runs, so a callback that starts the
    // animation again finds this counter free. The record that called us is
    // one of these; nothing reads it after this point.
    counter.callback = nullptr;
    counter.trackCallbacks.clear();
    counter.finishedCount = 0;
    counter.cut = false;
    bool busy = false;
    for (const auto& sibling : *counter.siblings)
        if (!sibling->trackCallbacks.empty()) busy = true;
    if (!busy) *counter.animationState = kIdle;
    if (cb) cb->Fire(value);
}

void GameplayAnimation::AnswerArrived(void* owner, TM_Transform* target, int value) {
    static_cast<animCallbacks*>(owner)->answerPending = false;
    TrackFinished(owner, target, value);
}

void GameplayAnimation::AnswerPendingStarts(const AnimatedBitmap* bitmap) {
    TransformManager* manager = TransformManager::Instance();
    // By index, held: an answer may start this animation again.
    for (size_t i = 0; i < mCompletionRecords.size(); ++i) {
        const std::shared_ptr<animCallbacks> record = mCompletionRecords[i];
        if (!record->answerPending || record->bitmap != bitmap) continue;
        record->answerPending = false;
        if (manager) manager->RemoveTarget(&record->answerTarget);
        TrackFinished(record.get(), nullptr, AnimatedBitmap::kTrackStopped);
    }
}

void GameplayAnimation::Start(const GameplayCallback* cb, bool immediate,
                              const std::shared_ptr<AnimatedBitmap>& bitmap) {
    mStarted = true;
    if (!bitmap) return;
    TransformManager* manager = TransformManager::Instance();
    // What ran before is stopped, and counts as ended for what waits for it.
    if (mClearPrevious) bitmap->StopTracks();

    if (immediate) {
        bitmap->PlayFrames(mAnimation, int(mFrameSpeed), int(mInitialFrame), mCrossfade);
        if (mMove) bitmap->FinishMoveTrack(mMove.get());
        if (mRotate) bitmap->FinishRotateTrack(mRotate.get());
        if (mAlpha) bitmap->SetFlickerTrack(mAlpha.get(), nullptr);
        if (mFade) bitmap->FinishFadeTrack(mFade.get());
        if (mPath) bitmap->FinishPathTrack(mPath.get());
        if (mScale) bitmap->FinishScaleTrack(mScale.get());
        return;
    }

    // A start without tracks started again on its picture before its
    // answer has ended, as a track set again does: a loop of starts leaves
    // one answer to come.
    AnswerPendingStarts(bitmap.get());
    mState = kRunning;
    animCallbacks& counter = ChooseCounter(cb);
    counter.bitmap = bitmap.get();
    // Every record is counted before the bitmap gets one: frames that end
    // as they start report at once, and must not end the count early.
    TM_CallBack* frameCallback =
        mAnimation == "once" && mFrameSpeed != 0 ? MakeTrackCallback(counter) : nullptr;
    TM_CallBack* move = mMove ? MakeTrackCallback(counter) : nullptr;
    TM_CallBack* rotate = mRotate ? MakeTrackCallback(counter) : nullptr;
    TM_CallBack* alpha = mAlpha ? MakeTrackCallback(counter) : nullptr;
    TM_CallBack* fade = mFade ? MakeTrackCallback(counter) : nullptr;
    TM_CallBack* path = mPath ? MakeTrackCallback(counter) : nullptr;
    TM_CallBack* scale = mScale ? MakeTrackCallback(counter) : nullptr;
    bitmap->SetFrameAnimation(mAnimation, int(mInitialFrame), int(mFrameSpeed), mCrossfade, frameCallback);
    if (mMove) bitmap->SetMoveTrack(mMove.get(), move);
    if (mRotate) bitmap->SetRotateTrack(mRotate.get(), rotate);
    if (mAlpha) bitmap->SetFlickerTrack(mAlpha.get(), alpha);
    if (mFade) bitmap->SetFadeTrack(mFade.get(), fade);
    if (mPath) bitmap->SetPathTrack(mPath.get(), path);
    if (mScale) bitmap->SetScaleTrack(mScale.get(), scale);

    if (!frameCallback && !move && !rotate && !alpha && !fade && !path && !scale) {
        // Nothing would ever report: the start is answered at the tween
        // manager's next update instead, through an empty step.
        MakeTrackCallback(counter);
        if (manager) {
            counter.answerPending = true;
            manager->Add(&counter.answerTarget, new TM_Step, nullptr,
                         new TM_CallBack{&counter, &AnswerArrived});
        }
    }
}

}  // namespace zvlib

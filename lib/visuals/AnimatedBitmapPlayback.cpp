// Playback of an animated bitmap: frame steps, tween tracks with their
// sounds, children and drawing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/foundation/Log.h"
#include "core/render/TAnimatedSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/audio/BitmapSound.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/Random.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_MovePath.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/AnimatedBitmap.h"

namespace zvlib {

using namespace VO50;

namespace {

// Like Flag and Text below, it answers with the default when there is no table, so the track
// setters accept a null one.
double Num(const TLuaTable* t, const char* key, double def) {
    return t ? t->GetNumber(key, def) : def;
}
bool Flag(const TLuaTable* t, const char* key, bool def) {
    return t ? t->GetBool(key, def) : def;
}
str Text(const TLuaTable* t, const char* key, const str& def) {
    return t ? t->GetString(key, def) : def;
}

// Durations and delays of tweens: a negative one counts as none.
uint32_t Ms(int64_t v) {
    // The sign test comes first, so -5 becomes 0 and not a huge unsigned wait.
    return v > 0 ? uint32_t(std::min<int64_t>(v, 0x7fffffff)) : 0u;
}

// The sign of a speed carries only the direction; its size is how long a frame stays. Taken in 64
// bits because the lowest int32_t has no positive counterpart in 32.
uint32_t Period(int32_t speed) {
    return uint32_t(std::llabs(int64_t(speed)));
}

TransformManager* Manager() {
    return TransformManager::Instance();
}

}  // namespace

int AnimatedBitmap::EasingOf(const str& smoothing) {
    if (smoothing == "intro") return 1;
    if (smoothing == "outro") return 2;
    if (smoothing == "introoutro") return 3;
    return 0;
}

// ------------------------------------------------------------------ frames

int AnimatedBitmap::FrameCount() const {
    // A texture with several frames goes before the image list, and a single picture counts as 0
    // frames, since there is nothing to step through.
    const int textureFrames = mSprite->GetFrameCount();
    if (textureFrames > 1) return textureFrames;
    return mImages.size() >= 2 ? int(mImages.size()) : 0;
}

bool AnimatedBitmap::HasPicture() const {
    return !mImages.empty() || mSprite->GetTexture() != nullptr;
}

// With 5 frames, -1 (the last one) and 9 both give 4, and -3 gives 0. Without frames the answer is
// 0, so callers must not index an empty list with it.
int AnimatedBitmap::ResolveFrame(int frame) const {
    const int n = mSprite->GetFrameCount() > 1 ? mSprite->GetFrameCount() : int(mImages.size());
    if (n <= 0) return 0;
    if (frame == -1) return n - 1;
    return std::clamp(frame, 0, n - 1);
}

// Shows the first frame at once through FrameStep, before any time has passed. Any mode word not
// listed plays once. Three frames at speed 100 from frame 0 show 0 now, then 1 and 2 after about
// 100 each; the callback is called as frame 2 appears, not after it was held.
void AnimatedBitmap::SetFrameAnimation(const str& mode, int frame, int speed, bool crossfade,
                                       TM_CallBack* callback) {
    if (mode == "nowrap")
        mFrameMode = kPingPong;
    else if (mode == "wrap")
        mFrameMode = kWrap;
    else if (mode == "random")
        mFrameMode = kRandom;
    else
        mFrameMode = kOnce;
    mFrameSpeed = speed;
    mForward = speed >= 0;
    mCrossfade = crossfade;
    // Speed 0 never animates: the update's frame loop needs a period.
    mAnimating = speed != 0 && (mImages.size() >= 2 || mSprite->GetFrameCount() > 1);
    // A playback replaced before its end has ended, for whoever waits for it.
    TM_CallBack* const replaced = mFrameCallback != callback ? mFrameCallback : nullptr;
    // The callback and the time left must be in place before FrameStep: the first step may already
    // end the cycle, which answers the callback and adds the cycle delay to the time left.
    mFrameCallback = callback;
    mFrameTimeLeft = Period(speed);
    mNextFrame = frame;
    FrameStep();
    // One picture has nothing to play: a single playback is over as it
    // starts, and its callback (still held) must not wait for a frame that
    // never comes.
    if (mFrameMode == kOnce && speed != 0 && !mAnimating && mFrameCallback) {
        // FrameStep returns early for one picture, so the end is reported here.
        TM_CallBack* done = mFrameCallback;
        mFrameCallback = nullptr;
        mCycleFinished = true;
        if (done->function) done->function(done->owner, &mTransform, 0);
    }
    TellEnded(replaced);
}

void AnimatedBitmap::PlayFrames(const str& mode, int speed, int frame, bool crossfade) {
    // A single playback is not played here, only its result is shown. The -1 is turned into the
    // last frame when the picture is drawn.
    if (mode == "once" && speed != 0) {
        mShownFrame = speed > 0 ? -1 : 0;
        return;
    }
    SetFrameAnimation(mode, frame, speed, crossfade, nullptr);
}

// Shows mNextFrame, then works out which frame follows and whether a cycle has ended.
// SetFrameAnimation calls it for the first frame, UpdateFrames whenever a frame's time has run
// out.
void AnimatedBitmap::FrameStep() {
    const int textureFrames = mSprite->GetFrameCount();
    const int n = textureFrames > 1 ? textureFrames : (mImages.size() >= 2 ? int(mImages.size()) : 0);
    // Past this line n is at least 2, which the random draw and the turns at both ends rely on.
    if (n == 0) return;
    if (mNextFrame < -1 || mNextFrame >= n) {
        WriteLog(str::Format("AnimatedBitmap %s: frame %d is not one of its %d frames", mName.CStr(),
                             mNextFrame, n));
    }
    mNextFrame = ResolveFrame(mNextFrame);
    mShownFrame = mNextFrame;
    if (textureFrames > 1)
        mSprite->SetFrame(mShownFrame);
    else
        mSprite->SetTexture(mImages[size_t(mShownFrame)]);

    bool cycle = false;
    // Random mode never ends a cycle, so its callback waits until the playback is replaced or
    // CutWaits releases it.
    if (mFrameMode == kRandom) {
        int next;
        // Drawn again until the frame differs from the shown one; with a single frame this would
        // never end.
        do next = int(mRandom.NextDouble() * n);
        while (next == mShownFrame);
        mNextFrame = next;
    } else if (mForward) {
        // Ping-pong only turns round here; its cycle ends on the way back, at frame 0. Four frames
        // run 0 1 2 3 2 1 0, and neither end is shown twice in a row.
        if (mNextFrame == n - 1) {
            if (mFrameMode == kOnce) {
                mAnimating = false;
                cycle = true;
            } else if (mFrameMode == kWrap) {
                mNextFrame = 0;
                cycle = true;
            } else {
                mForward = false;
                mNextFrame = n - 2;
            }
        } else {
            mNextFrame = std::min(mNextFrame + 1, n - 1);
        }
    } else if (mNextFrame == 0) {
        if (mFrameMode == kOnce) {
            mAnimating = false;
        } else if (mFrameMode == kWrap) {
            mNextFrame = n - 1;
        } else {
            mForward = true;
            mNextFrame = 1;
        }
        cycle = true;
    } else {
        mNextFrame -= 1;
    }

    if (!cycle) return;
    mCycleFinished = true;
    // Cleared before the call, so a callback that sets a new animation keeps it.
    if (TM_CallBack* callback = mFrameCallback) {
        mFrameCallback = nullptr;
        if (callback->function) callback->function(callback->owner, &mTransform, 0);
    }
    // The frame that ends a cycle stays longer by mCycleDelay: a period of 100 and a delay of 500
    // hold it for 600. A negative delay shortens the hold, down to zero. The 64-bit sum cannot
    // wrap before the clamp.
    const int64_t held = int64_t(mFrameTimeLeft) + mCycleDelay;
    mFrameTimeLeft = uint32_t(std::clamp<int64_t>(held, 0, 0xffffffffLL));
}

// Spends dt on as many frames as it covers and carries the rest over. With a period of 100, 30
// left, dt 250 and no cycle end on the way, it steps at 30, 130 and 230 and leaves 80.
void AnimatedBitmap::UpdateFrames(uint32_t dt) {
    if (!HasPicture() || !mAnimating || mFrameSpeed == 0) return;
    const uint32_t period = Period(mFrameSpeed);
    // Strictly greater: a frame whose time is just used up stays until the next update that brings
    // some time.
    while (dt > mFrameTimeLeft) {
        // The step before may have ended a single playback; the rest of dt is then dropped.
        if (!mAnimating) break;
        dt -= mFrameTimeLeft;
        // Refilled before the step, because FrameStep adds the cycle delay on top of it.
        mFrameTimeLeft = period;
        FrameStep();
    }
    // While the animation runs, the loop leaves dt no larger than the time left, so the unsigned
    // subtraction cannot wrap.
    if (mAnimating) mFrameTimeLeft -= dt;
}

// ------------------------------------------------------------------ update

void AnimatedBitmap::Update() {
    if (mPaused) return;
    // Cleared first, so the flag speaks of this update only. A parent that waits for a child's
    // cycle stops updating the child once the flag is set, which keeps it set during the wait.
    mCycleFinished = false;
    const DeltaTime* clock = DeltaTime::Instance();
    // Without a clock, or with a negative delta, no time passes. The cast to unsigned below needs
    // dt to be at least zero.
    const int32_t dt = clock ? std::max<int32_t>(clock->delta, 0) : 0;

    UpdateFrames(uint32_t(dt));
    // Sounds advance before the countdowns are looked at, so a sound started further down does not
    // get this dt as well.
    for (int t = 0; t < kTrackCount; ++t)
        if (const std::shared_ptr<BitmapSound>& sound = TrackAt(t).sound) sound->Update(dt);
    UpdateChildren(dt);
    for (int t = 0; t < kTrackCount; ++t) {
        TrackBase& track = TrackAt(t);
        // A negative countdown marks a track that is not waiting to start; zero starts it in this
        // update.
        if (track.countdown < 0) continue;
        if (track.countdown > dt) {
            track.countdown -= dt;
        } else {
            // Disarmed before the start, so a countdown set from within StartTrack survives.
            track.countdown = -1;
            StartTrack(t);
        }
    }
}

// Needs at least one child, as the remainder divides by their count; UpdateChildren returns early
// without any. A random pick may be the same child again.
void AnimatedBitmap::ChooseNextChild() {
    const int count = int(mChildren.size());
    if (mChildMode == kChildRandom || mChildMode == kRandomNoWait)
        mCurrentChild = size_t(std::clamp(NextInt(0, count - 1), 0, count - 1));
    else
        mCurrentChild = (mCurrentChild + 1) % size_t(count);
    mChildCountdown = NextInt(mChildMinDelay, mChildMaxDelay);
}

void AnimatedBitmap::UpdateChildren(int32_t dt) {
    if (mChildren.empty()) return;
    if (mCurrentChild >= mChildren.size()) mCurrentChild = 0;
    switch (mChildMode) {
        case kShowAll:
            for (const auto& child : mChildren) child->Update();
            break;
        case kChildRandom:
        case kLinear:
            // These two modes wait for the child: it is updated until its cycle ends, then left
            // alone while the countdown runs, and only then is the next one chosen. A child that
            // never ends a cycle, such as one with random frames, keeps its place.
            if (!mChildren[mCurrentChild]->mCycleFinished) {
                mChildren[mCurrentChild]->Update();
            } else if (dt < mChildCountdown) {
                mChildCountdown -= dt;
            } else {
                ChooseNextChild();
                mChildren[mCurrentChild]->Update();
            }
            break;
        default:
            // Here time alone decides, whether or not the child's cycle has ended. With a
            // countdown of 50 and dt 20 it falls to 30, then 10, and the third update changes the
            // child.
            if (dt < mChildCountdown) {
                mChildCountdown -= dt;
            } else {
                ChooseNextChild();
            }
            mChildren[mCurrentChild]->Update();
            break;
    }
}

// mPaused stops only what Update drives. The tweens belong to the transform manager and have to be
// paused there. The flag is no counter: one Resume clears it after several calls.
void AnimatedBitmap::Pause() {
    mPaused = true;
    if (TransformManager* manager = Manager()) manager->Pause(&mTransform);
    for (int t = 0; t < kTrackCount; ++t)
        if (const std::shared_ptr<BitmapSound>& sound = TrackAt(t).sound) sound->Pause();
    for (const auto& child : mChildren) child->Pause();
}

void AnimatedBitmap::Resume() {
    if (TransformManager* manager = Manager()) manager->Resume(&mTransform);
    for (int t = 0; t < kTrackCount; ++t)
        if (const std::shared_ptr<BitmapSound>& sound = TrackAt(t).sound) sound->Resume();
    for (const auto& child : mChildren) child->Resume();
    mPaused = false;
}

// ------------------------------------------------------------------ tracks

AnimatedBitmap::TrackBase& AnimatedBitmap::TrackAt(int track) {
    // kScaleTrack has no case of its own and takes the default, here and in the other switches on
    // the track.
    switch (track) {
        case kMoveTrack:
            return mMove;
        case kRotateTrack:
            return mRotate;
        case kFlickerTrack:
            return mFlicker;
        case kFadeTrack:
            return mFade;
        case kPathTrack:
            return mPath;
        default:
            return mScale;
    }
}

// TM_CallBack carries an owner and a plain function, with no place for a track number, so each
// track gets its own instance with the number built in.
template <int Track>
void AnimatedBitmap::OnTrackDone(void* owner, TM_Transform* target, int sequenceId) {
    static_cast<AnimatedBitmap*>(owner)->TrackDone(Track, target, sequenceId);
}

TM_CallBack* AnimatedBitmap::DoneCallBack(int track) {
    // Indexed by track number: the entries must keep the order of the track constants.
    static void (*const kHandlers[kTrackCount])(void*, TM_Transform*, int) = {
        &OnTrackDone<kMoveTrack>, &OnTrackDone<kRotateTrack>, &OnTrackDone<kFlickerTrack>,
        &OnTrackDone<kFadeTrack>, &OnTrackDone<kPathTrack>,   &OnTrackDone<kScaleTrack>};
    return new TM_CallBack{this, kHandlers[track]};
}

// Tells a waiter that its track or playback was cut short: kTrackStopped stands where the end of a
// track passes its sequence number. Null is accepted, so callers pass on whatever they collected.
void AnimatedBitmap::TellEnded(TM_CallBack* callback) {
    if (callback && callback->function) callback->function(callback->owner, &mTransform, kTrackStopped);
}

// Does the part common to all track setters. The caller must hand the result to TellEnded after
// arming its countdown. The same callback given again does not count as replaced.
TM_CallBack* AnimatedBitmap::ReadSound(TrackBase& t, const TLuaTable* table, TM_CallBack* callback) {
    // A track set again before its end has ended: whoever waits for the
    // old one is told so once the new one is set, or it would wait for good.
    TM_CallBack* const replaced = t.callback != callback ? t.callback : nullptr;
    t.callback = callback;
    // Zero means that no sequence belongs to the callback yet; NoteStarted fills it in at the next
    // start.
    t.callbackSequence = 0;
    if (t.sound) t.sound->Stop();
    t.sound.reset();
    std::unique_ptr<TLuaTable> sounds(table ? table->GetTable("sound") : nullptr);
    if (!sounds) return replaced;
    // Only the first entry of the sound list is used.
    std::unique_ptr<TLuaTable> first(sounds->GetTableAt(1));
    if (first) t.sound = CreateBitmapSound(*first);
    return replaced;
}

// Removes the running tweens and disarms the countdowns, or Update would start the waiting tracks
// again. The frame playback and its callback are left as they are.
void AnimatedBitmap::StopTracks() {
    if (TransformManager* manager = Manager()) manager->RemoveTarget(&mTransform);
    TM_CallBack* waiting[kTrackCount] = {};
    for (int t = 0; t < kTrackCount; ++t) {
        TrackBase& track = TrackAt(t);
        track.countdown = -1;
        track.callbackSequence = 0;
        waiting[t] = std::exchange(track.callback, nullptr);
    }
    for (TM_CallBack* callback : waiting) TellEnded(callback);
}

void AnimatedBitmap::CutWaits() {
    // All forgotten before any is told: a waiter may set a track again.
    TM_CallBack* waiting[kTrackCount + 1] = {};
    // Only the waits are cut: countdowns stay armed and tweens run on. The extra slot is for the
    // frame callback.
    for (int t = 0; t < kTrackCount; ++t) {
        TrackAt(t).callbackSequence = 0;
        waiting[t] = std::exchange(TrackAt(t).callback, nullptr);
    }
    waiting[kTrackCount] = std::exchange(mFrameCallback, nullptr);
    for (TM_CallBack* callback : waiting) TellEnded(callback);
}

// Like the other setters, it stores the values and arms the countdown; Update starts the tween
// through StartTrack once that has run out.
void AnimatedBitmap::SetMoveTrack(const TLuaTable* t, TM_CallBack* callback) {
    mMove.begin = TVec2(float(Num(t, "beginx", 0.0)), float(Num(t, "beginy", 0.0)));
    mMove.end = TVec2(float(Num(t, "endx", 0.0)), float(Num(t, "endy", 0.0)));
    mMove.duration = TruncateToInt32(Num(t, "duration", 0.0));
    mMove.loop = Flag(t, "loop", false);
    mMove.oscillate = Flag(t, "oscillate", false);
    mMove.easing = EasingOf(Text(t, "smoothing", "none"));
    mMove.minDelay = TruncateToInt32(Num(t, "mindelay", 0.0));
    mMove.maxDelay = TruncateToInt32(Num(t, "maxdelay", 0.0));
    mMove.fitToPixel = Flag(t, "fittopixel", false);
    mMove.anchored = Flag(t, "anchored", true);
    TM_CallBack* const replaced = ReadSound(mMove, t, callback);
    // The initial delay counts for the first round only: 500 with delays of 100 to 200 waits 600
    // to 700 now, and TrackDone later draws from 100 to 200 alone. A sum below zero leaves the
    // track idle.
    mMove.countdown = TruncateToInt32(Num(t, "initialdelay", 0.0) + NextInt(mMove.minDelay, mMove.maxDelay));
    if (Flag(t, "randomstart", false)) {
        // StartMove reads the countdown just set as the tween's own delay, so it is disarmed only
        // afterwards. Left armed, it would make Update start the move a second time.
        StartMove(true);
        mMove.countdown = -1;
    }
    // Told last, so that a waiter that sets this track again is not overwritten by the rest of
    // this call.
    TellEnded(replaced);
}

void AnimatedBitmap::SetRotateTrack(const TLuaTable* t, TM_CallBack* callback) {
    mRotate.begin = float(Num(t, "beginrotation", 0.0));
    mRotate.end = float(Num(t, "endrotation", 0.0));
    mRotate.duration = TruncateToInt32(Num(t, "duration", 0.0));
    mRotate.loop = Flag(t, "loop", false);
    mRotate.oscillate = Flag(t, "oscillate", false);
    mRotate.easing = EasingOf(Text(t, "smoothing", "none"));
    mRotate.forwardDelay = TruncateToInt32(Num(t, "forwarddelay", 0.0));
    mRotate.backwardDelay = TruncateToInt32(Num(t, "backwarddelay", 0.0));
    TM_CallBack* const replaced = ReadSound(mRotate, t, callback);
    // The forward delay precedes each round, the backward delay only the way back.
    mRotate.countdown = TruncateToInt32(Num(t, "initialdelay", 0.0) + mRotate.forwardDelay);
    TellEnded(replaced);
}

void AnimatedBitmap::SetFlickerTrack(const TLuaTable* t, TM_CallBack* callback) {
    mFlicker.minOpacity = float(Num(t, "minopacity", 0.0));
    mFlicker.maxOpacity = float(Num(t, "maxopacity", 0.0));
    mFlicker.minDelay = TruncateToInt32(Num(t, "mindelay", 0.0));
    mFlicker.maxDelay = TruncateToInt32(Num(t, "maxdelay", 0.0));
    mFlicker.randomOpacity = Flag(t, "randomopacity", false);
    TM_CallBack* const replaced = ReadSound(mFlicker, t, callback);
    // A flicker has no loop key and no initial delay: TrackDone arms it again after each round.
    mFlicker.countdown = NextInt(mFlicker.minDelay, mFlicker.maxDelay);
    TellEnded(replaced);
}

void AnimatedBitmap::SetFadeTrack(const TLuaTable* t, TM_CallBack* callback) {
    mFade.begin = float(Num(t, "beginopacity", 0.0));
    mFade.end = float(Num(t, "endopacity", 0.0));
    mFade.loop = Flag(t, "loop", false);
    mFade.oscillate = Flag(t, "oscillate", false);
    mFade.duration = TruncateToInt32(Num(t, "duration", 0.0));
    // Used both between rounds and before the way back of an oscillating fade.
    mFade.delay = TruncateToInt32(Num(t, "delay", 0.0));
    mFade.easing = EasingOf(Text(t, "smoothing", "none"));
    TM_CallBack* const replaced = ReadSound(mFade, t, callback);
    mFade.countdown = TruncateToInt32(Num(t, "initialdelay", 0.0) + mFade.delay);
    TellEnded(replaced);
}

void AnimatedBitmap::SetPathTrack(const TLuaTable* t, TM_CallBack* callback) {
    // The path is only named here; StartPath hands the name to the instruction. This track has no
    // way back.
    mPath.fileName = Text(t, "filename", str());
    mPath.duration = TruncateToInt32(Num(t, "duration", 0.0));
    mPath.rotate = Flag(t, "rotate", false);
    mPath.loop = Flag(t, "loop", false);
    mPath.delay = TruncateToInt32(Num(t, "delay", 0.0));
    mPath.easing = EasingOf(Text(t, "smoothing", "none"));
    TM_CallBack* const replaced = ReadSound(mPath, t, callback);
    mPath.countdown = TruncateToInt32(Num(t, "initialdelay", 0.0) + mPath.delay);
    TellEnded(replaced);
}

void AnimatedBitmap::SetScaleTrack(const TLuaTable* t, TM_CallBack* callback) {
    mScale.begin = float(Num(t, "beginscale", 0.0));
    mScale.end = float(Num(t, "endscale", 0.0));
    mScale.loop = Flag(t, "loop", false);
    mScale.oscillate = Flag(t, "oscillate", false);
    mScale.duration = TruncateToInt32(Num(t, "duration", 0.0));
    // As with the fade, this is the wait between rounds and also the one before the way back.
    mScale.delay = TruncateToInt32(Num(t, "delay", 0.0));
    mScale.easing = EasingOf(Text(t, "smoothing", "none"));
    TM_CallBack* const replaced = ReadSound(mScale, t, callback);
    mScale.countdown = TruncateToInt32(Num(t, "initialdelay", 0.0) + mScale.delay);
    TellEnded(replaced);
}

void AnimatedBitmap::StartMove(bool randomStart) {
    TransformManager* manager = Manager();
    if (!manager) return;
    const MoveTrack& m = mMove;
    TVec2 from = m.begin;
    uint32_t duration = Ms(m.duration), delay = 0;
    // Enters the move somewhere on its line with the time that remains. From x 0 to 200 in 1000, a
    // t of 0.25 starts at 50 and takes 750.
    if (randomStart) {
        Random* shared = Random::Instance();
        // Without the shared generator t is 0 and the whole move runs.
        const float t = shared ? TMersenneTwister::UnitFloat(shared->GetGenerator().Next()) : 0.0f;
        from = TVec2(m.begin.x + (m.end.x - m.begin.x) * t, m.begin.y + (m.end.y - m.begin.y) * t);
        duration = Ms(TruncateToInt32((1.0 - double(t)) * m.duration));
        delay = Ms(m.countdown);
    }
    auto* step = new TM_Step();
    step->Add(new TM_Move(duration, m.anchored, from, m.end, delay, m.easing));
    const int id = manager->Add(&mTransform, step, nullptr, DoneCallBack(kMoveTrack));
    NoteStarted(mMove, id);
    // The return is a second step of the same sequence, its delay drawn now. It takes the full
    // duration even after a random start, since it covers the whole line.
    if (m.oscillate && id) {
        auto* back = new TM_Step();
        back->Add(new TM_Move(Ms(m.duration), m.anchored, m.end, m.begin, Ms(NextInt(m.minDelay, m.maxDelay)),
                              m.easing));
        manager->AppendStep(id, back);
    }
}

// The duration is a parameter because FinishPathTrack passes 1 to reach the end of the path
// quickly, while StartTrack passes the track's own.
void AnimatedBitmap::StartPath(uint32_t duration) {
    TransformManager* manager = Manager();
    if (!manager) return;
    auto* step = new TM_Step();
    step->Add(new TM_MovePath(duration, mPath.fileName, TVec2(kCurrentValue, kCurrentValue), mPath.rotate, 0,
                              mPath.easing));
    NoteStarted(mPath, manager->Add(&mTransform, step, nullptr, DoneCallBack(kPathTrack)));
}

// Ties the callback to the first sequence started after it was set. If 7 still runs when the
// callback is set and the next start is 9, the end of 7 does not match and only the end of 9
// answers.
void AnimatedBitmap::NoteStarted(TrackBase& t, int sequenceId) {
    if (t.callback && t.callbackSequence == 0) t.callbackSequence = sequenceId;
}

// Builds a sequence of one step, or two with a way back, and gives it to the manager. Without a
// manager nothing starts, and the countdown that led here is already spent.
void AnimatedBitmap::StartTrack(int track) {
    TransformManager* manager = Manager();
    if (!manager) return;
    TM_Step* first = new TM_Step();
    TM_Step* back = nullptr;
    switch (track) {
        case kMoveTrack:
            // StartMove builds its own steps, so the spare one is freed and the common part below
            // skips the null.
            delete first;
            StartMove(false);
            first = nullptr;
            break;
        case kRotateTrack: {
            const RotateTrack& r = mRotate;
            // The end value goes before the begin value, as in TM_Alpha and TM_Scale below,
            // whereas TM_Move takes its start first. Swapped, the track would play backwards.
            first->Add(new TM_Rotate(Ms(r.duration), true, r.end, r.begin, 0, r.easing));
            if (r.oscillate) {
                back = new TM_Step();
                back->Add(new TM_Rotate(Ms(r.duration), true, r.begin, r.end, Ms(r.backwardDelay), r.easing));
            }
            break;
        }
        case kFlickerTrack: {
            const FlickerTrack& f = mFlicker;
            if (f.randomOpacity) {
                // Both ends are drawn from the range: with 0.2 to 0.8, a draw of 0.5 gives 0.5.
                const float o = f.minOpacity + mRandom.NextFloat() * (f.maxOpacity - f.minOpacity);
                const float u = f.minOpacity + mRandom.NextFloat() * (f.maxOpacity - f.minOpacity);
                first->Add(new TM_Alpha(1, 0, u, o, 0));
            } else {
                // The opacity jumps to the maximum, stays there for a random wait, then drops to
                // the minimum until the next round.
                first->Add(new TM_Alpha(1, 0, f.maxOpacity, f.minOpacity, 0));
                back = new TM_Step();
                back->Add(
                    new TM_Alpha(1, Ms(NextInt(f.minDelay, f.maxDelay)), f.minOpacity, f.maxOpacity, 0));
            }
            break;
        }
        case kFadeTrack: {
            const FadeTrack& f = mFade;
            first->Add(new TM_Alpha(Ms(f.duration), 0, f.end, f.begin, f.easing));
            if (f.oscillate) {
                back = new TM_Step();
                back->Add(new TM_Alpha(Ms(f.duration), Ms(f.delay), f.begin, f.end, f.easing));
            }
            break;
        }
        case kPathTrack:
            delete first;
            first = nullptr;
            StartPath(Ms(mPath.duration));
            break;
        default: {
            const ScaleTrack& s = mScale;
            first->Add(new TM_Scale(Ms(s.duration), s.end, s.begin, 0, s.easing));
            if (s.oscillate) {
                back = new TM_Step();
                back->Add(new TM_Scale(Ms(s.duration), s.begin, s.end, Ms(s.delay), s.easing));
            }
            break;
        }
    }
    if (first) {
        const int id = manager->Add(&mTransform, first, nullptr, DoneCallBack(track));
        NoteStarted(TrackAt(track), id);
        // Without an id the return step has no sequence to join and is freed here; deleting a null
        // one does nothing.
        if (back && id)
            manager->AppendStep(id, back);
        else
            delete back;
    }
    // The move and path tracks get here too, and a looping track starts its sound anew each round.
    if (const std::shared_ptr<BitmapSound>& sound = TrackAt(track).sound) sound->Start();
}

void AnimatedBitmap::TrackDone(int track, TM_Transform* target, int sequenceId) {
    // A loop is not restarted here: the countdown is armed and Update starts the next round. This
    // comes before the callback, so one that sets or stops the track has the last word.
    switch (track) {
        case kMoveTrack:
            if (mMove.loop) mMove.countdown = NextInt(mMove.minDelay, mMove.maxDelay);
            break;
        case kRotateTrack:
            if (mRotate.loop) mRotate.countdown = mRotate.forwardDelay;
            break;
        case kFlickerTrack:
            mFlicker.countdown = NextInt(mFlicker.minDelay, mFlicker.maxDelay);
            break;
        case kFadeTrack:
            if (mFade.loop) mFade.countdown = mFade.delay;
            break;
        case kPathTrack:
            if (mPath.loop) mPath.countdown = mPath.delay;
            break;
        default:
            if (mScale.loop) mScale.countdown = mScale.delay;
            break;
    }
    // Only the end of what was started with the callback answers it: a
    // start on a track that still runs (a glow that loops, faded out
    // slowly) must not be answered by the end of the old round. Cleared
    // before the call: a callback that installs another keeps it.
    TrackBase& t = TrackAt(track);
    if (TM_CallBack* callback = t.callback; callback && t.callbackSequence == sequenceId) {
        t.callback = nullptr;
        t.callbackSequence = 0;
        if (callback->function) callback->function(callback->owner, target, sequenceId);
    }
}

// Puts the bitmap where the track would leave it, without playing it. A loop has no end state and
// is started as usual; an oscillating move ends at its begin.
void AnimatedBitmap::FinishMoveTrack(const TLuaTable* t) {
    if (Flag(t, "loop", false)) {
        SetMoveTrack(t, nullptr);
        return;
    }
    const bool oscillate = Flag(t, "oscillate", false);
    const TVec2 p = oscillate ? TVec2(float(Num(t, "beginx", 0.0)), float(Num(t, "beginy", 0.0)))
                              : TVec2(float(Num(t, "endx", 0.0)), float(Num(t, "endy", 0.0)));
    if (Flag(t, "anchored", true)) {
        mTransform.SetX(p.x);
        mTransform.SetY(p.y);
    } else {
        // Unanchored values are offsets from the current place: at x 100, an end of 30 gives 130.
        mTransform.SetX(mTransform.GetX() + p.x);
        mTransform.SetY(mTransform.GetY() + p.y);
    }
}

void AnimatedBitmap::FinishRotateTrack(const TLuaTable* t) {
    if (Flag(t, "loop", false)) {
        SetRotateTrack(t, nullptr);
        return;
    }
    const bool oscillate = Flag(t, "oscillate", false);
    // From 0 to 90 the result is 90, or 0 when the track oscillates. Fade and scale below follow
    // the same rule.
    mTransform.SetRotationZ(float(Num(t, oscillate ? "beginrotation" : "endrotation", 0.0)));
}

void AnimatedBitmap::FinishFadeTrack(const TLuaTable* t) {
    if (Flag(t, "loop", false)) {
        SetFadeTrack(t, nullptr);
        return;
    }
    const bool oscillate = Flag(t, "oscillate", false);
    mTransform.SetAlpha(float(Num(t, oscillate ? "beginopacity" : "endopacity", 0.0)));
}

void AnimatedBitmap::FinishScaleTrack(const TLuaTable* t) {
    if (Flag(t, "loop", false)) {
        SetScaleTrack(t, nullptr);
        return;
    }
    const bool oscillate = Flag(t, "oscillate", false);
    mTransform.SetUniformScale(float(Num(t, oscillate ? "beginscale" : "endscale", 0.0)));
}

void AnimatedBitmap::FinishPathTrack(const TLuaTable* t) {
    if (Flag(t, "loop", false)) {
        SetPathTrack(t, nullptr);
        return;
    }
    mPath.fileName = Text(t, "filename", str());
    mPath.duration = TruncateToInt32(Num(t, "duration", 0.0));
    mPath.rotate = Flag(t, "rotate", false);
    // Keeps TrackDone from arming another round after the short run.
    mPath.loop = false;
    mPath.delay = TruncateToInt32(Num(t, "delay", 0.0));
    mPath.easing = EasingOf(Text(t, "smoothing", "none"));
    // The end point of the path is not known here, so the path is really run, at once and without
    // a countdown.
    StartPath(1);
}

// ------------------------------------------------------------------ drawing

void AnimatedBitmap::Draw(const TDrawSpec& parentSpec) {
    TDrawSpec s = parentSpec;
    if (FitsToPixel()) {
        const float px = mTransform.GetX(), py = mTransform.GetY();
        // Makes the final position whole once the bitmap's own offset is added. With a parent at
        // 10.6, unscaled and unrotated, and px 3.7, this gives 10 - 0.7 = 9.3, and 9.3 + 3.7 = 13.
        s.matrix.m[2][0] = std::floor(s.matrix.m[2][0]) + (std::floor(px) - px);
        s.matrix.m[2][1] = std::floor(s.matrix.m[2][1]) + (std::floor(py) - py);
    }
    if (!mChildren.empty()) {
        TDrawSpec c;
        mSprite->spec.Compose(c, s);
        DrawChildren(c, false);
    }
    DrawPicture(s);
    if (!mChildren.empty()) {
        TDrawSpec c;
        mSprite->spec.Compose(c, s);
        // Children in front hang on a whole-pixel origin, whether or not the bitmap fits to
        // pixels.
        c.matrix.m[2][0] = std::floor(c.matrix.m[2][0]);
        c.matrix.m[2][1] = std::floor(c.matrix.m[2][1]);
        DrawChildren(c, true);
    }
}

void AnimatedBitmap::DrawChildren(const TDrawSpec& c, bool front) {
    auto wanted = [front](const AnimatedBitmap& child) {
        const int layer = child.mSprite->GetLayer();
        // The two tests leave no layer out and share none, so a child is drawn in exactly one of
        // the passes, behind the picture or in front of it.
        return front ? layer >= 1 : layer <= 0;
    };
    if (mChildMode == kShowAll) {
        for (const auto& child : mChildren)
            if (wanted(*child)) child->Draw(c);
        return;
    }
    if (AnimatedBitmap* child = GetCurrentChild())
        if (wanted(*child)) child->Draw(c);
}

void AnimatedBitmap::DrawPicture(const TDrawSpec& s) {
    // Resolved again here because PlayFrames may have left -1 in mShownFrame.
    const int shown = ResolveFrame(mShownFrame), next = ResolveFrame(mNextFrame);
    const int lastImage = int(mImages.size()) - 1;
    // ResolveFrame counts the texture's frames first, so its result may lie past the image list:
    // with 8 frames and 3 images, frame 6 shows image 2.
    const size_t shownImage = size_t(std::clamp(shown, 0, std::max(lastImage, 0)));
    const size_t nextImage = size_t(std::clamp(next, 0, std::max(lastImage, 0)));
    // The share of the frame's time still left, falling from 1 to 0. Capped because a cycle delay
    // can make the time left longer than the period: 600 of 100 counts as 1.
    const float f =
        mFrameSpeed != 0 ? std::min(float(mFrameTimeLeft) / float(Period(mFrameSpeed)), 1.0f) : 1.0f;
    auto faded = [&s](float alpha) {
        TDrawSpec out;
        TDrawSpec(TVec2(0.0f, 0.0f), alpha, 1.0f, 0).Compose(out, s);
        return out;
    };
    if (!mImages.empty()) {
        if (mCrossfade && mImages.size() >= 2 && mFrameSpeed != 0) {
            // With 25 of 100 left, the next picture is drawn at 0.75 and the shown one over it at
            // 0.25. The shown one comes last, so the sprite is left holding it.
            mSprite->SetTexture(mImages[nextImage]);
            mSprite->Draw(faded(1.0f - f), -1);
            mSprite->SetTexture(mImages[shownImage]);
            mSprite->Draw(faded(f), -1);
        } else {
            mSprite->SetTexture(mImages[shownImage]);
            mSprite->Draw(s, -1);
        }
        return;
    }
    if (mSprite->GetTexture()) {
        if (mCrossfade && mSprite->GetFrameCount() > 1 && mFrameSpeed != 0) {
            // The same blend for frames inside one texture, again ending on the shown frame.
            mSprite->SetFrame(next);
            mSprite->Draw(faded(1.0f - f), -1);
            mSprite->SetFrame(shown);
            mSprite->Draw(faded(f), -1);
        } else {
            mSprite->SetFrame(shown);
            mSprite->Draw(s, -1);
        }
        return;
    }
    mSprite->Draw(s, -1);
}

}  // namespace zvlib

#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TMersenneTwister.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TTexture;
class TWindowStyle;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TColor;
using VO50::TDrawSpec;
using VO50::TRect;

class BitmapSound;
struct TM_CallBack;

// Where a bitmap reads its description keys: a Lua table, or a window's
// style chain. Returned tables belong to the caller.
class BitmapDescription {
public:
    virtual ~BitmapDescription() = default;
    virtual double GetNumber(const char* key, double def) const = 0;
    virtual bool GetBool(const char* key, bool def) const = 0;
    virtual str GetString(const char* key, const str& def) const = 0;
    virtual TColor GetColor(const char* key, const TColor& def) const = 0;
    virtual VO50::TLuaTable* GetTable(const char* key) const = 0;
};

// The library's general picture: one image, a numbered run of images found
// by a name prefix, or an engine animation file, shown by an animated
// sprite. Frames step at a fixed speed in one of four modes; six tween
// tracks (move, rotate, flicker, fade, path, scale) move its transform, each
// with delays, repetition and an optional sound; children play all at once
// or one after another and draw around it by depth.
//
// Time comes from DeltaTime's delta, tweens run in the TransformManager.
// Callback records handed in are not owned and must outlive their call.
// Held by shared pointer; main thread only.
class AnimatedBitmap {
public:
    // Frame modes.
    enum FrameMode : int32_t { kOnce = 1, kWrap = 2, kPingPong = 3, kRandom = 4 };
    // Child modes ("action").
    enum ChildMode : int32_t { kShowAll = 1, kChildRandom = 2, kLinear = 3, kRandomNoWait = 4, kOther = 5 };
    // A centre component that was not given.
    static constexpr float kNoCentre = 100000000.0f;
    // What a track's or the frame playback's callback is given when the
    // track was stopped or set again before its end, so that a waiter can
    // tell a cut from an end (a tween's sequence ids are above 0; a
    // playback that ends gives 0).
    static constexpr int kTrackStopped = -1;

    // sayMissing false: a picture without a file is not logged here, its
    // owner says it (GetMissingPicture).
    explicit AnimatedBitmap(const VO50::TLuaTable& table, bool sayMissing = true);
    explicit AnimatedBitmap(VO50::TWindowStyle& style);
    virtual ~AnimatedBitmap();
    AnimatedBitmap(const AnimatedBitmap&) = delete;
    AnimatedBitmap& operator=(const AnimatedBitmap&) = delete;

    // --- playback (AnimatedBitmapPlayback.cpp) -----------------------------------
    virtual void Update();
    virtual void Draw(const TDrawSpec& parentSpec);
    virtual void Pause();
    virtual void Resume();

    // Mode words: "nowrap" ping-pong, "wrap", "random", anything else once.
    // A track or playback set again before its end tells the callback it
    // held, with kTrackStopped.
    void SetFrameAnimation(const str& mode, int frame, int speed, bool crossfade, TM_CallBack* callback);
    // "once" with a speed only picks the first or last frame to show.
    void PlayFrames(const str& mode, int speed, int frame, bool crossfade);

    void SetMoveTrack(const VO50::TLuaTable* table, TM_CallBack* callback);
    void SetRotateTrack(const VO50::TLuaTable* table, TM_CallBack* callback);
    void SetFlickerTrack(const VO50::TLuaTable* table, TM_CallBack* callback);
    void SetFadeTrack(const VO50::TLuaTable* table, TM_CallBack* callback);
    void SetPathTrack(const VO50::TLuaTable* table, TM_CallBack* callback);
    void SetScaleTrack(const VO50::TLuaTable* table, TM_CallBack* callback);
    // Stops the tracks where they are (their tweens removed, the ones still
    // to start never start); whoever waits for one is told it has ended,
    // with kTrackStopped. The frames play on.
    void StopTracks();
    // Tells whoever waits for a track or for the frame playback that it was
    // cut (kTrackStopped), and forgets them; the tracks and frames are left
    // as they are, to play on when updated again. For a picture its owner
    // stops updating (a hidden layer), whose waiters would hear nothing.
    void CutWaits();
    // Shows a track's end state at once (a restored scene); a looping track
    // is set instead.
    void FinishMoveTrack(const VO50::TLuaTable* table);
    void FinishRotateTrack(const VO50::TLuaTable* table);
    void FinishFadeTrack(const VO50::TLuaTable* table);
    void FinishPathTrack(const VO50::TLuaTable* table);
    void FinishScaleTrack(const VO50::TLuaTable* table);

    // --- description and loading (AnimatedBitmap.cpp) ----------------------------
    // An animation file (name + ".xml" or ".anm"), the assets that begin
    // with the name, or the name itself.
    void SetImage(const str& name);
    void Load();
    void Unload();

    str GetName() const { return mName; }
    unsigned GetWidth() const;
    unsigned GetHeight() const;
    TRect GetScreenRect(const TDrawSpec& parentSpec) const;
    TVec2 GetPosition() const;
    std::shared_ptr<AnimatedBitmap> FindChild(const str& name) const;
    void GetImageNames(std::vector<str>& out) const;
    void GetAnimationNames(std::vector<str>& out) const;

    // --- state, for owners and tests ------------------------------------------------
    TM_Transform2D& GetTransform() { return mTransform; }
    VO50::TAnimatedSprite& GetSprite() { return *mSprite; }
    const str& GetAnimationName() const { return mAnimationName; }
    // The image name that no file has (nothing is drawn for it); empty when
    // the picture was found.
    const str& GetMissingPicture() const { return mMissingPicture; }
    const std::vector<str>& GetImageNameList() const { return mImageNames; }
    int GetFrameMode() const { return mFrameMode; }
    int GetFrameSpeed() const { return mFrameSpeed; }
    int GetShownFrame() const { return mShownFrame; }
    int GetNextFrame() const { return mNextFrame; }
    uint32_t GetFrameTimeLeft() const { return mFrameTimeLeft; }
    bool IsAnimating() const { return mAnimating; }
    bool IsPaused() const { return mPaused; }
    bool IsCycleFinished() const { return mCycleFinished; }
    int GetChildMode() const { return mChildMode; }
    int GetChildCountdown() const { return mChildCountdown; }
    const std::vector<std::shared_ptr<AnimatedBitmap>>& GetChildren() const { return mChildren; }
    // The child played in the one-at-a-time modes; null without children.
    AnimatedBitmap* GetCurrentChild() const;
    VO50::TMersenneTwister& GetGenerator() { return mRandom; }

    // Track records.
    struct TrackBase {
        int32_t duration = 0;
        bool loop = false;
        bool oscillate = false;
        int32_t easing = 0;
        std::shared_ptr<BitmapSound> sound;
        TM_CallBack* callback = nullptr;  // one-shot, not owned
        // The tween sequence whose end answers the callback: the first the
        // track starts once it holds it (0 until then). Another sequence
        // still running on the track (a loop's round) does not answer it.
        int32_t callbackSequence = 0;
        int32_t countdown = -1;
    };
    struct MoveTrack : TrackBase {
        TVec2 begin, end;
        int32_t minDelay = 0, maxDelay = 0;
        bool fitToPixel = false;
        bool anchored = true;
    };
    struct RotateTrack : TrackBase {
        float begin = 0.0f, end = 0.0f;
        int32_t forwardDelay = 0, backwardDelay = 0;
    };
    struct FlickerTrack : TrackBase {
        float minOpacity = 0.0f, maxOpacity = 0.0f;
        int32_t minDelay = 0, maxDelay = 0;
        bool randomOpacity = false;
    };
    struct FadeTrack : TrackBase {
        float begin = 0.0f, end = 0.0f;
        int32_t delay = 0;
    };
    struct PathTrack : TrackBase {
        str fileName;
        bool rotate = false;
        int32_t delay = 0;
    };
    struct ScaleTrack : TrackBase {
        float begin = 0.0f, end = 0.0f;
        int32_t delay = 0;
    };
    const MoveTrack& GetMoveTrack() const { return mMove; }
    const RotateTrack& GetRotateTrack() const { return mRotate; }
    const FlickerTrack& GetFlickerTrack() const { return mFlicker; }
    const FadeTrack& GetFadeTrack() const { return mFade; }
    const PathTrack& GetPathTrack() const { return mPath; }
    const ScaleTrack& GetScaleTrack() const { return mScale; }

    // The easing kind of a smoothing word: "intro" 1, "outro" 2,
    // "introoutro" 3, anything else 0.
    static int EasingOf(const str& smoothing);

private:
    enum Track { kMoveTrack, kRotateTrack, kFlickerTrack, kFadeTrack, kPathTrack, kScaleTrack, kTrackCount };

    void Construct(const BitmapDescription& d);
    void ReadChildren(const VO50::TLuaTable& table);
    void ApplyOrigin();

    // Playback helpers.
    int FrameCount() const;
    bool HasPicture() const;
    void FrameStep();
    void UpdateFrames(uint32_t dt);
    void UpdateChildren(int32_t dt);
    void ChooseNextChild();
    TrackBase& TrackAt(int track);
    // A sequence just started for the track answers its callback when none
    // does yet.
    void NoteStarted(TrackBase& t, int sequenceId);
    void StartTrack(int track);
    void StartMove(bool randomStart);
    void StartPath(uint32_t duration);
    // Stops and drops the track's sound, keeps the callback, makes the new
    // sound from the first entry of "sound". Returns the callback it
    // replaced, which the setter tells once the track is set.
    TM_CallBack* ReadSound(TrackBase& t, const VO50::TLuaTable* table, TM_CallBack* callback);
    // Tells a callback (may be null) that what it waits for was cut short
    // (kTrackStopped).
    void TellEnded(TM_CallBack* callback);
    void TrackDone(int track, TM_Transform* target, int sequenceId);
    template <int Track>
    static void OnTrackDone(void* owner, TM_Transform* target, int sequenceId);
    TM_CallBack* DoneCallBack(int track);
    int NextInt(int a, int b);
    bool FitsToPixel() const { return mFitToPixel || mMove.fitToPixel; }
    // The index of a frame to show: -1 is the last frame, others clamped.
    int ResolveFrame(int frame) const;
    void DrawPicture(const TDrawSpec& s);
    void DrawChildren(const TDrawSpec& c, bool front);

    str mAnimationName;
    str mMissingPicture;
    bool mSayMissing = true;
    std::vector<str> mImageNames;
    std::shared_ptr<VO50::TAnimatedSprite> mSprite;
    std::vector<std::shared_ptr<VO50::TTexture>> mImages;
    TM_Transform2D mTransform;
    str mName;
    int32_t mFrameMode = kOnce;
    int32_t mFrameSpeed = 0;
    uint32_t mFrameTimeLeft = 0;
    int32_t mCycleDelay = 0;
    int32_t mShownFrame = 0;
    int32_t mNextFrame = 0;
    TVec2 mCentre{kNoCentre, kNoCentre};
    int32_t mAlignFlags = 0;
    bool mPaused = false;
    bool mCrossfade = false;
    bool mForward = true;
    bool mAnimating = false;
    bool mCycleFinished = false;
    bool mFitToPixel = false;
    VO50::TMersenneTwister mRandom;
    TM_CallBack* mFrameCallback = nullptr;
    MoveTrack mMove;
    RotateTrack mRotate;
    FlickerTrack mFlicker;
    FadeTrack mFade;
    PathTrack mPath;
    ScaleTrack mScale;
    int32_t mChildMode = kShowAll;
    int32_t mChildMinDelay = 0, mChildMaxDelay = 0;
    int32_t mChildCountdown = 0;
    std::vector<std::shared_ptr<AnimatedBitmap>> mChildren;
    size_t mCurrentChild = 0;
};

// A bitmap from a description table.
std::shared_ptr<AnimatedBitmap> CreateAnimatedBitmap(const VO50::TLuaTable& table, bool sayMissing = true);

}  // namespace zvlib

#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TZvVectorList.h"
#include "core/foundation/str.h"
#include "core/render/TAnimation.h"

namespace VO50 {

class TTexture;

// Key-frame times in milliseconds, besides plain durations.
constexpr int32_t kTimePause = -1;    // wait without advancing
constexpr int32_t kTimeDefault = -2;  // the time line's frame time

// One step of a 2D time line.
struct T2dKeyFrame {
    enum Action : int32_t {
        kFrame = 0,           // show `frame`
        kJumpTo = 1,          // argument: key-frame number, or "index;name"
        kSwitchTimeline = 2,  // argument: the time-line name
        kLua = 3,             // argument: Lua text
        kNone = 4,            // waits, shows nothing new
        kComment = 5,         // argument: the comment
    };

    int32_t time = kTimeDefault;  // milliseconds, or kTimePause / kTimeDefault
    int32_t frame = 0;            // 0-based frame index (kFrame)
    int32_t action = kNone;
    str name;      // target of jumps; may be empty
    str argument;  // see Action
};

// The interface of the key-framed time lines of animated textures, with the
// timing rule of one key frame. Main thread.
class T2dAnimation : public TAnimation {
public:
    explicit T2dAnimation(const str& name);
    ~T2dAnimation() override;

    static TTypeId TypeId();

    const char* GetClassName() const override { return "T2dAnimation"; }
    bool IsClass(TTypeId id) const override;
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    // The key frames in file order.
    virtual TZvVectorList<T2dKeyFrame>& GetKeyFrames() = 0;
    // Index of the first key frame of that name; -1 when none.
    virtual int FindKeyFrame(const str& name) = 0;
    // Default key-frame time, milliseconds.
    virtual int GetFrameTime() const = 0;
    virtual void SetFrameTime(int milliseconds) = 0;
    // The texture that holds the time line; empty once it is gone.
    virtual std::shared_ptr<TTexture> GetOwner() const = 0;

    // Milliseconds of a key-frame time: kTimePause gives 0, kTimeDefault gives
    // defaultTime unless that is kTimeDefault too, then GetFrameTime.
    int GetKeyFrameTime(int time, int defaultTime) const;
    // Jumps, time-line switches and Lua take no time; every other key frame
    // takes GetKeyFrameTime of its time.
    int GetKeyFrameDuration(const T2dKeyFrame& keyFrame, int defaultTime) const;
};

}  // namespace VO50

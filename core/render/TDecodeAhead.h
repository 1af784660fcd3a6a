#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/foundation/str.h"
#include "core/render/TTextureData.h"

namespace VO50 {

// A texture's image decoded ahead of its load, on one of a few worker
// threads: the background loader works through its queue one asset at a
// time, so a picture queued behind others is decoded meanwhile and its load
// step only takes the result.
//
// The load step (TTextureData::Load, on the loader thread or for an urgent
// load) calls Take: it gets the finished result, waits for a worker that has
// begun, or decodes in its own thread when no worker has reached the job yet.
// Either way the decode runs once, with the name, mask and flags the texture
// had when it was queued.
class TDecodeAhead {
public:
    // Queues the decode for a worker. Any thread.
    static std::shared_ptr<TDecodeAhead> Start(const str& name, const str& mask, uint8_t flags,
                                               uint8_t flags2);

    // Whether the job decodes exactly this load.
    bool Matches(const str& name, const str& mask, uint8_t flags, uint8_t flags2) const {
        return name == mName && mask == mMask && flags == mFlags && flags2 == mFlags2;
    }
    // The result, once: see the class comment.
    TTextureDecode Take();

    // Whether a worker has finished it (for tests).
    bool IsDone() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mState == kDone;
    }
    // Decode workers; 0 until the first Start.
    static int WorkerCount();
    // Returns once no worker is decoding and none will start: the files a
    // decode reads may go then (a test's files in memory). Jobs not begun
    // are dropped; their loads decode in their own thread when they come.
    static void WaitForWorkers();

    // Runs the job unless someone has taken it (the workers' side).
    void Run();

    TDecodeAhead(const str& name, const str& mask, uint8_t flags, uint8_t flags2)
        : mName(name), mMask(mask), mFlags(flags), mFlags2(flags2) {}

private:
    enum State { kQueued, kRunning, kDone, kTaken };
    const str mName, mMask;
    const uint8_t mFlags, mFlags2;
    std::mutex mMutex;
    std::condition_variable mDone;
    State mState = kQueued;
    TTextureDecode mResult;
};

}  // namespace VO50

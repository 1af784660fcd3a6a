#include "core/render/TDecodeAhead.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

#include "core/foundation/TThread.h"

namespace VO50 {

namespace {

// A few workers below normal priority, as the loader: enough to keep a
// location's pictures decoding side by side, not so many that they crowd
// out the frame and the rasteriser.
constexpr unsigned kMaxWorkers = 4;

class DecodePool {
public:
    static DecodePool& Instance() {
        // Stopped and joined at exit, before the file layer it reads from.
        static DecodePool pool;
        return pool;
    }

    void Submit(const std::shared_ptr<TDecodeAhead>& job) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mJobs.push_back(job);
        }
        mWake.notify_one();
    }
    int Workers() const { return int(mWorkers.size()); }
    void DropQueuedAndWaitIdle() {
        std::unique_lock<std::mutex> lock(mMutex);
        // A dropped job stays queued: its load decodes it in its own thread.
        mJobs.clear();
        mIdle.wait(lock, [&] { return mRunning == 0; });
    }

private:
    class Worker : public TThread {
    public:
        explicit Worker(DecodePool& pool) : mPool(pool) {}
        ~Worker() override { StopAndWait(); }
        void Run(const std::atomic<bool>* stop) override { mPool.Serve(*stop); }
        void RequestStop() override {
            TThread::RequestStop();
            mPool.WakeAll();
        }

    private:
        DecodePool& mPool;
    };

    DecodePool() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned n = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxWorkers);
        for (unsigned i = 0; i < n; ++i) {
            mWorkers.push_back(std::make_unique<Worker>(*this));
            mWorkers.back()->Start(-1);
        }
    }
    ~DecodePool() {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStopping = true;
        }
        mWorkers.clear();  // each stops and joins
    }

    void WakeAll() {
        { std::lock_guard<std::mutex> lock(mMutex); }
        mWake.notify_all();
    }

    void Serve(const std::atomic<bool>& stop) {
        for (;;) {
            std::shared_ptr<TDecodeAhead> job;
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [&] { return stop.load() || mStopping || !mJobs.empty(); });
                if (stop.load() || mStopping) return;
                job = mJobs.front().lock();
                mJobs.pop_front();
                if (!job) continue;  // a texture that died before its turn
                ++mRunning;
            }
            job->Run();
            {
                std::lock_guard<std::mutex> lock(mMutex);
                --mRunning;
            }
            mIdle.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mIdle;
    int mRunning = 0;
    std::deque<std::weak_ptr<TDecodeAhead>> mJobs;
    bool mStopping = false;
    std::vector<std::unique_ptr<Worker>> mWorkers;
};

std::atomic<int> gWorkerCount{0};

}  // namespace

std::shared_ptr<TDecodeAhead> TDecodeAhead::Start(const str& name, const str& mask, uint8_t flags,
                                                  uint8_t flags2) {
    auto job = std::make_shared<TDecodeAhead>(name, mask, flags, flags2);
    DecodePool& pool = DecodePool::Instance();
    gWorkerCount = pool.Workers();
    pool.Submit(job);
    return job;
}

int TDecodeAhead::WorkerCount() {
    return gWorkerCount.load();
}

void TDecodeAhead::WaitForWorkers() {
    if (gWorkerCount.load() > 0) DecodePool::Instance().DropQueuedAndWaitIdle();
}

void TDecodeAhead::Run() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mState != kQueued) return;
        mState = kRunning;
    }
    // A read by index may give a handle a block of its own: the decode works
    // on copies, as the loader reads these handles meanwhile (Matches).
    const str name = mName, mask = mMask;
    TTextureDecode result = DecodeTextureImage(name, mask, mFlags, mFlags2);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mResult = std::move(result);
        mState = kDone;
    }
    mDone.notify_all();
}

TTextureDecode TDecodeAhead::Take() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (mState == kQueued) {
        // No worker has come to it: decode here rather than wait in line.
        mState = kTaken;
        lock.unlock();
        const str name = mName, mask = mMask;
        return DecodeTextureImage(name, mask, mFlags, mFlags2);
    }
    mDone.wait(lock, [&] { return mState == kDone || mState == kTaken; });
    if (mState == kTaken) return TTextureDecode();  // a second Take: nothing left
    mState = kTaken;
    return std::move(mResult);
}

}  // namespace VO50

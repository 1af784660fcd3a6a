#pragma once

#include <atomic>
#include <memory>

namespace VO50 {

// Base of the engine's threads. Run() polls *stopFlag and returns when it
// becomes true; the flag is atomic because the controlling thread writes it
// while Run reads it. A thread takes the next engine thread index when it
// starts. Start, RequestStop and StopAndWait are called by the controlling
// thread; IsStopRequested from any thread.
//
// A derived class whose Run uses its own members calls StopAndWait in its own
// destructor: by the time the base destructor runs, those members are gone.
class TThread {
public:
    TThread();
    virtual ~TThread();  // StopAndWait first
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // priority: 1 above normal, -1 below normal, -2 idle, else normal.
    // Changing the priority is best effort: a refusal is ignored. A Start
    // while the previous Run has not returned does nothing. A failure to make
    // the thread is not reported.
    void Start(int priority = 0);
    virtual void Run(const std::atomic<bool>* stopFlag) = 0;
    virtual void RequestStop();
    bool IsStopRequested() const;
    // Requests a stop and waits for Run to return (at once when never
    // started), then clears the flag so that the thread can start again.
    void StopAndWait();

private:
    struct Block;
    std::unique_ptr<Block> mBlock;
};

// Fills out[4] with a fresh random 128-bit identifier (from getrandom), laid
// out as a version-4 GUID's four 32-bit words in memory order.
void CreateGuid(unsigned out[4]);

}  // namespace VO50

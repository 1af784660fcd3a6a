#pragma once

#include <memory>

namespace VO50 {

// Base of the engine's threads. Run() polls *stopFlag and returns when it
// becomes true. A thread takes the next engine thread index when it starts.
class TThread {
public:
    TThread();
    virtual ~TThread();  // StopAndWait first
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // priority: 1 above normal, -1 below normal, -2 idle, else normal.
    // Raising the priority is best effort: a refusal is ignored.
    void Start(int priority = 0);
    virtual void Run(const bool* stopFlag) = 0;
    virtual void RequestStop();
    bool IsStopRequested() const;
    // Requests a stop and waits for Run to return; at once when never started.
    void StopAndWait();

private:
    struct Block;
    std::unique_ptr<Block> mBlock;
};

// Fills out[4] with a fresh random 128-bit identifier (from getrandom).
void CreateGuid(unsigned out[4]);

}  // namespace VO50

#include "core/foundation/ThreadIndex.h"

#include <atomic>

namespace VO50 {

namespace {

std::atomic<int> gThreadCounter{0};
thread_local int tThreadIndex = -1;

// The thread that runs static initialisation is the main thread: it takes 0
// before any other thread can ask.
const bool gMainAssigned = (AssignThreadIndex(), true);

}  // namespace

void AssignThreadIndex() {
    if (tThreadIndex < 0) tThreadIndex = gThreadCounter.fetch_add(1);
}

int GetThreadIndex() {
    if (tThreadIndex < 0) AssignThreadIndex();
    return tThreadIndex;
}

}  // namespace VO50

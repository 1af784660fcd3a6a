#pragma once

#include <chrono>
#include <thread>

namespace VO50::test {

// How long a test waits for a state at most: only a hang takes this long,
// whatever the machine's load.
inline constexpr std::chrono::minutes kHangBound{3};

// Waits until reached() holds, asking it again every poll, and answers its
// last answer: false only once kHangBound has passed. For a state that
// another thread reaches (a loader, a sound thread, a request's thread) or
// that frames bring, however long the machine takes to get there.
template <class Reached>
bool AwaitState(Reached reached, std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
    const auto until = std::chrono::steady_clock::now() + kHangBound;
    while (!reached()) {
        if (std::chrono::steady_clock::now() >= until) return reached();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace VO50::test

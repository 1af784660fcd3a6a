/*
 * Checks that the main thread has index 0, and that eight concurrently started threads each get a
 * positive index of their own that a repeated assignment does not change.
 */
#include "core/foundation/ThreadIndex.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace VO50;

TEST(ThreadIndex, MainThreadIsZeroAndStaysZero) {
    EXPECT_EQ(GetThreadIndex(), 0);
    AssignThreadIndex();
    EXPECT_EQ(GetThreadIndex(), 0);
}

TEST(ThreadIndex, OtherThreadsGetDistinctNonZeroIndices) {
    std::vector<int> seen(8, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] {
            int first = GetThreadIndex();
            AssignThreadIndex();  // a second call keeps the index
            // Each thread writes only its own element, so no lock is needed; -2 marks an index
            // that changed.
            seen[i] = GetThreadIndex() == first ? first : -2;
        });
    for (auto& t : threads) t.join();
    std::set<int> unique(seen.begin(), seen.end());
    EXPECT_EQ(unique.size(), 8u);
    for (int v : seen) EXPECT_GT(v, 0);
}

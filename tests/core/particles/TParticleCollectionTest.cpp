// The record pool: hand-out order, first-in first-out reuse, and what Setup
// and Reset do to the records and to storage that is only borrowed.
#include <gtest/gtest.h>

#include <vector>

#include "core/particles/TParticleCollection.h"

namespace VO50::test {
namespace {

std::vector<int> LiveIndices(const TParticleCollection& c) {
    std::vector<int> out;
    for (float* r : c.GetLiveList()) out.push_back(int((r - c.GetStorage()) / c.GetFloatsPerRecord()));
    return out;
}

float* Spawn(TParticleCollection& c) {
    float* r = c.TakeFree();
    if (r) c.AppendLive(r);
    return r;
}

TEST(ParticleCollection, RecordsGoOutInStorageOrderAndComeBackLast) {
    TParticleCollection c;
    ASSERT_TRUE(c.Setup(3, 2));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Spawn(c), c.GetStorage() + 2 * i);
    EXPECT_EQ(Spawn(c), nullptr);
    EXPECT_EQ(LiveIndices(c), std::vector<int>({0, 1, 2}));

    // Free record 1: the others keep their order; it is the only free one.
    auto it = c.GetLiveList().begin();
    ++it;
    it = c.Free(it);
    EXPECT_EQ(*it, c.GetStorage() + 4);
    EXPECT_EQ(LiveIndices(c), std::vector<int>({0, 2}));
    EXPECT_EQ(c.GetCount(), 2);
    EXPECT_EQ(Spawn(c), c.GetStorage() + 2);
    EXPECT_EQ(LiveIndices(c), std::vector<int>({0, 2, 1}));

    // Freed 0 then 2: they come back in that order.
    c.Free(c.GetLiveList().begin());
    it = c.GetLiveList().begin();
    c.Free(it);
    EXPECT_EQ(LiveIndices(c), std::vector<int>({1}));
    EXPECT_EQ(Spawn(c), c.GetStorage() + 0);
    EXPECT_EQ(Spawn(c), c.GetStorage() + 4);
}

TEST(ParticleCollection, SetupAgainDropsEveryLiveRecord) {
    TParticleCollection c;
    ASSERT_TRUE(c.Setup(4, 1));
    Spawn(c);
    Spawn(c);
    ASSERT_TRUE(c.Setup(2, 3));
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_TRUE(c.GetLiveList().IsEmpty());
    EXPECT_EQ(c.GetCapacity(), 2);
    EXPECT_EQ(Spawn(c), c.GetStorage());
    EXPECT_FALSE(c.Setup(-1, 3));
    EXPECT_EQ(c.GetCapacity(), 0);
}

TEST(ParticleCollection, ResetLeavesBorrowedStorageToItsOwner) {
    std::vector<float> storage(6, 7.0f);
    {
        TParticleCollection c;
        ASSERT_TRUE(c.Setup(3, 2, storage.data()));
        EXPECT_EQ(c.GetStorage(), storage.data());
        Spawn(c);
        c.Reset();
        EXPECT_EQ(c.GetStorage(), nullptr);
        EXPECT_EQ(c.GetCount(), 0);
        ASSERT_TRUE(c.Setup(3, 2, storage.data()));
    }                                                 // deleting resets too
    EXPECT_EQ(storage, std::vector<float>(6, 7.0f));  // still ours, untouched
}

}  // namespace
}  // namespace VO50::test

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/foundation/TLoader.h"
#include "core/foundation/TMutex.h"
#include "core/foundation/TOutsideWait.h"
#include "core/foundation/ThreadIndex.h"
#include "tests/core/foundation/support/FakeAssets.h"
#include "tests/core/foundation/support/TestFoundationServices.h"
#include "tests/support/AwaitState.h"

namespace VO50 {
namespace {

using test::AssetLogCapture;
using test::FakeAsset;
using test::HookedAssetManager;
using test::Latch;
using test::ProcessLog;
using test::WaitUntil;

constexpr int kSentinel = -1;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        manager = std::make_unique<HookedAssetManager>();
        manager->Update();  // makes the loader
        loader = manager->GetLoader();
        ASSERT_NE(loader, nullptr);
    }
    void TearDown() override { manager.reset(); }

    std::shared_ptr<FakeAsset> Make(int id, Latch* gate = nullptr) {
        auto asset = std::make_shared<FakeAsset>(id, &processed);
        asset->gate = gate;
        return asset;
    }

    // Starts a step that blocks inside Process until the gate opens.
    std::shared_ptr<FakeAsset> Block(int id, Latch& gate) {
        auto asset = Make(id, &gate);
        asset->QueueLoad(false);
        gate.WaitForWaiters();
        return asset;
    }

    // Returns once everything queued before it has been processed (the
    // queue is first in, first out).
    void Drain() {
        auto sentinel = Make(kSentinel);
        sentinel->QueueLoad(false);
        WaitUntil([&] { return sentinel->GetState() != TAsset::kNotLoaded; });
    }

    TestFoundationServices services;  // the renderer as each test sets it
    std::unique_ptr<HookedAssetManager> manager;
    TLoader* loader = nullptr;
    ProcessLog processed;
};

TEST_F(LoaderTest, InstanceIsTheManagersLoader) {
    EXPECT_EQ(TLoader::Instance(), loader);
}

TEST_F(LoaderTest, OrdinaryRequestsAreFirstInFirstOut) {
    std::vector<std::shared_ptr<FakeAsset>> assets;
    for (int i = 1; i <= 5; ++i) {
        assets.push_back(Make(i));
        assets.back()->QueueLoad(false);
    }
    Drain();
    EXPECT_EQ(processed.Ids(), (std::vector<int>{1, 2, 3, 4, 5, kSentinel}));
    for (const auto& asset : assets) EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
}

TEST_F(LoaderTest, FailedProcessEndsInStateTwoAndLoadedIsNotProcessedAgain) {
    auto bad = Make(1);
    bad->result = false;
    bad->Load();
    EXPECT_EQ(bad->GetState(), TAsset::kFailed);

    // Handed to the loader in state 1 without a reset: passes through
    // unprocessed. The loader is held busy meanwhile so the order is fixed.
    Latch gate;
    auto busy = Block(2, gate);
    auto good = Make(3);
    loader->Queue(good, false);
    good->SetState(TAsset::kLoaded);
    gate.Open();
    Drain();
    EXPECT_EQ(good->GetState(), TAsset::kLoaded);
    EXPECT_EQ(good->processCount.load(), 0);
}

// A use that saw an asset not loaded yet asks for its load; the loader may
// finish it in between (the hook). Asked for that way, urgent or not, a load
// that ended, loaded or failed, is not made again, and an urgent caller
// returns at once.
TEST_F(LoaderTest, ALoadThatEndedBeforeTheRequestIsNotMadeAgain) {
    int id = 1;
    for (const bool urgent : {true, false})
        for (const bool loads : {true, false}) {
            SCOPED_TRACE(std::string(urgent ? "urgent" : "queued") + (loads ? " loads" : " fails"));
            Latch gate;
            auto asset = Make(id++, &gate);
            asset->result = loads;
            asset->QueueLoad(false);
            gate.WaitForWaiters();
            // The caller's own test: not loaded yet.
            ASSERT_EQ(asset->GetState(), TAsset::kNotLoaded);
            manager->SetBeforeNextRequest([&] {
                gate.Open();
                WaitUntil([&] { return asset->GetState() != TAsset::kNotLoaded; });
            });
            asset->LoadIfNotLoaded(urgent);
            EXPECT_EQ(asset->GetState(), loads ? TAsset::kLoaded : TAsset::kFailed);
            EXPECT_FALSE(loader->HasPriority());
            Drain();
            EXPECT_EQ(asset->processCount.load(), 1);
            EXPECT_EQ(asset->GetState(), loads ? TAsset::kLoaded : TAsset::kFailed);
        }
}

// What the first load lets through: an asset never queued is loaded (urgent:
// before the call returns), one waiting in the queue jumps it, the one being
// processed is waited for; a reload (QueueLoad, a device's restore) still
// loads a loaded asset again.
TEST_F(LoaderTest, AFirstLoadStillLoadsWhatIsNotLoadedAndAReloadStillReloads) {
    auto fresh = Make(1);
    fresh->LoadIfNotLoaded();
    EXPECT_EQ(fresh->GetState(), TAsset::kLoaded);
    auto queuedFresh = Make(2);
    queuedFresh->LoadIfNotLoaded(false);
    Drain();
    EXPECT_EQ(queuedFresh->GetState(), TAsset::kLoaded);

    Latch gate;
    auto busy = Block(3, gate);
    auto waiting = Make(4);
    waiting->QueueLoad(false);
    std::atomic<int> polls{0};
    services.nullDevice = [&] {
        ++polls;
        return false;
    };
    std::thread forBusy([&] { busy->LoadIfNotLoaded(); });
    WaitUntil([&] { return polls.load() > 0; });
    EXPECT_FALSE(loader->HasPriority());
    EXPECT_EQ(loader->GetQueueLength(), 1);
    std::thread forWaiting([&] { waiting->LoadIfNotLoaded(); });
    WaitUntil([&] { return loader->HasPriority(); });
    EXPECT_EQ(loader->GetQueueLength(), 0);
    gate.Open();
    forBusy.join();
    forWaiting.join();
    EXPECT_EQ(busy->GetState(), TAsset::kLoaded);
    EXPECT_EQ(waiting->GetState(), TAsset::kLoaded);

    fresh->QueueLoad(true);
    EXPECT_EQ(fresh->GetState(), TAsset::kLoaded);
    Drain();
    for (const auto& asset : {fresh, queuedFresh, busy, waiting})
        EXPECT_EQ(asset->processCount.load(), asset == fresh ? 2 : 1) << asset->Id();
}

TEST_F(LoaderTest, UrgentRequestJumpsTheQueueAndRemovesTheQueuedCopy) {
    Latch gate;
    auto busy = Block(1, gate);
    auto b = Make(2), c = Make(3), d = Make(4);
    for (const auto& asset : {b, c, d}) asset->QueueLoad(false);
    ASSERT_EQ(loader->GetQueueLength(), 3);

    std::thread urgent([&] { c->Load(); });
    WaitUntil([&] { return loader->HasPriority(); });
    EXPECT_EQ(loader->GetQueueLength(), 2);
    gate.Open();
    urgent.join();
    EXPECT_EQ(c->GetState(), TAsset::kLoaded);

    Drain();
    EXPECT_EQ(processed.Ids(), (std::vector<int>{1, 3, 2, 4, kSentinel}));
}

TEST_F(LoaderTest, UrgentRequestForTheAssetBeingProcessedWaitsForThatStep) {
    Latch gate;
    auto busy = Block(1, gate);
    std::atomic<int> polls{0};
    services.nullDevice = [&] {
        ++polls;
        return false;
    };

    std::thread urgent([&] { busy->Load(); });
    WaitUntil([&] { return polls.load() > 0; });
    // Not queued a second time.
    EXPECT_FALSE(loader->HasPriority());
    EXPECT_EQ(loader->GetQueueLength(), 0);
    EXPECT_EQ(busy->GetState(), TAsset::kNotLoaded);

    gate.Open();
    urgent.join();
    EXPECT_EQ(busy->GetState(), TAsset::kLoaded);
    Drain();
    EXPECT_EQ(busy->processCount.load(), 1);
}

// The caller's wait for an urgent load is a wait for outside work: its
// time is counted as such on the waiting thread (a script's run leaves it
// out), and nothing of it on another thread.
TEST_F(LoaderTest, AnUrgentWaitIsCountedAsAWaitForOutsideWork) {
    Latch gate;
    auto busy = Block(1, gate);
    auto wanted = Make(2);
    const double mine = TOutsideWait::SteadySeconds();
    double waited = -1;
    std::thread urgent([&] {
        const double before = TOutsideWait::SteadySeconds();
        wanted->Load();
        waited = TOutsideWait::SteadySeconds() - before;
    });
    WaitUntil([&] { return loader->HasPriority(); });
    // The step before it takes a while yet. The wait is timed from a little
    // after the priority shows, so it is weighed against half the sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    gate.Open();
    urgent.join();
    EXPECT_EQ(wanted->GetState(), TAsset::kLoaded);
    EXPECT_GE(waited, 0.1);
    EXPECT_EQ(TOutsideWait::SteadySeconds(), mine);
}

// What a step keeps is the loader's outside work: a measure on another
// thread (a script's run) can leave it out.
TEST_F(LoaderTest, WhatAStepKeepsIsOutsideWork) {
    constexpr size_t kKept = size_t(32) << 20;
    std::unique_ptr<char[]> kept;
    auto asset = Make(1);
    asset->action = [&] {
        kept.reset(new char[kKept]);
        std::memset(kept.get(), 1, kKept);
    };
    const int64_t before = TOutsideWait::WorkMemoryBytes();
    const int64_t inWaits = TOutsideWait::WorkMemoryBytesInWaits();
    asset->QueueLoad(false);
    Drain();
    const int64_t grown = TOutsideWait::WorkMemoryBytes() - before;
    EXPECT_GE(grown, int64_t(kKept) - int64_t(1 << 20));
    // This thread did not wait for it.
    EXPECT_EQ(TOutsideWait::WorkMemoryBytesInWaits(), inWaits);
}

TEST_F(LoaderTest, UrgentRequestOnTheLoaderThreadReturnsAtOnce) {
    auto inner = Make(2);
    std::atomic<int> seenState{-1};
    std::atomic<bool> seenPriority{true};
    auto outer = Make(1);
    outer->action = [&] {
        inner->Load();
        seenState = inner->GetState();
        seenPriority = loader->HasPriority();
    };
    outer->QueueLoad(false);
    Drain();
    EXPECT_EQ(seenState.load(), TAsset::kNotLoaded);
    EXPECT_FALSE(seenPriority.load());
    // Nothing was queued for it.
    EXPECT_EQ(inner->processCount.load(), 0);
    EXPECT_EQ(processed.Ids(), (std::vector<int>{1, kSentinel}));
}

TEST_F(LoaderTest, UrgentRequestWithoutDeviceDoesNotWait) {
    Latch gate;
    auto busy = Block(1, gate);
    services.nullDevice = [] { return true; };

    auto asset = Make(2);
    asset->Load();  // the loader is blocked, so waiting would never end
    EXPECT_EQ(asset->GetState(), TAsset::kNotLoaded);
    EXPECT_TRUE(loader->HasPriority());

    gate.Open();
    Drain();
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);  // still loaded later
}

TEST_F(LoaderTest, UrgentWaitReleasesEveryHoldOnTheRendererLock) {
    TMutex rendererLock;
    rendererLock.Lock();
    rendererLock.Lock();
    services.rendererLock = [&] { return &rendererLock; };

    // Processing needs the renderer's lock: it would never finish if the
    // waiting thread kept its holds.
    auto asset = Make(1);
    asset->action = [&] { TMutexLock hold(&rendererLock); };
    asset->Load();
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_EQ(rendererLock.GetOwner(), GetThreadIndex());
    EXPECT_EQ(rendererLock.GetLockCount(), 2);
    rendererLock.Unlock();
    rendererLock.Unlock();
}

TEST(MutexHoldRelease, LeavesOtherThreadsHoldsAlone) {
    TMutex mutex;
    Latch held, done;
    std::thread other([&] {
        mutex.Lock();
        held.Open();
        done.Wait();
        mutex.Unlock();
    });
    held.Wait();
    {
        TMutexHoldRelease release(&mutex);
        EXPECT_EQ(release.GetCount(), 0);
    }
    done.Open();
    other.join();

    TMutexHoldRelease none(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(LoaderTest, PauseDuringAStepPutsTheAssetBackAndResumeCompletesIt) {
    Latch gate;
    auto asset = Block(1, gate);
    std::thread opener([&] {
        WaitUntil([&] { return !loader->IsRunning(); });
        gate.Open();
    });
    loader->Pause();  // waits for the step in progress
    opener.join();
    EXPECT_EQ(asset->GetState(), TAsset::kNotLoaded);
    EXPECT_EQ(loader->GetQueueLength(), 1);
    EXPECT_EQ(loader->GetFinishedCount(), 0);

    loader->Resume();
    // No other request follows: the put-back alone must bring it round.
    WaitUntil([&] { return asset->GetState() != TAsset::kNotLoaded; });
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_EQ(asset->processCount.load(), 2);
}

TEST_F(LoaderTest, CancelPutsTheAssetBackAndAResetCompletesIt) {
    Latch gate;
    std::atomic<bool> cancelledInStep{false};
    auto asset = Make(1, &gate);
    asset->action = [&] { cancelledInStep = loader->IsCancelled(); };
    asset->QueueLoad(false);
    gate.WaitForWaiters();

    loader->CancelCurrent();
    EXPECT_FALSE(loader->IsCancelled());  // only the loader thread is told
    gate.Open();
    WaitUntil([&] { return loader->GetQueueLength() == 1; });
    EXPECT_TRUE(cancelledInStep.load());
    EXPECT_EQ(asset->GetState(), TAsset::kNotLoaded);

    // What a device reset does: pause, then resume.
    loader->Pause();
    loader->Resume();
    WaitUntil([&] { return asset->GetState() != TAsset::kNotLoaded; });
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_EQ(asset->processCount.load(), 2);
}

TEST_F(LoaderTest, CancelledAssetCompletesBeforeTheNextRequest) {
    Latch gate;
    auto first = Block(1, gate);
    loader->CancelCurrent();
    gate.Open();
    WaitUntil([&] { return loader->GetQueueLength() == 1; });

    auto second = Make(2);
    second->QueueLoad(false);  // clears the flag
    WaitUntil([&] { return second->GetState() != TAsset::kNotLoaded; });
    WaitUntil([&] { return first->GetState() != TAsset::kNotLoaded; });
    EXPECT_EQ(first->GetState(), TAsset::kLoaded);
    EXPECT_EQ(processed.Ids(), (std::vector<int>{1, 1, 2}));
}

TEST_F(LoaderTest, UrgentLoadDuringAPauseReturnsWithOneLogLine) {
    AssetLogCapture log;
    loader->Pause();
    auto asset = Make(1);
    asset->Load();
    EXPECT_EQ(asset->GetState(), TAsset::kNotLoaded);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{
                               "TLoader::Queue: loader paused, urgent load of FakeAsset left unfinished"});

    loader->Resume();
    WaitUntil([&] { return asset->GetState() != TAsset::kNotLoaded; });
    EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
}

TEST_F(LoaderTest, DisplacedUrgentRequestKeepsItsPlace) {
    // An urgent caller that stopped waiting leaves its asset in the slot; a
    // later urgent request must not drop it.
    loader->Pause();
    auto early = Make(1);
    early->Load();
    auto late = Make(2);
    late->Load();
    EXPECT_TRUE(loader->HasPriority());
    EXPECT_EQ(loader->GetQueueLength(), 1);
    loader->Resume();
    Drain();
    EXPECT_EQ(processed.Ids(), (std::vector<int>{2, 1, kSentinel}));
}

TEST_F(LoaderTest, LastReferenceIsDroppedWhenTheMainThreadEmptiesTheFinishedList) {
    Latch gate;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedOnLoader{false};
    {
        auto asset = Block(1, gate);
        asset->onDestroy = [&] {
            destroyedOnLoader = loader->IsLoaderThread();
            destroyed = true;
        };
    }  // the loader holds the only reference now
    gate.Open();
    WaitUntil([&] { return loader->GetFinishedCount() == 1; });
    EXPECT_FALSE(destroyed.load());
    manager->Update();
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(destroyedOnLoader.load());
}

TEST_F(LoaderTest, FinishedListIsNotEmptiedOnTheLoaderThread) {
    std::atomic<int> leftOnLoader{-1};
    auto outer = Make(1);
    outer->action = [&] {
        loader->AddFinished(std::make_shared<FakeAsset>());
        loader->ProcessFinished();
        leftOnLoader = loader->GetFinishedCount();
    };
    outer->QueueLoad(false);
    Drain();
    EXPECT_EQ(leftOnLoader.load(), 1);
}

TEST_F(LoaderTest, DestroyingAPausedLoaderStopsItsThread) {
    loader->Pause();
    auto asset = Make(1);
    asset->QueueLoad(false);
    manager.reset();  // must not wait for ever on the held step lock
    EXPECT_EQ(TLoader::Instance(), nullptr);
    EXPECT_EQ(asset->GetState(), TAsset::kNotLoaded);
    EXPECT_EQ(asset.use_count(), 1);  // the queue's reference was dropped
}

TEST_F(LoaderTest, StressOfHandOversBetweenTheThreads) {
    constexpr int kAssets = 4000;
    std::atomic<int> destroyedOnLoader{0};
    std::atomic<int> destroyed{0};
    std::vector<std::shared_ptr<FakeAsset>> kept;
    kept.reserve(kAssets);

    // A second thread makes urgent requests meanwhile, so the slot is
    // contended and requests are re-made for assets in every stage.
    std::atomic<bool> stop{false};
    std::atomic<int> urgentDone{0};
    std::thread other([&] {
        while (!stop.load()) {
            auto asset = std::make_shared<FakeAsset>();
            asset->Load();
            if (asset->GetState() == TAsset::kLoaded) ++urgentDone;
        }
    });

    for (int i = 0; i < kAssets; ++i) {
        auto asset = std::make_shared<FakeAsset>(i);
        asset->onDestroy = [&] {
            if (loader->IsLoaderThread()) ++destroyedOnLoader;
            ++destroyed;
        };
        asset->QueueLoad(false);
        if (i % 50 == 0) {
            // Very likely current or just handed over: the urgent request
            // must neither hang nor lose the result.
            asset->Load();
            EXPECT_EQ(asset->GetState(), TAsset::kLoaded) << i;
        }
        if (i % 2 == 0) kept.push_back(std::move(asset));  // odd ones die in the loader's hands
        if (i % 16 == 0) manager->Update();
    }
    // On a busy machine the other thread may not have been scheduled yet:
    // it is given the time to finish one urgent load.
    test::AwaitState([&] { return urgentDone.load() != 0; }, std::chrono::milliseconds(1));
    stop = true;
    other.join();
    Drain();
    manager->Update();

    for (const auto& asset : kept) EXPECT_EQ(asset->GetState(), TAsset::kLoaded);
    EXPECT_EQ(destroyed.load(), kAssets / 2);
    EXPECT_EQ(destroyedOnLoader.load(), 0);
    EXPECT_GT(urgentDone.load(), 0);
}

}  // namespace
}  // namespace VO50

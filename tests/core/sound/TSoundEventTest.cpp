// Callbacks: the end-of-sound event, timed events, withdrawn callbacks and
// the delivery cadence.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "core/sound/TSoundInstanceData.h"
#include "tests/core/sound/support/SoundRig.h"

namespace VO50 {
namespace {

using soundtest::Level;
using soundtest::PcmSound;
using soundtest::SoundRig;

// Plays half-second sounds on a test rig and checks when callbacks hear about them. Running the
// rig moves the play clock and refills instances but delivers nothing; queued events go out only
// in the manager's Update or Tick pass. Recorders append the instance's play time to a log, so an
// expected string shows both that an event arrived and at which pass. The clock moves in 30 ms
// steps, so the end of a 500 ms sound is first seen at 510.
constexpr int kRate = 44100;

// Records "<tag> timed|now <play time>" per delivery.
class Recorder : public TSoundCallBack {
public:
    // The log is borrowed, so it has to outlive the recorder.
    Recorder(std::vector<std::string>* log, std::string tag) : mLog(log), mTag(std::move(tag)) {}
    void OnSoundEvent(std::shared_ptr<TSoundInstance> instance, bool timed) override {
        // The play time is read at delivery: the text holds the clock of the pass, not the time
        // the event was due.
        mLog->push_back(mTag + (timed ? " timed " : " now ") + std::to_string(instance->GetPlayTime()));
    }

private:
    std::vector<std::string>* mLog;
    std::string mTag;
};

class SoundEvents : public ::testing::Test {
protected:
    // 44100 / 2 = 22050 frames give the 500 ms duration that the expected times below rest on.
    std::shared_ptr<TSound> Half() {
        rig.Add("half.pcm", PcmSound{Level(kRate / 2, 1000)});
        auto sound = std::make_shared<TSound>(str("half.pcm"), 0, false);
        sound->LoadNow();
        return sound;
    }

    SoundRig rig;
    std::vector<std::string> log;
};

TEST_F(SoundEvents, TheEndOfASoundIsDeliveredOnceItsClockReachesTheDuration) {
    Recorder callBack(&log, "end");
    auto instance = Half()->Play(false, 0.0f);
    instance->SetCallBack(&callBack);
    rig.Run(30);  // the first refill reaches the end of the data
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 1);
    // Fifteen rounds take the clock from 30 to 480; the last Update in here sees 450, so the event
    // must still wait although the data ran out long ago.
    for (int t = 30; t < 480; t += 30) {
        rig.manager->Update();
        rig.Run(30);
    }
    EXPECT_TRUE(log.empty());
    rig.Run(30);  // 510 ms
    rig.manager->Update();
    EXPECT_EQ(log, std::vector<std::string>{"end timed 510"});
    rig.manager->Update();
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(SoundEvents, ACallBackSetAfterTheDataRanOutStillHearsTheEnd) {
    Recorder callBack(&log, "late");
    auto instance = Half()->Play(false, 0.0f);
    rig.Run(60);
    // With no callback set, reaching the end of the data queues nothing. No later refill will come
    // to do it, so SetCallBack has to queue the end event itself.
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 0);
    instance->SetCallBack(&callBack);
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 1);
    rig.Run(390);
    rig.manager->Update();
    EXPECT_TRUE(log.empty());
    rig.Run(60);
    rig.manager->Update();
    EXPECT_EQ(log, std::vector<std::string>{"late timed 510"});
}

TEST_F(SoundEvents, APausedInstanceKeepsItsEventWaiting) {
    Recorder callBack(&log, "end");
    auto instance = Half()->Play(false, 0.0f);
    instance->SetCallBack(&callBack);
    rig.Run(300);
    instance->Pause(true, 0.0f);
    rig.Run(900);
    rig.manager->Update();
    EXPECT_TRUE(log.empty());
    instance->Pause(false, 0.0f);
    // Only unpaused time counts: 300 + 210 = 510, and the 900 ms spent paused add nothing.
    rig.Run(210);
    rig.manager->Update();
    EXPECT_EQ(log, std::vector<std::string>{"end timed 510"});
}

TEST_F(SoundEvents, OnePassDeliversWhatIsDueAndLooksAtAWaitingEventOnce) {
    Recorder a(&log, "a"), b(&log, "b"), c(&log, "c");
    auto instance = Half()->Play(true, 0.0f);
    rig.Run(1500);
    // The last field is the play time in ms to wait for. Zero means the next pass, reported as not
    // timed. At 1500 the first event stays queued without holding up the two behind it; it is
    // still early at 1980 and due at 2010.
    rig.manager->QueueEvent(TSoundEvent{instance, &a, 2000});
    rig.manager->QueueEvent(TSoundEvent{instance, &b, 0});
    rig.manager->QueueEvent(TSoundEvent{instance, &c, 0});
    rig.manager->Update();
    EXPECT_EQ(log, (std::vector<std::string>{"b now 1500", "c now 1500"}));
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 1);
    rig.Run(480);
    rig.manager->Update();
    EXPECT_EQ(log.size(), 2u);
    rig.Run(30);
    rig.manager->Update();
    EXPECT_EQ(log.back(), "a timed 2010");
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 0);
}

// Re-arming from inside a callback: the new event waits for the next pass.
class Rearm : public TSoundCallBack {
public:
    explicit Rearm(int* calls) : mCalls(calls) {}
    void OnSoundEvent(std::shared_ptr<TSoundInstance> instance, bool) override {
        ++*mCalls;
        TSoundManager::Instance()->QueueEvent(TSoundEvent{instance, this, 0});
    }

private:
    int* mCalls;
};

// The callback queues a new event on every call, so a pass that ran until the queue was empty
// would never return.
TEST_F(SoundEvents, EventsQueuedByACallBackWaitForTheNextPass) {
    int calls = 0;
    Rearm rearm(&calls);
    auto instance = Half()->Play(true, 0.0f);
    rig.manager->QueueEvent(TSoundEvent{instance, &rearm, 0});
    rig.manager->Update();
    EXPECT_EQ(calls, 1);
    rig.manager->Update();
    EXPECT_EQ(calls, 2);
}

TEST_F(SoundEvents, ADestroyedCallBackIsWithdrawnFromInstancesAndQueuedEvents) {
    auto sound = Half();
    auto queued = sound->Play(true, 0.0f);
    auto armed = sound->Play(false, 0.0f);
    {
        auto gone = std::make_unique<Recorder>(&log, "gone");
        rig.manager->QueueEvent(TSoundEvent{queued, gone.get(), 0});
        armed->SetCallBack(gone.get());
        EXPECT_EQ(armed->GetData()->GetCallBack(), gone.get());
    }
    // Destroying the callback alone clears the pointer; the test never calls SetCallBack(nullptr).
    // Running 600 ms then takes the armed instance past its end, where a stale pointer would be
    // called.
    EXPECT_EQ(armed->GetData()->GetCallBack(), nullptr);
    rig.Run(600);
    rig.manager->Update();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 0);
}

TEST_F(SoundEvents, AnEventWhoseSoundIsGoneIsDropped) {
    // Instances hold their sound weakly with this setting.
    SetSetting("warnondeadsound", "1");
    Recorder callBack(&log, "x");
    auto sound = Half();
    auto instance = sound->Play(false, 0.0f);
    rig.Run(60);  // the data ran out: only the test holds the sound
    sound.reset();
    ASSERT_EQ(instance->GetSound(), nullptr);
    // The instance and the callback are both alive here, so only the missing sound can be the
    // reason for the drop.
    rig.manager->QueueEvent(TSoundEvent{instance, &callBack, 0});
    rig.manager->Update();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(rig.manager->GetQueuedEventCount(), 0);
    SetSetting("warnondeadsound", "0");
}

TEST_F(SoundEvents, TickDeliversOnEverySecondCall) {
    int calls = 0;
    Rearm rearm(&calls);
    auto instance = Half()->Play(true, 0.0f);
    rig.manager->QueueEvent(TSoundEvent{instance, &rearm, 0});
    // The counter is the process's: line up with it first.
    rig.manager->Tick();
    // Whether the first Tick delivers depends on how many calls came before this test, so a second
    // one is made only if needed.
    if (calls == 0) rig.manager->Tick();
    ASSERT_EQ(calls, 1);
    // Rearm keeps one event queued, so each delivering pass adds one call: four ticks make two
    // passes, 1 + 2 = 3.
    for (int i = 0; i < 4; ++i) rig.manager->Tick();
    EXPECT_EQ(calls, 3);
}

TEST(SoundEventsWithoutDevice, TheEndIsStillDelivered) {
    SoundRig quiet(false);
    std::vector<std::string> log;
    quiet.Add("short.pcm", PcmSound{Level(kRate / 2, 1000)});
    auto sound = std::make_shared<TSound>(str("short.pcm"), 0, false);
    sound->LoadNow();
    Recorder callBack(&log, "end");
    auto instance = sound->Play(false, 0.0f);
    instance->SetCallBack(&callBack);
    // No Update runs on the way, so the event is delivered at 540, the clock of the first pass
    // after the end.
    quiet.Run(540);
    quiet.manager->Update();
    EXPECT_EQ(log, std::vector<std::string>{"end timed 540"});
}

}  // namespace
}  // namespace VO50

/*
 * Tests the key and value store and the chain of handlers it consults. Writes are stored and
 * offered along the chain until a handler consumes them, reads pass through the handlers in turn,
 * and yes/no queries stop at the first yes. Recording handlers write into one shared event list,
 * which makes the order across handlers visible. The store, its handlers and the volume control
 * are shared by the process, so the fixture releases them after each test.
 */
#include "core/platform/TGameState.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/core/platform/TestPlatform.h"

using namespace VO50;

namespace {

// Keeps what it is offered; consumes keys and rewrites reads as told.
class RecordingHandler : public TGameStateHandler {
public:
    // The event list is borrowed and must outlive the handler, because the destructor still writes
    // to it.
    RecordingHandler(std::string name, std::vector<std::string>* events)
        : mName(std::move(name)), mEvents(events) {}
    ~RecordingHandler() override { mEvents->push_back(mName + " deleted"); }

    bool SetState(const char* key, const char* value) override {
        // Recorded before the consume check, so a handler also lists the keys it consumes.
        seen.push_back(std::string(key) + "=" + value);
        return consume && consume(key);
    }
    const char* GetState(const char* key, const char* value) override {
        if (!rewrite) return value;
        // Kept in a member so that the returned pointer stays valid after the call; the next
        // rewritten read replaces it.
        mAnswer = rewrite(key, value);
        return mAnswer.c_str();
    }
    bool QueryRestartMode() override { return Ask("restart", restart); }
    bool QueryJumpToMenu() override { return Ask("menu", menu); }
    bool QueryMuteGame() override { return Ask("mute", mute); }
    void Shutdown() override { mEvents->push_back(mName + " shutdown"); }

    std::vector<std::string> seen;
    std::function<bool(const std::string&)> consume;
    std::function<std::string(const std::string&, const std::string&)> rewrite;
    bool restart = false, menu = false, mute = false;

private:
    bool Ask(const char* what, bool answer) {
        mEvents->push_back(mName + " asked " + what);
        return answer;
    }
    std::string mName;
    std::vector<std::string>* mEvents;
    std::string mAnswer;
};

class FakeVolume : public TMasterVolumeControl {
public:
    float GetMasterVolume() override { return volume; }
    void SetMasterVolume(float v) override {
        volume = v;
        // Counts writes, which tells a repeated write of the same volume from no write.
        ++sets;
    }
    float volume = 0.8f;
    int sets = 0;
};

class TGameStateTest : public ::testing::Test {
protected:
    void TearDown() override {
        TGameState::DeleteInstance();
        TGameState::SetVolumeControl(nullptr);
    }

    // The chain owns the handler. The returned pointer is good until the store is deleted, and no
    // store needs to exist yet.
    RecordingHandler* Add(const std::string& name) {
        auto* handler = new RecordingHandler(name, &events);
        TGameState::AddHandler(handler);
        return handler;
    }
    TGameState& State() { return *TGameState::Instance(); }

    TestPlatform platform;
    std::vector<std::string> events;
};

TEST(TGameStateInstanceTest, NullWithoutTheFacade) {
    EXPECT_EQ(TGameState::Instance(), nullptr);
    {
        TestPlatform platform;
        TGameState* state = TGameState::Instance();
        ASSERT_NE(state, nullptr);
        // Repeated calls give the same store until it is deleted.
        EXPECT_EQ(TGameState::Instance(), state);
        TGameState::DeleteInstance();
    }
    EXPECT_EQ(TGameState::Instance(), nullptr);
}

TEST_F(TGameStateTest, PlusPlusCountsAndHandlersSeeThePlainKey) {
    RecordingHandler* handler = Add("a");
    for (int i = 0; i < 3; ++i) State().SetState("++HintClicks", "ignored");
    EXPECT_STREQ(State().GetState("HintClicks").CStr(), "3");
    EXPECT_EQ(handler->seen, (std::vector<std::string>{"HintClicks=1", "HintClicks=2", "HintClicks=3"}));
    // Reading does not interpret the plus signs, and nothing was stored under the literal key.
    EXPECT_STREQ(State().GetState("++HintClicks").CStr(), "");
}

TEST_F(TGameStateTest, PlusPlusOnTextStartsAtOneAndASinglePlusMeansNothing) {
    RecordingHandler* handler = Add("a");
    State().SetState("Name", "abc");
    // "abc" counts as 0, so the result is 0 + 1 = 1, and the old text is lost.
    State().SetState("++Name", "");
    EXPECT_STREQ(State().GetState("Name").CStr(), "1");

    State().SetState("+Single", "5");
    EXPECT_STREQ(State().GetState("+Single").CStr(), "5");
    EXPECT_STREQ(State().GetState("Single").CStr(), "");
    EXPECT_EQ(handler->seen.back(), "+Single=5");
}

TEST_F(TGameStateTest, PlusPlusCountsFromWhatTheHandlersReport) {
    RecordingHandler* handler = Add("a");
    // Nothing is stored for "Coins", but the handler reports 41, so the count goes to 41 + 1 = 42.
    // The rewrite is then removed, as it would otherwise hide the stored value behind 41 again.
    handler->rewrite = [](const std::string& key, const std::string& value) {
        return key == "Coins" ? std::string("41") : value;
    };
    State().SetState("++Coins", "");
    handler->rewrite = nullptr;
    EXPECT_STREQ(State().GetState("Coins").CStr(), "42");
}

TEST_F(TGameStateTest, AConsumingHandlerHidesTheKeyButTheValueIsStored) {
    RecordingHandler* first = Add("first");
    RecordingHandler* second = Add("second");
    // Consuming ends the walk along the chain for that key; it does not undo the store's own
    // write.
    first->consume = [](const std::string& key) { return key == "secret"; };
    State().SetState("secret", "1");
    State().SetState("open", "2");
    EXPECT_EQ(first->seen, (std::vector<std::string>{"secret=1", "open=2"}));
    EXPECT_EQ(second->seen, (std::vector<std::string>{"open=2"}));
    EXPECT_STREQ(State().GetState("secret").CStr(), "1");
}

TEST_F(TGameStateTest, GetStatePassesEachAnswerToTheNextHandler) {
    RecordingHandler* first = Add("first");
    RecordingHandler* second = Add("second");
    // "3" becomes "3+a" and then "3+a+b". A key that was not written enters the chain as empty
    // text, so handlers can still answer for it.
    first->rewrite = [](const std::string&, const std::string& value) { return value + "+a"; };
    second->rewrite = [](const std::string&, const std::string& value) { return value + "+b"; };
    State().SetState("level", "3");
    EXPECT_STREQ(State().GetState("level").CStr(), "3+a+b");
    EXPECT_STREQ(State().GetState("never").CStr(), "+a+b");
}

TEST_F(TGameStateTest, NeverWrittenKeyReadsEmpty) {
    EXPECT_STREQ(State().GetState("never").CStr(), "");
}

TEST_F(TGameStateTest, QueriesStopAtTheFirstYes) {
    RecordingHandler* first = Add("first");
    Add("second");
    // A no from both handlers is the full walk. The events are cleared afterwards, so the second
    // round shows that the second handler is not asked once the first says yes.
    EXPECT_FALSE(State().QueryRestartMode());
    first->restart = true;
    first->menu = true;
    events.clear();
    EXPECT_TRUE(State().QueryRestartMode());
    EXPECT_TRUE(State().QueryJumpToMenu());
    EXPECT_EQ(events, (std::vector<std::string>{"first asked restart", "first asked menu"}));
}

TEST_F(TGameStateTest, QueryMuteGameFallsBackToTheStoredMute) {
    RecordingHandler* handler = Add("a");
    handler->consume = [](const std::string& key) { return key == "mute"; };
    FakeVolume volume;
    TGameState::SetVolumeControl(&volume);

    EXPECT_FALSE(State().QueryMuteGame());
    State().SetState("mute", "1");
    // Consumed: the store did not silence, but the value is kept.
    EXPECT_EQ(volume.sets, 0);
    EXPECT_TRUE(State().QueryMuteGame());
    // The stored mute is now "0", so this yes comes from the handler.
    handler->mute = true;
    State().SetState("mute", "0");
    EXPECT_TRUE(State().QueryMuteGame());
}

// Each row writes "mute" and expects the master and the saved volume after.
struct MuteStep {
    const char* value;
    float volume;
    float saved;
};

TEST_F(TGameStateTest, MuteSilencesOnceAndRestores) {
    FakeVolume volume;
    TGameState::SetVolumeControl(&volume);
    // The rows run against one store, so each depends on the state left by the one before. Muting
    // moves 0.8 into the saved volume and sets the master to 0; unmuting moves it back and clears
    // the saved value. Text such as "abc" counts as zero.
    const MuteStep steps[] = {
        {"0", 0.8f, 0.0f},                     // fresh store: nothing to undo
        {"1", 0.0f, 0.8f}, {"1", 0.0f, 0.8f},  // silenced once, saved once
        {"2", 0.0f, 0.8f},                     // still non-zero
        {"0", 0.8f, 0.0f}, {"0", 0.8f, 0.0f}, {"abc", 0.8f, 0.0f},
    };
    int row = 0;
    for (const MuteStep& step : steps) {
        State().SetState("mute", step.value);
        EXPECT_FLOAT_EQ(volume.volume, step.volume) << "row " << row;
        EXPECT_FLOAT_EQ(State().GetSavedVolume(), step.saved) << "row " << row;
        ++row;
    }
    // Seven rows cause two writes: one to silence and one to restore.
    EXPECT_EQ(volume.sets, 2);
}

TEST_F(TGameStateTest, SetStateIntWritesDecimal) {
    State().SetStateInt("windowmessage", -12);
    EXPECT_STREQ(State().GetState("windowmessage").CStr(), "-12");
}

TEST_F(TGameStateTest, DeletingTheStoreShutsDownAndDeletesHandlersInOrder) {
    Add("first");
    Add("second");
    // Makes the store after the handlers were added, so it has to take over a chain that already
    // exists.
    State();
    TGameState::DeleteInstance();
    // A handler is shut down and deleted before the next one is touched, rather than in two
    // passes.
    EXPECT_EQ(events, (std::vector<std::string>{"first shutdown", "first deleted", "second shutdown",
                                                "second deleted"}));
    // A new store starts with an empty chain.
    events.clear();
    TGameState::Instance()->SetState("x", "1");
    EXPECT_TRUE(events.empty());
}

TEST_F(TGameStateTest, HandlersAddedBeforeAnyStoreAreReleasedToo) {
    // No store was made here, yet deleting still shuts down and frees the waiting handler.
    Add("early");
    TGameState::DeleteInstance();
    EXPECT_EQ(events, (std::vector<std::string>{"early shutdown", "early deleted"}));
}

TEST_F(TGameStateTest, RegistrarRunsWhenTheStoreIsMade) {
    // Static, so that the lambda can reach it without a capture.
    static TGameState* registered = nullptr;
    TGameState::SetScriptRegistrar([](TGameState* state) { registered = state; });
    TGameState* state = TGameState::Instance();
    // Cleared so that stores made by later tests do not call this lambda.
    TGameState::SetScriptRegistrar(nullptr);
    EXPECT_EQ(registered, state);
}

}  // namespace

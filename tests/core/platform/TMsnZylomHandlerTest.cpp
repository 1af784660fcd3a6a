/*
 * Drives the portal code from outside: a test starts one of three portal modes, sets keys and
 * window message codes on the game state, and checks what comes out. Results are read in three
 * places: the posted chunks put back together as text, the keys that reach a handler placed behind
 * the portal, and a fake master volume. Time is moved by advancing the test platform, which makes
 * the play clock and the broadcast interval exact. The game state, channel and volume control are
 * reached through global calls, so a test that starts a second mode must run TearDown first.
 */
#include "core/platform/TMsnZylomHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/platform/TGameState.h"
#include "core/platform/TPortalChannel.h"
#include "tests/core/foundation/support/TestFolder.h"
#include "tests/core/platform/TestPlatform.h"

namespace VO50 {
namespace {

// One post to the wrapper: eight bytes of text, the first four in wParam and the next four in
// lParam, lowest byte first.
struct Chunk {
    uint32_t wParam, lParam;
};

// Keeps every chunk posted; messages are put together again up to the
// chunk that holds their zero byte.
class RecordingChannel : public TPortalChannel {
public:
    // The vector is borrowed from the fixture, so the channel must be gone before the fixture's
    // members are destroyed.
    explicit RecordingChannel(std::vector<Chunk>* chunks) : mChunks(chunks) {}
    void Post(uint32_t wParam, uint32_t lParam) override { mChunks->push_back({wParam, lParam}); }

private:
    std::vector<Chunk>* mChunks;
};

// Reads the bytes of each chunk from low to high, wParam before lParam. Whatever follows a zero
// byte in its chunk is ignored, because the next message starts in a new chunk. Text still lacking
// its zero byte at the end is dropped, so a lost terminator shows as a missing or merged message.
std::vector<std::string> Messages(const std::vector<Chunk>& chunks) {
    std::vector<std::string> messages;
    std::string current;
    for (const Chunk& c : chunks) {
        bool ended = false;
        for (int i = 0; i < 8 && !ended; ++i) {
            const uint32_t word = i < 4 ? c.wParam : c.lParam;
            const char byte = char((word >> (8 * (i % 4))) & 0xff);
            if (byte == 0)
                ended = true;
            else
                current += byte;
        }
        // Without a zero byte the text runs on into the next chunk. A chunk that starts with zero
        // ends the message and adds nothing to it, as happens when the length is a multiple of
        // eight.
        if (ended) {
            messages.push_back(current);
            current.clear();
        }
    }
    return messages;
}

// Stands in for the system volume. Starting at 0.8 lets a test tell a volume that was given back
// from one simply set to full.
class FakeVolume : public TMasterVolumeControl {
public:
    float GetMasterVolume() override { return volume; }
    void SetMasterVolume(float v) override { volume = v; }
    float volume = 0.8f;
};

// Sees what the chain passes on after the portal.
class TailHandler : public TGameStateHandler {
public:
    explicit TailHandler(std::vector<std::string>* seen) : mSeen(seen) {}
    // Returning false reports the key as not consumed, so this handler only watches and the
    // outcome stays the portal's.
    bool SetState(const char* key, const char*) override {
        mSeen->push_back(key);
        return false;
    }

private:
    std::vector<std::string>* mSeen;
};

enum class Mode { kMsn, kZylom, kAol };

// Holds what the portal writes to and reads from. TearDown does not empty chunks and passedOn, so
// a test that calls Start again clears the ones it checks.
class PortalTest : public ::testing::Test {
protected:
    // Deletes the game state while the platform still exists, then takes back the volume control
    // and the channel, which point into this fixture. Tests that loop over modes call it
    // themselves and the framework calls it once more at the end, so it has to work with nothing
    // left to release.
    void TearDown() override {
        TGameState::DeleteInstance();
        platform.reset();
        TGameState::SetVolumeControl(nullptr);
        SetPortalChannel(nullptr);
        ResetPortalState();
    }

    // The order matters: channel and volume control are in place before the portal starts, and the
    // portal is started before the tail handler is added, so the tail sees just what the portal
    // lets through. The command line is set last, when the handlers are there to receive it.
    void Start(Mode mode, const char* commandLine = "") {
        platform = std::make_unique<TestPlatform>(commandLine);
        platform->Advance(100000);  // tick counts well away from 0
        SetPortalChannel(std::make_unique<RecordingChannel>(&chunks));
        TGameState::SetVolumeControl(&volume);
        if (mode == Mode::kMsn) StartMsnPortal();
        if (mode == Mode::kZylom) StartZylomPortal();
        if (mode == Mode::kAol) StartAolPortal();
        TGameState::AddHandler(new TailHandler(&passedOn));
        State().SetState("cmdline", commandLine);
    }
    TGameState& State() { return *TGameState::Instance(); }
    void Set(const char* key, const std::string& value = "1") { State().SetState(key, value.c_str()); }
    // Plays the part of the wrapper, whose commands arrive as numbers under the "windowmessage"
    // key.
    void Code(int code) { State().SetStateInt("windowmessage", code); }
    std::vector<std::string> Sent() const { return Messages(chunks); }
    bool PassedOn(const std::string& key) const {
        return std::find(passedOn.begin(), passedOn.end(), key) != passedOn.end();
    }

    test::LogCapture log;
    std::unique_ptr<TestPlatform> platform;
    std::vector<Chunk> chunks;
    std::vector<std::string> passedOn;
    FakeVolume volume;
};

// --- the wire ---------------------------------------------------------------------------

TEST_F(PortalTest, MessagesGoInEightByteChunksWithTheirZeroByte) {
    Start(Mode::kMsn);
    Set("gameover");
    Set("sessionready");
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1], "GameEnd(\"<gamedata></gamedata>\")");
    EXPECT_EQ(sent[2], "SessionReady(\"<data></data>\")");
    // ScoreSubmit first, then GameEnd's 32 characters and zero in five
    // chunks, then SessionReady's 29 in four.
    const size_t submitChunks = sent[0].size() / 8 + 1;
    // A message of n characters takes n / 8 + 1 chunks, zero byte included: 32 / 8 + 1 = 5 and 29
    // / 8 + 1 = 4.
    ASSERT_EQ(chunks.size(), submitChunks + 5 + 4);
    const Chunk first = chunks[submitChunks];
    EXPECT_EQ(first.wParam, uint32_t('G' | 'a' << 8 | 'm' << 16 | 'e' << 24));
    EXPECT_EQ(first.lParam, uint32_t('E' | 'n' << 8 | 'd' << 16 | '(' << 24));
    // The 32 characters fill four chunks exactly, so the fifth carries nothing but the zero byte
    // at its start.
    EXPECT_EQ(chunks[submitChunks + 4].wParam & 0xff, 0u);
    const Chunk last = chunks.back();
    EXPECT_EQ(last.wParam, uint32_t('t' | 'a' << 8 | '>' << 16 | '"' << 24));
    // SessionReady's last chunk holds characters 24 to 28 and the zero. The mask keeps the closing
    // bracket and that zero, and leaves the two unused bytes above them unchecked.
    EXPECT_EQ(last.lParam & 0xffff, uint32_t(')'));
}

// Each row sets one key in a fresh portal and checks two separate results: the message sent, if
// there is one, and whether the key was kept from the handlers behind. A key can be consumed
// without a message, as with Zylom's load key, or sent and still passed on, as with the game mode.
// The load value 37 goes out as 100.
TEST_F(PortalTest, KeysBecomeTheirMessages) {
    const struct {
        const char* name;
        Mode mode;
        const char* key;
        const char* value;
        const char* message;  // null: nothing is sent
        bool consumed;
    } cases[] = {
        {"msn load", Mode::kMsn, "loadbroadcast", "37",
         "LoadBroadcast(\"<data><percentcomplete>100</percentcomplete></data>\")", true},
        {"zylom load", Mode::kZylom, "loadbroadcast", "37", nullptr, true},
        {"msn session", Mode::kMsn, "sessionready", "", "SessionReady(\"<data></data>\")", true},
        {"zylom session", Mode::kZylom, "sessionready", "", "SessionReady(\"<data></data>\")", true},
        {"msn break", Mode::kMsn, "breaknow", "", "GameBreak(\"<data><breakpoint>1</breakpoint></data>\")",
         false},
        {"msn mode", Mode::kMsn, "gamemode", "timed", "GameReady(\"<data><mode>timed</mode></data>\")",
         false},
        {"mode escaped", Mode::kZylom, "gamemode", "<a&b> \"q\" 'p'",
         "GameReady(\"<data><mode>&lt;a&amp;b&gt; &quot;q&quot; &apos;p&apos;</mode></data>\")", false},
        {"zylom pause", Mode::kZylom, "pause", "1", "GamePause(\"<data>true</data>\")", false},
        {"msn pause", Mode::kMsn, "pause", "1", nullptr, false},
        {"aol session", Mode::kAol, "sessionready", "", nullptr, true},
        {"aol mode", Mode::kAol, "gamemode", "x", nullptr, false},
        {"other key", Mode::kMsn, "whatever", "1", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.mode);
        Set(c.key, c.value);
        const std::vector<std::string> sent = Sent();
        if (c.message) {
            // More than one message is a failure too, so a key must not bring extra traffic with
            // it.
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0], c.message);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        EXPECT_EQ(PassedOn(c.key), !c.consumed);
        // The rows share one fixture, so state left by one portal would reach the next row without
        // this reset.
        TearDown();
        chunks.clear();
        passedOn.clear();
    }
}

// The text around the mode takes 39 bytes, so 216 more make 255, the longest message accepted, and
// 217 make 256. The limit applies after escaping: 60 ampersands become 300 bytes and are refused,
// though the raw value is short. A refused message is logged and not cut down.
TEST_F(PortalTest, AGameModeTooLongForTheWrapperIsRefused) {
    Start(Mode::kMsn);
    Set("gamemode", std::string(216, 'm'));  // a 255-byte message
    Set("gamemode", std::string(217, 'm'));
    Set("gamemode", std::string(60, '&'));  // 300 bytes once escaped
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 255u);
    EXPECT_EQ(log.Count("too long for the wrapper"), 2);
}

// Both portals send the score before GameEnd, but they differ in who ends the pause that follows.
// The time is 0 in both because no start code has set the play clock running.
TEST_F(PortalTest, GameOverDiffersBetweenThePortals) {
    Start(Mode::kZylom);
    Set("level", "3");
    Set("sublevel", "2");
    Set("score", "1234");
    Set("gameover");
    EXPECT_EQ(Sent(), (std::vector<std::string>{
                          "ScoreSubmit(\"<game><score>1234</score><time>0</time><level>3</level><sublevel>2"
                          "</sublevel></game>\")",
                          "GameEnd(\"<gamedata></gamedata>\")"}));
    // This handler is never added to the chain, yet it reports the pause, because the portal state
    // is shared and not kept per handler. That is also why it can be used again after the second
    // Start.
    TMsnZylomHandler probe;
    EXPECT_FALSE(probe.QueryPaused());  // Zylom drops the pause after GameEnd
    TearDown();
    chunks.clear();

    Start(Mode::kMsn);
    // The number is read up to the first character that is not a digit, so "77x" is submitted as
    // 77.
    Set("score", "77x");
    Set("gameover");
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"ScoreSubmit(\"<game><score>77</score><time>0</time></game>\")",
                                        "GameEnd(\"<gamedata></gamedata>\")"}));
    EXPECT_TRUE(probe.QueryPaused());  // MSN waits for the wrapper
    Code(5);
    EXPECT_FALSE(probe.QueryPaused());
}

// Setting the sublevel first shows that a later level key does not reset it; both values must
// reach the score message.
TEST_F(PortalTest, TheLevelKeysKeepTheOtherOne) {
    Start(Mode::kZylom);
    Set("sublevel", "9");
    Set("level", "4");
    Set("gameover");
    EXPECT_NE(Sent()[0].find("<level>4</level><sublevel>9</sublevel>"), std::string::npos);
}

// --- order rules ------------------------------------------------------------------------

TEST_F(PortalTest, SessionReadyOnceAndNoLoadBroadcastAfterIt) {
    Start(Mode::kMsn);
    Set("loadbroadcast", "50");
    Set("sessionready");
    Set("sessionready");
    Set("loadbroadcast", "60");
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].rfind("LoadBroadcast", 0), 0u);
    EXPECT_EQ(sent[1].rfind("SessionReady", 0), 0u);
    // The late load key sends nothing but is still consumed, so the handlers behind never see it.
    EXPECT_FALSE(PassedOn("loadbroadcast"));
}

// The interval runs from the last broadcast that was sent, not from the last attempt. With sends
// tried at 2, 5 and 8 seconds, the one at 5 is dropped and the one at 8 goes out, although it
// comes just 3 seconds after the dropped one.
TEST_F(PortalTest, ScoreBroadcastsOnlyInGameAndAtMostEveryFiveSeconds) {
    Start(Mode::kMsn);
    Set("score", "1");  // not in game yet
    EXPECT_TRUE(Sent().empty());
    Code(7);  // the wrapper starts the game; the play clock runs from 0
    platform->Advance(2000);
    Set("score", "10");
    platform->Advance(3000);
    Set("score", "20");  // 3 s after the first
    platform->Advance(3000);
    Set("score", "30");  // 6 s after the first
    EXPECT_EQ(Sent(),
              (std::vector<std::string>{"ScoreBroadcast(\"<game><score>10</score><time>2</time></game>\")",
                                        "ScoreBroadcast(\"<game><score>30</score><time>8</time></game>\")"}));
}

// The break number starts at 1 and rises with each break; code 7 sets it back, so the third break
// is number 1 again.
TEST_F(PortalTest, BreaksCountUntilARestart) {
    Start(Mode::kZylom);
    Set("breaknow");
    Set("breaknow");
    Code(7);
    Set("breaknow");
    const std::vector<std::string> sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_NE(sent[1].find("<breakpoint>2</breakpoint>"), std::string::npos);
    EXPECT_NE(sent[2].find("<breakpoint>1</breakpoint>"), std::string::npos);
}

// The queries clear what they report: a second call right after a true answer gives false. Code 7
// counts as a restart only when a game is already running, while code 1 leaves the game for the
// menu.
TEST_F(PortalTest, TheFirstRestartCodeIsTheStartAndLaterOnesAreRestarts) {
    Start(Mode::kMsn);
    TGameState& state = State();
    Code(7);
    EXPECT_FALSE(state.QueryRestartMode());
    Code(7);
    EXPECT_TRUE(state.QueryRestartMode());
    EXPECT_FALSE(state.QueryRestartMode());
    Code(8);
    EXPECT_TRUE(state.QueryRestartMode());
    Code(1);
    EXPECT_TRUE(state.QueryJumpToMenu());
    EXPECT_FALSE(state.QueryJumpToMenu());
    // Back at the menu, the next start is a first one again.
    Code(7);
    EXPECT_FALSE(state.QueryRestartMode());
    EXPECT_FALSE(PassedOn("windowmessage"));
}

// --- pauses, time and sound -------------------------------------------------------------

TEST_F(PortalTest, TheWrapperPauseStopsThePlayClockAndIsTakenOffThePlatformTime) {
    Start(Mode::kMsn);
    Code(7);
    platform->Advance(10000);
    const uint32_t before = platform->Platform().GetTime();
    Code(4);
    EXPECT_FALSE(platform->Data().IsCursorVisible());
    platform->Advance(30000);
    Code(4);  // pauses do not nest
    Code(6);
    EXPECT_TRUE(platform->Data().IsCursorVisible());
    EXPECT_EQ(PortalPausedTime(), 30000u);
    EXPECT_EQ(platform->Platform().GetTime(), before);
    platform->Advance(10000);
    platform->Advance(5000);
    Set("score", "5");
    // 10 seconds before the pause and 15 after it make 25; the 30 paused seconds are left out.
    EXPECT_EQ(Sent().back(), "ScoreBroadcast(\"<game><score>5</score><time>25</time></game>\")");
}

// The game and the wrapper hold the clock separately, and it runs only when both have let go.
// After 6 seconds of play, the 40 seconds that follow fall under one hold or the other, so the
// broadcast still says 6.
TEST_F(PortalTest, AGamePauseHoldsThePlayClockAcrossAWrapperResume) {
    Start(Mode::kZylom);
    Code(7);
    platform->Advance(6000);
    Set("pause", "1");
    Code(4);
    platform->Advance(20000);
    Code(5);  // the game still holds the clock
    platform->Advance(20000);
    Set("pause", "0");
    Set("score", "1");
    EXPECT_EQ(Sent().back(), "ScoreBroadcast(\"<game><score>1</score><time>6</time></game>\")");
    // The pause was the game's own: GamePause true and false, no second true.
    int pauses = 0;
    for (const std::string& m : Sent()) pauses += m.rfind("GamePause", 0) == 0;
    EXPECT_EQ(pauses, 2);
}

// Code 2 mutes and code 3 unmutes for the wrapper, while the "mute" key does so for the game;
// sound returns when neither holds. The volume to give back must be the one from before the first
// mute, or the second mute would store 0 in its place.
TEST_F(PortalTest, MuteSilencesTheMasterVolumeAndGivesItBack) {
    Start(Mode::kZylom);
    TGameState& state = State();
    Code(2);
    EXPECT_EQ(volume.volume, 0.0f);
    EXPECT_TRUE(state.QueryMuteGame());
    Set("mute", "1");
    Code(3);
    EXPECT_EQ(volume.volume, 0.0f);  // the game's own mute still holds
    Set("mute", "0");
    EXPECT_EQ(volume.volume, 0.8f);
    EXPECT_FALSE(state.QueryMuteGame());
    EXPECT_FALSE(PassedOn("mute"));
}

// Code 3 lifts the wrapper's mute, yet the volume drops to 0 because no game is running. Code 7
// enters the game and brings the 0.8 back.
TEST_F(PortalTest, MsnIsSilentOutsideTheGame) {
    Start(Mode::kMsn);
    Code(3);  // any code runs the mute update
    EXPECT_EQ(volume.volume, 0.0f);
    Code(7);
    EXPECT_EQ(volume.volume, 0.8f);
}

TEST_F(PortalTest, WithAPreviewSwitchNothingIsPostedAndTheFirstSendStartsTheGame) {
    Start(Mode::kMsn, "game.exe -pq=1");
    Code(3);
    EXPECT_TRUE(State().QueryMuteGame());  // not in game: silent
    Set("sessionready");
    Set("gamemode", "x");
    Set("gameover");
    // Sending does not refresh the mute by itself here; another code is given so that the update
    // sees the new "in game" state.
    Code(3);
    EXPECT_TRUE(chunks.empty());
    EXPECT_FALSE(State().QueryMuteGame());  // the send set "in game"
}

// MSN and Zylom answer with their own name whatever was stored, and Zylom does so even with the
// -aol switch. The AOL portal answers only when that switch is given; otherwise the stored value
// comes through.
TEST_F(PortalTest, SystemModeNamesThePortal) {
    const struct {
        Mode mode;
        const char* commandLine;
        const char* answer;
    } cases[] = {
        {Mode::kMsn, "", "msn"},       {Mode::kZylom, "", "zylom"}, {Mode::kZylom, "x -aol", "zylom"},
        {Mode::kAol, "x -aol", "aol"}, {Mode::kAol, "", "stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        Start(c.mode, c.commandLine);
        Set("systemmode", "stored");
        EXPECT_STREQ(State().GetState("systemmode").CStr(), c.answer);
        EXPECT_STREQ(State().GetState("other").CStr(), "");
        TearDown();
    }
}

// Codes that would set the restart and menu flags under MSN leave both queries false here. The
// mute key is still consumed, so it stops at the portal without touching the volume.
TEST_F(PortalTest, AolConsumesMuteWithoutSilencingAndAnswersNoQuery) {
    Start(Mode::kAol, "x -aol");
    TGameState& state = State();
    Set("mute", "1");
    EXPECT_EQ(volume.volume, 0.8f);  // neither the portal nor the store muted
    Code(7);
    Code(7);
    Code(1);
    EXPECT_FALSE(state.QueryRestartMode());
    EXPECT_FALSE(state.QueryJumpToMenu());
    EXPECT_FALSE(PassedOn("mute"));
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(PortalPausedTime(), 0u);
}

}  // namespace
}  // namespace VO50

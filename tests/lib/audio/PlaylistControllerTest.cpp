/*
 * Drives PlaylistController against the real AudioManager on a clock that the tests move by hand.
 * The tests add playlists by sound name, select one, run the updates to chosen times and read back
 * channel volumes and handle states. The expected times follow from the fixture's numbers: 60 s
 * tracks with a 3 s cross-fade start their successor at 57 s, and changing playlists fades over 2
 * s. The last test checks the Playlist order by itself, without audio.
 */
#include <memory>
#include <string>
#include <vector>

#include "lib/audio/AudioManager.h"
#include "lib/audio/PlaylistController.h"
#include "tests/lib/audio/AudioTestSupport.h"

namespace zvlib::test {
namespace {

// Three 60 s tracks and a click; cross-fade 3 s, fade-out 2 s.
class PlaylistTest : public AudioFixture {
protected:
    // The list text holds its count and then name and id pairs, so track a is sound 1. The base
    // SetUp comes first because it sets the clock and creates the heartbeat that Make registers
    // the manager with.
    void SetUp() override {
        AudioFixture::SetUp();
        for (int id = 1; id <= 3; ++id) AddSound(id, 60000);
        AddSound(4, 100000);
        Make("4,a,1,b,2,c,3,click,4");
        controller = std::make_unique<PlaylistController>(
            Table("{ timefadeout = 2000, timecrossfade = 3000, groupid = { 4, 5.7 } }"));
    }
    void TearDown() override {
        // The controller deletes its tracks from the audio manager when destroyed, so it has to go
        // before the base class destroys the manager.
        controller.reset();
        AudioFixture::TearDown();
    }
    int H(const char* name) { return Audio().GetId(name); }
    int State(const char* name) { return Audio().GetHandleState(H(name)); }

    std::unique_ptr<PlaylistController> controller;
};

TEST_F(PlaylistTest, TheDescriptionIsRead) {
    EXPECT_EQ(controller->GetFadeOutTime(), 2000);
    EXPECT_EQ(controller->GetCrossFadeTime(), 3000);
    // The fraction of a group id is dropped: 5.7 becomes 5.
    EXPECT_EQ(controller->GetGroups(), (std::vector<int>{4, 5}));
    // One playlist exists from the start, at index 0, so the first one added gets index 1. Nothing
    // is selected yet, hence -1.
    EXPECT_EQ(controller->GetPlaylistCount(), 1u);
    EXPECT_EQ(controller->GetSelected(), -1);
}

TEST_F(PlaylistTest, TheNextTrackStartsACrossFadeBeforeTheEnd) {
    ASSERT_EQ(controller->AddPlaylist({"a", "b"}), 1);
    controller->SelectPlaylist(1);
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
    EXPECT_EQ(State("b"), AudioManager::kStopped);
    RunTo(1500, 100);
    EXPECT_NEAR(Volume(H("a")), 0.5f, 1e-4);  // rising over the first 3 s
    // Updates come every 100 ms, so 56900 is the last one before the cross-fade. Checking on both
    // sides of 57000 (60000 - 3000) pins the start of b to that exact update.
    RunTo(56900, 100);
    EXPECT_EQ(State("b"), AudioManager::kStopped);
    RunTo(57000, 100);
    EXPECT_EQ(State("b"), AudioManager::kPlaying);
    EXPECT_EQ(controller->CurrentTrack(), H("b"));
    RunTo(58500, 100);
    // At 58.5 s, a has 1.5 s of its 3 s fall left and b has done 1.5 s of its 3 s rise, so both
    // stand at half volume.
    EXPECT_NEAR(Volume(H("a")), 0.5f, 1e-4);  // the two overlap for 3 s
    EXPECT_NEAR(Volume(H("b")), 0.5f, 1e-4);
    RunTo(60000, 100);
    EXPECT_EQ(State("a"), AudioManager::kStopped);
    EXPECT_NEAR(Volume(H("b")), 1.0f, 1e-4);
    // b's own fall starts a again at 57 + 57 s.
    RunTo(113900, 100);
    EXPECT_EQ(State("a"), AudioManager::kStopped);
    RunTo(114000, 100);
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
    EXPECT_EQ(controller->CurrentTrack(), H("a"));
}

TEST_F(PlaylistTest, ASharedTrackPlaysOnWhenThePlaylistChanges) {
    const int first = controller->AddPlaylist({"a", "b"});
    const int second = controller->AddPlaylist({"b", "c"});
    EXPECT_EQ(Audio().GetEntry(H("b"))->references, 1);  // one reference per controller
    controller->SelectPlaylist(first);
    RunTo(60000, 100);
    ASSERT_EQ(controller->CurrentTrack(), H("b"));
    // The channel pointer is kept to show that the change of playlist neither restarts b nor opens
    // a second channel for it.
    const AudioChannel* playing = Channel(H("b"));
    controller->SelectPlaylist(second);
    EXPECT_EQ(controller->GetSelected(), second);
    EXPECT_EQ(Channel(H("b")), playing);
    EXPECT_EQ(Audio().GetEntry(H("b"))->channels.size(), 1u);
    // The playlist being left moves on from the shared track, so its current track is now a.
    EXPECT_EQ(controller->GetPlaylist(size_t(first)).Current(), H("a"));
    RunTo(61000, 100);
    // At 61 s b is 4 s old, past its 3 s rise. Full volume here shows that selecting the second
    // playlist started no fade on it.
    EXPECT_FLOAT_EQ(Volume(H("b")), 1.0f);
    EXPECT_EQ(State("c"), AudioManager::kStopped);
    // b started at 57 s: at 114 s the second playlist goes on with c.
    RunTo(114000, 100);
    EXPECT_EQ(State("c"), AudioManager::kPlaying);
    EXPECT_EQ(State("a"), AudioManager::kStopped);

    // Selecting the selected playlist changes nothing; an index past the
    // list is ignored.
    controller->SelectPlaylist(second);
    // Index 0 and the two added playlists make three, so 7 is out of range and the selection
    // stays.
    controller->SelectPlaylist(7);
    EXPECT_EQ(controller->GetSelected(), second);
    EXPECT_EQ(Audio().GetEntry(H("c"))->channels.size(), 1u);
}

// With a single track the next track is the track itself, so the cross-fade needs two channels of
// one sound. Channel 0 is the old one falling and channel 1 the new one rising; at 60 s the old
// one is removed and the new one carries on, to be overlapped in turn at 57 + 57 = 114 s.
TEST_F(PlaylistTest, AOneTrackPlaylistRepeatsOverItsOwnTail) {
    controller->SelectPlaylist(controller->AddPlaylist({"a"}));
    RunTo(56900, 100);
    EXPECT_EQ(Audio().GetEntry(H("a"))->channels.size(), 1u);
    RunTo(57000, 100);
    ASSERT_EQ(Audio().GetEntry(H("a"))->channels.size(), 2u);
    RunTo(58500, 100);
    EXPECT_NEAR(Volume(H("a"), 0), 0.5f, 1e-4);
    EXPECT_NEAR(Volume(H("a"), 1), 0.5f, 1e-4);
    RunTo(60000, 100);
    EXPECT_EQ(Audio().GetEntry(H("a"))->channels.size(), 1u);
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
    RunTo(114000, 100);
    EXPECT_EQ(Audio().GetEntry(H("a"))->channels.size(), 2u);
}

TEST_F(PlaylistTest, AnotherPlaylistFadesTheOldTrackOutAndBackIn) {
    const int first = controller->AddPlaylist({"a"});
    const int second = controller->AddPlaylist({"c"});
    controller->SelectPlaylist(first);
    RunTo(10000, 100);
    controller->SelectPlaylist(second);
    EXPECT_EQ(State("c"), AudioManager::kPlaying);
    RunTo(11000, 100);
    // The fade-out began at 10 s and takes 2 s, so at 11 s half the volume is left.
    EXPECT_NEAR(Volume(H("a")), 0.5f, 1e-4);
    RunTo(12000, 100);
    // The old track ends its fade paused, not stopped, which keeps its channel for a later return.
    EXPECT_EQ(State("a"), AudioManager::kPaused);
    RunTo(20000, 100);
    controller->SelectPlaylist(first);
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
    EXPECT_EQ(State("c"), AudioManager::kPlaying);  // fading out
    RunTo(21000, 100);
    // A returning track rises over the 2 s fade-out time, not the 3 s cross-fade: half at 21 s,
    // full at 22 s.
    EXPECT_NEAR(Volume(H("a")), 0.5f, 1e-4);
    RunTo(22000, 100);
    EXPECT_EQ(State("c"), AudioManager::kPaused);
    EXPECT_FLOAT_EQ(Volume(H("a")), 1.0f);
}

TEST_F(PlaylistTest, PauseResumeAndTheFades) {
    controller->SelectPlaylist(controller->AddPlaylist({"a", "b"}));
    RunTo(5000, 100);
    controller->Pause();
    EXPECT_EQ(State("a"), AudioManager::kPaused);
    RunTo(8000, 100);
    controller->Resume();
    EXPECT_EQ(State("a"), AudioManager::kPlaying);
    // The pause lasted from 5 s to 8 s, so the start time moves on by those 3 s and the track's
    // age is still 5 s after resuming.
    EXPECT_EQ(Channel(H("a"))->GetStartTime(), kStart + 3000);  // where it stopped
    controller->FadeOut();
    RunTo(9000, 100);
    EXPECT_NEAR(Volume(H("a")), 0.5f, 1e-4);
    RunTo(10000, 100);
    // FadeOut began at 8 s and ends in a pause at 10 s. ResumeWithFade then starts from that pause
    // and is back at full volume 2 s later.
    EXPECT_EQ(State("a"), AudioManager::kPaused);
    controller->ResumeWithFade();
    RunTo(11000, 100);
    EXPECT_NEAR(Volume(H("a")), 0.5f, 1e-4);
    RunTo(12000, 100);
    EXPECT_FLOAT_EQ(Volume(H("a")), 1.0f);
}

// An empty playlist reports track 0, which stands for no track. Pause, the fades and PlayCurrent
// must then do nothing; the click, which is played outside the controller, would show a stray
// effect in its state, volume or channel count.
TEST_F(PlaylistTest, AnEmptyPlaylistTouchesNoOtherSound) {
    const int click = Audio().Load("click");
    Audio().Play(click);
    const int empty = controller->AddPlaylist({});
    controller->SelectPlaylist(empty);
    EXPECT_EQ(controller->CurrentTrack(), 0);
    controller->Pause();
    controller->FadeOut();
    controller->ResumeWithFade();
    controller->PlayCurrent(true);
    RunTo(3000, 100);
    EXPECT_EQ(Audio().GetHandleState(click), AudioManager::kPlaying);
    EXPECT_FLOAT_EQ(Volume(click), 1.0f);
    EXPECT_EQ(Audio().GetEntry(click)->channels.size(), 1u);

    // Selecting it while music plays fades the music out.
    const int music = controller->AddPlaylist({"a"});
    controller->SelectPlaylist(music);
    RunTo(4000, 100);
    // Index 0 is the playlist the controller starts with, and it is empty as well. The fade begins
    // at 4 s, so a is paused by 6 s.
    controller->SelectPlaylist(0);
    RunTo(6000, 100);
    EXPECT_EQ(State("a"), AudioManager::kPaused);
    EXPECT_EQ(Audio().GetHandleState(click), AudioManager::kPlaying);
}

TEST_F(PlaylistTest, NamesThatDoNotLoadAreLeftOut) {
    const int index = controller->AddPlaylist({"a", "nope", "b"});
    EXPECT_EQ(controller->GetPlaylist(size_t(index)).GetTracks(), (std::vector<int>{H("a"), H("b")}));
    // LogHas compares the whole message, so a change to any part of the logged text breaks this
    // check.
    EXPECT_TRUE(LogHas("ERROR:nope   FILE:audiomanager LINE:152"));
}

TEST_F(PlaylistTest, DestroyingTheControllerDeletesItsTracks) {
    controller->SelectPlaylist(controller->AddPlaylist({"a", "b"}));
    const int held = Audio().Load("a");  // someone else holds a as well
    controller.reset();
    // The extra reference does not keep the entry: the controller deletes its tracks outright
    // instead of giving back one reference.
    EXPECT_EQ(Audio().GetEntry(held), nullptr);
    EXPECT_EQ(Audio().GetEntry(H("b")), nullptr);
}

// An empty list answers 0 for both the current and the next track. Adding 4 a second time is
// ignored, the track after 9 wraps to 4, and setting a current track that is not in the list, here
// 12, leaves 9 in place.
TEST(PlaylistOrderTest, PeekNextWrapsAndAddKeepsTheCurrentTrack) {
    Playlist list;
    EXPECT_EQ(list.Current(), 0);
    EXPECT_EQ(list.PeekNext(), 0);
    list.Add(4);
    list.Add(9);
    list.Add(4);
    EXPECT_EQ(list.GetTracks(), (std::vector<int>{4, 9}));
    EXPECT_EQ(list.Current(), 4);
    EXPECT_EQ(list.PeekNext(), 9);
    list.SetCurrent(9);
    EXPECT_EQ(list.PeekNext(), 4);
    list.SetCurrent(12);
    EXPECT_EQ(list.Current(), 9);
}

}  // namespace
}  // namespace zvlib::test

/*
 * Checks the manager that turns a sound list into handles and keeps channels, pauses and volume
 * groups for them. The list cases call the parser directly; the other tests build a manager on a
 * test rig, load names, play the handles and move the clock by hand. Handles, the manager's
 * overall state and the paused flag of its updater are compared after each step, since a call on
 * one sound can change all three. Log texts are checked too, because a bad handle or list is
 * reported there while the manager carries on.
 */
#include <map>
#include <string>
#include <vector>

#include "lib/audio/AudioManager.h"
#include "tests/lib/audio/AudioTestSupport.h"

namespace zvlib::test {
namespace {

// ---- The sound list ---------------------------------------------------------

struct ListCase {
    const char* name;
    // A std::string and not a plain pointer, as one case holds a zero byte that would otherwise
    // cut its text short.
    std::string text;
    int count;
    std::map<std::string, int> names;
    // The expected messages in the order the parser gives them; the whole vector is compared, so
    // an extra message fails the case as well.
    std::vector<std::string> problems;
};

class SoundListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(SoundListTest, LoadsWhatIsValidAndSaysWhatIsNot) {
    const ListCase& c = GetParam();
    const SoundList list = AudioManager::ParseSoundList(c.text.data(), c.text.size());
    EXPECT_EQ(list.count, c.count);
    std::map<std::string, int> names;
    // Copied into an ordered map of plain strings so that the result can be compared with the
    // expected names in one step.
    for (const auto& [name, id] : list.names) names[name.CStr()] = id;
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(list.problems, c.problems);
}

// An entry that cannot be used is dropped and the others stay. When the first entry is no usable
// count, one is found from the sounds: 'zz,a,1,b,2' gives 2. The message about the number of
// sounds comes in the case where a name lacks its id, not where an id is merely wrong. In
// LineEndAndZero the length 30 is 23 characters of list, the line end, the zero byte and four
// letters after it, which must all be ignored.
INSTANTIATE_TEST_SUITE_P(
    Lists, SoundListTest,
    ::testing::Values(
        ListCase{"Plain", "2,click,1,music_title,2", 2, {{"click", 1}, {"music_title", 2}}, {}},
        ListCase{"LineEndAndZero",
                 std::string("2,click,1,music_title,2\r\n\0junk", 30),
                 2,
                 {{"click", 1}, {"music_title", 2}},
                 {}},
        ListCase{"IdNotANumber",
                 "3,a,1,b,x,c,3",
                 3,
                 {{"a", 1}, {"c", 3}},
                 {"the sound 'b' has the id 'x', not a number"}},
        ListCase{"IdAboveCount", "2,a,1,b,7", 2, {{"a", 1}}, {"the sound 'b' has the id 7, outside 1 to 2"}},
        ListCase{"IdZero", "2,a,0,b,2", 2, {{"b", 2}}, {"the sound 'a' has the id 0, outside 1 to 2"}},
        ListCase{"CountNotANumber",
                 "zz,a,1,b,2",
                 2,
                 {{"a", 1}, {"b", 2}},
                 {"the first entry 'zz' is not a sound count"}},
        ListCase{"NegativeCount", "-3,a,1", 1, {{"a", 1}}, {"the first entry '-3' is not a sound count"}},
        ListCase{
            "HugeCount", "99999999,a,1", 1, {{"a", 1}}, {"the sound count 99999999 is larger than 65535"}},
        ListCase{"MissingId",
                 "2,a,1,b",
                 2,
                 {{"a", 1}},
                 {"the sound 'b' has no id", "the list counts 2 sounds but holds 1"}},
        ListCase{"MissingName", "1,,1", 1, {}, {"an entry with the id '1' has no name"}},
        ListCase{"Empty", "", 0, {}, {"the first entry '' is not a sound count"}},
        ListCase{
            "Twice", "2,a,1,a,2", 2, {{"a", 2}}, {"the sound 'a' is listed twice; the later id counts"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

using AudioManagerTest = AudioFixture;

TEST_F(AudioManagerTest, AMissingListIsReportedAndEveryLoadFails) {
    AudioManager& audio = MakeWithoutList();
    EXPECT_TRUE(LogHas("ERROR:audio/snd.txt   FILE:audiomanager LINE:28")) << rig.files.Log();
    // 0 is the answer of a failed load, which is why real handles begin at 1.
    EXPECT_EQ(audio.Load("click"), 0);
    EXPECT_TRUE(LogHas("ERROR:click   FILE:audiomanager LINE:152"));
}

// A list that is there but empty has a message of its own, different from the one for a list that
// cannot be found.
TEST_F(AudioManagerTest, AnEmptyListIsReported) {
    Make("");
    EXPECT_TRUE(LogHas("ERROR:Unable to read file   FILE:audiomanager LINE:40")) << rig.files.Log();
}

TEST_F(AudioManagerTest, ABadListLoadsItsValidSoundsAndLogsTheRest) {
    AddSound(1, 100);
    AudioManager& audio = Make("2,click,1,door,9\n");
    EXPECT_TRUE(LogHas("audio/snd.txt: the sound 'door' has the id 9, outside 1 to 2")) << rig.files.Log();
    EXPECT_EQ(audio.Load("click"), 1);
    EXPECT_EQ(audio.Load("door"), 0);
    // The slots follow the list's count of 2 plus the unused slot 0. The rejected id 9 adds none.
    EXPECT_EQ(audio.GetHandleSlots(), 3u);
}

// ---- Handles -------------------------------------------------------------------

TEST_F(AudioManagerTest, ReferencesAreCountedPerHandle) {
    AddSound(1, 100);
    AudioManager& audio = Make("1,click,1");
    EXPECT_EQ(audio.Load("click"), 1);
    // The options after the question mark are no part of the name, so this finds the sound already
    // loaded and adds a reference instead of a second entry.
    EXPECT_EQ(audio.Load("click?volume=0.5"), 1);
    ASSERT_NE(audio.GetEntry(1), nullptr);
    EXPECT_EQ(audio.GetEntry(1)->references, 2);
    EXPECT_FLOAT_EQ(audio.GetEntry(1)->volume, 1.0f);  // the first load's options hold
    // Two loads need two releases: the first only lowers the count, and the entry goes with the
    // second.
    audio.Release(1);
    ASSERT_NE(audio.GetEntry(1), nullptr);
    audio.Release(1);
    EXPECT_EQ(audio.GetEntry(1), nullptr);
    EXPECT_EQ(audio.GetLoadedCount(), 0u);

    // Force drops every reference at once.
    audio.Load("click");
    audio.Load("click");
    audio.Release(1, true);
    EXPECT_EQ(audio.GetEntry(1), nullptr);
}

struct OptionCase {
    const char* name;
    const char* text;
    float volume;
    int group;
};

class LoadOptionTest : public AudioFixture, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(LoadOptionTest, OptionsAreReadAndClamped) {
    AddSound(1, 100);
    AudioManager& audio = Make("1,wind,1");
    ASSERT_EQ(audio.Load(GetParam().text), 1);
    EXPECT_FLOAT_EQ(audio.GetEntry(1)->volume, GetParam().volume);
    EXPECT_EQ(audio.GetEntry(1)->group, GetParam().group);
    ASSERT_TRUE(audio.GetEntry(1)->sound);
    // The group has to reach the engine's sound as well as the entry, since the engine applies the
    // group volume.
    EXPECT_EQ(audio.GetEntry(1)->sound->GetGroup(), GetParam().group);
}

// Volumes are held between 0 and 1, and one that is not a number leaves the default of 1.
// EffectSuffix has no separator between its two options, and both must still be read.
INSTANTIATE_TEST_SUITE_P(Options, LoadOptionTest,
                         ::testing::Values(OptionCase{"None", "wind", 1.0f, 0},
                                           OptionCase{"Loud", "wind?volume=1.7", 1.0f, 0},
                                           OptionCase{"Negative", "wind?volume=-1", 0.0f, 0},
                                           OptionCase{"Both", "wind?group=3&volume=0.5", 0.5f, 3},
                                           OptionCase{"EffectSuffix", "wind?volume=0.5group=3", 0.5f, 3},
                                           OptionCase{"NotANumber", "wind?volume=loud", 1.0f, 0}),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(AudioManagerTest, StaleAndUnknownHandlesAreLoggedAndIgnored) {
    AddSound(1, 100);
    AudioManager& audio = Make("1,click,1");
    const int h = audio.Load("click");
    // The forced release leaves h as a number whose slot is empty. The calls below use it next to
    // 7 and 99, which lie beyond the one listed sound, and a negative handle; each must be logged
    // by the name of the method called.
    audio.Release(h, true);
    audio.Pause(h);
    audio.Resume(7);
    audio.Stop(-2);
    EXPECT_FALSE(audio.Play(h));
    EXPECT_FALSE(audio.Play(new AudioChannel(true, nullptr, 0), 99));
    audio.Release(h);
    EXPECT_TRUE(LogHas("AudioManager::Pause: no sound is loaded under handle 1"));
    EXPECT_TRUE(LogHas("AudioManager::Resume: no sound is loaded under handle 7"));
    EXPECT_TRUE(LogHas("AudioManager::Stop: no sound is loaded under handle -2"));
    EXPECT_TRUE(LogHas("AudioManager::Play: no sound is loaded under handle 99"));
    EXPECT_TRUE(LogHas("AudioManager::Release: no sound is loaded under handle 1"));
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kStopped);
}

// A failed load hands out 0, and callers may pass it back to Release. It must not mean every
// sound, as it does for Stop, not even with force. Group 0 is added to show that it outlives these
// calls too.
TEST_F(AudioManagerTest, ReleasingHandleZeroKeepsEverySound) {
    AddSound(1, 1000);
    AudioManager& audio = Make("1,click,1");
    audio.AddGroup(0, -1, 0.5f);
    const int h = audio.Load("click");
    audio.Play(h);
    audio.Release(0);
    audio.Release(0, true);
    ASSERT_NE(audio.GetEntry(h), nullptr);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPlaying);
    EXPECT_TRUE(audio.SetGroupVolume(0, 1.0f));
}

TEST_F(AudioManagerTest, GetStateIgnoresOptions) {
    AddSound(2, 1000);
    AudioManager& audio = Make("2,click,1,music_title,2");
    // The name is in the list but not loaded, which gives 0, the same as a name the list does not
    // hold. kStopped is kept for a sound that is loaded and not playing.
    EXPECT_EQ(audio.GetState("music_title"), 0);
    const int h = audio.Load("music_title?group=1");
    EXPECT_EQ(audio.GetState("music_title?group=1"), AudioManager::kStopped);
    audio.Play(h);
    EXPECT_EQ(audio.GetState("music_title?group=1"), AudioManager::kPlaying);
    EXPECT_EQ(audio.GetState("click"), 0);
    EXPECT_EQ(audio.GetState("nothing"), 0);
}

// ---- The updater and the manager's state -----------------------------------------

TEST_F(AudioManagerTest, TheUpdaterRunsWhileSomethingPlays) {
    AddSound(1, 200);
    AudioManager& audio = Make("1,click,1");
    const int h = audio.Load("click");
    EXPECT_TRUE(UpdaterPaused());
    audio.Play(h);
    EXPECT_FALSE(UpdaterPaused());
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kPlaying);
    At(190);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kPlaying);
    // The sound ends by itself: the first update settles the state, the next
    // pauses the updater.
    At(200);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kStopped);
    // The sound is still loaded, so the manager comes to rest at kPaused here and not at kStopped.
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kPaused);
    EXPECT_FALSE(UpdaterPaused());
    At(210);
    EXPECT_TRUE(UpdaterPaused());

    // Nothing loaded: 3.
    audio.Play(h);
    audio.Release(h);
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kStopped);
}

TEST_F(AudioManagerTest, StopEndsEveryChannelAtOnce) {
    AddSound(1, 1000);
    AddSound(2, 1000);
    AudioManager& audio = Make("2,a,1,b,2");
    const int a = audio.Load("a"), b = audio.Load("b");
    audio.Play(a);
    // A second play of the same handle adds a channel beside the first, so the sound overlaps
    // itself.
    audio.Play(a);
    audio.Play(b);
    ASSERT_EQ(audio.GetEntry(a)->channels.size(), 2u);
    // Stop removes the channels, so the instance is held here to ask it afterwards whether it was
    // killed.
    std::shared_ptr<VO50::TSoundInstance> instance = Channel(a)->GetInstance();
    audio.Stop(a);
    EXPECT_TRUE(audio.GetEntry(a)->channels.empty());
    EXPECT_TRUE(instance->IsKilled());
    EXPECT_EQ(audio.GetHandleState(a), AudioManager::kStopped);
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kPlaying);  // b still plays
    // For Stop the handle 0 stands for every sound.
    audio.Stop(0);
    EXPECT_EQ(audio.GetHandleState(b), AudioManager::kStopped);
    // Both sounds are still loaded, yet an explicit stop of everything gives kStopped, unlike a
    // sound that runs out by itself.
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kStopped);
}

// ---- The game pause ---------------------------------------------------------------

TEST_F(AudioManagerTest, PauseAllKeepsSoundsPausedBeforeItPaused) {
    AddSound(1, 5000);
    AddSound(2, 5000);
    AddSound(3, 5000);
    AudioManager& audio = Make("3,music,1,voice,2,door,3");
    const int music = audio.Load("music"), voice = audio.Load("voice"), door = audio.Load("door");
    audio.Play(music);
    audio.Play(voice);
    audio.Pause(voice);  // the game's own pause
    At(100);
    audio.PauseAll();
    audio.PauseAll();  // a second deactivation changes nothing
    EXPECT_EQ(audio.GetHandleState(music), AudioManager::kPaused);
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kPaused);
    // Played during the pause: held until it ends.
    audio.Play(door);
    EXPECT_EQ(audio.GetHandleState(door), AudioManager::kPaused);
    EXPECT_EQ(Channel(door)->GetState(), AudioChannel::kPaused);
    At(500);
    // With every sound held there is nothing to update, so the updater rests during the game pause
    // and ResumeAll has to start it again.
    EXPECT_TRUE(UpdaterPaused());

    audio.ResumeAll();
    EXPECT_EQ(audio.GetHandleState(music), AudioManager::kPlaying);
    EXPECT_EQ(audio.GetHandleState(door), AudioManager::kPlaying);
    EXPECT_EQ(audio.GetHandleState(voice), AudioManager::kPaused);
    EXPECT_FALSE(UpdaterPaused());
    // The paused time is not counted as played: music started at 0 and was
    // held from 100 to 500.
    EXPECT_EQ(Channel(music)->GetStartTime(), kStart + 400);

    // Without a game pause ResumeAll leaves the game's own pause alone.
    audio.ResumeAll();
    EXPECT_EQ(audio.GetHandleState(voice), AudioManager::kPaused);
}

TEST_F(AudioManagerTest, APausePlacedDuringTheGamePauseOutlastsIt) {
    AddSound(1, 5000);
    AudioManager& audio = Make("1,music,1");
    const int music = audio.Load("music");
    audio.Play(music);
    audio.PauseAll();
    // The sound is already held when this call comes, so it changes nothing that can be heard. It
    // must still be remembered, or ResumeAll would start music behind the dialog.
    audio.Pause(music);  // a dialog covers the screen meanwhile
    audio.ResumeAll();
    EXPECT_EQ(audio.GetHandleState(music), AudioManager::kPaused);
}

// ---- Failures and callbacks that change the lists ---------------------------------

TEST_F(AudioManagerTest, ASoundThatCannotPlayEndsAndCallsBackAtTheNextUpdate) {
    // Id 2 is in the list but has no file.
    AddSound(1, 1000);
    AudioManager& audio = Make("2,click,1,ghost,2");
    const int h = audio.Load("ghost");
    ASSERT_EQ(h, 2);
    RecordingCallBack callback;
    // Play reports success even though no sound can be made. The end is left to the next update,
    // so the callback never runs inside the call that started the sound, and it is told that there
    // was no sound.
    EXPECT_TRUE(audio.PlayWithFades(h, 500, 500, new AudioChannel(false, &callback, 300)));
    EXPECT_TRUE(callback.times.empty());
    // The updater must run although nothing is heard, because the next update is what delivers the
    // callback.
    EXPECT_FALSE(UpdaterPaused());
    At(16);
    EXPECT_EQ(callback.times, std::vector<uint32_t>{kStart + 16});
    EXPECT_EQ(callback.withSound, std::vector<bool>{false});
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kStopped);

    // Looping does not make it play for ever.
    audio.Play(new AudioChannel(true, nullptr, 0), h);
    At(32);
    EXPECT_EQ(audio.GetHandleState(h), AudioManager::kStopped);
}

TEST_F(AudioManagerTest, ACallbackMayReleaseItsOwnSound) {
    AddSound(1, 300);
    AddSound(2, 300);
    AudioManager& audio = Make("2,a,1,b,2");
    const int a = audio.Load("a"), b = audio.Load("b");
    RecordingCallBack callback;
    // The release happens while the manager is working through the channels of this very sound, so
    // the update must cope with the entry vanishing under it.
    callback.onEvent = [&] { audio.Release(a); };
    audio.Play(new AudioChannel(false, &callback, 100), a);
    audio.Play(new AudioChannel(false, &callback, 0), a);
    audio.Play(b);
    // The first channel calls back 100 ms before the end of 300, at 200. The second would do so at
    // 300, but by then the release has taken it away; the run to 400 below proves that it stays
    // silent.
    RunTo(200);
    ASSERT_EQ(callback.times.size(), 1u);
    EXPECT_EQ(audio.GetEntry(a), nullptr);
    EXPECT_EQ(audio.GetHandleState(b), AudioManager::kPlaying);
    RunTo(400);
    EXPECT_EQ(callback.times.size(), 1u);  // the second channel went with its sound
}

TEST_F(AudioManagerTest, ASoundStartedByAnEndCallbackKeepsTheUpdaterOn) {
    // A conversation: the end of one line starts the next, which must call
    // back in turn.
    AddSound(1, 200);
    AddSound(2, 200);
    AudioManager& audio = Make("2,line1,1,line2,2");
    const int first = audio.Load("line1");
    // Declared before firstDone, whose handler hands its address to the next channel.
    RecordingCallBack second;
    RecordingCallBack firstDone;
    firstDone.onEvent = [&] {
        const int next = audio.Load("line2");
        audio.Play(new AudioChannel(false, &second, 0), next);
    };
    audio.Play(new AudioChannel(false, &firstDone, 0), first);
    RunTo(200);
    ASSERT_EQ(firstDone.times, std::vector<uint32_t>{kStart + 200});
    EXPECT_EQ(audio.GetManagerState(), AudioManager::kPlaying);
    RunTo(300);
    // The update that ended line1 also saw line2 start. If it settled on nothing playing, the
    // updater would pause and the callback due at 400 would never come.
    EXPECT_FALSE(UpdaterPaused());
    RunTo(400);
    EXPECT_EQ(second.times, std::vector<uint32_t>{kStart + 400});
}

TEST_F(AudioManagerTest, DetachChannelEndsOnlyThatPlayback) {
    AddSound(1, 1000);
    AudioManager& audio = Make("1,a,1");
    const int a = audio.Load("a");
    // The pointer is kept to name this one playback, as both channels share the handle. After the
    // detach it is only compared, not followed.
    auto* first = new AudioChannel(false, nullptr, 0);
    audio.Play(first, a);
    audio.Play(a);
    audio.DetachChannel(first);
    ASSERT_EQ(audio.GetEntry(a)->channels.size(), 1u);
    EXPECT_NE(Channel(a), first);
    EXPECT_EQ(audio.GetHandleState(a), AudioManager::kPlaying);
}

// ---- Volume groups ------------------------------------------------------------------

TEST_F(AudioManagerTest, GroupVolumesMultiplyDownTheTree) {
    AudioManager& audio = MakeWithoutList();
    VO50::TSoundManager& engine = *rig.manager;
    // The arguments are the group, its parent and its own volume, with -1 for a group without a
    // parent. No sound list is needed for groups.
    EXPECT_TRUE(audio.AddGroup(0, -1, 1.0f));
    EXPECT_TRUE(audio.AddGroup(1, -1, 0.8f));
    EXPECT_TRUE(audio.AddGroup(5, 1, 0.5f));
    EXPECT_FLOAT_EQ(engine.GetGroupVolume(1), 0.8f);
    // The engine holds the product down the tree, 0.8 times 0.5. A change to the parent must
    // therefore reach group 5 at once: 0.5 gives 0.25, and 7.0, clamped to 1.0, gives 0.5.
    EXPECT_FLOAT_EQ(engine.GetGroupVolume(5), 0.4f);
    EXPECT_TRUE(audio.SetGroupVolume(1, 0.5f));
    EXPECT_FLOAT_EQ(engine.GetGroupVolume(1), 0.5f);
    EXPECT_FLOAT_EQ(engine.GetGroupVolume(5), 0.25f);
    EXPECT_TRUE(audio.SetGroupVolume(1, 7.0f));  // clamped
    EXPECT_FLOAT_EQ(engine.GetGroupVolume(5), 0.5f);

    // Parent 42 does not exist, so group 7 is not made and setting its volume fails as well. Group
    // 3 below was never added and is refused in the same way.
    EXPECT_FALSE(audio.AddGroup(7, 42, 1.0f));
    EXPECT_FALSE(audio.SetGroupVolume(7, 0.3f));
    EXPECT_FLOAT_EQ(engine.GetGroupVolume(7), 1.0f);  // never set
    EXPECT_FALSE(audio.SetGroupVolume(3, 0.5f));
}

}  // namespace
}  // namespace zvlib::test

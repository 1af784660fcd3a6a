#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "core/foundation/str.h"
#include "lib/frame/Singleton.h"

namespace VO50 {
class TSound;
}

namespace zvlib {

using VO50::str;

class AudioChannel;
class LibraryAudio;
class VolumeGroup;
struct VolumeEnvelope;

// One loaded sound of the sound list: its engine sound, its playbacks
// (oldest first, owned) and its reference count.
struct SoundEntry {
    int handle = 0;
    int references = 1;
    std::shared_ptr<VO50::TSound> sound;
    std::vector<std::unique_ptr<AudioChannel>> channels;
    int state = 3;  // 1 playing, 2 paused, 3 stopped
    float volume = 1.0f;
    bool pausedByFade = false;
    int group = 0;
    // Paused by the game before the game pause: ResumeAll leaves it paused.
    bool keptPaused = false;
    // Released during an update; the memory goes when the update ends.
    bool removed = false;
};

// The sound list "audio/snd.txt" as read: "N,name,id,name,id...". Ids run
// from 1 to N; what does not fit is left out and described in problems.
struct SoundList {
    int count = 0;
    std::map<str, int> names;
    std::vector<std::string> problems;
};

// The library's front end to the engine's sounds. Code names sounds by their
// name in the sound list and gets a handle back (the sound's id; 0 = no
// sound); it plays handles on channels, pauses, resumes, fades and stops
// them (handle 0: every loaded sound), and releases them when done. The
// per-frame work (channel envelopes, end callbacks) runs in Update on the
// library frame clock (DeltaTime::lastTime, ms), which the heartbeat calls
// while something plays; the manager switches that updater on and off
// itself.
//
// Handles that were never loaded, were released or lie outside the list are
// logged and ignored. Channel callbacks run inside Update and may load,
// release, play and stop anything: what they remove is never touched again
// and what they add is first updated at the next frame. Main thread only.
class AudioManager : public Singleton<AudioManager> {
public:
    enum { kPlaying = 1, kPaused = 2, kStopped = 3 };

    static constexpr const char* kSoundList = "audio/snd.txt";

    // Reads the sound list; registers the Speex source when it was read.
    AudioManager();
    ~AudioManager() override;

    // "name", optionally followed by "?" and "group=<int>" (default 0) and
    // "volume=<number>" (default 1, clamped to 0..1) in any order. A handle
    // already loaded gains a reference and keeps its first options. 0 when
    // the name is not in the list (reported).
    int Load(const str& text, bool deferred = false);
    // Drops one reference (all with force); the last one deletes the sound's
    // channels and entry. 0 is no sound and does nothing.
    void Release(int handle, bool force = false);

    // A new playback of the handle on the channel (taken; null: a plain
    // channel without loop or callback). False, deleting the channel, when
    // the handle is not loaded.
    bool Play(AudioChannel* channel, int handle);
    bool Play(int handle) { return Play(nullptr, handle); }
    // Play after appending the envelopes (taken) to the channel.
    bool PlayWithEnvelope(int handle, VolumeEnvelope* rise, VolumeEnvelope* fall,
                          AudioChannel* channel = nullptr);
    // A rise from silence over riseTime ms from the start and a fall to
    // silence over fallTime ms ending with the sound.
    bool PlayWithFades(int handle, int riseTime, int fallTime, AudioChannel* channel = nullptr);

    // handle 0: every loaded sound, in load order.
    void FadeIn(int handle, int timeMs);
    void FadeOut(int handle, int timeMs);
    void Pause(int handle);
    void Resume(int handle);
    void Stop(int handle);

    // The game pause (window deactivated / active again). Sounds that were
    // already paused stay paused after ResumeAll; sounds played during the
    // pause start paused and are resumed by it.
    void PauseAll();
    void ResumeAll();
    bool IsAllPaused() const { return mAllPaused; }

    // 0 when the name (options ignored) is not loaded, else its state.
    int GetState(const str& text) const;
    // 0 when the handle is not loaded, else its state.
    int GetHandleState(int handle) const;
    // The manager's own state: 1 something plays, 2 sounds are loaded but
    // none plays (or the game pause), 3 nothing plays.
    int GetManagerState() const { return mState; }

    // Deletes the channel wherever it plays.
    void DetachChannel(AudioChannel* channel);

    // A volume group under parent (-1: a root); false when no group has
    // the parent id.
    bool AddGroup(int id, int parent, float volume);
    // The volume of the group (a root, else the first of that id); false
    // when there is none.
    bool SetGroupVolume(int id, float volume);

    void Update() override;

    // The entry of a loaded handle, or null.
    const SoundEntry* GetEntry(int handle) const;
    size_t GetLoadedCount() const { return mLoaded.size(); }
    // The id of a name of the list, 0 when it is not there.
    int GetId(const str& name) const;
    // Slots in the handle table (the largest id + 1).
    size_t GetHandleSlots() const { return mHandles.size(); }

    static SoundList ParseSoundList(const char* text, size_t size);

    // A name whose trouble its user has said already, naming who names it
    // (a place's check as it is built): Load says nothing more of it, that
    // it is not in the list or that its file is missing.
    void MarkReported(const str& name) { mReported.insert(name); }

private:
    std::set<str> mReported;
    // Ids whose missing file was said: once each.
    std::set<int> mSaidMissing;
    void ReadSoundList();
    SoundEntry* Lookup(int handle, const char* operation) const;
    // The entries an operation on handle covers (0: all loaded).
    std::vector<SoundEntry*> Targets(int handle, const char* operation) const;
    void EntryPlay(SoundEntry& entry, uint32_t now, std::unique_ptr<AudioChannel> channel);
    void UpdateEntry(SoundEntry& entry, uint32_t now);
    static void RecomputeEntryState(SoundEntry& entry);
    // A playing entry's playing channels paused.
    static void PauseEntry(SoundEntry& entry, uint32_t now);
    // A paused entry's paused channels resumed; true when it plays again.
    static bool ResumeEntry(SoundEntry& entry, uint32_t now);
    bool AnyEntryIn(int state) const;
    void RecomputeState();
    void SetPlaying();
    void SetUpdaterPaused(bool paused);
    // Closes a channel; frees it now or at the end of the running update.
    void DiscardChannel(std::unique_ptr<AudioChannel> channel);
    void DeleteEntry(SoundEntry* entry);
    void ReleaseAll();
    uint32_t Now() const;

    std::vector<SoundEntry*> mHandles;  // index = handle; slot 0 empty
    std::vector<std::unique_ptr<SoundEntry>> mLoaded;
    std::vector<std::unique_ptr<VolumeGroup>> mGroups;
    int mState = kStopped;
    std::map<str, int> mNames;
    bool mAllPaused = false;
    bool mUpdating = false;
    std::vector<std::unique_ptr<AudioChannel>> mDeadChannels;
    std::vector<std::unique_ptr<SoundEntry>> mDeadEntries;
    // How the library's windows and the profile store reach this manager.
    std::unique_ptr<LibraryAudio> mLibraryAudio;
};

}  // namespace zvlib

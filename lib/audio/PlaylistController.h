#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/str.h"
#include "lib/audio/AudioChannel.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;

// Track handles in the order added, without duplicates, and the current one.
class Playlist {
public:
    // Ignored when present; the current position stays.
    void Add(int handle);
    bool Contains(int handle) const;
    // 0 when the playlist is empty.
    int Current() const;
    // The track after the current one, the first after the last (0 when
    // empty); the current position does not move.
    int PeekNext() const;
    // Only when contained.
    void SetCurrent(int handle);

    const std::vector<int>& GetTracks() const { return mTracks; }

private:
    std::vector<int> mTracks;
    size_t mCurrent = 0;  // == size: no current track (empty list)
};

// Background music from named playlists through the audio manager: every
// track is loaded once; the selected playlist's current track plays with a
// rise over its first and a fall over its last cross-fade time, and the next
// track (or the same one again) starts when that fall begins. Switching to a
// playlist that holds the playing track goes on without a break; otherwise
// the old track fades out over the fade-out time and pauses while the new
// one starts. Made from a description table: "timefadeout" and
// "timecrossfade" (ms) and "groupid" (a list of volume group ids).
// Main thread only.
class PlaylistController {
public:
    // The end callback of one track's channels.
    class TM_CallBack : public AM_CallBack {
    public:
        explicit TM_CallBack(PlaylistController* owner) : mOwner(owner) {}
        void OnSoundEvent(std::shared_ptr<VO50::TSoundInstance> instance, bool timed) override;

    private:
        PlaylistController* mOwner;
    };

    explicit PlaylistController(const VO50::TLuaTable* description);
    // Deletes every track's sound, whoever else holds its handle.
    ~PlaylistController();
    PlaylistController(const PlaylistController&) = delete;
    PlaylistController& operator=(const PlaylistController&) = delete;

    // A playlist of the sound list names (loaded in the background); its
    // index (1 for the first). Names that do not load are left out. No
    // playlist is selected afterwards.
    int AddPlaylist(const std::vector<str>& names);
    void SelectPlaylist(int index);
    // Pause / resume / fade out (then pause) / pause and fade back in the
    // current track of the selected playlist. Nothing without a selected
    // playlist or when it is empty.
    void Pause();
    void Resume();
    void FadeOut();
    void ResumeWithFade();
    // Plays the current track: nothing when it plays (unless force), fades
    // it back in when paused, else starts it.
    void PlayCurrent(bool force);

    int GetSelected() const { return mSelected; }
    size_t GetPlaylistCount() const { return mPlaylists.size(); }
    const Playlist& GetPlaylist(size_t index) const { return *mPlaylists[index]; }
    // The current track of the selected playlist, 0 without one.
    int CurrentTrack() const;
    const std::vector<int>& GetGroups() const { return mGroups; }
    int GetFadeOutTime() const { return mFadeOutTime; }
    int GetCrossFadeTime() const { return mCrossFadeTime; }

private:
    void OnTrackEnding(TM_CallBack* callback);

    std::vector<std::shared_ptr<Playlist>> mPlaylists;
    int mSelected = -1;
    std::map<int, std::shared_ptr<TM_CallBack>> mCallBacks;
    std::vector<int> mGroups;
    int mFadeOutTime = 0;
    int mCrossFadeTime = 0;
};

}  // namespace zvlib

/*
 * Plays one track at a time from the selected playlist and moves on, with crossfades, as tracks
 * end. AddPlaylist loads names into handles and gives each handle one callback; SelectPlaylist
 * picks the list and starts its current track. That track's channel carries the callback, whose
 * event reaches OnTrackEnding, which advances the list and plays again. The lists hold bare
 * handles, while mCallBacks records which references the controller must give back.
 */
#include "lib/audio/PlaylistController.h"

#include <algorithm>

#include "core/script/lua/TLuaTable.h"
#include "lib/audio/AudioManager.h"
#include "lib/frame/Numbers.h"

namespace zvlib {

using namespace VO50;

void Playlist::Add(int handle) {
    if (!Contains(handle)) mTracks.push_back(handle);
}

bool Playlist::Contains(int handle) const {
    return std::find(mTracks.begin(), mTracks.end(), handle) != mTracks.end();
}

int Playlist::Current() const {
    return mCurrent < mTracks.size() ? mTracks[mCurrent] : 0;
}

// Wraps at the end: with tracks 5, 7, 9 and 9 current it gives 5. A list of one track gives that
// same track, and an empty list 0.
int Playlist::PeekNext() const {
    if (mTracks.empty()) return 0;
    return mCurrent + 1 < mTracks.size() ? mTracks[mCurrent + 1] : mTracks.front();
}

// A handle that is not in the list leaves the position as it was.
void Playlist::SetCurrent(int handle) {
    auto it = std::find(mTracks.begin(), mTracks.end(), handle);
    if (it != mTracks.end()) mCurrent = size_t(it - mTracks.begin());
}

void PlaylistController::TM_CallBack::OnSoundEvent(std::shared_ptr<TSoundInstance>, bool) {
    mOwner->OnTrackEnding(this);
}

PlaylistController::PlaylistController(const TLuaTable* description) {
    if (description) {
        mFadeOutTime = TruncateToInt32(description->GetNumber("timefadeout", 0.0));
        mCrossFadeTime = TruncateToInt32(description->GetNumber("timecrossfade", 0.0));
        if (std::unique_ptr<TLuaTable> groups{description->GetTable("groupid")}) {
            const int count = groups->Length();
            for (int i = 1; i <= count; ++i) mGroups.push_back(TruncateToInt32(groups->GetNumberAt(i, 0.0)));
        }
    }
    // Index 0 is an empty list, so selecting it fades out the current track and starts nothing;
    // the first AddPlaylist call returns 1.
    mPlaylists.push_back(std::make_shared<Playlist>());
}

PlaylistController::~PlaylistController() {
    // Channels were given raw pointers to the callbacks, so the forced release must delete them
    // before mCallBacks is destroyed.
    if (AudioManager* audio = AudioManager::Instance())
        for (const auto& [handle, callback] : mCallBacks) audio->Release(handle, true);
}

int PlaylistController::AddPlaylist(const std::vector<str>& names) {
    auto playlist = std::make_shared<Playlist>();
    if (AudioManager* audio = AudioManager::Instance()) {
        for (const str& name : names) {
            const int handle = audio->Load(name, true);
            // 0 would stand for every loaded sound in the manager's calls.
            if (handle == 0) continue;
            if (mCallBacks.count(handle))
                audio->Release(handle, false);  // one reference per controller
            else
                mCallBacks[handle] = std::make_shared<TM_CallBack>(this);
            playlist->Add(handle);
        }
    }
    mPlaylists.push_back(std::move(playlist));
    // Adding a list clears the selection: CurrentTrack gives 0, and Pause, Resume and the fades do
    // nothing until SelectPlaylist is called again.
    mSelected = -1;
    return int(mPlaylists.size()) - 1;
}

int PlaylistController::CurrentTrack() const {
    if (mSelected < 0 || size_t(mSelected) >= mPlaylists.size()) return 0;
    return mPlaylists[size_t(mSelected)]->Current();
}

void PlaylistController::Pause() {
    AudioManager* audio = AudioManager::Instance();
    if (const int track = CurrentTrack(); audio && track) audio->Pause(track);
}

void PlaylistController::Resume() {
    AudioManager* audio = AudioManager::Instance();
    if (const int track = CurrentTrack(); audio && track) audio->Resume(track);
}

void PlaylistController::FadeOut() {
    AudioManager* audio = AudioManager::Instance();
    if (const int track = CurrentTrack(); audio && track) audio->FadeOut(track, mFadeOutTime);
}

void PlaylistController::ResumeWithFade() {
    AudioManager* audio = AudioManager::Instance();
    const int track = CurrentTrack();
    if (!audio || !track) return;
    audio->Pause(track);
    audio->FadeIn(track, mFadeOutTime);
}

// A track already playing is left alone unless force is set, and a paused one is faded back in
// even with force. Otherwise a new playback starts.
void PlaylistController::PlayCurrent(bool force) {
    AudioManager* audio = AudioManager::Instance();
    const int track = CurrentTrack();
    if (!audio || !track) return;
    const int state = audio->GetHandleState(track);
    if (state == AudioManager::kPlaying && !force) return;
    if (state == AudioManager::kPaused) {
        ResumeWithFade();
        return;
    }
    auto it = mCallBacks.find(track);
    // The manager takes the channel, so it is not deleted here; the callback stays owned by
    // mCallBacks.
    auto* channel =
        new AudioChannel(false, it == mCallBacks.end() ? nullptr : it->second.get(), mCrossFadeTime);
    audio->PlayWithFades(track, mCrossFadeTime, mCrossFadeTime, channel);
}

void PlaylistController::SelectPlaylist(int index) {
    if (index < 0 || size_t(index) >= mPlaylists.size()) return;
    if (mSelected < 0) {
        mSelected = index;
        PlayCurrent(false);
        return;
    }
    if (index == mSelected) return;
    Playlist& old = *mPlaylists[size_t(mSelected)];
    Playlist& next = *mPlaylists[size_t(index)];
    const int track = old.Current();
    if (track && next.Contains(track)) {
        // The playing track belongs to both: it plays on undisturbed.
        next.SetCurrent(track);
        // With old list 5, 7, 9 at 7 and new list 3, 7, the new list stands at 7 and the old one
        // moves to 9 for its next turn.
        old.SetCurrent(old.PeekNext());
        mSelected = index;
        return;
    }
    // Must come before mSelected changes, because FadeOut acts on the track of the selected list.
    FadeOut();
    mSelected = index;
    PlayCurrent(false);
}

void PlaylistController::OnTrackEnding(TM_CallBack* callback) {
    int track = 0;
    for (const auto& [handle, stored] : mCallBacks)
        if (stored.get() == callback) {
            track = handle;
            break;
        }
    // Events from a track that is no longer current, such as one fading out after a list switch,
    // must not advance the new list.
    if (!track || track != CurrentTrack()) return;
    Playlist& playlist = *mPlaylists[size_t(mSelected)];
    const int next = playlist.PeekNext();
    if (next != track) {
        playlist.SetCurrent(next);
        // The next track may be paused or still sounding from an earlier turn; stopping it first
        // keeps PlayCurrent from resuming the old playback.
        if (AudioManager* audio = AudioManager::Instance()) audio->Stop(next);
    }
    // Forced because a list of one track replays itself while its state may still be playing.
    PlayCurrent(true);
}

}  // namespace zvlib

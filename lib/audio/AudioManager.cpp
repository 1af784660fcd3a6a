/*
 * Turns the names in a sound list into numeric handles, loads them as reference-counted entries
 * and plays each entry through the channels it owns. Load yields the handle that the other calls
 * take; Update then advances the channels by the frame clock. State is held by channel, entry and
 * manager, and the manager's state decides whether the updater keeps running. Callbacks may stop
 * or release sounds in the middle of an update, so Update walks over copies of the lists, and
 * channels and entries removed meanwhile are kept in memory until the walk is over.
 */
#include "lib/audio/AudioManager.h"

#include "lib/audio/LibraryAudio.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TFile.h"
#include "core/sound/TSound.h"
#include "core/sound/TSpeexDataSource.h"
#include "lib/audio/AudioChannel.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/WindowManager.h"

namespace zvlib {

using namespace VO50;

namespace {

// A list larger than this is no sound list.
constexpr int64_t kMaxListBytes = 1 << 20;
// Ids beyond this would make a handle table of no use to anyone.
constexpr int kMaxSounds = 65535;

std::string Trim(std::string_view s) {
    const char* space = " \t\r\n";
    const size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(space);
    // Only the ends are trimmed; blanks inside a name stay part of it.
    return std::string(s.substr(first, last - first + 1));
}

// The whole token as a decimal integer.
bool ParseInt(const std::string& token, int* out) {
    if (token.empty()) return false;
    const char* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, *out);
    // Text left after the digits, as in "12x", makes the token invalid.
    return ec == std::errc() && ptr == end;
}

}  // namespace

SoundList AudioManager::ParseSoundList(const char* text, size_t size) {
    SoundList list;
    std::vector<std::string> tokens;
    std::string_view rest(text ? text : "", text ? size : 0);
    // The text may end with a terminating zero.
    const size_t zero = rest.find('\0');
    if (zero != std::string_view::npos) rest = rest.substr(0, zero);
    while (true) {
        const size_t comma = rest.find(',');
        // The token is pushed before the loop can end, so even an empty text gives one and
        // tokens[0] exists below.
        tokens.push_back(Trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    // A list that ends with a comma (or a line end after one) has nothing after it.
    if (tokens.size() > 1 && tokens.back().empty()) tokens.pop_back();

    // Entries after the count, a last name without its id included.
    const int entries = int(std::min<size_t>(tokens.size() / 2, kMaxSounds));
    // The text "2, wind, 1, rain, 2" has a count of 2 followed by two pairs of name and id.
    int count = 0;
    if (!ParseInt(tokens[0], &count) || count < 0) {
        list.problems.push_back("the first entry '" + tokens[0] + "' is not a sound count");
        count = -1;
    } else if (count > kMaxSounds) {
        list.problems.push_back("the sound count " + tokens[0] + " is larger than " +
                                std::to_string(kMaxSounds));
        count = -1;
    }
    // Without a usable count, the number of entries becomes the highest id accepted, so the handle
    // table still gets a bound.
    const int limit = count >= 0 ? count : entries;

    // Names stand at odd positions and ids at even ones. A bad pair is reported and skipped, and
    // the pairs after it are still read.
    for (size_t i = 1; i < tokens.size(); i += 2) {
        const std::string& name = tokens[i];
        if (i + 1 >= tokens.size()) {
            list.problems.push_back("the sound '" + name + "' has no id");
            break;
        }
        const std::string& idText = tokens[i + 1];
        int id = 0;
        if (name.empty()) {
            list.problems.push_back("an entry with the id '" + idText + "' has no name");
        } else if (!ParseInt(idText, &id)) {
            list.problems.push_back("the sound '" + name + "' has the id '" + idText + "', not a number");
        } else if (id < 1 || id > limit) {
            list.problems.push_back("the sound '" + name + "' has the id " + idText + ", outside 1 to " +
                                    std::to_string(limit));
        } else {
            const str key(name.c_str());
            if (list.names.count(key))
                list.problems.push_back("the sound '" + name + "' is listed twice; the later id counts");
            list.names[key] = id;
        }
    }
    // Only complete pairs are counted here. A mismatch is reported but changes nothing: a count of
    // 3 with two pairs still allows the ids 1 to 3.
    if (count >= 0 && (tokens.size() - 1) / 2 != size_t(count))
        list.problems.push_back("the list counts " + std::to_string(count) + " sounds but holds " +
                                std::to_string((tokens.size() - 1) / 2));
    list.count = limit;
    return list;
}

namespace {

// What the library's windows and the profile store ask of the manager.
class ManagerLibraryAudio final : public LibraryAudio {
public:
    // The manager is not owned; it creates and holds this adapter.
    explicit ManagerLibraryAudio(AudioManager* manager) : mManager(manager) {}
    int Load(const str& sound, bool deferred) override { return mManager->Load(sound, deferred); }
    void Release(int handle, bool force) override { mManager->Release(handle, force); }
    bool Play(int handle) override { return mManager->Play(handle); }
    bool PlayLoopWithFades(int handle, int riseMs, int fallMs) override {
        // The new channel passes to Play, which owns it even when the handle is unknown. As it
        // loops, the rise and the fall are repeated on every pass.
        return mManager->PlayWithFades(handle, riseMs, fallMs, new AudioChannel(true, nullptr, 0));
    }
    int GetState(const str& sound) override { return mManager->GetState(sound); }
    void FadeIn(int handle, int ms) override { mManager->FadeIn(handle, ms); }
    void FadeOut(int handle, int ms) override { mManager->FadeOut(handle, ms); }
    void Pause(int handle) override { mManager->Pause(handle); }
    void Resume(int handle) override { mManager->Resume(handle); }
    bool AddGroup(int id, int parent, float volume) override {
        return mManager->AddGroup(id, parent, volume);
    }
    bool SetGroupVolume(int id, float volume) override { return mManager->SetGroupVolume(id, volume); }
    void PauseAll() override { mManager->PauseAll(); }
    void ResumeAll() override { mManager->ResumeAll(); }

private:
    AudioManager* mManager;
};

}  // namespace

AudioManager::AudioManager() : mLibraryAudio(std::make_unique<ManagerLibraryAudio>(this)) {
    Register(this);
    // Slot 0 never holds a sound, which leaves handle 0 free to mean "none" or "all". When the
    // list cannot be read, this is the only slot and no name can be loaded.
    mHandles.push_back(nullptr);
    ReadSoundList();
    SetLibraryAudio(mLibraryAudio.get());
}

AudioManager::~AudioManager() {
    // Withdrawn only if it is still the registered one, so that a successor is not unhooked.
    if (GetLibraryAudio() == mLibraryAudio.get()) SetLibraryAudio(nullptr);
    // Done in the destructor's body, while the tables still exist, because closing channels calls
    // out to their callbacks.
    ReleaseAll();
}

void AudioManager::ReadSoundList() {
    const str name(kSoundList);
    TFile file;
    if (!file.Open(name)) {
        ReportError(name, str("audiomanager"), 28, false);
        return;
    }
    const int64_t size = file.GetSize();
    if (size > kMaxListBytes) {
        WriteLog(str::Format("%s: %lld bytes is too large for a sound list", kSoundList, (long long)size));
        return;
    }
    // A negative size is treated as 0 and ends in the read error below.
    std::string text(size_t(std::max<int64_t>(size, 0)), '\0');
    const size_t read = text.empty() ? 0 : file.Read(text.data(), text.size());
    if (read == 0) {
        ReportError(str("Unable to read file"), str("audiomanager"), 40, false);
        return;
    }
    SoundList list = ParseSoundList(text.data(), read);
    for (const std::string& problem : list.problems)
        WriteLog(str::Format("%s: %s", kSoundList, problem.c_str()));
    mNames = std::move(list.names);
    // Ids index the table directly, so it needs one slot more than the highest id.
    mHandles.assign(size_t(list.count) + 1, nullptr);
    RegisterSpeexSource();
}

uint32_t AudioManager::Now() const {
    const DeltaTime* clock = DeltaTime::Instance();
    // Without a clock the time stays at 0 and channels do not advance.
    return clock ? clock->lastTime : 0;
}

void AudioManager::SetUpdaterPaused(bool paused) {
    if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->SetUpdaterPaused(this, paused);
}

// Update pauses its own updater when the manager is not playing, so going back to playing has to
// wake it as well as set the state.
void AudioManager::SetPlaying() {
    mState = kPlaying;
    SetUpdaterPaused(false);
}

int AudioManager::GetId(const str& name) const {
    auto it = mNames.find(name);
    return it == mNames.end() ? 0 : it->second;
}

// Logs a handle that is out of range or not loaded; GetEntry makes the same test silently for
// queries.
SoundEntry* AudioManager::Lookup(int handle, const char* operation) const {
    if (handle > 0 && size_t(handle) < mHandles.size() && mHandles[size_t(handle)])
        return mHandles[size_t(handle)];
    WriteLog(str::Format("AudioManager::%s: no sound is loaded under handle %d", operation, handle));
    return nullptr;
}

const SoundEntry* AudioManager::GetEntry(int handle) const {
    if (handle <= 0 || size_t(handle) >= mHandles.size()) return nullptr;
    return mHandles[size_t(handle)];
}

// Handle 0 stands for every loaded sound. An unknown handle is logged and gives an empty list, so
// the callers' loops simply do nothing.
std::vector<SoundEntry*> AudioManager::Targets(int handle, const char* operation) const {
    std::vector<SoundEntry*> out;
    if (handle == 0) {
        for (const std::unique_ptr<SoundEntry>& entry : mLoaded) out.push_back(entry.get());
    } else if (SoundEntry* entry = Lookup(handle, operation)) {
        out.push_back(entry);
    }
    return out;
}

int AudioManager::Load(const str& text, bool deferred) {
    const std::string whole = text.CStr();
    const size_t question = whole.find('?');
    // Without a "?" the position is npos and the whole text is the name. "wind?group=2&volume=0.5"
    // gives the name "wind", group 2 and volume 0.5.
    const std::string name = whole.substr(0, question);
    const std::string options = question == std::string::npos ? std::string() : whole.substr(question + 1);
    int group = 0;
    float volume = 1.0f;
    if (const size_t at = options.find("group="); at != std::string::npos) {
        const char* from = options.c_str() + at + 6;
        char* end = nullptr;
        const long value = std::strtol(from, &end, 10);
        // When no digits follow, end equals from and the default group stays. The clamp comes
        // before the cast because long can be wider than int.
        if (end != from) group = int(std::clamp<long>(value, -2147483647L, 2147483647L));
    }
    if (const size_t at = options.find("volume="); at != std::string::npos) {
        const char* from = options.c_str() + at + 7;
        char* end = nullptr;
        const double value = std::strtod(from, &end);
        // Narrowed to -1..2 while still a double, since converting a value beyond float's range is
        // undefined; ClampVolume then brings it into 0..1.
        if (end != from && !std::isnan(value)) volume = ClampVolume(float(std::clamp(value, -1.0, 2.0)));
    }

    auto it = mNames.find(str(name.c_str()));
    const bool reported = mReported.count(str(name.c_str())) != 0;
    if (it == mNames.end()) {
        if (reported) return 0;
        ReportError(text, str("audiomanager"), 152, false);
        // The report names only the text: say what is wrong with it.
        WriteLog(str::Format("Sound '%s' is not in the sound list %s; nothing plays for it", name.c_str(),
                             kSoundList));
        return 0;
    }
    const int handle = it->second;
    if (handle <= 0 || size_t(handle) >= mHandles.size()) return 0;
    // The sound is already loaded, so only the reference count goes up; the group and volume given
    // in this text are ignored.
    if (SoundEntry* entry = mHandles[size_t(handle)]) {
        ++entry->references;
        return handle;
    }
    auto entry = std::make_unique<SoundEntry>();
    entry->handle = handle;
    entry->volume = volume;
    entry->group = group;
    // A missing sound still gets an entry and a valid handle. Playing it starts a channel without
    // an instance, which ends at its next update and fires its callback, so code waiting for the
    // end of the sound goes on.
    entry->sound = GetSound(str::Format("audio/%d?group=%d", handle, group), !deferred);
    // insert reports true only the first time, so the message appears once per handle. It stands
    // last so that names already reported are not recorded.
    if (!entry->sound && !reported && mSaidMissing.insert(handle).second)
        WriteLog(
            str::Format("%s: the sound '%s' (id %d) has no file audio/%d.ogg or audio/%d.spx; nothing plays "
                        "for it",
                        kSoundList, name.c_str(), handle, handle, handle));
    // mHandles only points at the entry and mLoaded owns it; the pointer has to be taken before
    // the move.
    mHandles[size_t(handle)] = entry.get();
    mLoaded.push_back(std::move(entry));
    return handle;
}

// Closing ends the sound and lets go of the callback at once. During an update the memory is kept,
// since UpdateEntry may still hold a raw pointer and has to read the removed flag; otherwise the
// channel is freed on return.
void AudioManager::DiscardChannel(std::unique_ptr<AudioChannel> channel) {
    if (!channel) return;
    channel->Close();
    if (mUpdating) {
        channel->removed = true;
        mDeadChannels.push_back(std::move(channel));
    }
}

void AudioManager::DeleteEntry(SoundEntry* entry) {
    auto it = std::find_if(mLoaded.begin(), mLoaded.end(),
                           [entry](const std::unique_ptr<SoundEntry>& e) { return e.get() == entry; });
    if (it == mLoaded.end()) return;
    // The entry leaves both tables before its channels are closed, so a callback told of the
    // closing can no longer find it by its handle.
    std::unique_ptr<SoundEntry> owned = std::move(*it);
    mLoaded.erase(it);
    if (size_t(owned->handle) < mHandles.size() && mHandles[size_t(owned->handle)] == entry)
        mHandles[size_t(owned->handle)] = nullptr;
    owned->removed = true;
    std::vector<std::unique_ptr<AudioChannel>> channels = std::move(owned->channels);
    owned->channels.clear();
    for (std::unique_ptr<AudioChannel>& channel : channels) DiscardChannel(std::move(channel));
    // Kept until the end of the update, because UpdateEntry still holds a reference and checks the
    // removed flag. Outside an update the entry is freed here and the caller's pointer is dead.
    if (mUpdating) mDeadEntries.push_back(std::move(owned));
}

// Takes the first entry anew each time, as DeleteEntry shortens the list. The volume groups go
// too, so they must be added again before SetGroupVolume can find them.
void AudioManager::ReleaseAll() {
    while (!mLoaded.empty()) DeleteEntry(mLoaded.front().get());
    std::fill(mHandles.begin(), mHandles.end(), nullptr);
    mGroups.clear();
    mState = kStopped;
}

void AudioManager::Release(int handle, bool force) {
    // 0 is "no sound" to every holder of a handle: releasing it is no work.
    if (handle == 0) return;
    SoundEntry* entry = Lookup(handle, "Release");
    if (!entry) return;
    // With force the count is not looked at; without it the entry goes once the count falls to 0
    // or below.
    if (!force && --entry->references > 0) return;
    DeleteEntry(entry);
    if (mState != kStopped) RecomputeState();
}

void AudioManager::RecomputeState() {
    if (mLoaded.empty()) {
        mState = kStopped;
        return;
    }
    for (const std::unique_ptr<SoundEntry>& entry : mLoaded) {
        if (entry->state == kPlaying) {
            mState = kPlaying;
            return;
        }
        // A paused entry does not end the search, since a later one may be playing. If all entries
        // are stopped, the manager's state stays as it was.
        if (entry->state == kPaused) mState = kPaused;
    }
}

void AudioManager::RecomputeEntryState(SoundEntry& entry) {
    // Playing outranks paused, and an entry without channels is stopped.
    int state = kStopped;
    for (const std::unique_ptr<AudioChannel>& channel : entry.channels) {
        if (channel->GetState() == AudioChannel::kPlaying) {
            state = kPlaying;
            break;
        }
        if (channel->GetState() == AudioChannel::kPaused) state = kPaused;
    }
    entry.state = state;
}

void AudioManager::EntryPlay(SoundEntry& entry, uint32_t now, std::unique_ptr<AudioChannel> channel) {
    std::shared_ptr<TSoundInstance> instance =
        entry.sound ? entry.sound->Play(channel->IsLooping(), 0.0f) : nullptr;
    // Remembered before the move, which leaves channel empty.
    AudioChannel* started = channel.get();
    entry.channels.push_back(std::move(channel));
    started->Start(now, std::move(instance), entry.volume);
    // A new channel joins a paused entry as paused. During the game pause a stopped entry becomes
    // paused, but one that was resumed by itself is playing and its new channels play as well.
    if (entry.state == kPaused || (mAllPaused && entry.state != kPlaying)) {
        // The game pause holds what starts during it; ResumeAll lets it go.
        started->Pause(now);
        entry.state = kPaused;
    } else if (entry.state == kStopped) {
        entry.state = kPlaying;
    }
}

bool AudioManager::Play(AudioChannel* channel, int handle) {
    // Ownership is taken before the handle is checked, so on failure the channel is still closed
    // and its callback told.
    std::unique_ptr<AudioChannel> owned(channel ? channel : new AudioChannel(false, nullptr, 0));
    SoundEntry* entry = Lookup(handle, "Play");
    if (!entry) {
        DiscardChannel(std::move(owned));
        return false;
    }
    EntryPlay(*entry, Now(), std::move(owned));
    // A sound held by the pause does not wake the updater.
    if (mState != kPlaying && entry->state == kPlaying) SetPlaying();
    return true;
}

bool AudioManager::PlayWithEnvelope(int handle, VolumeEnvelope* rise, VolumeEnvelope* fall,
                                    AudioChannel* channel) {
    if (!channel) channel = new AudioChannel(false, nullptr, 0);
    // Both envelopes have to be added before Play, because starting the channel fits them to the
    // sound's length. They run in the order added, rise first.
    channel->AddEnvelope(rise);
    channel->AddEnvelope(fall);
    return Play(channel, handle);
}

bool AudioManager::PlayWithFades(int handle, int riseTime, int fallTime, AudioChannel* channel) {
    // For a sound of 5000 ms, a rise of 1000 and a fall of 2000 run from 0 to 1000 and from 3000
    // to 5000, with full volume between. In a sound of 1500 ms, a rise and a fall of 1000 each
    // overlap: the fall covers 500 to 1500 but takes over only after the rise is done at 1000,
    // when it is already halfway down.
    return PlayWithEnvelope(
        handle, new VolumeEnvelope(0.0f, 1.0f, uint32_t(std::max(riseTime, 0)), 0),
        new VolumeEnvelope(1.0f, 0.0f, uint32_t(std::max(fallTime, 0)), VolumeEnvelope::kAsLateAsFits),
        channel);
}

void AudioManager::FadeIn(int handle, int timeMs) {
    const uint32_t now = Now();
    bool plays = false;
    for (SoundEntry* entry : Targets(handle, "FadeIn")) {
        if (entry->state != kPaused) continue;
        for (const std::unique_ptr<AudioChannel>& channel : entry->channels)
            if (channel->GetState() == AudioChannel::kPaused) channel->FadeIn(now, timeMs);
        entry->pausedByFade = false;
        // Recomputed rather than set to playing, as the entry may have no channel left.
        RecomputeEntryState(*entry);
        plays = plays || entry->state == kPlaying;
    }
    if (mState != kPlaying && plays) SetPlaying();
}

void AudioManager::FadeOut(int handle, int timeMs) {
    const uint32_t now = Now();
    bool plays = false;
    for (SoundEntry* entry : Targets(handle, "FadeOut")) {
        if (entry->state != kPlaying) continue;
        for (const std::unique_ptr<AudioChannel>& channel : entry->channels)
            if (channel->GetState() == AudioChannel::kPlaying) channel->FadeOut(now, timeMs);
        // The entry counts as playing while it falls, so that Update goes on driving the fade. The
        // flag tells UpdateEntry to look for the moment when the channels have paused themselves.
        entry->pausedByFade = true;
        plays = true;
    }
    if (mState != kPlaying && plays) SetPlaying();
}

void AudioManager::PauseEntry(SoundEntry& entry, uint32_t now) {
    if (entry.state != kPlaying) return;
    for (const std::unique_ptr<AudioChannel>& channel : entry.channels)
        if (channel->GetState() == AudioChannel::kPlaying) channel->Pause(now);
    entry.state = kPaused;
}

bool AudioManager::ResumeEntry(SoundEntry& entry, uint32_t now) {
    if (entry.state != kPaused) return false;
    for (const std::unique_ptr<AudioChannel>& channel : entry.channels)
        if (channel->GetState() == AudioChannel::kPaused) channel->Resume(now);
    // An entry whose channels are all gone becomes stopped here, and the result is then false.
    RecomputeEntryState(entry);
    return entry.state == kPlaying;
}

bool AudioManager::AnyEntryIn(int state) const {
    return std::any_of(mLoaded.begin(), mLoaded.end(),
                       [state](const std::unique_ptr<SoundEntry>& e) { return e->state == state; });
}

void AudioManager::Pause(int handle) {
    const uint32_t now = Now();
    for (SoundEntry* entry : Targets(handle, "Pause")) PauseEntry(*entry, now);
    if (handle == 0) {
        // Handle 0 settles the manager's state at once; after pausing a single sound, the next
        // Update finds out whether others still play.
        mState = AnyEntryIn(kPaused) ? kPaused : kStopped;
    } else if (mState == kPaused) {
        // Marks a sound paused by itself while the manager is paused, so that ResumeAll leaves it
        // alone. The bound is tested again because Targets only logs a bad handle; a negative one
        // becomes a huge size_t and fails the test.
        if (SoundEntry* entry = mHandles.size() > size_t(handle) ? mHandles[size_t(handle)] : nullptr)
            entry->keptPaused = true;
    }
}

void AudioManager::Resume(int handle) {
    const uint32_t now = Now();
    bool plays = false;
    // ResumeEntry stands left of the ||, so it runs for every target even after one is found to
    // play.
    for (SoundEntry* entry : Targets(handle, "Resume")) plays = ResumeEntry(*entry, now) || plays;
    if (mState != kPlaying && plays) SetPlaying();
}

void AudioManager::Stop(int handle) {
    const std::vector<SoundEntry*> targets = Targets(handle, "Stop");
    // An unknown handle changes nothing, while handle 0 goes on to set the state even with nothing
    // loaded.
    if (handle != 0 && targets.empty()) return;
    for (SoundEntry* entry : targets) {
        // The channels are taken out and the entry is marked stopped before they are closed, so a
        // callback already sees it stopped. The entry stays loaded and its handle valid.
        std::vector<std::unique_ptr<AudioChannel>> channels = std::move(entry->channels);
        entry->channels.clear();
        entry->state = kStopped;
        entry->pausedByFade = false;
        for (std::unique_ptr<AudioChannel>& channel : channels) DiscardChannel(std::move(channel));
    }
    if (handle == 0 || !AnyEntryIn(kPlaying)) mState = kStopped;
}

void AudioManager::PauseAll() {
    // A second deactivation must not take the sounds the first one paused
    // for sounds the game paused itself.
    if (mAllPaused) return;
    mAllPaused = true;
    const uint32_t now = Now();
    for (const std::unique_ptr<SoundEntry>& entry : mLoaded) {
        // Must come before PauseEntry, after which every entry that was playing would look as if
        // the game had paused it.
        entry->keptPaused = entry->state == kPaused;
        PauseEntry(*entry, now);
    }
    mState = kPaused;
}

void AudioManager::ResumeAll() {
    if (!mAllPaused) return;
    mAllPaused = false;
    const uint32_t now = Now();
    bool plays = false;
    for (const std::unique_ptr<SoundEntry>& entry : mLoaded) {
        if (entry->keptPaused) {
            // Cleared as it is used, so the mark counts for one pause only.
            entry->keptPaused = false;
            continue;
        }
        plays = ResumeEntry(*entry, now) || plays;
    }
    if (mState != kPlaying && plays) SetPlaying();
}

int AudioManager::GetState(const str& text) const {
    const std::string whole = text.CStr();
    // Options after "?" are cut off as in Load. An unknown name has the id 0, which has no entry,
    // so the result is 0.
    return GetHandleState(GetId(str(whole.substr(0, whole.find('?')).c_str())));
}

int AudioManager::GetHandleState(int handle) const {
    const SoundEntry* entry = GetEntry(handle);
    return entry ? entry->state : 0;
}

void AudioManager::DetachChannel(AudioChannel* channel) {
    if (!channel) return;
    for (const std::unique_ptr<SoundEntry>& entry : mLoaded) {
        auto it =
            std::find_if(entry->channels.begin(), entry->channels.end(),
                         [channel](const std::unique_ptr<AudioChannel>& c) { return c.get() == channel; });
        // Channels are compared by address alone, so a pointer that is in no list is ignored
        // without being read.
        if (it == entry->channels.end()) continue;
        std::unique_ptr<AudioChannel> owned = std::move(*it);
        entry->channels.erase(it);
        DiscardChannel(std::move(owned));
        // Losing its last playing channel may leave the entry paused or stopped.
        RecomputeEntryState(*entry);
        return;
    }
}

bool AudioManager::AddGroup(int id, int parent, float volume) {
    auto group = std::make_unique<VolumeGroup>(uint32_t(id), volume);
    if (parent == -1) {
        VolumeGroup* root = group.get();
        mGroups.push_back(std::move(group));
        root->Apply(1.0f);
        return true;
    }
    // AddChild takes the group only when it finds the parent, so the same group can be offered to
    // one root after another. If none has the parent, the group is destroyed on return.
    for (const std::unique_ptr<VolumeGroup>& root : mGroups)
        if (root->AddChild(uint32_t(parent), group)) return true;
    return false;
}

bool AudioManager::SetGroupVolume(int id, float volume) {
    // Roots are tried first, so a root wins over a deeper group with the same id.
    for (const std::unique_ptr<VolumeGroup>& root : mGroups)
        if (root->GetId() == uint32_t(id)) {
            root->SetVolume(volume);
            return true;
        }
    for (const std::unique_ptr<VolumeGroup>& root : mGroups)
        if (VolumeGroup* group = root->Find(uint32_t(id))) {
            group->SetVolume(volume);
            return true;
        }
    return false;
}

void AudioManager::UpdateEntry(SoundEntry& entry, uint32_t now) {
    if (entry.state != kPlaying) return;
    // Callbacks may add or remove channels and so move the vector's contents; the walk therefore
    // uses a copy of the pointers. Channels added meanwhile wait for the next update.
    std::vector<AudioChannel*> walk;
    walk.reserve(entry.channels.size());
    for (const std::unique_ptr<AudioChannel>& channel : entry.channels) walk.push_back(channel.get());
    bool removed = false;
    for (AudioChannel* channel : walk) {
        if (channel->removed) {
            removed = true;
            continue;
        }
        const bool alive = channel->Update(now);
        // The callback released this sound; its channels are already closed and nothing is left to
        // do.
        if (entry.removed) return;
        if (channel->removed) {
            removed = true;
            continue;
        }
        if (alive) continue;
        // Searched for again, as the callback may have shifted the positions.
        auto it =
            std::find_if(entry.channels.begin(), entry.channels.end(),
                         [channel](const std::unique_ptr<AudioChannel>& c) { return c.get() == channel; });
        if (it != entry.channels.end()) {
            std::unique_ptr<AudioChannel> owned = std::move(*it);
            entry.channels.erase(it);
            DiscardChannel(std::move(owned));
        }
        removed = true;
    }
    // A finished fade pauses its channel without removing it, so entries that are fading are
    // recomputed on every update.
    if (removed || entry.pausedByFade) {
        RecomputeEntryState(entry);
        if (entry.pausedByFade && entry.state != kPlaying) {
            entry.pausedByFade = false;
            // Paused at the end of its fade; with every channel gone it is over.
            entry.state = entry.channels.empty() ? kStopped : kPaused;
        }
    }
}

void AudioManager::Update() {
    // Keeps a callback that leads back here from starting a second walk, whose end would free what
    // the first still uses.
    if (mUpdating) return;
    if (mState != kPlaying) {
        SetUpdaterPaused(true);
        return;
    }
    // Read once, so that all sounds in this update are measured against the same time.
    const uint32_t now = Now();
    mUpdating = true;
    std::vector<SoundEntry*> walk;
    walk.reserve(mLoaded.size());
    for (const std::unique_ptr<SoundEntry>& entry : mLoaded) walk.push_back(entry.get());
    // An earlier sound's callback may have released this one; the entry's memory is still held, so
    // its flag can be read.
    for (SoundEntry* entry : walk)
        if (!entry->removed) UpdateEntry(*entry, now);
    mUpdating = false;
    // The walk is over and its raw pointers are no longer used, so what was removed during it can
    // be freed.
    mDeadChannels.clear();
    mDeadEntries.clear();
    // Sounds that callbacks started during this update count as playing, so
    // the updater stays on for their own end callbacks.
    if (mState == kPlaying && !AnyEntryIn(kPlaying)) mState = mLoaded.empty() ? kStopped : kPaused;
}

}  // namespace zvlib

/*
 * Turns a sound name into a loadable asset and plays it. GetSound finds or makes the TSound,
 * loading runs Process to create the data source, and Play builds an instance on it, starts it and
 * passes it to the sound manager. mSource is read and replaced under mSourceMutex, so one thread
 * may load while another asks for the source.
 */
#include "core/sound/TSound.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/TAssetManager.h"
#include "core/sound/TSoundDataSource.h"
#include "core/sound/TSoundInstance.h"
#include "core/sound/TSoundManager.h"

namespace VO50 {

TSound::TSound(const str& file, int group, bool inMemory) : mGroup(group), mFile(file), mInMemory(inMemory) {}

TSound::~TSound() = default;

TTypeId TSound::TypeId() {
    return reinterpret_cast<TTypeId>(&TSound::TypeId);
}

bool TSound::Process() {
    std::shared_ptr<TSoundDataSource> source = CreateSoundDataSource(mFile, !mInMemory);
    if (!source) {
        WriteLog(str::Format("TSound Loader: No valid sound file found: %s", mFile.CStr()));
        return false;
    }
    // Taken only after the source has been created, so GetDataSource does not wait while the file
    // is opened.
    std::lock_guard<std::mutex> hold(mSourceMutex);
    mSource = std::move(source);
    return true;
}

void TSound::LoadNow() {
    if (TAssetManager::Instance()) {
        LoadIfNotLoaded();
        return;
    }
    // With no asset manager to do the loading, Process runs on the calling thread and its result
    // sets the state here.
    SetState(Process() ? kLoaded : kFailed);
}

std::shared_ptr<TSoundDataSource> TSound::GetDataSource() const {
    std::lock_guard<std::mutex> hold(mSourceMutex);
    return mSource;
}

float TSound::GetDuration() {
    if (GetState() == kNotLoaded && !GetDataSource()) LoadNow();
    if (GetState() == kFailed) return 0.0f;
    std::shared_ptr<TSoundDataSource> source = GetDataSource();
    return source ? static_cast<float>(source->GetDuration()) : 0.0f;
}

std::shared_ptr<TSoundInstance> TSound::Play(bool loop, float fadeIn) {
    if (GetState() == kNotLoaded) LoadNow();
    // Any state but loaded gives an empty pointer; a load still under way is not waited for.
    if (GetState() != kLoaded || !GetDataSource()) return {};
    // Needs the sound to be owned by a shared_ptr already; the instance receives that ownership.
    auto self = std::static_pointer_cast<TSound>(shared_from_this());
    auto instance = std::make_shared<TSoundInstance>(self, loop);
    instance->AttachSpooler();
    TSoundManager* manager = TSoundManager::Instance();
    instance->SetMixVolume(manager ? manager->GetGroupVolume(mGroup) : 1.0f);
    instance->Start(fadeIn);
    if (manager) manager->AddInstance(instance);
    return instance;
}

int DurationToMilliseconds(double seconds) {
    const double ms = seconds * 1000.0;
    // Negated so that NaN gives 0 too. The upper bound is tested before the cast, which is
    // undefined for values an int cannot hold.
    if (!(ms > 0.0)) return 0;
    if (ms >= double(INT_MAX)) return INT_MAX;
    return static_cast<int>(ms);
}

std::shared_ptr<TSound> GetSound(const str& name, bool loadNow) {
    if (name.IsEmpty()) return {};
    const std::string text = name.CStr();
    std::string base = text;
    int group = 0;
    bool inMemory = false;
    // Options follow the question mark: "door?group=3&inmemory" gives base "door", group 3 and
    // inMemory true. A group that is no number becomes 0.
    const size_t question = text.find('?');
    if (question != std::string::npos) {
        base = text.substr(0, question);
        const size_t at = text.find("group=");
        if (at != std::string::npos) group = std::atoi(text.c_str() + at + 6);
        inMemory = text.find("inmemory") != std::string::npos;
    }

    TAssetManager* assets = TAssetManager::Instance();
    if (assets) {
        // Another kind of asset under the name counts as no sound.
        std::shared_ptr<TAsset> cached = assets->FindAsset(name);
        if (cached && cached->IsKindOf(TSound::TypeId())) {
            auto sound = std::static_pointer_cast<TSound>(cached);
            if (loadNow && sound->GetState() == TAsset::kNotLoaded) sound->LoadNow();
            return sound;
        }
    }

    const str file = ResolveSoundFile(str(base.c_str()));
    if (file.IsEmpty()) return {};
    auto sound = std::make_shared<TSound>(file, group, inMemory);
    // Stored under the full name, options included, so one file asked for with two different
    // groups gives two sounds.
    if (assets) assets->AddAsset(name, sound, false);
    if (loadNow)
        sound->LoadNow();
    else
        sound->QueueLoad(false);
    return sound;
}

void RegisterSoundAssetLoaders() {
    for (const char* extension : {"ogg", "spx"})
        TAssetManager::RegisterLoader(
            extension, [](const str& file) -> std::shared_ptr<TAsset> { return GetSound(file, false); });
}

TSoundCallBack::~TSoundCallBack() {
    // Keeps the manager from holding a pointer to a destroyed callback; once the manager is gone
    // there is nothing to remove.
    if (TSoundManager* manager = TSoundManager::Instance()) manager->RemoveCallBack(this);
}

}  // namespace VO50

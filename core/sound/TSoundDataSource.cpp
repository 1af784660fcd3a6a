/*
 * Turns a sound name into a data source by way of a table from extension to builder. The free
 * functions pass their calls to the one process-wide registry, and the registry copies the table
 * under its mutex before it searches, so builders and file checks run with the mutex free.
 * Builders are held as plain pointers and must outlive their last use here.
 */
#include "core/sound/TSoundDataSource.h"

#include <string>

#include "core/foundation/TFile.h"

namespace VO50 {

void TSoundDataSourceRegistry::Register(const str& extension, TSoundDataSourceBuilder* builder) {
    std::lock_guard<std::mutex> hold(mMutex);
    mBuilders[extension] = builder;
}

TSoundDataSourceBuilder* TSoundDataSourceRegistry::Find(const str& extension) const {
    std::lock_guard<std::mutex> hold(mMutex);
    auto it = mBuilders.find(extension);
    return it == mBuilders.end() ? nullptr : it->second;
}

bool TSoundDataSourceRegistry::IsEmpty() const {
    std::lock_guard<std::mutex> hold(mMutex);
    return mBuilders.empty();
}

std::map<str, TSoundDataSourceBuilder*> TSoundDataSourceRegistry::Snapshot() const {
    std::lock_guard<std::mutex> hold(mMutex);
    return mBuilders;
}

std::shared_ptr<TSoundDataSource> TSoundDataSourceRegistry::Create(const str& name, bool stream) const {
    const std::map<str, TSoundDataSourceBuilder*> builders = Snapshot();
    auto own = builders.find(SoundFileExtension(name));
    // A registered extension settles the matter, even when its builder is null or cannot open the
    // file; the other extensions are then not tried.
    if (own != builders.end()) return own->second ? own->second->Create(name, stream) : nullptr;
    for (const auto& [extension, builder] : builders) {
        const str candidate = name + str(".") + extension;
        if (builder && FileExists(candidate)) return builder->Create(candidate, stream);
    }
    return nullptr;
}

str TSoundDataSourceRegistry::Resolve(const str& name) const {
    if (FileExists(name)) return name;
    for (const auto& entry : Snapshot()) {
        const str candidate = name + str(".") + entry.first;
        if (FileExists(candidate)) return candidate;
    }
    return str();
}

str SoundFileExtension(const str& name) {
    const std::string text = name.CStr();
    // The last dot counts wherever it stands: "a.b/door" gives "b/door", and "door." gives the
    // empty string.
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos) return str();
    return str(text.substr(dot + 1).c_str());
}

void RegisterSoundDataSource(const str& extension, TSoundDataSourceBuilder* builder) {
    GetSoundDataSourceRegistry().Register(extension, builder);
}

std::shared_ptr<TSoundDataSource> CreateSoundDataSource(const str& name, bool stream) {
    return GetSoundDataSourceRegistry().Create(name, stream);
}

str ResolveSoundFile(const str& name) {
    return GetSoundDataSourceRegistry().Resolve(name);
}

}  // namespace VO50

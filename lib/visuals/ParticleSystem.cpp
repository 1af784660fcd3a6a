/*
 * Keeps the recipe of a particle effect (script, data vectors, node creators, named nodes) apart
 * from the engine system that runs it, so the system can be built, reset or released and built
 * again. Build hands the recipe to the system and loads the script last. Later changes travel
 * through the vectors, which the system reads by pointer, or through global numbers of its script.
 */
#include "lib/visuals/ParticleSystem.h"

#include <cstring>

#include "core/foundation/Log.h"
#include "core/particles/TLuaParticleSystem.h"
#include "core/script/lua/TScript.h"
#include "lib/visuals/ParticleNodes.h"

namespace zvlib {

using namespace VO50;

ParticleSystem::ParticleSystem(const str& script, TParticleRenderer* renderer, bool defaultVectors)
    : mRenderer(renderer), mScript(script) {
    if (defaultVectors) {
        AddVector("dAlpha", 1);
        AddVector("dLocus", 2);
    }
}

ParticleSystem::~ParticleSystem() {
    // The system goes before the vectors it reads.
    mSystem.reset();
}

void ParticleSystem::CreateSystem() {
    // A new engine system comes with its script reset: a second reset
    // would only make its script state and parse its library again.
    mSystem = std::make_shared<TLuaParticleSystem>(mRenderer);
    // Cleared after the old system has been let go, since that system could still read the
    // replaced vectors.
    mReplaced.clear();
}

void ParticleSystem::Build(bool reset) {
    if (!mSystem) {
        CreateSystem();
    } else if (reset) {
        mSystem->ResetScript();
        mReplaced.clear();
    }
    // Registration comes before LoadScript so that the script finds these names when it runs.
    for (const auto& [name, vector] : mVectors) mSystem->AddDataMember(name, vector.get());
    for (const auto& [name, creator] : mCreators) mSystem->RegisterFunctionType(name, creator);
    for (const auto& [name, function] : mNamedFunctions) mSystem->AddNamedFunction(name, function);
    mNamedFunctions.clear();
    if (!mSystem->LoadScript(mScript))
        WriteLog(str::Format("ParticleSystem: the particle script %s did not load", mScript.CStr()));
}

// The system learns of the new vector at the next Build. Until then it goes on reading the one it
// was given, so values set under this name do not reach it yet.
bool ParticleSystem::AddVector(const str& name, int components) {
    if (components < 1 || components > ParticleVector::kMaxComponents) {
        WriteLog(str::Format("ParticleSystem::AddVector: '%s' refused: %d components (a vector holds 1 to 4)",
                             name.CStr(), components));
        return false;
    }
    auto vector = std::make_shared<ParticleVector>();
    vector->SetComponentCount(components);
    std::shared_ptr<ParticleVector>& slot = mVectors[name];
    // Dropping the old vector here could leave the system with a dangling pointer.
    if (slot) mReplaced.push_back(slot);
    slot = vector;
    return true;
}

bool ParticleSystem::SetVectorComponent(const str& name, int index, float value) {
    ParticleVector* vector = GetVector(name);
    if (!vector) {
        WriteLog(
            str::Format("ParticleSystem::SetVectorComponent: there is no data vector '%s'", name.CStr()));
        return false;
    }
    if (index < 0 || index >= vector->GetComponentCount()) {
        WriteLog(str::Format("ParticleSystem::SetVectorComponent: '%s' has no component %d (it has %d)",
                             name.CStr(), index, vector->GetComponentCount()));
        return false;
    }
    vector->values[index] = value;
    return true;
}

ParticleVector* ParticleSystem::GetVector(const str& name) const {
    auto it = mVectors.find(name);
    return it != mVectors.end() ? it->second.get() : nullptr;
}

// A valid call writes directly. A refused one goes to the overload taking a str, which repeats the
// checks and writes the log line.
bool ParticleSystem::SetVectorComponent(const char* name, int index, float value) {
    ParticleVector* vector = name ? GetVector(name) : nullptr;
    // Refusals say so as for a name given as a string.
    if (!vector || index < 0 || index >= vector->GetComponentCount())
        return SetVectorComponent(str(name), index, value);
    vector->values[index] = value;
    return true;
}

ParticleVector* ParticleSystem::GetVector(const char* name) const {
    if (!name) return nullptr;
    const size_t length = std::strlen(name);
    // A handful of vectors: a walk compares fewer bytes than a string costs.
    for (const auto& [key, vector] : mVectors)
        if (size_t(key.ByteLength()) == length && std::memcmp(key.CStr(), name, length) == 0)
            return vector.get();
    return nullptr;
}

void ParticleSystem::SetScriptNumber(const str& name, double value) {
    if (mSystem && mSystem->GetScript()) mSystem->GetScript()->SetGlobalNumber(name, value);
}

double ParticleSystem::GetScriptNumber(const str& name) const {
    return mSystem && mSystem->GetScript() ? mSystem->GetScript()->GetGlobalNumber(name) : 0.0;
}

// The vectors and creators stay, so the next Build can register them in a new system. The replaced
// vectors go after the system that may read them.
void ParticleSystem::ReleaseSystem() {
    mSystem.reset();
    mReplaced.clear();
}

}  // namespace zvlib

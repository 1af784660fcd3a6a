#pragma once

#include <map>
#include <memory>
#include <vector>

#include "core/foundation/str.h"
#include "core/particles/TParticleFunction.h"

namespace VO50 {
class TLuaParticleSystem;
class TParticleRenderer;
}  // namespace VO50

namespace zvlib {

using VO50::str;

class ParticleVector;

// One engine particle system and what to register in it each time it is
// (re)built: data vectors (settable values the script reads by name), node
// creators and shared node instances under the names its script calls.
// Game code feeds running effects through the data vectors and script
// numbers. The engine system reads the vectors through plain pointers:
// keep the wrapper alive while anything draws or updates its system.
// Main thread only.
class ParticleSystem {
public:
    // renderer: the engine renderer to use, or null for the system's own.
    // defaultVectors adds "dAlpha" (1 component) and "dLocus" (2).
    ParticleSystem(const str& script, VO50::TParticleRenderer* renderer, bool defaultVectors);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Null before the first build.
    std::shared_ptr<VO50::TLuaParticleSystem> GetSystem() const { return mSystem; }
    // A new engine system on the renderer, its script reset.
    void CreateSystem();
    // Makes the system (or, with reset, resets its script), registers the
    // vectors, creators and named functions in name order (named functions
    // once: the map is emptied), then runs the script.
    void Build(bool reset);

    // A vector of 1 to 4 components, all 0, replacing one of that name.
    // Other counts are refused with a log line (false).
    bool AddVector(const str& name, int components);
    // Component index (0-based) of the named vector. An unknown name or an
    // index outside the vector's components is refused with a log line.
    bool SetVectorComponent(const str& name, int index, float value);
    ParticleVector* GetVector(const str& name) const;
    // The same by a name in plain text, which owners pass every frame: no
    // string is made for it.
    bool SetVectorComponent(const char* name, int index, float value);
    ParticleVector* GetVector(const char* name) const;
    // A global number of the system's script; nothing before the build.
    void SetScriptNumber(const str& name, double value);
    // A global number of the system's script; 0 without a system.
    double GetScriptNumber(const str& name) const;
    // Lets the engine system go (an effect that has died out); the next
    // Build makes a new one.
    void ReleaseSystem();

    // Filled by the owner before a build.
    std::map<str, VO50::TParticleFunctionCreator>& Creators() { return mCreators; }
    std::map<str, std::shared_ptr<VO50::TParticleFunction>>& NamedFunctions() { return mNamedFunctions; }
    const str& GetScript() const { return mScript; }

private:
    VO50::TParticleRenderer* mRenderer;
    str mScript;
    std::shared_ptr<VO50::TLuaParticleSystem> mSystem;
    std::map<str, std::shared_ptr<ParticleVector>> mVectors;
    std::map<str, VO50::TParticleFunctionCreator> mCreators;
    std::map<str, std::shared_ptr<VO50::TParticleFunction>> mNamedFunctions;
    // Vectors replaced while the system may still read them; let go when
    // its data members are dropped.
    std::vector<std::shared_ptr<ParticleVector>> mReplaced;
};

}  // namespace zvlib

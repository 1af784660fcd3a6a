#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/particles/TParticleFunction.h"

struct lua_State;

namespace VO50 {

class TMersenneTwister;
class TParticleCollection;
class TParticleProgram;
class TParticleRenderer;
class TScript;
class TScriptCode;
class TTexture;
struct TDrawSpec;
struct TParticleScriptHost;

// One particle effect: a Lua script that describes it, a pool of particle
// records, a renderer and two compiled streams (the init stream, run once on
// each new particle, and the animation stream, run on every live particle
// at every update). Lua runs once per frame (the script's Update); all
// per-particle work runs compiled.
//
// Owners construct it, optionally add data members, function types and
// named functions after ResetScript, LoadScript a script, then per frame
// Update with the elapsed milliseconds and Draw inside a 2D block.
//
// With the setting "lpsonescript" every system shares one Lua state. The
// state's native functions reach a system only through the "current"
// pointer of that state, set when a system enters Lua and cleared when it
// is deleted, so a shared script never calls into a deleted system.
//
// Records: every Allocate must come before SetNumParticles, and a record
// holds at most 255 floats; a script that asks otherwise is refused with a
// log line. Main thread only.
class TLuaParticleSystem {
public:
    static constexpr int kArgumentPoolBytes = 1024;
    static constexpr int kMaxFloatsPerParticle = 255;
    // SetNumParticles refuses more (a script's number is outside data).
    static constexpr int kMaxParticles = 1 << 20;

    // Null makes (and owns) a T2dParticleRenderer.
    explicit TLuaParticleSystem(TParticleRenderer* renderer = nullptr);
    virtual ~TLuaParticleSystem();
    TLuaParticleSystem(const TLuaParticleSystem&) = delete;
    TLuaParticleSystem& operator=(const TLuaParticleSystem&) = delete;

    // Lua text, or a ".lua" file searched in its own folder and "fx/".
    // False for a missing file or one that does not compile.
    virtual bool LoadScript(const str& script);
    // Runs the script's Update with the seconds, then animates. Once the
    // script watch has stopped the Update, the effect ends: no particles,
    // done, and its script is not run again.
    virtual void Update(int elapsedMs);

    // Back to the state after construction: streams, members, storage and
    // data members dropped; function types and named functions stay.
    void ResetScript();

    // Draws the live particles at the position through the renderer, with
    // the draw factor as the alpha factor. Inside a 2D block.
    void Draw(const TVec3* position);
    // The same at the spec's translation, with the spec's alpha times the
    // factor as the alpha factor.
    void Draw(const TDrawSpec& spec, float factor = 1.0f);

    int GetParticleCount() const;
    bool IsDone() const { return mDone; }
    void Done() { mDone = true; }

    // A data member: a function evaluated whenever a stream reads the Lua
    // global of that name. Returns its index (-n); the caller keeps it alive
    // as long as the system.
    int AddDataMember(const str& name, TParticleFunction* function);
    // Makes the creator available under a command name, with a Lua function
    // of that name that builds the command.
    void RegisterFunctionType(const str& name, TParticleFunctionCreator creator);
    // One instance shared by every instruction that names the command.
    void AddNamedFunction(const str& name, const std::shared_ptr<TParticleFunction>& function);
    // A new node of the command, the named instance, or empty (with a Lua
    // alert "Type not found: <name>").
    std::shared_ptr<TParticleFunction> CreateFunction(const str& name);

    // --- for the Lua glue and the nodes ---------------------------------------
    TParticleFunction* GetDataMember(int n) const;
    int GetDataMemberCount() const { return int(mDataMembers.size()); }
    TParticleRenderer* GetRenderer() const { return mRenderer; }
    TParticleCollection* GetCollection() const { return mCollection.get(); }
    TScript* GetScript() const { return mScript; }
    int GetFloatsPerParticle() const { return mFloatsPerParticle; }
    const std::vector<TParticleInstruction>& GetInitStream() const { return mInitStream; }
    const std::vector<TParticleInstruction>& GetAnimStream() const { return mAnimStream; }
    float GetSpawnAccumulator() const { return mSpawnAccumulator; }
    // Its number in the shared state ("Update<n>"); 0 without sharing.
    int GetSystemIndex() const { return mSystemIndex; }
    float GetDrawFactor() const { return mDrawFactor; }
    void SetDrawFactor(float factor) { mDrawFactor = factor; }

    // The Lua functions of a system (ParticleScriptFunctions.cpp binds them).
    void SetNumParticles(int n);
    void SetTexture(const str& name);
    void CreateParticles(float n);
    // A member userdata on the Lua stack, or nil when refused.
    int Allocate(lua_State* L);
    int CompileParam(lua_State* L);
    void AccumulateInitStream();
    void AccumulateAnimStream();
    void SetRendererOption(const str& key, float x, float y, float z, float w);

    // The particle generator; null while no system lives.
    static TMersenneTwister* GetRandom();
    // Tests: seed the generator with this word (now and whenever it is made
    // again) instead of a fresh GUID; empty goes back to GUIDs.
    static void SetRandomSeed(std::optional<uint32_t> seed);
    // Tests and benchmarks: off runs every stream one particle at a time,
    // as written, instead of a step at a time over batches where the stream
    // allows it (TParticleProgram). The results are the same. On by default.
    static void SetBatchEvaluation(bool on);
    // Whether the stream runs in batches now (compiling it if it changed).
    bool IsInitStreamBatched();
    bool IsAnimStreamBatched();

private:
    void EndStopped();
    void Animate(int elapsedMs);
    // True when a new state was made (the library then runs in it).
    bool MakeScript();
    void RunChunk(const char* text, size_t length, const char* chunkName);
    void DefineCommandWrapper(const str& name);
    void PushMember(lua_State* L, int index, int size);
    void BuildEvaluation(TParticleContext& context, uint32_t elapsedMs) const;

    // A stream compiled for batches: made again when the stream or the
    // records change.
    struct Compiled {
        Compiled();
        ~Compiled();
        std::unique_ptr<TParticleProgram> program;
        bool stale = true;
        bool usable = false;
    };
    TParticleProgram* ProgramFor(Compiled& compiled, std::vector<TParticleInstruction>& stream,
                                 const TParticleContext& layout);

    bool mOwnsRenderer = false;
    TParticleRenderer* mRenderer = nullptr;
    std::unique_ptr<TParticleCollection> mCollection;
    TScript* mScript = nullptr;
    TParticleScriptHost* mHost = nullptr;  // the script's host: mOwnHost, or the shared one
    std::unique_ptr<TParticleScriptHost> mOwnHost;
    int32_t mSystemIndex = 0;
    bool mSharing = false;  // "lpsonescript" as read at construction
    str mUpdateName;        // the Lua function Update calls
    bool mUsesSharedScript = false;
    std::shared_ptr<TScriptCode> mScriptCode;
    str mScriptFolder;
    std::unique_ptr<float[]> mStorage;
    int mFloatsPerParticle = 0;
    std::vector<uint8_t> mMemberSizes;
    std::vector<TParticleFunction*> mDataMembers;
    std::map<str, TParticleFunctionCreator> mFunctionTypes;
    std::map<str, std::shared_ptr<TParticleFunction>> mNamedFunctions;
    uint8_t mArgumentPool[kArgumentPoolBytes] = {};
    int mArgumentPoolOffset = 0;
    std::vector<TParticleInstruction> mInitStream;
    std::vector<TParticleInstruction> mAnimStream;
    std::vector<TParticleInstruction> mCompileList;
    Compiled mInitProgram;
    Compiled mAnimProgram;
    bool mCompileFailed = false;  // the statement being compiled is dropped
    float mDrawFactor = 1.0f;
    bool mDone = false;
    // Its script was stopped by the script watch: it runs no more, and the
    // effect has ended.
    bool mStopped = false;
    // The file of its script, for its lines; empty for a text.
    str mScriptName;
    float mSpawnAccumulator = 0.0f;
};

}  // namespace VO50

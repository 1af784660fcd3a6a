/*
 * Runs particle effects written as Lua scripts. CompileParam turns script values into instructions
 * in postfix order, and the two Accumulate methods move a finished statement into the init or the
 * anim stream. CreateParticles runs the init stream over new records and Animate runs the anim
 * stream over live ones, through a batch program where the stream compiles to one and otherwise
 * particle by particle. Members have to be allocated before SetNumParticles lays out the records.
 * The random generator and the optional shared Lua state belong to the process and go with the
 * last system that uses them.
 */
#include "core/particles/TLuaParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "core/foundation/Log.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/Settings.h"
#include "core/foundation/TAssetManager.h"
#include "core/foundation/TFile.h"
#include "core/foundation/TMersenneTwister.h"
#include "core/foundation/TThread.h"
#include "core/particles/ParticleFunctions.h"
#include "core/particles/ParticleLibrary.h"
#include "core/particles/ParticleScriptFunctions.h"
#include "core/particles/TParticleCollection.h"
#include "core/particles/TParticleProgram.h"
#include "core/particles/TParticleRenderer.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TTexture.h"
#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TScript.h"
#include "core/script/lua/TScriptCode.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50 {

namespace {

// Process-wide state of all systems.
std::unique_ptr<TMersenneTwister> gRandom;
// Outlives the generator: a generator made later starts from this seed too. Empty means a fresh
// seed each time.
std::optional<uint32_t> gRandomSeed;
int gLiveSystems = 0;
TScript* gSharedScript = nullptr;
// Counts the systems on the shared state. The one that brings it to 0 deletes the state.
int gSharedUsers = 0;
// Counts up and is not handed back, so two systems in the shared state do not share an update
// name.
int32_t gNextSystemIndex = 0;
// Static, so the shared state's functions stay bound to a living host when the system that made
// the state is deleted.
TParticleScriptHost gSharedHost;
bool gBatchEvaluation = true;

void SeedRandom(TMersenneTwister& random) {
    if (gRandomSeed) {
        random.Seed(*gRandomSeed);
        return;
    }
    // Without a fixed seed, the four words of a new GUID are the key, so runs differ.
    unsigned guid[4];
    CreateGuid(guid);
    const uint32_t key[4] = {guid[0], guid[1], guid[2], guid[3]};
    random.SeedArray(key, 4);
}

struct Command {
    const char* name;
    TParticleFunctionCreator creator;
};

// Reached through CreateValue by the library's metatables.
const Command kOperators[] = {
    {"assign", &FAssign::Create},
    {"lt", &FLt::Create},
    {"le", &FLe::Create},
    {"add", &FAdd::Create},
    {"unm", &FUnm::Create},
    {"mul", &FMul::Create},
    {"div", &FDiv::Create},
    {"sub", &FSub::Create},
    {"index", &FIndex::Create},
    {"vindex", &FVIndex::Create},
    {"newindex", &FNewIndex::Create},
};

// With a Lua function of the same name each, in this order.
const Command kFunctions[] = {
    {"fTimeScale", &FTimeScale::Create},
    {"fAge", &FAge::Create},
    {"fPick", &FPick::Create},
    {"fSelect", &FSelect::Create},
    {"fFade", &FFade::Create},
    {"fHsl", &FHSL::Create},
    {"fOpenCycle", &FOpenCycle::Create},
    {"fClosedCycle", &FClosedCycle::Create},
    {"fAlpha", &FAlpha::Create},
    {"fDebug", &FDebug::Create},
    {"fDistance", &FDistance::Create},
    {"f2dRadius", &F2dRadius::Create},
    {"f2dRotation", &F2dRotation::Create},
    {"fVec", &FVec::Create},
    {"fRange", &FRange::Create},
    {"fExpire", &FExpire::Create},
    {"fLess", &FLt::Create},
    {"fLessEqual", &FLe::Create},
};

// The wrapper takes the command name as a value: no name can become code.
const char kCommandWrapper[] = "local name = ...\nreturn function(...) return CreateValue(name, {...}) end";

// The particle library compiled once: each new script state loads its
// bytes instead of parsing its text again. Empty when it did not compile (the
// text is run then, and reports its error).
const std::string& ParticleLibraryCode(lua_State* L) {
    static std::once_flag once;
    static std::string code;
    std::call_once(once, [L] {
        const int top = lua_gettop(L);
        // The first caller's state only serves to parse and dump; the resulting bytes do not
        // depend on it afterwards.
        if (luaL_loadbuffer(L, kParticleLibraryText, kParticleLibraryTextLength, "particles.lua") == 0)
            lua_dump(
                L,
                [](lua_State*, const void* p, size_t size, void* out) {
                    // lua_dump hands over the code in pieces, so they are appended. Returning 0
                    // tells it to go on.
                    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
                    return 0;
                },
                &code);
        // Drops either the loaded function or the error message, whichever the load left.
        lua_settop(L, top);
    });
    return code;
}

// Keeps the low eight bits of the whole part: 300 gives 44. NaN gives 0, and the clamp keeps the
// cast to int defined.
int Truncated8(double v) {
    if (!(v == v)) return 0;
    return int(std::clamp(v, -1.0e9, 1.0e9)) & 0xFF;
}

}  // namespace

// ------------------------------------------------------------------ lifecycle

TLuaParticleSystem::TLuaParticleSystem(TParticleRenderer* renderer)
    : mOwnsRenderer(renderer == nullptr),
      mRenderer(renderer ? renderer : new T2dParticleRenderer()),
      mCollection(std::make_unique<TParticleCollection>()),
      mOwnHost(std::make_unique<TParticleScriptHost>()) {
    // The first live system makes the generator; the destructor of the last one deletes it.
    if (!gRandom) {
        gRandom = std::make_unique<TMersenneTwister>();
        SeedRandom(*gRandom);
    }
    ++gLiveSystems;
    // Read once: a system never moves between its own state and the shared one.
    mSharing = IsSettingTrue(SettingKeys::kLpsOneScript);
    if (mSharing) mSystemIndex = gNextSystemIndex++;
    // In a shared state the scripts would overwrite each other's Update, so each system calls its
    // own copy, such as Update3, which LoadScript stores.
    mUpdateName = mSharing ? str::Format("Update%d", mSystemIndex) : str("Update");
    // Comes last because it needs the renderer, the host and the choice of state made above.
    ResetScript();
}

TLuaParticleSystem::~TLuaParticleSystem() {
    // Another system may have run in the shared state since; its pointer has to stay.
    if (mHost && mHost->current == this) mHost->current = nullptr;
    if (--gLiveSystems == 0) gRandom.reset();
    if (mUsesSharedScript) {
        if (--gSharedUsers == 0) {
            delete gSharedScript;
            gSharedScript = nullptr;
        } else if (gSharedScript) {
            // Removes the last global name for this system's update function, so that the full
            // collection below can free it and what only it referred to.
            gSharedScript->DoLuaString(str::Format("Update%d=nil", mSystemIndex));
            if (lua_State* L = gSharedScript->GetOwnState()) lua_gc(L, LUA_GCCOLLECT, 0);
        }
    } else {
        delete mScript;
    }
    mScript = nullptr;
    // The collection holds a plain pointer into the storage, so it is emptied before the storage
    // is freed.
    mCollection->Reset();
    mStorage.reset();
    if (mOwnsRenderer) delete mRenderer;
}

TMersenneTwister* TLuaParticleSystem::GetRandom() {
    return gRandom.get();
}

void TLuaParticleSystem::SetRandomSeed(std::optional<uint32_t> seed) {
    gRandomSeed = seed;
    // A seed takes effect at once on a living generator; clearing the seed matters only for the
    // next one made.
    if (gRandom && seed) gRandom->Seed(*seed);
}

void TLuaParticleSystem::SetBatchEvaluation(bool on) {
    gBatchEvaluation = on;
}

// Defaulted here, where TParticleProgram is a complete type and can be destroyed.
TLuaParticleSystem::Compiled::Compiled() = default;
TLuaParticleSystem::Compiled::~Compiled() = default;

// Answers the batch program for a stream, or null when batches are off, the stream is empty or it
// does not compile to one; callers then run it one particle at a time. It recompiles when the
// stream has changed or the program no longer fits the member layout. The usable flag remembers a
// refusal, so an unchanged stream that still fits is not tried again each frame.
TParticleProgram* TLuaParticleSystem::ProgramFor(Compiled& compiled,
                                                 std::vector<TParticleInstruction>& stream,
                                                 const TParticleContext& layout) {
    if (!gBatchEvaluation || stream.empty()) return nullptr;
    if (!compiled.program) compiled.program = std::make_unique<TParticleProgram>();
    if (compiled.stale || !compiled.program->Fits(layout)) {
        compiled.usable = compiled.program->Compile(stream, this, layout);
        compiled.stale = false;
    }
    return compiled.usable ? compiled.program.get() : nullptr;
}

bool TLuaParticleSystem::IsInitStreamBatched() {
    // Asks through ProgramFor, so the question may itself compile the stream. The layout needs no
    // record.
    TParticleContext layout;
    BuildEvaluation(layout, 0);
    return ProgramFor(mInitProgram, mInitStream, layout) != nullptr;
}

bool TLuaParticleSystem::IsAnimStreamBatched() {
    TParticleContext layout;
    BuildEvaluation(layout, 0);
    return ProgramFor(mAnimProgram, mAnimStream, layout) != nullptr;
}

bool TLuaParticleSystem::MakeScript() {
    // Joining an existing shared state returns false: its library is loaded already and must not
    // be run again by the caller.
    if (mSharing && gSharedScript) {
        // ResetScript may come here again for the same system, which still counts as one user.
        if (!mUsesSharedScript) ++gSharedUsers;
        mUsesSharedScript = true;
        mScript = gSharedScript;
        mHost = &gSharedHost;
        return false;
    }
    // A state of this system's own is replaced, so the old one goes first. The shared one is not
    // this system's to delete.
    if (!mUsesSharedScript) {
        delete mScript;
        mScript = nullptr;
    }
    auto* script = new TScript();
    lua_State* L = script->GetOwnState();
    if (L) {
        // Opened in a protected call with the library's name as its argument, so that a failure is
        // logged instead of ending in Lua's panic handler.
        lua_pushcfunction(L, luaopen_math);
        lua_pushliteral(L, "math");
        if (lua_pcall(L, 1, 0, 0) != 0) {
            WriteLog(str::Format("Particle script: the math library did not open: %s",
                                 DescribeValue(L, -1).CStr()));
            lua_pop(L, 1);
        }
        if (IsNoJitSet()) DisableJit(L);
        // PushMember looks this table up by name for the metatable of each member, so it has to
        // exist before members are made.
        lua_newtable(L);
        lua_setfield(L, LUA_GLOBALSINDEX, "ParticleMemberMT");
        RegisterParticleRandomFunctions(L);
    }
    mScript = script;
    if (mSharing) {
        gSharedScript = script;
        ++gSharedUsers;
        mUsesSharedScript = true;
        mHost = &gSharedHost;
    } else {
        mHost = mOwnHost.get();
    }
    return true;
}

// Takes source text or precompiled bytes, since luaL_loadbuffer accepts both. A load or run error
// is logged and goes no further, and the stack returns to its height on entry.
void TLuaParticleSystem::RunChunk(const char* text, size_t length, const char* chunkName) {
    lua_State* L = mScript ? mScript->GetState() : nullptr;
    if (!L) return;
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, text, length, chunkName) != 0 || mScript->RunFunction(0, 0) != 0)
        WriteLog(str::Format("Particle script %s failed: %s", chunkName, DescribeValue(L, -1).CStr()));
    lua_settop(L, top);
}

void TLuaParticleSystem::ResetScript() {
    // The pool can start over because both streams and the compile list, whose instructions point
    // into it, are emptied here as well.
    mArgumentPoolOffset = 0;
    mCompileList.clear();
    mCompileFailed = false;
    mAnimStream.clear();
    mInitStream.clear();
    // The programs were compiled from the streams just cleared.
    mInitProgram.stale = true;
    mAnimProgram.stale = true;
    mDataMembers.clear();
    mMemberSizes.clear();
    mCollection->Reset();
    mStorage.reset();

    const bool madeState = MakeScript();
    lua_State* L = mScript ? mScript->GetOwnState() : nullptr;
    if (!L) return;
    // Set before any chunk runs: the renderer's init string calls Allocate, which raises a Lua
    // error without a current system.
    mHost->current = this;

    // Operators get a creator but no Lua global. The functions in the next line get both. Their
    // wrappers look up CreateValue only when called, so they can be defined before the library has
    // run.
    for (const Command& c : kOperators) mFunctionTypes[str(c.name)] = c.creator;
    for (const Command& c : kFunctions) RegisterFunctionType(str(c.name), c.creator);
    RegisterParticleSystemFunctions(L, mHost);
    if (madeState) {
        const std::string& code = ParticleLibraryCode(L);
        if (code.empty())
            RunChunk(kParticleLibraryText, kParticleLibraryTextLength, "particles.lua");
        else
            RunChunk(code.data(), code.size(), "particles.lua");
    }

    // The renderer's members are allocated first, from offset 0. It reads records by fixed
    // offsets, and CreateParticles copies its defaults to the start of each record.
    mFloatsPerParticle = 0;
    const str init = mRenderer->GetInitString();
    RunChunk(init.CStr(), size_t(init.ByteLength()), "TLuaParticleSystem ParticleRenderer init string");
}

// ------------------------------------------------------------------- running

bool TLuaParticleSystem::LoadScript(const str& script) {
    mSpawnAccumulator = 0.0f;
    lua_State* L = mScript ? mScript->GetState() : nullptr;
    if (!L) return false;
    mHost->current = this;

    // A string that contains ".lua" names a file; anything else is run as script text.
    if (!std::strstr(script.CStr(), ".lua")) {
        // Only a syntax error counts as a failed load. A script that stops with a run-time error
        // keeps what it set up until then, here and in the file branch.
        if (mScript->DoLuaString(script) == LUA_ERRSYNTAX) return false;
    } else {
        if (!FileExists(script)) return false;
        const char* text = script.CStr();
        const char* slash = std::strrchr(text, '/');
        // Keeps the trailing slash: "fx/rain/drops.lua" gives "fx/rain/", to which SetTexture can
        // append a name directly. A name without a slash gives an empty folder.
        mScriptFolder = slash ? str::FromBytes(text, int(slash - text + 1)) : str();
        mScriptName = script;
        str error;
        std::shared_ptr<TScriptCode> code = LoadScriptCode(script, mScriptFolder + "?;fx/?", &error);
        if (!code) {
            WriteLog(str::Format("Particle script %s does not compile: %s", text, error.CStr()));
            return false;
        }
        mScriptCode = code;
        const int top = lua_gettop(L);
        if (luaL_loadbuffer(L, code->GetCode(), size_t(code->GetByteCount()), text) != 0 ||
            mScript->RunFunction(0, 0) != 0)
            WriteLog(str::Format("Particle script %s failed: %s", text, DescribeValue(L, -1).CStr()));
        lua_settop(L, top);
    }
    // Saves the script's Update under this system's own name before the next script in the shared
    // state defines another.
    if (mSharing) mScript->DoLuaString(str::Format("Update%d=Update", mSystemIndex));
    mDone = false;
    return true;
}

void TLuaParticleSystem::Update(int elapsedMs) {
    // A script the watch stopped would take the limit again every frame.
    if (mStopped) return;
    // Animate casts the time to unsigned, where -1 would become 4294967295 milliseconds.
    elapsedMs = std::max(elapsedMs, 0);
    lua_State* L = mScript ? mScript->GetState() : nullptr;
    if (L && mHost) {
        mHost->current = this;
        // The script's Update (or this system's own in a shared state) with
        // the seconds; called directly, so a frame parses no text.
        const int top = lua_gettop(L);
        // Pushes the function, then the seconds above it (16 ms is 0.016), hence the test at index
        // -2. A script without an update function is skipped, and its particles still animate.
        RawGetGlobal(L, mUpdateName.CStr());
        lua_pushnumber(L, double(float(elapsedMs) / 1000.0f));
        if (lua_isfunction(L, -2) && mScript->RunFunctionUnlogged(1, 0) != 0) {
            // One line, with the script's name (its code may have no line
            // numbers); a stop said already (by the run this update is
            // part of) is not said again.
            const bool stopped = TScriptWatch::WasStopped();
            if (!stopped || TScriptWatch::ClaimStopLine())
                WriteLog(str::Format("Lua Error: %s\n\twhen running %s of %s%s", DescribeValue(L, -1).CStr(),
                                     mUpdateName.CStr(),
                                     mScriptName.IsEmpty() ? "a particle script" : mScriptName.CStr(),
                                     stopped ? "; the effect ends" : ""));
            if (stopped) EndStopped();
        }
        lua_settop(L, top);
    }
    // The call above may have ended the effect, so the flag is tested a second time.
    if (mStopped) return;
    Animate(elapsedMs);
}

// Ends the effect for good: later updates return at once, the particles go, and Done is called as
// it is when a script calls it.
void TLuaParticleSystem::EndStopped() {
    mStopped = true;
    mCollection->Reset();
    Done();
}

void TLuaParticleSystem::BuildEvaluation(TParticleContext& context, uint32_t elapsedMs) const {
    // The caller points data at a record before evaluating one particle; the batch path passes its
    // records separately.
    context.data = nullptr;
    // Points at the member list without copying it, so the context is valid only while no member
    // is added.
    context.sizes = const_cast<uint8_t*>(mMemberSizes.data());
    context.count = int32_t(mMemberSizes.size());
    context.capacity = context.count;
    context.offsets[0] = 0;
    // Running sums: sizes 2, 2, 1, 4, 1 give the offsets 0, 2, 4, 5, 9 and 10. The extra last
    // entry is the total.
    for (int32_t i = 0; i < context.count; ++i)
        context.offsets[i + 1] = context.offsets[i] + mMemberSizes[size_t(i)];
    context.dataCapacity = mFloatsPerParticle;
    context.elapsed = elapsedMs;
    context.alive = 1;
}

namespace {

// The evaluation stack of one batch of particles, on the call stack.
struct EvaluationStack {
    // The stack member points into these arrays, so the struct must stay where it was built and
    // not be copied. The floats start uninitialised; the sizes start at 0.
    float data[TParticleStack::kMaxFloats];
    uint8_t sizes[TParticleStack::kMaxEntries] = {};
    TParticleStack stack;

    EvaluationStack() {
        stack.data = data;
        stack.sizes = sizes;
        stack.count = TParticleStack::kMaxEntries;
        stack.capacity = TParticleStack::kMaxEntries;
        stack.dataCapacity = TParticleStack::kMaxFloats;
    }
};

}  // namespace

void TLuaParticleSystem::CreateParticles(float n) {
    if (mCollection->GetCapacity() == 0) return;
    // A count that is no number would stop spawning for good.
    if (!std::isfinite(n)) return;
    // Fractions carry over between calls. With 0.25 a call, the first spawns one particle and
    // leaves -0.75, the next three bring the sum to 0 and spawn none, and the fifth spawns again:
    // one particle for every four calls.
    mSpawnAccumulator += n;

    TParticleContext context;
    BuildEvaluation(context, 0);
    // The smaller of the two counts keeps the copy inside both the defaults and the record.
    const int defaults = std::min(mRenderer->GetFloatsPerParticle(), mFloatsPerParticle);
    const float* values = mRenderer->GetDefaults();
    auto take = [&]() -> float* {
        mSpawnAccumulator -= 1.0f;
        float* record = mCollection->TakeFree();
        if (!record) {
            // With no free record the rest of the count is dropped; otherwise it would pile up and
            // burst out once particles expire.
            mSpawnAccumulator = 0.0f;
            return nullptr;
        }
        // A record may be fresh memory or hold the values of an expired particle, so it is zeroed
        // before the renderer's defaults go over its start.
        std::fill(record, record + mFloatsPerParticle, 0.0f);
        if (values && defaults > 0) std::copy(values, values + defaults, record);
        return record;
    };

    if (TParticleProgram* program = ProgramFor(mInitProgram, mInitStream, context)) {
        // New particles a batch at a time: taken, initialised, then made live
        // in the order they were taken.
        float* records[TParticleProgram::kBatchSize];
        uint8_t alive[TParticleProgram::kBatchSize];
        bool full = false;
        while (mSpawnAccumulator > 0.0f && !full) {
            int count = 0;
            while (count < TParticleProgram::kBatchSize && mSpawnAccumulator > 0.0f) {
                float* record = take();
                if (!record) {
                    full = true;
                    break;
                }
                alive[count] = 1;
                records[count++] = record;
            }
            // Also runs for a batch cut short by a full collection: the records taken so far must
            // still be initialised and made live.
            program->Run(records, count, 0, alive);
            for (int i = 0; i < count; ++i) mCollection->AppendLive(records[i]);
        }
        return;
    }

    // The path for streams without a batch program. One stack and one cursor serve all the
    // particles of the call; only the record and the alive mark are set anew.
    EvaluationStack evaluation;
    TParticleCursor cursor;
    cursor.system = this;
    cursor.stack = &evaluation.stack;
    while (mSpawnAccumulator > 0.0f) {
        float* record = take();
        if (!record) break;
        context.data = record;
        context.alive = 1;
        // The record becomes live only after its init stream has run, so the live list holds
        // initialised particles.
        RunParticleStream(mInitStream.data(), mInitStream.data() + mInitStream.size(), context, cursor);
        mCollection->AppendLive(record);
    }
}

void TLuaParticleSystem::Animate(int elapsedMs) {
    if (mCollection->GetCount() == 0) return;
    TParticleContext context;
    BuildEvaluation(context, uint32_t(elapsedMs));
    // The list is walked while expired particles are freed from it, which is why both loops below
    // move their iterator on before freeing.
    const TParticleLiveList live = mCollection->GetLiveList();

    if (TParticleProgram* program = ProgramFor(mAnimProgram, mAnimStream, context)) {
        // A batch of live particles at a time, oldest first; the ones that
        // expired go after their batch, in the same order.
        float* records[TParticleProgram::kBatchSize];
        int32_t indices[TParticleProgram::kBatchSize];
        uint8_t alive[TParticleProgram::kBatchSize];
        TParticleLiveList::Iterator it = live.begin();
        while (it != live.end()) {
            int count = 0;
            for (; count < TParticleProgram::kBatchSize && it != live.end(); ++it, ++count) {
                records[count] = *it;
                // Free takes an iterator, which is rebuilt from this index after the batch has
                // run.
                indices[count] = it.GetIndex();
                alive[count] = 1;
            }
            // Clears the alive mark of each particle that expired. By now the iterator stands past
            // the whole batch, so the frees below do not touch its position.
            program->Run(records, count, uint32_t(elapsedMs), alive);
            for (int i = 0; i < count; ++i)
                if (!alive[i]) mCollection->Free(TParticleLiveList::Iterator(mCollection.get(), indices[i]));
        }
        return;
    }

    EvaluationStack evaluation;
    TParticleCursor cursor;
    cursor.system = this;
    cursor.stack = &evaluation.stack;
    TParticleInstruction* begin = mAnimStream.data();
    TParticleInstruction* end = begin + mAnimStream.size();
    for (TParticleLiveList::Iterator it = live.begin(); it != live.end();) {
        // Keeps the position of this particle and steps on first, because freeing the current one
        // would take away the place to continue from.
        const TParticleLiveList::Iterator at = it;
        ++it;
        context.data = *at;
        context.alive = 1;
        RunParticleStream(begin, end, context, cursor);
        if (!context.alive) mCollection->Free(at);
    }
}

void TLuaParticleSystem::Draw(const TVec3* position) {
    if (mCollection->GetCount() == 0 || !position) return;
    mRenderer->Draw(position, mDrawFactor, mCollection->GetLiveList(), mCollection->GetCapacity());
}

void TLuaParticleSystem::Draw(const TDrawSpec& spec, float factor) {
    if (mCollection->GetCount() == 0) return;
    // The position is the translation in the matrix's third row, with depth 0; the rest of the
    // matrix is not used. The opacity is the spec's alpha times the factor, in place of
    // mDrawFactor.
    const TVec3 position(spec.matrix.m[2][0], spec.matrix.m[2][1], 0.0f);
    mRenderer->Draw(&position, spec.alpha * factor, mCollection->GetLiveList(), mCollection->GetCapacity());
}

int TLuaParticleSystem::GetParticleCount() const {
    return mCollection->GetCount();
}

// ----------------------------------------------------------- script set-up

void TLuaParticleSystem::SetNumParticles(int n) {
    if (n < 0 || n > kMaxParticles) {
        WriteLog(
            str::Format("SetNumParticles(%d) refused: a system holds 0 to %d particles", n, kMaxParticles));
        return;
    }
    // Existing particles are dropped, and the collection lets go of the storage before it is
    // freed. A refused count above returns earlier and keeps them.
    mCollection->Reset();
    mStorage.reset();
    // Multiplied as size_t, so that a large count times the floats per particle does not overflow
    // int.
    const size_t floats = size_t(n) * size_t(mFloatsPerParticle);
    if (floats > 0) {
        // The nothrow form answers null instead of throwing. The system then stays without
        // particles, and CreateParticles returns at once.
        mStorage.reset(new (std::nothrow) float[floats]);
        if (!mStorage) {
            WriteLog(str::Format("SetNumParticles(%d): no memory for the particles", n));
            return;
        }
    }
    // No particles or no members both end as capacity 0 with null storage.
    mCollection->Setup(floats > 0 ? n : 0, mFloatsPerParticle, mStorage.get());
}

void TLuaParticleSystem::SetTexture(const str& name) {
    TAssetManager* assets = TAssetManager::Instance();
    if (!assets) return;
    // Loads an asset that is known but not loaded yet, and rejects one whose loading failed.
    auto usable = [](const std::shared_ptr<TAsset>& asset) {
        if (!asset) return false;
        if (asset->GetState() == TAsset::kNotLoaded) asset->LoadIfNotLoaded();
        return asset->GetState() != TAsset::kFailed;
    };
    const str inFolder = mScriptFolder + name;
    // Assets already known are tried first, by plain name and then in the script's folder; only
    // then is a load tried in the same order. Each step runs only if the one before found nothing
    // usable.
    std::shared_ptr<TAsset> asset = assets->FindAsset(name);
    if (!usable(asset) && mScriptFolder.IsNotEmpty()) asset = assets->FindAsset(inFolder);
    // The plain name may well live in the script's folder: no miss logged then.
    if (!usable(asset)) asset = assets->LoadAsset(name, false, mScriptFolder.IsNotEmpty());
    if (!usable(asset) && mScriptFolder.IsNotEmpty()) asset = assets->LoadAsset(inFolder);
    // The cast relies on the class test. If nothing was found or the asset is no texture, the
    // renderer keeps the texture it has.
    if (usable(asset) && asset->IsKindOf(TTexture::TypeId()))
        mRenderer->SetTexture(std::static_pointer_cast<TTexture>(asset));
}

void TLuaParticleSystem::SetRendererOption(const str& key, float x, float y, float z, float w) {
    const float values[4] = {x, y, z, w};
    mRenderer->SetOption(key, values);
}

void TLuaParticleSystem::PushMember(lua_State* L, int index, int size) {
    // Index in the low half, size in the high half: index 4 with size 1 is 0x00010004, index -1
    // with size 4 is 0x0004FFFF. Going through 16 bits keeps a negative index out of the size.
    const uint32_t payload = uint32_t(uint16_t(int16_t(index))) | (uint32_t(uint16_t(size)) << 16);
    std::memcpy(lua_newuserdata(L, sizeof payload), &payload, sizeof payload);
    // If a script has replaced the global by something that is no table, it is popped and the
    // member stays on top without a metatable.
    RawGetGlobal(L, "ParticleMemberMT");
    if (lua_istable(L, -1))
        lua_setmetatable(L, -2);
    else
        lua_pop(L, 1);
}

int TLuaParticleSystem::Allocate(lua_State* L) {
    const int n = LuaBinding::Arg<int>::Get(L, 1);
    // Member offsets are fixed by the records laid out so far: a member
    // added later would reach past every record.
    if (mCollection->GetCapacity() > 0) {
        WriteLog(str::Format(
            "Allocate(%d) refused: the particles already exist (call it before SetNumParticles)", n));
        // A refusal gives the script nil and a log line, not a Lua error, so the script runs on.
        lua_pushnil(L);
        return 1;
    }
    // Compared without the sum, which a count near INT_MAX would overflow.
    if (n < 1 || n > kMaxFloatsPerParticle - mFloatsPerParticle) {
        WriteLog(str::Format("Allocate(%d) refused: a particle holds 1 to %d floats, %d taken", n,
                             kMaxFloatsPerParticle, mFloatsPerParticle));
        lua_pushnil(L);
        return 1;
    }
    // The new member starts at the first unused float: after ten floats, Allocate(3) gets index 10
    // and the total becomes 13.
    const int index = mFloatsPerParticle;
    mFloatsPerParticle += n;
    mMemberSizes.push_back(uint8_t(n));
    PushMember(L, index, n);
    return 1;
}

// ------------------------------------------------------------------ compiler

int TLuaParticleSystem::CompileParam(lua_State* L) {
    // Appends the instructions for one Lua value to the compile list and returns how many floats
    // they leave on the evaluation stack: 1 for a number, the size for a member, the length for a
    // vector, the node's answer for a command. The caller passes these sizes on as argument sizes
    // of the enclosing command.
    const int type = lua_type(L, 1);
    if (type == LUA_TNUMBER) {
        TParticleInstruction instruction;
        instruction.function = std::make_shared<FPush<float>>(float(lua_tonumber(L, 1)));
        instruction.argumentSizes = instruction.inlineSizes;
        mCompileList.push_back(instruction);
        lua_pushnumber(L, 1);
        return 1;
    }
    uint32_t payload = 0;
    if (type == LUA_TUSERDATA && ReadParticleMember(L, 1, &payload)) {
        TParticleInstruction instruction;
        instruction.function = std::make_shared<FGetParticleParam>(payload);
        instruction.inlineSizes[0] = uint8_t(payload);
        instruction.inlineSizes[1] = uint8_t(payload >> 16);
        instruction.argumentSizes = instruction.inlineSizes;
        mCompileList.push_back(instruction);
        lua_pushnumber(L, (payload >> 16) & 0xFF);
        return 1;
    }
    if (type != LUA_TTABLE) {
        // Other types add no instruction and count as 0 floats.
        lua_pushnumber(L, 0);
        return 1;
    }

    const int length = int(lua_objlen(L, 1));
    // Stops at the first entry that is no number. Entries past the fourth are tested but not
    // stored, as no constant is longer than four.
    bool allNumbers = true;
    float numbers[4] = {0, 0, 0, 0};
    for (int i = 1; i <= length; ++i) {
        lua_rawgeti(L, 1, i);
        const bool number = lua_type(L, -1) == LUA_TNUMBER;
        if (number && i <= 4) numbers[i - 1] = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
        if (!number) {
            allNumbers = false;
            break;
        }
    }
    // Raw access, so a metatable on the value cannot answer in its place.
    lua_pushliteral(L, "cmd");
    lua_rawget(L, 1);
    const bool noCommand = lua_isnil(L, -1);
    str name = noCommand ? str() : ToStr(L, -1);
    lua_pop(L, 1);

    // A plain list of two to four numbers becomes a single constant: {1, 0.5, 0} is one
    // FPush<TVec3> and returns 3. Other lengths return nothing and add no instruction.
    if (noCommand && allNumbers) {
        TParticleInstruction instruction;
        instruction.argumentSizes = instruction.inlineSizes;
        if (length == 2)
            instruction.function = std::make_shared<FPush<TVec2>>(TVec2(numbers[0], numbers[1]));
        else if (length == 3)
            instruction.function = std::make_shared<FPush<TVec3>>(TVec3(numbers[0], numbers[1], numbers[2]));
        else if (length == 4)
            instruction.function =
                std::make_shared<FPush<TVec4>>(TVec4(numbers[0], numbers[1], numbers[2], numbers[3]));
        else
            return 0;
        mCompileList.push_back(instruction);
        lua_pushnumber(L, length);
        return 1;
    }

    // A command: its parameters compile first (postfix order).
    if (name.IsEmpty()) {
        name = "fVec";
        lua_pushvalue(L, 1);
    } else {
        lua_pushliteral(L, "params");
        lua_rawget(L, 1);
    }
    const int params = lua_gettop(L);
    const int count = lua_istable(L, params) ? int(lua_objlen(L, params)) : 0;
    // The count is stored in one byte and the sizes array below has 255 entries.
    if (count > 255) {
        WriteLog(str::Format("Particle command %s has %d parameters: at most 255; the statement is dropped",
                             name.CStr(), count));
        mCompileFailed = true;
        return 0;
    }
    uint8_t sizes[255] = {};
    if (count > 0) {
        // Compiles the parameters ahead of the command and answers a table of their sizes. For add
        // with a member and the number 2, the list receives the member, the constant and then
        // FAdd.
        RawGetGlobal(L, "CompileParameters");
        lua_pushvalue(L, params);
        lua_call(L, 1, 1);
        if (lua_istable(L, -1))
            for (int i = 0; i < count; ++i) {
                lua_rawgeti(L, -1, i + 1);
                sizes[i] = uint8_t(lua_type(L, -1) == LUA_TNUMBER ? Truncated8(lua_tonumber(L, -1)) : 0);
                lua_pop(L, 1);
            }
        lua_pop(L, 1);
    }

    TParticleInstruction instruction;
    instruction.argumentCount = uint8_t(count);
    // Up to three sizes fit in the instruction itself; longer lists take a stretch of the pool.
    // That stretch is reused only after ResetScript, so the pointer stays good as long as the
    // streams.
    if (count <= 3) {
        std::copy(sizes, sizes + count, instruction.inlineSizes);
        instruction.argumentSizes = instruction.inlineSizes;
    } else {
        if (mArgumentPoolOffset + count > kArgumentPoolBytes) {
            WriteLog(str::Format(
                "Particle command %s: no room left for its parameter sizes; the statement is dropped",
                name.CStr()));
            // Parameters of this statement may be in the compile list already. The flag makes the
            // next Accumulate call drop all of them, so no half statement reaches a stream.
            mCompileFailed = true;
            return 0;
        }
        uint8_t* pooled = mArgumentPool + mArgumentPoolOffset;
        std::copy(sizes, sizes + count, pooled);
        mArgumentPoolOffset += count;
        instruction.argumentSizes = pooled;
    }
    instruction.function = CreateFunction(name);
    if (!instruction.function) {
        mCompileFailed = true;
        return 0;
    }
    // The node works out its result size from the sizes of its arguments, which is why these had
    // to be compiled first.
    const uint8_t result =
        instruction.function->GetResultSize(instruction.argumentCount, instruction.argumentSizes);
    mCompileList.push_back(instruction);
    lua_pushnumber(L, result);
    return 1;
}

void TLuaParticleSystem::AccumulateInitStream() {
    // Appends the whole statement or, after a failure, nothing. List and flag are cleared either
    // way, so one bad statement does not affect the next.
    if (!mCompileFailed) mInitStream.insert(mInitStream.end(), mCompileList.begin(), mCompileList.end());
    mInitProgram.stale = true;
    mCompileList.clear();
    mCompileFailed = false;
}

void TLuaParticleSystem::AccumulateAnimStream() {
    // Works like the init variant, for the stream that Animate runs each frame.
    if (!mCompileFailed) mAnimStream.insert(mAnimStream.end(), mCompileList.begin(), mCompileList.end());
    mAnimProgram.stale = true;
    mCompileList.clear();
    mCompileFailed = false;
}

std::shared_ptr<TParticleFunction> TLuaParticleSystem::CreateFunction(const str& name) {
    // Registered types are tried first and make a new node for each instruction, so nodes that
    // keep a state, such as the cycles, do not share it. Named functions hand out the same node
    // each time.
    if (auto type = mFunctionTypes.find(name); type != mFunctionTypes.end() && type->second)
        if (TParticleFunction* node = type->second()) return std::shared_ptr<TParticleFunction>(node);
    if (auto named = mNamedFunctions.find(name); named != mNamedFunctions.end() && named->second) {
        named->second->SetName(name);
        return named->second;
    }
    // The name goes to "_ALERT" as a value, never as code.
    if (lua_State* L = mScript ? mScript->GetState() : nullptr) {
        const int top = lua_gettop(L);
        RawGetGlobal(L, "_ALERT");
        const str message = str("Type not found: ") + name;
        lua_pushlstring(L, message.CStr(), size_t(message.ByteLength()));
        // The log takes the message when the script state has no such function or when calling it
        // fails.
        if (!lua_isfunction(L, -2) || lua_pcall(L, 1, 0, 0) != 0) WriteLog(message);
        lua_settop(L, top);
    }
    return {};
}

// ------------------------------------------------------------ owners' hooks

TParticleFunction* TLuaParticleSystem::GetDataMember(int n) const {
    return n >= 0 && size_t(n) < mDataMembers.size() ? mDataMembers[size_t(n)] : nullptr;
}

int TLuaParticleSystem::AddDataMember(const str& name, TParticleFunction* function) {
    lua_State* L = mScript ? mScript->GetState() : nullptr;
    if (!function || !L) return 0;
    // Indices are stored as negative 16-bit numbers, and this limit keeps them within that range.
    if (mDataMembers.size() >= 32767) {
        WriteLog(str::Format("AddDataMember %s refused: too many data members", name.CStr()));
        return 0;
    }
    // Only the pointer is kept and nothing here deletes it: the caller has to keep the function
    // alive while streams may use it.
    mDataMembers.push_back(function);
    // The first member gets -1 and sits in slot 0, the second -2 in slot 1. Record members start
    // at 0, so the sign tells the two kinds apart, and the 0 returned above can only mean a
    // refusal.
    const int index = -int(mDataMembers.size());
    PushMember(L, index, function->GetResultSize(0, nullptr));
    lua_setfield(L, LUA_GLOBALSINDEX, name.CStr());
    function->SetName(name);
    return index;
}

void TLuaParticleSystem::DefineCommandWrapper(const str& name) {
    lua_State* L = mScript ? mScript->GetState() : nullptr;
    if (!L) return;
    const int top = lua_gettop(L);
    // The wrapper's maker is compiled once a state and kept in its registry:
    // a system defines dozens of commands, each a fresh closure of it.
    lua_pushlightuserdata(L, const_cast<char*>(kCommandWrapper));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        if (luaL_loadbuffer(L, kCommandWrapper, sizeof kCommandWrapper - 1, "=particle command") != 0) {
            lua_settop(L, top);
            return;
        }
        lua_pushlightuserdata(L, const_cast<char*>(kCommandWrapper));
        // lua_rawset takes the copy and the key; the original stays on the stack for the call
        // below.
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_pushlstring(L, name.CStr(), size_t(name.ByteLength()));
    // Runs the maker with the name as its argument and stores the closure it returns as a global
    // of that name.
    if (lua_pcall(L, 1, 1, 0) == 0) lua_setfield(L, LUA_GLOBALSINDEX, name.CStr());
    lua_settop(L, top);
}

void TLuaParticleSystem::RegisterFunctionType(const str& name, TParticleFunctionCreator creator) {
    // A second registration under the same name replaces the creator for instructions compiled
    // from then on.
    mFunctionTypes[name] = creator;
    DefineCommandWrapper(name);
}

void TLuaParticleSystem::AddNamedFunction(const str& name,
                                          const std::shared_ptr<TParticleFunction>& function) {
    // CreateFunction looks here second, so a registered type of the same name takes precedence.
    mNamedFunctions[name] = function;
    DefineCommandWrapper(name);
}

}  // namespace VO50

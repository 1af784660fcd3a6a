// The particle system with its own (or the shared) Lua state: spawning,
// animation and expiry, the compiler's output for library expressions, the
// library's conveniences, scripts from files, and scripts that ask for what
// the records cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/particles/ParticleFunctions.h"
#include "core/particles/TParticleRenderer.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/script/lua/TScript.h"
#include "tests/core/particles/ParticleTestSupport.h"

namespace VO50::test {
namespace {

using Floats = std::vector<float>;
using ParticleSystem = ParticleFixture;

// The record's renderer members take floats 0 to 9; a script's own come next.
constexpr int kScale = 4;
constexpr int kColor = 5;

TEST_F(ParticleSystem, TheSpawnAccumulatorCarriesFractions) {
    TLuaParticleSystem system;
    // Nothing before the capacity is set, and nothing is remembered.
    system.CreateParticles(5);
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_EQ(system.GetSpawnAccumulator(), 0.0f);

    ASSERT_EQ(Exec(system, "SetNumParticles(10)"), "");
    system.CreateParticles(2.5f);
    EXPECT_EQ(system.GetParticleCount(), 3);
    EXPECT_FLOAT_EQ(system.GetSpawnAccumulator(), -0.5f);

    // Half a particle a call: one on every second call.
    std::vector<int> counts;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Exec(system, "CreateParticles(0.5)"), "");
        counts.push_back(system.GetParticleCount());
    }
    EXPECT_EQ(counts, std::vector<int>({3, 4, 4, 5}));

    // A full system spawns none and forgets the rest.
    system.CreateParticles(5);
    EXPECT_EQ(system.GetParticleCount(), 10);
    system.CreateParticles(5);
    EXPECT_EQ(system.GetParticleCount(), 10);
    EXPECT_EQ(system.GetSpawnAccumulator(), 0.0f);
    // A count that is no number changes nothing.
    system.CreateParticles(NAN);
    EXPECT_EQ(system.GetSpawnAccumulator(), 0.0f);
}

TEST_F(ParticleSystem, ParticlesStartFromTheDefaultsThenTheInitStream) {
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(4)\n"
                          "pColor:Init(Color(0.5, 0.25, 1, 0.75))\n"
                          "pPosition:Init(Vec2(3, 4) + Vec2(10, 20))\n"));
    system.CreateParticles(1);
    const auto live = Live(system, 10);
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], Floats({13, 24, 0, -1, 1, 0.5f, 0.25f, 1, 0.75f, 0}));
}

TEST_F(ParticleSystem, AnExpiredParticleGoesAtTheEndOfItsUpdate) {
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("pLife = Allocate(1)\n"
                          "SetNumParticles(4)\n"
                          "pLife:Init(0)\n"
                          "pLife:Anim(pLife + fTimeScale(1))\n"
                          "Anim(fExpire(fLess(1, pLife)))\n"
                          "pScale:Anim(pLife)\n"));
    system.CreateParticles(1);
    system.Update(600);
    ASSERT_EQ(system.GetParticleCount(), 1);
    EXPECT_NEAR(Live(system, 11)[0][10], 0.6f, 1e-6f);
    EXPECT_NEAR(Live(system, 11)[0][kScale], 0.6f, 1e-6f);
    // The second update takes it past one second: it animates once more
    // (the rest of its stream runs) and is gone afterwards.
    float* record = *system.GetCollection()->GetLiveList().begin();
    system.Update(600);
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_NEAR(record[kScale], 1.2f, 1e-6f);
    // Its record is the next one handed out.
    system.CreateParticles(1);
    EXPECT_EQ(*system.GetCollection()->GetLiveList().begin(), system.GetCollection()->GetStorage() + 1 * 11);
}

TEST_F(ParticleSystem, LibraryExpressionsCompileToTheirNodes) {
    TLuaParticleSystem system;
    ASSERT_TRUE(system.LoadScript("RequireVelocity()\nSetNumParticles(1)\npColor:Init(Color(1, 1, 1, 1))\n"));
    const auto& init = system.GetInitStream();
    ASSERT_EQ(init.size(), 4u);
    EXPECT_NE(dynamic_cast<FPush<TVec4>*>(init[0].function.get()), nullptr);
    auto* index = dynamic_cast<FPush<float>*>(init[1].function.get());
    auto* size = dynamic_cast<FPush<float>*>(init[2].function.get());
    ASSERT_TRUE(index && size);
    EXPECT_EQ(index->GetValue(), float(kColor));
    EXPECT_EQ(size->GetValue(), 4.0f);
    EXPECT_TRUE(init[3].function->IsKindOf(&FAssign::Create));
    EXPECT_EQ(init[3].argumentCount, 3);
    EXPECT_EQ(std::vector<int>(init[3].argumentSizes, init[3].argumentSizes + 3),
              std::vector<int>({4, 1, 1}));

    // Each expression ends in its command's node; "name" is the class name.
    const struct {
        const char* statement;
        const char* last;
        uint8_t resultSize;
    } cases[] = {
        {"pPosition[2]", "FIndex", 1},
        {"(pPosition + pVelocity)[1]", "FVIndex", 1},
        {"-pVelocity", "FUnm", 2},
        {"pColor * 0.5", "FMul", 4},
        {"fVec(1, 2, 3)", "FVec", 1},
        {"{pScale, 1}", "FVec", 1},
        {"fFade(fAge(), 0, 1000, 1)", "FFade", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const size_t before = system.GetAnimStream().size();
        ASSERT_EQ(Exec(system, std::string("Anim(") + c.statement + ")"), "");
        ASSERT_GT(system.GetAnimStream().size(), before);
        const TParticleInstruction& last = system.GetAnimStream().back();
        EXPECT_STREQ(last.function->GetClassName(), c.last);
        EXPECT_EQ(last.function->GetResultSize(last.argumentCount, last.argumentSizes), c.resultSize);
    }

    // A table of two numbers is one constant; a one-number table is nothing.
    lua_State* L = system.GetScript()->GetState();
    ASSERT_EQ(Exec(system, "n2 = CompileParam({1, 2}); n1 = CompileParam({1}); AccumulateAnimStream()"), "");
    EXPECT_EQ(Global(system, "n2"), 2.0);
    RawGetGlobal(L, "n1");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(ParticleSystem, ExpressionsAnimateTheRecords) {
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("RequireVelocity()\n"
                          "SetNumParticles(2)\n"
                          "pVelocity:Init(Vec2(10, 0))\n"
                          "SetUpGravity(100)\n"
                          "SetUpGravity(100)\n"
                          "pPosition:Anim(pPosition + fTimeScale(pVelocity))\n"
                          "pUp:Anim(-pVelocity)\n"
                          "pScale:Anim(pPosition[1] + (pPosition + pVelocity)[2])\n"));
    system.CreateParticles(1);
    system.Update(500);
    const Floats r = Live(system, 12)[0];
    // Two gravity statements: 200 units a second along +y, so half a second
    // in the velocity is (10, 100) and the particle moved by half of it.
    EXPECT_EQ(Floats(r.begin() + 10, r.begin() + 12), Floats({10, 100}));
    EXPECT_EQ(Floats(r.begin(), r.begin() + 2), Floats({5, 50}));
    EXPECT_EQ(Floats(r.begin() + 2, r.begin() + 4), Floats({-10, -100}));
    EXPECT_FLOAT_EQ(r[kScale], 5 + 150);
}

TEST_F(ParticleSystem, TheLibrarysTimersCountAsDescribed) {
    TLuaParticleSystem system;
    ASSERT_EQ(Exec(system,
                   "local g = NewParticleGenerator()\n"
                   "a1 = g(10, 50); a2 = ParticlesPerSecond(10, 50); a3 = g(10, 250)\n"
                   "local t = NewTimeout(1)\n"
                   "local seen = ''\n"
                   "for i = 1, 5 do seen = seen .. (t(0.4) and 'T' or 'F') end\n"
                   "timeouts = seen\n"
                   "r = RandomRange(3, 5); f = RandomFloat()\n"),
              "");
    EXPECT_EQ(Global(system, "a1"), 0.0);
    EXPECT_EQ(Global(system, "a2"), 1.0);
    EXPECT_EQ(Global(system, "a3"), 2.0);
    EXPECT_EQ(std::string(system.GetScript()->GetGlobalString("timeouts").CStr()), "FFFTT");
    const double r = Global(system, "r"), f = Global(system, "f");
    EXPECT_TRUE(r == 3 || r == 4 || r == 5) << r;
    EXPECT_TRUE(f >= 0 && f < 1) << f;
    // Scripts have the math library.
    EXPECT_EQ(Exec(system, "x = math.sqrt(16) + math.floor(2.5)"), "");
    EXPECT_EQ(Global(system, "x"), 6.0);
}

TEST_F(ParticleSystem, LoadScriptTakesTextOrAFileFromItsFolder) {
    TLuaParticleSystem system;
    // Text: run at once, its Update called with seconds.
    ASSERT_TRUE(system.LoadScript("seconds = 0\nfunction Update(dt) seconds = seconds + dt end\n"));
    system.Update(250);
    system.Update(250);
    EXPECT_DOUBLE_EQ(Global(system, "seconds"), 0.5);
    // Text that does not compile.
    EXPECT_FALSE(system.LoadScript("function ("));

    // A file in a folder of its own.
    const std::string name = WriteFile("effects/spark.lua", "loaded = 1\n");
    system.Done();
    EXPECT_FALSE(system.LoadScript((name.substr(0, name.size() - 9) + "missing.lua").c_str()));
    EXPECT_TRUE(system.IsDone());
    ASSERT_TRUE(system.LoadScript(name.c_str()));
    EXPECT_FALSE(system.IsDone());
    EXPECT_EQ(Global(system, "loaded"), 1.0);
    // One that does not compile.
    EXPECT_FALSE(system.LoadScript(WriteFile("effects/broken.lua", "x = = 1\n").c_str()));
}

// A function the owner adds: four floats, read whole or by component.
class Tint : public TParticleFunction {
public:
    uint8_t GetResultSize(uint8_t, const uint8_t*) override { return 4; }
    bool Evaluate(TParticleContext&, TParticleCursor& cursor) override {
        return cursor.stack->Push(cursor, value, 4);
    }
    float value[4] = {0.1f, 0.2f, 0.3f, 0.4f};
};

TEST_F(ParticleSystem, DataMembersAndNamedFunctionsReachTheStreams) {
    TLuaParticleSystem system;
    Tint tint;
    EXPECT_EQ(system.AddDataMember("dTint", &tint), -1);
    auto shared = std::make_shared<FOpenCycle>();
    system.AddNamedFunction("fStep", shared);
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(3)\n"
                          "pColor:Init(dTint)\n"
                          "pScale:Init(dTint[3])\n"
                          "pFrame:Init(fStep(0, 30, 3))\n"));
    tint.value[2] = 0.9f;
    system.CreateParticles(3);
    const auto live = Live(system, 10);
    ASSERT_EQ(live.size(), 3u);
    EXPECT_EQ(Floats(live[0].begin() + kColor, live[0].begin() + kColor + 4),
              Floats({0.1f, 0.2f, 0.9f, 0.4f}));
    EXPECT_FLOAT_EQ(live[0][kScale], 0.9f);
    // One instance serves every particle: its cycle runs across them.
    EXPECT_EQ(Floats({live[0][9], live[1][9], live[2][9]}), Floats({0, 10, 20}));
    EXPECT_EQ(system.CreateFunction("fStep"), shared);
    EXPECT_EQ(std::string(shared->GetName().CStr()), "fStep");

    // A component past the data member is reported, and that particle's
    // stream stops there.
    ASSERT_EQ(Exec(system, "pScale:Anim(dTint[5])\npPosition:Anim(Vec2(7, 7))"), "");
    system.Update(10);
    EXPECT_NE(Log().find("Out of range parameter index [5] when indexing dTint"), std::string::npos) << Log();
    EXPECT_NE(Live(system, 10)[0][0], 7.0f);
}

size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// An effect whose Update the script watch stops is not run again: its
// particles go, it is done, one line says so, and the next updates take no
// time of the limit's. An effect whose Update fails as scripts do goes on.
TEST_F(ParticleSystem, AStoppedUpdateEndsTheEffect) {
    TScriptWatch::SetRunLimit(0.1);
    TLuaParticleSystem system;
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(5)\nturns = 0\n"
                          "function Update(dt) turns = turns + 1 CreateParticles(1) "
                          "if turns == 2 then while true do end end end\n"));
    system.Update(10);
    EXPECT_EQ(system.GetParticleCount(), 1);
    system.Update(10);
    EXPECT_EQ(CountIn(Log(), "script stopped"), 1u) << Log();
    EXPECT_EQ(CountIn(Log(), "\twhen running Update of a particle script; the effect ends\n"), 1u) << Log();
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_TRUE(system.IsDone());
    for (int i = 0; i < 3; ++i) system.Update(10);
    TScriptWatch::SetRunLimit(TScriptWatch::kDefaultRunLimit);
    EXPECT_EQ(system.GetScript()->GetGlobalNumber("turns"), 2);
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_EQ(CountIn(Log(), "script stopped"), 1u) << Log();
    EXPECT_EQ(CountIn(Log(), "<nil>"), 0u) << Log();

    TLuaParticleSystem failing;
    ASSERT_TRUE(
        failing.LoadScript("SetNumParticles(5)\nfunction Update(dt) CreateParticles(1) error('x') end\n"));
    const size_t before = Log().size();
    failing.Update(10);
    failing.Update(10);
    // One line each, with its message.
    EXPECT_EQ(CountIn(Log().substr(before), ": x\n\twhen running Update of a particle script\n"), 2u)
        << Log();
    EXPECT_FALSE(failing.IsDone());
    EXPECT_EQ(failing.GetParticleCount(), 2);
}

TEST_F(ParticleSystem, SharedScriptKeepsAnUpdatePerSystemAndForgetsADeletedOne) {
    SetSetting("lpsonescript", "1");
    auto a = std::make_unique<TLuaParticleSystem>();
    auto b = std::make_unique<TLuaParticleSystem>();
    ASSERT_EQ(a->GetScript(), b->GetScript());
    ASSERT_TRUE(a->LoadScript("SetNumParticles(5)\nfunction Update(dt) CreateParticles(1) end\n"));
    ASSERT_TRUE(b->LoadScript("SetNumParticles(5)\nfunction Update(dt) CreateParticles(2) end\n"));
    a->Update(10);
    b->Update(10);
    a->Update(10);
    EXPECT_EQ(a->GetParticleCount(), 2);
    EXPECT_EQ(b->GetParticleCount(), 2);

    lua_State* L = b->GetScript()->GetState();
    auto isFunction = [&](const std::string& name) {
        RawGetGlobal(L, name.c_str());
        const bool f = lua_isfunction(L, -1);
        lua_pop(L, 1);
        return f;
    };
    const int ia = a->GetSystemIndex(), ib = b->GetSystemIndex();
    ASSERT_NE(ia, ib);
    EXPECT_TRUE(isFunction("Update" + std::to_string(ia)));
    a.reset();
    EXPECT_FALSE(isFunction("Update" + std::to_string(ia)));
    EXPECT_TRUE(isFunction("Update" + std::to_string(ib)));

    // The deleted system ran last: the state's functions reach no system
    // now (a Lua error, not a call into freed memory) until b runs again.
    EXPECT_NE(Exec(*b, "CreateParticles(1)").find("no particle system is running"), std::string::npos);
    b->Update(10);
    EXPECT_EQ(b->GetParticleCount(), 4);
}

// Scripts that ask for more than the records or the stack hold: each is
// refused with its log line, and nothing outside the records is touched.
TEST_F(ParticleSystem, HostileScriptsFailCleanly) {
    const struct {
        const char* name;
        const char* script;
        const char* logLine;
    } cases[] = {
        {"late allocate", "SetNumParticles(4)\npLate = Allocate(2)\npLate:Anim(Vec2(1, 1))",
         "Allocate(2) refused: the particles already exist"},
        {"record over 255 floats", "a = Allocate(200)\nb = Allocate(100)\nSetNumParticles(4)",
         "Allocate(100) refused: a particle holds 1 to 255 floats, 210 taken"},
        // The second count would wrap an unchecked sum back to a 1-float record.
        {"counts near the int limit",
         "a = Allocate(2147483647)\nb = Allocate(2147483640)\nSetNumParticles(4)",
         "Allocate(2147483647) refused: a particle holds 1 to 255 floats, 10 taken"},
        {"assign past the record",
         "SetNumParticles(4)\nCompileParameters({CreateValue('assign', {Vec2(1, 2), 9, "
         "2})})\nAccumulateAnimStream()",
         "Particle stream stopped at FAssign: the value reaches past the particle's record"},
        {"new index past the record", "SetNumParticles(4)\nAnim(CreateValue('newindex', {0, 400, 1}))",
         "Particle stream stopped at FNewIndex: the key lies outside the particle's record"},
        {"select past the last value", "SetNumParticles(4)\npScale:Anim(fSelect(5, 1, 2))",
         "Particle stream stopped at FSelect: the selector is past the last value"},
        {"fade with an odd count", "SetNumParticles(4)\npScale:Anim(fFade(fAge(), 1, 100))",
         "Particle stream stopped at FFade: a fade needs a value after every duration"},
        {"a member that is no member", "SetNumParticles(4)\npScale:Anim(newproxy(true))",
         "Particle stream stopped at FAssign: its arguments are missing"},
        {"stack overflow", "SetNumParticles(4)\nfor i = 1, 300 do Anim(Color(1, 1, 1, 1)) end",
         "the value stack is full"},
        {"too many parameters",
         "SetNumParticles(4)\nlocal p = {} for i = 1, 300 do p[i] = 1 end\nAnim(fPick(unpack(p)))",
         "Particle command fPick has 300 parameters: at most 255; the statement is dropped"},
        {"unknown command", "SetNumParticles(4)\nAnim(CreateValue(\"x'); Hacked = 1; --\", {1}))",
         "Lua error: Type not found: x'); Hacked = 1; --"},
        {"capacity out of range", "SetNumParticles(-3)\nSetNumParticles(100000000)",
         "SetNumParticles(100000000) refused: a system holds 0 to 1048576 particles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            TLuaParticleSystem system;
            ASSERT_TRUE(system.LoadScript(c.script));
            system.CreateParticles(4);
            for (int i = 0; i < 3; ++i) system.Update(16);
        }
        EXPECT_EQ(LogCount(c.logLine), 1) << Log();
    }
    // The alert got the name as text: none of it ran.
    TLuaParticleSystem system;
    EXPECT_EQ(Exec(system, "assert(Hacked == nil)"), "");
}

TEST_F(ParticleSystem, TheArgumentSizePoolFillsWithoutWrapping) {
    TLuaParticleSystem system;
    // 256 four-argument commands fill the 1,024 bytes; the next is dropped.
    ASSERT_TRUE(
        system.LoadScript("SetNumParticles(1)\n"
                          "for i = 1, 257 do Anim(fPick(1, 2, 3, Vec2(4, 5))) end\n"));
    ASSERT_EQ(system.GetAnimStream().size(), 256u * 5u);
    EXPECT_EQ(LogCount("Particle command fPick: no room left for its parameter sizes"), 1);
    const TParticleInstruction& first = system.GetAnimStream()[4];
    const TParticleInstruction& last = system.GetAnimStream().back();
    EXPECT_EQ(std::vector<int>(first.argumentSizes, first.argumentSizes + 4), std::vector<int>({1, 1, 1, 2}));
    EXPECT_EQ(std::vector<int>(last.argumentSizes, last.argumentSizes + 4), std::vector<int>({1, 1, 1, 2}));
    EXPECT_NE(first.argumentSizes, last.argumentSizes);
}

TEST_F(ParticleSystem, ResetScriptDropsStreamsAndMembersButKeepsFunctionTypes) {
    TLuaParticleSystem system;
    system.RegisterFunctionType("fMine", &FAdd::Create);
    ASSERT_TRUE(system.LoadScript("pExtra = Allocate(3)\nSetNumParticles(5)\npScale:Anim(fMine(1, 2))\n"));
    system.CreateParticles(2);
    system.ResetScript();
    EXPECT_EQ(system.GetParticleCount(), 0);
    EXPECT_EQ(system.GetFloatsPerParticle(), T2dParticleRenderer::kFloatsPerParticle);
    EXPECT_TRUE(system.GetAnimStream().empty());
    EXPECT_TRUE(system.CreateFunction("fMine")->IsKindOf(&FAdd::Create));
}

}  // namespace
}  // namespace VO50::test

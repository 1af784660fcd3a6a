#include "core/script/lua/LuaChunk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <utility>

namespace VO50 {

namespace {

// --- reading ---------------------------------------------------------------

class ChunkReader {
public:
    explicit ChunkReader(const std::string& in) : mIn(in) {}

    bool Run(LuaChunkFunction* out) {
        // Header: signature, version 0x51, format 0, endianness, sizes of
        // int, size_t, Instruction, lua_Number, integral flag.
        if (mIn.size() < 12 || mIn.compare(0, 4, LUA_SIGNATURE) != 0 || Byte(4) != 0x51 || Byte(5) != 0)
            return false;
        if (Byte(6) != 1 || Byte(7) != sizeof(int) || Byte(8) != sizeof(size_t) || Byte(9) != 4 ||
            Byte(10) != sizeof(lua_Number) || Byte(11) != 0)
            return false;
        mPos = 12;
        LuaChunkFunction main;
        if (!Function(&main, 0) || mPos != mIn.size()) return false;
        *out = std::move(main);
        return true;
    }

private:
    unsigned Byte(size_t at) const { return static_cast<unsigned char>(mIn[at]); }
    size_t Left() const { return mIn.size() - mPos; }

    template <class T>
    bool Value(T* value) {
        if (sizeof(T) > Left()) return false;
        std::memcpy(value, mIn.data() + mPos, sizeof(T));
        mPos += sizeof(T);
        return true;
    }

    // A count of items of at least itemBytes each that the bytes left can hold.
    bool Count(int* n, size_t itemBytes) { return Value(n) && *n >= 0 && size_t(*n) <= Left() / itemBytes; }

    bool String(std::string* text) {
        size_t size = 0;
        if (!Value(&size) || size > Left()) return false;
        // The size counts the terminating zero; 0 stands for no string.
        if (size > 0) text->assign(mIn, mPos, size - 1);
        mPos += size;
        return true;
    }

    bool Function(LuaChunkFunction* f, int depth) {
        if (depth > 200) return false;
        int lastLine = 0;
        if (!String(&f->source) || !Value(&f->lineDefined) || !Value(&lastLine) || Left() < 4) return false;
        f->upvalues = int(Byte(mPos));
        mPos += 4;  // upvalues, parameters, vararg flag, stack size
        int n = 0;
        if (!Count(&n, 4)) return false;
        f->code.resize(size_t(n));
        if (n > 0) std::memcpy(f->code.data(), mIn.data() + mPos, size_t(n) * 4);
        mPos += size_t(n) * 4;
        if (!Count(&n, 1)) return false;
        f->constants.resize(size_t(n));
        for (LuaChunkConstant& k : f->constants) {
            if (Left() < 1) return false;
            k.type = int(Byte(mPos++));
            bool ok = true;
            switch (k.type) {
                case LUA_TNIL:
                    break;
                case LUA_TBOOLEAN:
                    ok = Left() >= 1;
                    if (ok) k.number = Byte(mPos++) ? 1 : 0;
                    break;
                case LUA_TNUMBER:
                    ok = Value(&k.number);
                    break;
                case LUA_TSTRING:
                    ok = String(&k.text);
                    break;
                default:
                    ok = false;
            }
            if (!ok) return false;
        }
        if (!Count(&n, 1)) return false;
        f->functions.resize(size_t(n));
        for (LuaChunkFunction& inner : f->functions)
            if (!Function(&inner, depth + 1)) return false;
        // Debug part: lines, locals, upvalue names.
        if (!Count(&n, sizeof(int))) return false;
        f->lines.resize(size_t(n));
        if (n > 0) std::memcpy(f->lines.data(), mIn.data() + mPos, size_t(n) * sizeof(int));
        mPos += size_t(n) * sizeof(int);
        if (!Count(&n, sizeof(size_t))) return false;
        std::string name;
        for (int i = 0; i < n; ++i) {
            int pc = 0;
            if (!String(&name) || !Value(&pc) || !Value(&pc)) return false;
        }
        if (!Count(&n, sizeof(size_t))) return false;
        for (int i = 0; i < n; ++i)
            if (!String(&name)) return false;
        return true;
    }

    const std::string& mIn;
    size_t mPos = 0;
};

int WriteDump(lua_State*, const void* bytes, size_t size, void* data) {
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), size);
    return 0;
}

// --- instructions (Lua 5.1's lopcodes.h) -----------------------------------

enum OpCode : unsigned {
    kMove,
    kLoadK,
    kLoadBool,
    kLoadNil,
    kGetUpval,
    kGetGlobal,
    kGetTable,
    kSetGlobal,
    kSetUpval,
    kSetTable,
    kNewTable,
    kSelf,
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kPow,
    kUnm,
    kNot,
    kLen,
    kConcat,
    kJmp,
    kEq,
    kLt,
    kLe,
    kTest,
    kTestSet,
    kCall,
    kTailCall,
    kReturn,
    kForLoop,
    kForPrep,
    kTForLoop,
    kSetList,
    kClose,
    kClosure,
    kVararg,
};

struct Instruction {
    explicit Instruction(uint32_t i)
        : op(i & 0x3F), a((i >> 6) & 0xFF), c((i >> 14) & 0x1FF), b((i >> 23) & 0x1FF), bx(i >> 14) {}
    unsigned op, a, c, b, bx;
};

constexpr unsigned kConstantBit = 1u << 8;

// The functions through which code may make globals it does not name.
constexpr const char* kMakers[] = {"rawset", "setfenv",  "getfenv", "loadstring", "load",
                                   "dofile", "loadfile", "require", "module",     "setmetatable"};

const std::string* StringConstant(const LuaChunkFunction& f, unsigned index) {
    if (index >= f.constants.size() || f.constants[index].type != LUA_TSTRING) return nullptr;
    return &f.constants[index].text;
}

// An RK operand that is a string constant.
const std::string* StringOperand(const LuaChunkFunction& f, unsigned rk) {
    return (rk & kConstantBit) ? StringConstant(f, rk & ~kConstantBit) : nullptr;
}

int LineAt(const LuaChunkFunction& f, size_t pc) {
    return pc < f.lines.size() ? f.lines[pc] : 0;
}

// The pseudo-instructions after a CLOSURE (one per upvalue of the function
// it makes) and a SETLIST whose count is in the next word are no
// instructions of their own.
size_t Skipped(const LuaChunkFunction& f, const Instruction& in) {
    if (in.op == kClosure) return in.bx < f.functions.size() ? size_t(f.functions[in.bx].upvalues) : 0;
    if (in.op == kSetList && in.c == 0) return 1;
    return 0;
}

// The registers that hold a value on one way through the code.
class Holders {
public:
    explicit Holders(unsigned r) { Set(r, true); }
    bool Has(unsigned r) const { return r < 256 && (mWords[r / 64] >> (r % 64) & 1) != 0; }
    bool HasRK(unsigned rk) const { return (rk & kConstantBit) == 0 && Has(rk); }
    // Any of first..last (last included, held to the registers there are).
    bool Any(unsigned first, unsigned last) const {
        for (unsigned r = first; r <= last && r < 256; ++r)
            if (Has(r)) return true;
        return false;
    }
    void Set(unsigned r, bool on) {
        if (r >= 256) return;
        const uint64_t bit = uint64_t(1) << (r % 64);
        mWords[r / 64] = on ? (mWords[r / 64] | bit) : (mWords[r / 64] & ~bit);
    }
    void Clear(unsigned first, unsigned last) {
        for (unsigned r = first; r <= last && r < 256; ++r) Set(r, false);
    }
    bool None() const { return mWords == std::array<uint64_t, 4>{}; }
    bool operator<(const Holders& o) const { return mWords < o.mWords; }

private:
    std::array<uint64_t, 4> mWords{};
};

bool IsNilConstant(const LuaChunkFunction& f, unsigned rk) {
    const unsigned index = rk & ~kConstantBit;
    return (rk & kConstantBit) != 0 && index < f.constants.size() && f.constants[index].type == LUA_TNIL;
}

// Whether the value that instruction at left in register reg is tested
// before anything else is done with it, on every way the code can go on
// from there (a test ends a way: what the code does next, it does knowing
// the value), and is tested on one. A way that drops it untested tests
// nothing; one that uses it (passes it, stores it, indexes it, adds, joins
// or compares it, returns it, keeps it in a closure) makes it no test. A
// function too tangled to follow within its bound counts as a use.
bool OnlyTested(const LuaChunkFunction& f, size_t at, unsigned reg) {
    constexpr size_t kMostSteps = 20000;
    constexpr unsigned kTop = 255;
    struct Way {
        size_t pc;
        Holders holders;
    };
    std::vector<Way> ways{{at + 1, Holders(reg)}};
    std::set<std::pair<size_t, Holders>> seen;
    bool tested = false;
    size_t steps = 0;
    while (!ways.empty()) {
        Way way = ways.back();
        ways.pop_back();
        size_t& pc = way.pc;
        Holders& h = way.holders;
        while (!h.None() && pc < f.code.size()) {
            if (++steps > kMostSteps) return false;
            if (!seen.insert({pc, h}).second) break;
            const Instruction in(f.code[pc]);
            const size_t next = pc + 1;
            const size_t jump = next + in.bx - ((1u << 17) - 1);  // sBx
            // A test of the value ends the way.
            bool tests = false;
            if (in.op == kTest)
                tests = h.Has(in.a);
            else if (in.op == kTestSet || in.op == kNot)
                tests = h.Has(in.b);
            else if (in.op == kEq)
                tests =
                    (h.HasRK(in.b) && IsNilConstant(f, in.c)) || (h.HasRK(in.c) && IsNilConstant(f, in.b));
            if (tests) {
                tested = true;
                break;
            }
            bool used = false, ends = false;
            switch (in.op) {
                case kMove:
                    h.Set(in.a, h.Has(in.b));
                    break;
                case kLoadBool:
                    h.Set(in.a, false);
                    if (in.c) ++pc;
                    break;
                case kLoadNil:
                    h.Clear(in.a, in.b);
                    break;
                case kSetGlobal:
                case kSetUpval:
                    used = h.Has(in.a);
                    break;
                case kSetTable:
                    used = h.Has(in.a) || h.HasRK(in.b) || h.HasRK(in.c);
                    break;
                case kSelf:
                    used = h.Has(in.b) || h.HasRK(in.c);
                    h.Clear(in.a, in.a + 1);
                    break;
                case kGetTable:  // its B, a register, reads as an RK operand
                case kAdd:
                case kSub:
                case kMul:
                case kDiv:
                case kMod:
                case kPow:
                    used = h.HasRK(in.b) || h.HasRK(in.c);
                    h.Set(in.a, false);
                    break;
                case kUnm:
                case kLen:
                case kConcat:  // B to C; the others B alone
                    used = h.Any(in.b, in.op == kConcat ? in.c : in.b);
                    h.Set(in.a, false);
                    break;
                case kJmp:
                    pc = jump - 1;
                    break;
                case kEq:
                case kLt:
                case kLe:
                    used = h.HasRK(in.b) || h.HasRK(in.c);
                    ways.push_back({next + 1, h});
                    break;
                case kTest:
                    ways.push_back({next + 1, h});
                    break;
                case kTestSet:
                    // Skipping the jump keeps A; taking it sets A to B.
                    ways.push_back({next + 1, h});
                    h.Set(in.a, false);
                    break;
                case kCall:
                    used = h.Any(in.a, in.b == 0 ? kTop : in.a + in.b - 1);
                    h.Clear(in.a, kTop);
                    break;
                case kTailCall:  // the function and its B - 1 arguments, as a call
                    used = h.Any(in.a, in.b == 0 ? kTop : in.a + in.b - 1);
                    ends = true;
                    break;
                case kReturn:  // B - 1 values; none at B = 1 (a function's end)
                    used = in.b != 1 && h.Any(in.a, in.b == 0 ? kTop : in.a + in.b - 2);
                    ends = true;
                    break;
                case kForLoop:
                    used = h.Any(in.a, in.a + 2);
                    h.Clear(in.a, in.a + 3);
                    ways.push_back({jump, h});
                    break;
                case kForPrep:
                    used = h.Any(in.a, in.a + 2);
                    pc = jump - 1;
                    break;
                case kTForLoop:
                    used = h.Any(in.a, in.a + 2);
                    h.Clear(in.a + 3, kTop);
                    ways.push_back({next + 1, h});
                    break;
                case kSetList:
                    used = h.Any(in.a, in.b == 0 ? kTop : in.a + in.b);
                    break;
                case kClosure:
                    // Its upvalues: a local it keeps is used from there on.
                    for (size_t i = 1; i <= Skipped(f, in) && pc + i < f.code.size(); ++i) {
                        const Instruction up(f.code[pc + i]);
                        used = used || (up.op == kMove && h.Has(up.b));
                    }
                    h.Set(in.a, false);
                    break;
                case kVararg:
                    if (in.b != 1) h.Clear(in.a, in.b == 0 ? kTop : in.a + in.b - 2);
                    break;
                case kClose:
                    break;
                default:  // LOADK, GETUPVAL, GETGLOBAL, NEWTABLE, NOT
                    h.Set(in.a, false);
            }
            if (used) return false;
            if (ends) break;
            pc += 1 + Skipped(f, in);
        }
    }
    return tested;
}

// Where a global's value is known to be set: the code from `from` up to
// `to` (not included) runs only once a test of the global, just read,
// found it set.
struct Guard {
    std::string name;
    size_t from, to;
};

// The guards the function's tests of globals make: a global read and at
// once tested (TEST, TESTSET, an equality with nil) before a jump, the
// block the jump skips when the value is not set, or, when the block is
// entered only with the value unset and ends in a return, the code after
// it.
std::vector<Guard> GuardsOf(const LuaChunkFunction& f) {
    std::vector<Guard> guards;
    for (size_t pc = 0; pc + 2 < f.code.size(); ++pc) {
        const Instruction read(f.code[pc]);
        if (read.op != kGetGlobal) continue;
        const std::string* name = StringConstant(f, read.bx);
        const Instruction test(f.code[pc + 1]);
        const Instruction jmp(f.code[pc + 2]);
        if (!name || jmp.op != kJmp) continue;
        // Whether the block after the jump is entered with the value set
        // (the jump not taken), or with it unset.
        bool enteredSet;
        if (test.op == kTest && test.a == read.a)
            enteredSet = test.c == 0;
        else if (test.op == kTestSet && test.b == read.a)
            enteredSet = test.c == 0;
        else if (test.op == kEq && ((test.b == read.a && IsNilConstant(f, test.c)) ||
                                    (test.c == read.a && IsNilConstant(f, test.b))))
            enteredSet = test.a == 1;
        else
            continue;
        const size_t block = pc + 3;
        const size_t target = block + jmp.bx - ((1u << 17) - 1);  // sBx
        if (target <= block || target > f.code.size()) continue;
        if (enteredSet)
            guards.push_back({*name, block, target});
        else if (Instruction(f.code[target - 1]).op == kReturn)
            guards.push_back({*name, target, f.code.size()});
    }
    return guards;
}

void AddUses(const LuaChunkFunction& f, LuaGlobalUses* uses) {
    const std::vector<Guard> guards = GuardsOf(f);
    const auto guarded = [&](const std::string& name, size_t pc) {
        return std::any_of(guards.begin(), guards.end(),
                           [&](const Guard& g) { return g.name == name && pc >= g.from && pc < g.to; });
    };
    // The registers that hold _G, as the code last set them (jumps aside:
    // a local holding it keeps its register).
    std::array<bool, 256> holdsG{};
    // The read each register holds as the code last set it (-1: none),
    // for a call of it.
    std::array<int, 256> holdsRead;
    holdsRead.fill(-1);
    const auto clearFrom = [&](unsigned r) {
        for (unsigned i = r; i < holdsG.size(); ++i) {
            holdsG[i] = false;
            holdsRead[i] = -1;
        }
    };
    for (size_t pc = 0; pc < f.code.size(); ++pc) {
        const Instruction in(f.code[pc]);
        const int line = LineAt(f, pc);
        if ((in.op == kCall || in.op == kTailCall) && holdsRead[in.a] >= 0)
            uses->reads[size_t(holdsRead[in.a])].called = true;
        // Every instruction but those below sets register A.
        if (in.op != kSetGlobal && in.op != kSetUpval && in.op != kSetTable && in.op != kJmp &&
            in.op != kEq && in.op != kLt && in.op != kLe && in.op != kTest && in.op != kReturn &&
            in.op != kClose && in.op != kSetList)
            holdsRead[in.a] = -1;
        switch (in.op) {
            case kGetGlobal: {
                const std::string* name = StringConstant(f, in.bx);
                holdsG[in.a] = name && *name == "_G";
                if (!name) break;
                holdsRead[in.a] = int(uses->reads.size());
                uses->reads.push_back({*name, line, false, OnlyTested(f, pc, in.a), guarded(*name, pc)});
                for (const char* maker : kMakers)
                    if (*name == maker) uses->madeUnseen = true;
                break;
            }
            case kSetGlobal:
                if (const std::string* name = StringConstant(f, in.bx)) uses->sets.push_back({*name, line});
                break;
            case kGetTable:
                if (in.b < holdsG.size() && holdsG[in.b])
                    if (const std::string* name = StringOperand(f, in.c)) {
                        holdsRead[in.a] = int(uses->reads.size());
                        uses->reads.push_back({*name, line, false, OnlyTested(f, pc, in.a)});
                    }
                holdsG[in.a] = false;
                break;
            case kSetTable:
                if (holdsG[in.a]) {
                    if (const std::string* name = StringOperand(f, in.b))
                        uses->sets.push_back({*name, line});
                    else
                        uses->madeUnseen = true;
                }
                break;
            case kMove:
                holdsG[in.a] = in.b < holdsG.size() && holdsG[in.b];
                holdsRead[in.a] = in.b < holdsRead.size() ? holdsRead[in.b] : -1;
                break;
            case kSelf:
                holdsG[in.a] = false;
                if (in.a + 1 < holdsG.size()) {
                    holdsG[in.a + 1] = false;
                    holdsRead[in.a + 1] = -1;
                }
                break;
            case kLoadNil:
            case kCall:
            case kTailCall:
            case kVararg:
            case kTForLoop:
                clearFrom(in.a);
                break;
            case kForLoop:
            case kForPrep:
                for (unsigned r = in.a; r < in.a + 4 && r < holdsG.size(); ++r) {
                    holdsG[r] = false;
                    holdsRead[r] = -1;
                }
                break;
            case kSetUpval:
            case kJmp:
            case kEq:
            case kLt:
            case kLe:
            case kTest:
            case kReturn:
            case kClose:
            case kSetList:
                break;
            default:
                holdsG[in.a] = false;
        }
        pc += Skipped(f, in);
    }
    for (const LuaChunkFunction& inner : f.functions) AddUses(inner, uses);
}

bool FindIn(const LuaChunkFunction& f, const std::string& source, const std::string& text, int* line,
            std::string* where) {
    const std::string& mine = f.source.empty() ? source : f.source;
    for (size_t pc = 0; pc < f.code.size(); ++pc) {
        const Instruction in(f.code[pc]);
        const std::string* used[2] = {nullptr, nullptr};
        switch (in.op) {
            case kLoadK:
                used[0] = StringConstant(f, in.bx);
                break;
            case kSetTable:
            case kAdd:
            case kSub:
            case kMul:
            case kDiv:
            case kMod:
            case kPow:
            case kEq:
            case kLt:
            case kLe:
                used[0] = StringOperand(f, in.b);
                used[1] = StringOperand(f, in.c);
                break;
            case kGetTable:
            case kSelf:
                used[0] = StringOperand(f, in.c);
                break;
            default:
                break;
        }
        for (const std::string* s : used)
            if (s && *s == text) {
                *line = LineAt(f, pc);
                *where = mine;
                return true;
            }
        pc += Skipped(f, in);
    }
    for (const LuaChunkFunction& inner : f.functions)
        if (FindIn(inner, mine, text, line, where)) return true;
    return false;
}

}  // namespace

bool ReadLuaChunk(const std::string& bytes, LuaChunkFunction* out) {
    return ChunkReader(bytes).Run(out);
}

bool ReadLuaFunction(lua_State* L, LuaChunkFunction* out) {
    if (!lua_isfunction(L, -1) || lua_iscfunction(L, -1)) return false;
    std::string bytes;
    if (lua_dump(L, WriteDump, &bytes) != 0) return false;
    return ReadLuaChunk(bytes, out);
}

LuaGlobalUses GlobalUsesOf(const LuaChunkFunction& function) {
    LuaGlobalUses uses;
    AddUses(function, &uses);
    return uses;
}

bool FindStringConstant(const LuaChunkFunction& function, const std::string& text, int* line,
                        std::string* source) {
    return FindIn(function, function.source, text, line, source);
}

}  // namespace VO50

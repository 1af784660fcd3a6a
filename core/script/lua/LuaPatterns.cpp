#include "core/script/lua/LuaPatterns.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/host/fiber/Fiber.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50 {

namespace {

constexpr char kPatternEscape = '%';
constexpr const char* kPatternSpecials = "^$*+?.([%-";
constexpr int kPatternCaptures = 32;
// A capture, an optional or a repeated item each calls the rest of the
// pattern, so a match nests as deep as its pattern is long. It may use the
// stack the thread has (a script coroutine's fiber, or the thread's own)
// but this much, which is kept for what runs below its deepest call: a
// look at the watch and the stop it may raise, with the engine's handler
// that says it.
constexpr size_t kPatternStackKept = 256 * 1024;
// Where the thread's stack bounds cannot be read (no /proc for the
// program's own thread), a match uses no more than this below its start.
constexpr size_t kPatternStackUnknown = 64 * 1024;
// Matching steps between two looks at the watch.
constexpr uint64_t kPatternStepsPerLook = 4096;
// The most bytes a plain find compares at a place between two counts.
constexpr size_t kPlainFindChunk = 4096;

constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;

struct PatternCapture {
    const char* init = nullptr;
    ptrdiff_t len = 0;
};

// An error in a pattern, or one too deep for the stack: thrown from where
// the match found it and raised as a Lua error once the match has unwound
// (RaisePatternFailures), so that the script's error handler runs with the
// stack the call began with, not what the deepest match left.
struct PatternFailure {
    const char* text;
};

[[noreturn]] void PatternFail(const char* text) {
    throw PatternFailure{text};
}

// body(), its pattern failures raised as Lua errors.
template <typename Body>
int RaisePatternFailures(lua_State* L, Body&& body) {
    const char* failure = nullptr;
    try {
        return body();
    } catch (const PatternFailure& f) {
        failure = f.text;
    }
    // Outside the catch block: the handler may yield the fiber it runs on.
    return luaL_error(L, "%s", failure);
}

// The lowest frame a match may call down to on the caller's stack.
const char* PatternStackFloor() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    const size_t left = host::Fiber::StackLeft();
    if (left == 0) return here - kPatternStackUnknown;
    return left > kPatternStackKept ? here - (left - kPatternStackKept) : here;
}

// Counts work; every kPatternStepsPerLook steps the run is looked at, which
// raises its stop here once it is stopped.
struct PatternSteps {
    explicit PatternSteps(lua_State* state) : L(state) {}

    lua_State* L;
    uint64_t steps = 0;

    void Work(uint64_t n) {
        steps += n;
        if (steps >= kPatternStepsPerLook) Look();
    }
    [[gnu::noinline]] void Look() {
        const uint64_t done = steps;
        steps = 0;
        TScriptWatch::Look(L, done);
    }
};

// One match of a pattern against a subject.
struct PatternMatcher : PatternSteps {
    PatternMatcher(lua_State* state, const char* s, size_t length)
        : PatternSteps(state), subject(s), end(s + length), floor(PatternStackFloor()) {}

    const char* subject;
    const char* end;
    const char* floor;
    int level = 0;
    PatternCapture capture[kPatternCaptures];

    // Match calls itself once for every level a match nests: its frame is
    // kept small (what it calls lies outside it), so that a level takes
    // little of the stack.
    const char* Match(const char* s, const char* p);
    [[gnu::noinline]] const char* ClassEnd(const char* p);
    [[gnu::noinline]] bool SingleMatch(const char* s, const char* p, const char* ep) const;
    [[gnu::noinline]] const char* MatchFrontier(const char* s, const char* p);
    [[gnu::noinline]] const char* MatchBalance(const char* s, const char* p);
    [[gnu::noinline]] const char* MaxExpand(const char* s, const char* p, const char* ep);
    [[gnu::noinline]] const char* MinExpand(const char* s, const char* p, const char* ep);
    [[gnu::noinline]] const char* StartCapture(const char* s, const char* p, ptrdiff_t what);
    [[gnu::noinline]] const char* EndCapture(const char* s, const char* p);
    [[gnu::noinline]] const char* MatchCapture(const char* s, int index);
    int CaptureToClose();
    void PushCapture(int i, const char* s, const char* e);
    int PushCaptures(const char* s, const char* e);
};

bool PatternMatchClass(int c, int cl) {
    bool res;
    switch (std::tolower(cl)) {
        case 'a':
            res = std::isalpha(c);
            break;
        case 'c':
            res = std::iscntrl(c);
            break;
        case 'd':
            res = std::isdigit(c);
            break;
        case 'l':
            res = std::islower(c);
            break;
        case 'p':
            res = std::ispunct(c);
            break;
        case 's':
            res = std::isspace(c);
            break;
        case 'u':
            res = std::isupper(c);
            break;
        case 'w':
            res = std::isalnum(c);
            break;
        case 'x':
            res = std::isxdigit(c);
            break;
        case 'z':
            res = c == 0;
            break;
        default:
            return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// p at the '[', ec at its ']'.
bool PatternMatchSet(int c, const char* p, const char* ec) {
    bool sig = true;
    if (p[1] == '^') {
        sig = false;
        ++p;
    }
    while (++p < ec) {
        if (*p == kPatternEscape) {
            ++p;
            if (PatternMatchClass(c, static_cast<unsigned char>(*p))) return sig;
        } else if (p[1] == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(p[-2]) <= c && c <= static_cast<unsigned char>(*p)) return sig;
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

// The subject's character at s; at its end, the zero that ends every Lua
// string.
int PatternCharAt(const char* s, const char* end) {
    return s < end ? static_cast<unsigned char>(*s) : 0;
}

const char* PatternMatcher::ClassEnd(const char* p) {
    switch (*p++) {
        case kPatternEscape:
            if (*p == '\0') PatternFail("malformed pattern (ends with '%')");
            return p + 1;
        case '[':
            if (*p == '^') ++p;
            // The first character of a set is in it, a ']' too.
            do {
                if (*p == '\0') PatternFail("malformed pattern (missing ']')");
                if (*(p++) == kPatternEscape && *p != '\0') ++p;
            } while (*p != ']');
            return p + 1;
        default:
            return p;
    }
}

bool PatternMatcher::SingleMatch(const char* s, const char* p, const char* ep) const {
    if (s >= end) return false;
    const int c = static_cast<unsigned char>(*s);
    switch (*p) {
        case '.':
            return true;
        case kPatternEscape:
            return PatternMatchClass(c, static_cast<unsigned char>(p[1]));
        case '[':
            return PatternMatchSet(c, p, ep - 1);
        default:
            return static_cast<unsigned char>(*p) == c;
    }
}

const char* PatternMatcher::MatchBalance(const char* s, const char* p) {
    if (p[0] == '\0' || p[1] == '\0') PatternFail("unbalanced pattern");
    if (s >= end || *s != *p) return nullptr;
    const char open = p[0];
    const char close = p[1];
    int count = 1;
    const char* from = s;
    while (++s < end) {
        if (*s == close) {
            if (--count == 0) {
                Work(uint64_t(s - from));
                return s + 1;
            }
        } else if (*s == open) {
            ++count;
        }
    }
    Work(uint64_t(s - from));
    return nullptr;
}

// p after the "%f": the rest of the pattern when s stands at the frontier.
const char* PatternMatcher::MatchFrontier(const char* s, const char* p) {
    if (*p != '[') PatternFail("missing '[' after '%f' in pattern");
    const char* ep = ClassEnd(p);
    const int previous = s == subject ? 0 : static_cast<unsigned char>(s[-1]);
    if (PatternMatchSet(previous, p, ep - 1) || !PatternMatchSet(PatternCharAt(s, end), p, ep - 1))
        return nullptr;
    return ep;
}

const char* PatternMatcher::MaxExpand(const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (SingleMatch(s + i, p, ep)) ++i;
    Work(uint64_t(i));
    // The longest run first, then shorter ones.
    for (; i >= 0; --i) {
        if (const char* res = Match(s + i, ep + 1)) return res;
    }
    return nullptr;
}

const char* PatternMatcher::MinExpand(const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* res = Match(s, ep + 1)) return res;
        if (!SingleMatch(s, p, ep)) return nullptr;
        ++s;
    }
}

const char* PatternMatcher::StartCapture(const char* s, const char* p, ptrdiff_t what) {
    if (level >= kPatternCaptures) PatternFail("too many captures");
    capture[level].init = s;
    capture[level].len = what;
    ++level;
    const char* res = Match(s, p);
    if (!res) --level;
    return res;
}

int PatternMatcher::CaptureToClose() {
    for (int l = level - 1; l >= 0; --l) {
        if (capture[l].len == kCaptureUnfinished) return l;
    }
    PatternFail("invalid pattern capture");
}

const char* PatternMatcher::EndCapture(const char* s, const char* p) {
    const int l = CaptureToClose();
    capture[l].len = s - capture[l].init;
    const char* res = Match(s, p);
    if (!res) capture[l].len = kCaptureUnfinished;
    return res;
}

const char* PatternMatcher::MatchCapture(const char* s, int index) {
    const int l = index - '1';
    if (l < 0 || l >= level || capture[l].len == kCaptureUnfinished) PatternFail("invalid capture index");
    // A position capture's length is negative: it never matches.
    const size_t len = size_t(capture[l].len);
    if (size_t(end - s) >= len && std::memcmp(capture[l].init, s, len) == 0) return s + len;
    return nullptr;
}

const char* PatternMatcher::Match(const char* s, const char* p) {
    // Measured, not counted: a frame's size is the compiler's (a sanitizer
    // makes it larger), and what the thread has used before is its own.
    if (static_cast<const char*>(__builtin_frame_address(0)) < floor) PatternFail("pattern too complex");
    for (;;) {
        Work(1);
        switch (*p) {
            case '(':
                if (p[1] == ')') return StartCapture(s, p + 2, kCapturePosition);
                return StartCapture(s, p + 1, kCaptureUnfinished);
            case ')':
                return EndCapture(s, p + 1);
            case '\0':
                return s;
            case '$':
                if (p[1] == '\0') return s == end ? s : nullptr;
                break;
            case kPatternEscape:
                if (p[1] == 'b') {
                    s = MatchBalance(s, p + 2);
                    if (!s) return nullptr;
                    p += 4;
                    continue;
                }
                if (p[1] == 'f') {
                    p = MatchFrontier(s, p + 2);
                    if (!p) return nullptr;
                    continue;
                }
                if (std::isdigit(static_cast<unsigned char>(p[1]))) {
                    s = MatchCapture(s, static_cast<unsigned char>(p[1]));
                    if (!s) return nullptr;
                    p += 2;
                    continue;
                }
                break;
            default:
                break;
        }
        // A single item, maybe repeated.
        const char* ep = ClassEnd(p);
        const bool m = SingleMatch(s, p, ep);
        switch (*ep) {
            case '?':
                if (m) {
                    if (const char* res = Match(s + 1, ep + 1)) return res;
                }
                p = ep + 1;
                continue;
            case '*':
                return MaxExpand(s, p, ep);
            case '+':
                return m ? MaxExpand(s + 1, p, ep) : nullptr;
            case '-':
                return MinExpand(s, p, ep);
            default:
                if (!m) return nullptr;
                ++s;
                p = ep;
                continue;
        }
    }
}

void PatternMatcher::PushCapture(int i, const char* s, const char* e) {
    if (i >= level) {
        if (i != 0) PatternFail("invalid capture index");
        lua_pushlstring(L, s, size_t(e - s));
        return;
    }
    const ptrdiff_t l = capture[i].len;
    if (l == kCaptureUnfinished) PatternFail("unfinished capture");
    if (l == kCapturePosition)
        lua_pushinteger(L, lua_Integer(capture[i].init - subject + 1));
    else
        lua_pushlstring(L, capture[i].init, size_t(l));
}

// The captures, or the whole match (s to e) when there are none and s is
// given.
int PatternMatcher::PushCaptures(const char* s, const char* e) {
    const int n = (level == 0 && s) ? 1 : level;
    luaL_checkstack(L, n, "too many captures");
    for (int i = 0; i < n; ++i) PushCapture(i, s, e);
    return n;
}

// A position as Lua 5.1 reads one: from the end when negative, 0 at least.
ptrdiff_t PatternPosition(ptrdiff_t pos, size_t len) {
    if (pos < 0) pos += ptrdiff_t(len) + 1;
    return pos >= 0 ? pos : 0;
}

// Where p (lp bytes) first lies in s (ls bytes), or null. Each place whose
// first byte is the needle's counts a step, and each byte compared there
// one more: compared in chunks that double, so that what is counted is at
// most twice what was compared before the first difference, and 16 more.
// A long needle that nearly matches at many places is work without end,
// which the watch sees so. The scan for a first byte is not counted: it is
// as long as the subject at most, as a copy of it would be.
const char* PatternFindPlain(PatternSteps& count, const char* s, size_t ls, const char* p, size_t lp) {
    if (lp == 0) return s;
    if (lp > ls) return nullptr;
    const char* last = s + (ls - lp);
    for (const char* at = s; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, p[0], size_t(last - at) + 1));
        if (!at) return nullptr;
        count.Work(1);
        size_t same = 1;
        for (size_t chunk = 16; same < lp; chunk = std::min(2 * chunk, kPlainFindChunk)) {
            const size_t n = std::min(chunk, lp - same);
            count.Work(n);
            if (std::memcmp(at + same, p + same, n) != 0) break;
            same += n;
        }
        if (same == lp) return at;
    }
    return nullptr;
}

int PatternFindOrMatch(lua_State* L, bool find) {
    size_t ls = 0, lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    ptrdiff_t init = PatternPosition(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init < 0)
        init = 0;
    else if (size_t(init) > ls)
        init = ptrdiff_t(ls);
    if (find && (lua_toboolean(L, 4) || !std::strpbrk(p, kPatternSpecials))) {
        PatternSteps count(L);
        if (const char* at = PatternFindPlain(count, s + init, ls - size_t(init), p, lp)) {
            lua_pushinteger(L, lua_Integer(at - s + 1));
            lua_pushinteger(L, lua_Integer(at - s) + lua_Integer(lp));
            return 2;
        }
        lua_pushnil(L);
        return 1;
    }
    PatternMatcher m(L, s, ls);
    const bool anchor = *p == '^';
    if (anchor) ++p;
    const char* s1 = s + init;
    do {
        m.level = 0;
        if (const char* e = m.Match(s1, p)) {
            if (find) {
                lua_pushinteger(L, lua_Integer(s1 - s + 1));
                lua_pushinteger(L, lua_Integer(e - s));
                return m.PushCaptures(nullptr, nullptr) + 2;
            }
            return m.PushCaptures(s1, e);
        }
    } while (s1++ < m.end && !anchor);
    lua_pushnil(L);
    return 1;
}

int PatternFind(lua_State* L) {
    return RaisePatternFailures(L, [L] { return PatternFindOrMatch(L, true); });
}

int PatternMatchOne(lua_State* L) {
    return RaisePatternFailures(L, [L] { return PatternFindOrMatch(L, false); });
}

// The iterator: subject, pattern and where the next match starts as its
// upvalues.
int PatternGmatchStep(lua_State* L) {
    size_t ls = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    PatternMatcher m(L, s, ls);
    for (const char* from = s + size_t(lua_tointeger(L, lua_upvalueindex(3))); from <= m.end; ++from) {
        m.level = 0;
        if (const char* e = m.Match(from, p)) {
            lua_Integer next = e - s;
            // An empty match moves on by one at least.
            if (e == from) ++next;
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return m.PushCaptures(from, e);
        }
    }
    return 0;
}

int PatternGmatchNext(lua_State* L) {
    return RaisePatternFailures(L, [L] { return PatternGmatchStep(L); });
}

int PatternGmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, &PatternGmatchNext, 3);
    return 1;
}

void GsubAddText(PatternMatcher& m, luaL_Buffer& b, const char* s, const char* e) {
    size_t l = 0;
    const char* text = lua_tolstring(m.L, 3, &l);
    for (size_t i = 0; i < l; ++i) {
        if (text[i] != kPatternEscape) {
            luaL_addchar(&b, text[i]);
            continue;
        }
        // A '%' at the end escapes the string's closing zero.
        ++i;
        const char c = i < l ? text[i] : '\0';
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            luaL_addchar(&b, c);
        } else if (c == '0') {
            luaL_addlstring(&b, s, size_t(e - s));
        } else {
            m.PushCapture(c - '1', s, e);
            luaL_addvalue(&b);
        }
    }
}

void GsubAdd(PatternMatcher& m, luaL_Buffer& b, const char* s, const char* e) {
    lua_State* L = m.L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
            GsubAddText(m, b, s, e);
            return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            const int n = m.PushCaptures(s, e);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            m.PushCapture(0, s, e);
            lua_gettable(L, 3);
            break;
        default:
            break;
    }
    if (!lua_toboolean(L, -1)) {
        // false or nil: the match stays as it was.
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(&b);
}

int PatternGsubAll(lua_State* L) {
    size_t ls = 0;
    const char* src = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checkstring(L, 2);
    const int kind = lua_type(L, 3);
    const int most = luaL_optint(L, 4, int(ls) + 1);
    luaL_argcheck(L,
                  kind == LUA_TNUMBER || kind == LUA_TSTRING || kind == LUA_TFUNCTION || kind == LUA_TTABLE,
                  3, "string/function/table expected");
    const bool anchor = *p == '^';
    if (anchor) ++p;
    PatternMatcher m(L, src, ls);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    int n = 0;
    while (n < most) {
        m.level = 0;
        const char* e = m.Match(src, p);
        if (e) {
            ++n;
            GsubAdd(m, b, src, e);
        }
        if (e && e > src)
            src = e;
        else if (src < m.end)
            luaL_addchar(&b, *src++);
        else
            break;
        if (anchor) break;
    }
    luaL_addlstring(&b, src, size_t(m.end - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, n);
    return 2;
}

int PatternGsub(lua_State* L) {
    return RaisePatternFailures(L, [L] { return PatternGsubAll(L); });
}

// string.rep, but an empty string repeated is empty at once: the library's
// loop would add nothing up to two billion times, seconds of work in one
// call where no look at the watch comes. Any other string builds as there,
// bounded by the memory limit.
int WatchedRep(lua_State* L) {
    size_t l = 0;
    const char* s = luaL_checklstring(L, 1, &l);
    int n = luaL_checkint(L, 2);
    if (l == 0 || n <= 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    while (n-- > 0) luaL_addlstring(&b, s, l);
    luaL_pushresult(&b);
    return 1;
}

}  // namespace

void OpenWatchedPatterns(lua_State* L) {
    lua_getfield(L, LUA_GLOBALSINDEX, LUA_STRLIBNAME);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return;
    }
    static const luaL_Reg kFunctions[] = {{"find", &PatternFind},     {"match", &PatternMatchOne},
                                          {"gmatch", &PatternGmatch}, {"gfind", &PatternGmatch},
                                          {"gsub", &PatternGsub},     {"rep", &WatchedRep},
                                          {nullptr, nullptr}};
    for (const luaL_Reg* f = kFunctions; f->name; ++f) {
        // The old name of gmatch, where the library keeps it.
        lua_getfield(L, -1, f->name);
        const bool present = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (!present) continue;
        lua_pushcfunction(L, f->func);
        lua_setfield(L, -2, f->name);
    }
    lua_pop(L, 1);
}

}  // namespace VO50

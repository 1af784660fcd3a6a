#pragma once

#include <cmath>
#include <climits>
#include <exception>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/foundation/Log.h"
#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaNumbers.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/lua/TScriptWatch.h"

namespace VO50 {

// Native functions exposed to Lua as globals. Each is a C closure whose one
// upvalue is a small full userdata, the binding record: {object, member
// function} or a free function. One adaptor and one call thunk exist per
// signature; they convert the Lua arguments, call, and push the result.
//
// Arguments are converted (a wrong or missing value gives false or the
// empty str), except whole numbers: a value that is not a number (nor a text
// Lua reads as one; NaN is none) is refused with one log line naming the
// function and the argument, and the function is not called (the call gives
// no result). Extra arguments are ignored. A TLuaTable*
// argument is a handle over a copy of the value, deleted by the owning
// script at its next resume or call. A C++ exception thrown by the callee
// is raised as a Lua error; it never crosses into Lua as it is.
//
// The bound object must outlive the Lua state. Main thread only.
struct LuaBinding {
    template <typename T, typename R, typename... A>
    struct Member {
        T* object;
        R (T::*function)(A...);
    };
    template <typename R, typename... A>
    struct Free {
        R (*function)(A...);
    };

    // --- conversions -----------------------------------------------------
    template <typename P>
    struct Arg;

    template <typename R>
    static int PushResult(lua_State* L, R&& value);
    // "argument i of F" for the log, F the function being called.
    static str ArgumentName(lua_State* L, int i) {
        lua_Debug ar;
        const char* name = nullptr;
        if (lua_getstack(L, 0, &ar) && lua_getinfo(L, "n", &ar)) name = ar.name;
        return str::Format("argument %d of %s", i, name ? name : "a native function");
    }

    // --- registration ----------------------------------------------------
    template <typename T, typename R, typename... A>
    static void Register(lua_State* L, const char* name, T* object, R (T::*function)(A...)) {
        using Record = Member<T, R, A...>;
        new (lua_newuserdata(L, sizeof(Record))) Record{object, function};
        lua_pushcclosure(L, &Adaptor<Record>, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }

    template <typename R, typename... A>
    static void Register(lua_State* L, const char* name, R (*function)(A...)) {
        using Record = Free<R, A...>;
        new (lua_newuserdata(L, sizeof(Record))) Record{function};
        lua_pushcclosure(L, &Adaptor<Record>, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }

    // Members and functions that take the state and return their result
    // count read and push whatever they like.
    template <typename T>
    static void RegisterRaw(lua_State* L, const char* name, T* object, int (T::*function)(lua_State*)) {
        using Record = Member<T, int, lua_State*>;
        new (lua_newuserdata(L, sizeof(Record))) Record{object, function};
        lua_pushcclosure(L, &RawAdaptor<Record>, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }

    static void RegisterRaw(lua_State* L, const char* name, int (*function)(lua_State*)) {
        using Record = Free<int, lua_State*>;
        new (lua_newuserdata(L, sizeof(Record))) Record{function};
        lua_pushcclosure(L, &RawAdaptor<Record>, 1);
        lua_setfield(L, LUA_GLOBALSINDEX, name);
    }

    // --- adaptors ----------------------------------------------------------
    template <typename Record>
    static int Adaptor(lua_State* L) {
        auto* record = static_cast<Record*>(lua_touserdata(L, lua_upvalueindex(1)));
        return Guard(L, [&] { return CallThunk(*record, L); });
    }

    template <typename Record>
    static int RawAdaptor(lua_State* L) {
        auto* record = static_cast<Record*>(lua_touserdata(L, lua_upvalueindex(1)));
        return Guard(L, [&] { return Invoke(*record, L); });
    }

    template <typename T, typename R, typename... A>
    static int CallThunk(const Member<T, R, A...>& record, lua_State* L) {
        return CallWith<R, A...>(L,
                                 [&](A... args) -> R { return (record.object->*record.function)(args...); });
    }

    template <typename R, typename... A>
    static int CallThunk(const Free<R, A...>& record, lua_State* L) {
        return CallWith<R, A...>(L, [&](A... args) -> R { return record.function(args...); });
    }

private:
    static void Refuse(lua_State* L, int i) {
        str value;
        if (lua_isnone(L, i))
            value = "is missing";
        else if (lua_type(L, i) == LUA_TSTRING)
            value = str::Format("is not a number ('%s')", ToStr(L, i).Substring(0, 60).CStr());
        else if (lua_type(L, i) == LUA_TNUMBER)
            value = "is not a number (nan)";
        else
            value = str::Format("is not a number (%s)", DescribeValue(L, i).CStr());
        WriteLog(str::Format("%s %s: the call is refused", ArgumentName(L, i).CStr(), value.CStr()));
    }

    template <typename T>
    static int Invoke(const Member<T, int, lua_State*>& record, lua_State* L) {
        return (record.object->*record.function)(L);
    }
    static int Invoke(const Free<int, lua_State*>& record, lua_State* L) { return record.function(L); }

    // Lua's own errors are exceptions of a type of its own and pass through;
    // standard exceptions become Lua errors, raised outside the handler.
    template <typename Call>
    static int Guard(lua_State* L, Call&& call) {
        char message[256];
        try {
            // Its time is not the script's (a picture read, a screen built).
            const TScriptWatch::NativeCall native;
            return call();
        } catch (const std::bad_alloc&) {
            snprintf(message, sizeof message, "not enough memory");
        } catch (const std::exception& e) {
            snprintf(message, sizeof message, "%s", e.what());
        }
        return luaL_error(L, "native call failed: %s", message);
    }

    template <typename R, typename... A, typename Call, std::size_t... I>
    static int CallIndexed(lua_State* L, Call&& call, std::index_sequence<I...>) {
        // A refused argument stops the call before anything converts.
        int refused = 0;
        ((refused = refused ? refused : (Arg<std::decay_t<A>>::Accepts(L, int(I) + 1) ? 0 : int(I) + 1)),
         ...);
        if (refused) {
            Refuse(L, refused);
            return 0;
        }
        // Parameters convert from the last to the first.
        std::tuple<typename Arg<std::decay_t<A>>::Holder...> held;
        ((std::get<sizeof...(A) - 1 - I>(held) =
              Arg<std::decay_t<std::tuple_element_t<sizeof...(A) - 1 - I, std::tuple<A...>>>>::Get(
                  L, int(sizeof...(A) - I))),
         ...);
        if constexpr (std::is_void_v<R>) {
            call(Arg<std::decay_t<A>>::Pass(std::get<I>(held))...);
            return 0;
        } else {
            return PushResult(L, call(Arg<std::decay_t<A>>::Pass(std::get<I>(held))...));
        }
    }

    template <typename R, typename... A, typename Call>
    static int CallWith(lua_State* L, Call&& call) {
        return CallIndexed<R, A...>(L, std::forward<Call>(call), std::index_sequence_for<A...>{});
    }
};

// Simple values are held as themselves.
template <typename P>
struct LuaBinding::Arg {
    using Holder = P;
    static bool Accepts(lua_State*, int) { return true; }
    static P Pass(const P& v) { return v; }
};

template <>
struct LuaBinding::Arg<double> {
    using Holder = double;
    static bool Accepts(lua_State*, int) { return true; }
    static double Get(lua_State* L, int i) { return lua_tonumber(L, i); }
    static double Pass(double v) { return v; }
};

template <>
struct LuaBinding::Arg<float> {
    using Holder = float;
    static bool Accepts(lua_State*, int) { return true; }
    static float Get(lua_State* L, int i) { return float(lua_tonumber(L, i)); }
    static float Pass(float v) { return v; }
};

template <>
struct LuaBinding::Arg<int> {
    using Holder = int;
    // A number, or a text Lua reads as one ("10"); nil, a missing argument,
    // "Ann", a boolean, a table or NaN (0/0, 'nan': no number either) is
    // refused.
    static bool Accepts(lua_State* L, int i) {
        return lua_isnumber(L, i) != 0 && !std::isnan(lua_tonumber(L, i));
    }
    // Through CheckedInt: cut toward zero; values no int holds (the
    // infinities among them) are held to its range, each with a log line
    // naming the function.
    static int Get(lua_State* L, int i) {
        const double d = lua_tonumber(L, i);
        if (FitsInt(d)) return int(d);
        return CheckedInt(d, ArgumentName(L, i).CStr());
    }
    static int Pass(int v) { return v; }
};

template <>
struct LuaBinding::Arg<bool> {
    using Holder = bool;
    static bool Accepts(lua_State*, int) { return true; }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
    static bool Pass(bool v) { return v; }
};

template <>
struct LuaBinding::Arg<str> {
    using Holder = str;
    static bool Accepts(lua_State*, int) { return true; }
    static str Get(lua_State* L, int i) { return ToStr(L, i); }
    static const str& Pass(const str& v) { return v; }
};

template <>
struct LuaBinding::Arg<TLuaTable*> {
    static bool Accepts(lua_State*, int) { return true; }
    // Owns the handle during the call; afterwards the script deletes it at
    // its next resume or call. Handing it over only after the call keeps it
    // alive while the callee itself runs Lua.
    struct Holder {
        TLuaTable* table = nullptr;
        Holder() = default;
        Holder(const Holder&) = delete;
        Holder(Holder&& o) noexcept : table(o.table) { o.table = nullptr; }
        Holder& operator=(const Holder&) = delete;
        Holder& operator=(Holder&& o) noexcept {
            std::swap(table, o.table);
            return *this;
        }
        ~Holder() {
            if (table && !TLuaTable::DeferDelete(table)) delete table;
        }
    };
    static Holder Get(lua_State* L, int i) {
        Holder h;
        lua_pushvalue(L, i);
        h.table = new TLuaTable(L);
        return h;
    }
    static TLuaTable* Pass(const Holder& h) { return h.table; }
};

template <typename R>
int LuaBinding::PushResult(lua_State* L, R&& value) {
    using V = std::decay_t<R>;
    if constexpr (std::is_same_v<V, bool>) {
        lua_pushboolean(L, value ? 1 : 0);
    } else if constexpr (std::is_arithmetic_v<V>) {
        lua_pushnumber(L, lua_Number(value));
    } else if constexpr (std::is_same_v<V, str>) {
        lua_pushlstring(L, value.CStr(), size_t(value.ByteLength()));
    } else if constexpr (std::is_convertible_v<V, TMessage*>) {
        if (value)
            PushMessage(L, value);
        else
            lua_pushnil(L);
    } else {
        static_assert(std::is_same_v<V, void>, "no Lua form for this result type");
    }
    return 1;
}

}  // namespace VO50

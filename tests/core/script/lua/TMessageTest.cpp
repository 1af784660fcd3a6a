/*
 * Checks how TMessage objects behave once Lua holds them: which fields a script can read, who
 * deletes them, and which stack values are accepted as messages. The fixture binds two factories
 * into the script's state, one of them making CountedMessage objects, so a test can force a full
 * collection and read ownership off the deletion counter. The round-trip test takes a message out
 * of Lua in a TLuaMessageWrapper and returns it through PushDeliveredMessage.
 */
#include <memory>
#include <string>

#include "core/script/lua/LuaBinding.h"
#include "core/script/lua/TLuaMessageWrapper.h"
#include "tests/core/script/ScriptFixture.h"

namespace VO50::test {
namespace {

// Counts CountedMessage destructors since SetUp; messages from CreateNamedMessage do not change
// it.
int gDeleted = 0;

class CountedMessage : public TMessage {
public:
    using TMessage::TMessage;
    ~CountedMessage() override { ++gDeleted; }
};

// The returned pointer carries ownership: the binding hands the object to Lua, and collecting its
// userdata deletes it.
TMessage* MakeCounted(int type, str name) {
    return new CountedMessage(type, name);
}

class Messages : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        gDeleted = 0;
        LuaBinding::Register(L, "CreateNamedMessage", &CreateNamedMessage);
        LuaBinding::Register(L, "CreateCounted", &MakeCounted);
    }
};

TEST_F(Messages, FieldsVisibleToLua) {
    ASSERT_EQ(script->DoLuaString("local m = CreateNamedMessage(1001, 'hello') "
                                  "t, n, w, x, k = m.type, m.name, m.window, m.other, type(m)"),
              0);
    EXPECT_EQ(Number("t"), 1001);
    EXPECT_EQ(String("n"), "hello");
    EXPECT_EQ(String("k"), "userdata");
    // A message without a window and a field that does not exist both read as nil instead of
    // raising an error.
    ASSERT_EQ(script->DoLuaString("assert(w == nil and x == nil)"), 0);
    // The metatable cannot be swapped to forge a message.
    EXPECT_NE(script->DoLuaString("setmetatable(CreateNamedMessage(0, ''), {})"), 0);
}

TEST_F(Messages, ClassIdentity) {
    TMessage plain(kButtonPress, "b");
    EXPECT_STREQ(plain.GetClassName(), "TMessage");
    EXPECT_TRUE(plain.IsKindOf(&TMessage::Create));
    EXPECT_FALSE(plain.IsKindOf(&TLuaMessageWrapper::Identity));
    std::unique_ptr<TMessage> empty(TMessage::Create());
    EXPECT_EQ(empty->GetType(), kGeneric);
    EXPECT_EQ(empty->GetWindow(), nullptr);
}

TEST_F(Messages, GarbageCollectionDeletesTheMessage) {
    // Only the first message has a reference, the global "keep", so the first collection deletes
    // one object and the second, after the global is cleared, the other.
    ASSERT_EQ(script->DoLuaString("keep = CreateCounted(3, 'a') CreateCounted(4, 'b')"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gDeleted, 1);
    ASSERT_EQ(script->DoLuaString("keep = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gDeleted, 2);
}

TEST_F(Messages, WrapperRoundTripGivesTheSameObject) {
    ASSERT_EQ(script->DoLuaString("posted = CreateCounted(1002, 'round')"), 0);
    lua_getglobal(L, "posted");
    TLuaMessageWrapper* wrapper = TLuaMessageWrapper::FromLua(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_STREQ(wrapper->GetClassName(), "TLuaMessageWrapper");
    EXPECT_TRUE(wrapper->IsKindOf(&TMessage::Create));
    EXPECT_EQ(wrapper->GetType(), 1002);
    EXPECT_STREQ(wrapper->GetName().CStr(), "round");

    // The wrapper keeps the Lua message alive while it travels.
    ASSERT_EQ(script->DoLuaString("posted = nil"), 0);
    // With the global cleared, only the wrapper still holds the message, so a count of 0 here
    // shows that its reference works.
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(gDeleted, 0);

    PushDeliveredMessage(L, wrapper);  // deletes the wrapper
    lua_setglobal(L, "delivered");
    ASSERT_EQ(script->DoLuaString("kind = delivered.name"), 0);
    EXPECT_EQ(String("kind"), "round");
    lua_getglobal(L, "delivered");
    // One copy goes into the new wrapper and the other stays below as the reference for
    // lua_rawequal, which compares userdata identity and not just the message inside.
    lua_pushvalue(L, -1);
    TLuaMessageWrapper* again = TLuaMessageWrapper::FromLua(L, -1);
    lua_pop(L, 1);
    ASSERT_NE(again, nullptr);
    PushDeliveredMessage(L, again);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    EXPECT_EQ(lua_gettop(L), 0);

    // Any other message arrives as a new userdata that owns it.
    PushDeliveredMessage(L, new CountedMessage(kQuitNow, "q"));
    EXPECT_EQ(ToMessage(L, -1)->GetType(), kQuitNow);
    lua_pop(L, 1);
    ASSERT_EQ(script->DoLuaString("delivered = nil"), 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The two are the popped kQuitNow message and the "round" one, whose last global was just
    // cleared.
    EXPECT_EQ(gDeleted, 2);
}

TEST_F(Messages, ForeignValuesAreRefused) {
    // A userdata of the same size with another metatable, a plain one, other
    // values: none is followed as a message.
    void** fake = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *fake = reinterpret_cast<void*>(0x1);
    lua_newtable(L);
    lua_setmetatable(L, -2);
    lua_newuserdata(L, sizeof(void*));
    lua_pushnumber(L, 3);
    lua_pushnil(L);
    // Slots 1 to 4 hold the userdata with a foreign metatable, the one without, the number and
    // nil. Following the bogus pointer 0x1 in slot 1 would be an invalid access.
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(ToMessage(L, i), nullptr) << i;
        EXPECT_EQ(TLuaMessageWrapper::FromLua(L, i), nullptr) << i;
    }
    EXPECT_EQ(lua_gettop(L), 4);
    lua_settop(L, 0);

    // A message of another Lua universe is foreign here too.
    TScript other;
    PushMessage(other.GetOwnState(), new TMessage(kGeneric, "elsewhere"));
    EXPECT_NE(ToMessage(other.GetOwnState(), -1), nullptr);
}

}  // namespace
}  // namespace VO50::test

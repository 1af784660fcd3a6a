#pragma once

#include "core/foundation/str.h"
#include "core/script/lua/Lua.h"

namespace VO50 {

class TWindow;

// Message types of the whole system; the window library defines the same
// numbers as Lua globals.
enum TMessageType : int {
    kGeneric = 0,
    kCloseWindow = 1,
    kDefaultAction = 2,
    kButtonPress = 3,
    kPressAnyKey = 4,
    kQuitNow = 5,
    kModalClosed = 6,
    kTextEditChanged = 7,
    kCommandOnly = 8,
    kSliderValChanged = 9,
    kSliderMouseUp = 10,
    kSliderPageUp = 11,
    kSliderPageDown = 12,
    kLowMemoryWarning = 13,
    kUserMessageBase = 1000,  // first number for library and game messages
};

// What windows, the window manager and scripts send each other: a type, a
// name whose meaning depends on the type, and an optional target window
// (not owned).
class TMessage {
public:
    // Class identities are the addresses of per-class functions.
    using ClassId = TMessage* (*)();

    TMessage(int type = kGeneric, const str& name = str(), TWindow* window = nullptr)
        : mType(type), mName(name), mWindow(window) {}
    virtual const char* GetClassName() const { return "TMessage"; }
    virtual bool IsKindOf(ClassId id) const { return id == &TMessage::Create; }
    // Answers only for TMessage itself.
    virtual bool IsExactly(ClassId id) const { return id == &TMessage::Create; }
    virtual ~TMessage() = default;

    // An empty message; its address is TMessage's class identity.
    static TMessage* Create() { return new TMessage(); }

    int GetType() const { return mType; }
    const str& GetName() const { return mName; }
    TWindow* GetWindow() const { return mWindow; }
    void SetType(int type) { mType = type; }
    void SetName(const str& name) { mName = name; }
    void SetWindow(TWindow* window) { mWindow = window; }

private:
    int mType;
    str mName;
    TWindow* mWindow;
};

// The Lua form of a message: a full userdata holding a TMessage* with the
// metatable kept in the registry under "zvMessageMetatable" ("__gc" deletes
// the message; "__index" answers "type" and "name", nil for anything else).

// Builds the metatable of message userdata in L's universe (once).
void RegisterMessageMetatable(lua_State* L);

// Makes the message userdata and leaves it on the stack; Lua owns the
// message from now on.
void PushMessage(lua_State* L, TMessage* message);

// The message in the userdata at index, or null when the value is not a
// message userdata of this universe (a foreign userdata is never followed).
TMessage* ToMessage(lua_State* L, int index);

// A new message of the type and name, no window ("CreateNamedMessage").
TMessage* CreateNamedMessage(int type, str name);

// Pushes a message being delivered to a script: a message that came from
// Lua becomes the very value Lua posted; any other becomes a new userdata.
// Takes ownership of the message either way.
void PushDeliveredMessage(lua_State* L, TMessage* message);

}  // namespace VO50

/*
 * Turns mouse events into button states, shown layers, sounds and presses. State changes go
 * through SetButtonState, which calls UpdateState to pick the layer and play the sound; the toggle
 * methods take the same path to refresh the layer. A release in the pressed state calls DoPress,
 * which lets Press post the message and run the action, then changes the toggle bit. The action
 * can remove the button or replace itself meanwhile, so the steps after it check the tree again,
 * and mRetired keeps a replaced action alive.
 */
#include "core/script/windows/TButton.h"

#include <memory>

#include "core/foundation/Log.h"
#include "core/render/TTexture.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/LuaUtil.h"
#include "core/script/lua/TLuaObjectWrapper.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/lua/TScriptWatch.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TScreen.h"
#include "core/script/windows/TWindowControlHooks.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowScript.h"
#include "core/script/windows/TWindowSpider.h"
#include "core/script/windows/TWindowStyle.h"

namespace VO50 {

namespace {

// The low bits of a word read as a signed value of that many bits.
int SignExtend(int value, int bits) {
    // The field's top bit moves to bit 31 and the shift back copies it down: with 3 bits, 3 stays
    // 3, while 7 becomes 0xE0000000 and then -1.
    const int shift = 32 - bits;
    return int(uint32_t(value) << shift) >> shift;
}

// Releases the other buttons of a radio group. Run twice over the parent's
// children in creation order: pass 0 finds the group's first button (the
// last begin-group window up to the pressed one), pass 1 switches off every
// button from there up to the next begin-group window.
class TRadioButtonSpider : public TWindowSpider {
public:
    explicit TRadioButtonSpider(TWindow* pressed) : mPressed(pressed) {}

    // Answering false ends the walk. With children A (group start), B, C (group start), D and E,
    // pressing D makes pass 0 stop at D with C as the start; pass 1 then passes over A and B and
    // switches off C and E.
    bool Process(TWindow* window) override {
        if (mPass == 0) {
            if (window->HasFlags(kWindowGroupStart)) mGroupStart = window;
            return window != mPressed;
        }
        // Tested before mStarted is set, so the group's own first window does not end the pass; a
        // later group start does.
        if (mStarted && window->HasFlags(kWindowGroupStart)) return false;
        if (!mStarted && window == mGroupStart) mStarted = true;
        if (mStarted && window != mPressed)
            if (TButton* button = WindowCast<TButton>(window)) button->SetToggleState(false);
        return true;
    }
    void NextPass() { mPass = 1; }
    bool HasGroup() const { return mGroupStart != nullptr; }

private:
    int mPass = 0;
    bool mStarted = false;
    TWindow* mGroupStart = nullptr;
    TWindow* mPressed;
};

// Defines the Lua function GetButtonName answering the name. The name goes
// to Lua as a value: a name is never part of Lua text.
void DefineButtonName(TWindowScript* script, const str& name) {
    lua_State* L = script->GetOwnState();
    if (!L) return;
    const int top = lua_gettop(L);
    RawGetGlobal(L, "_ALERT");
    TScriptWatch::WrapErrorHandler(L);
    const int handler = lua_gettop(L);
    if (luaL_loadstring(L, "local name = ...\nfunction GetButtonName() return name end") == 0) {
        lua_pushlstring(L, name.CStr(), name.Length());
        lua_pcall(L, 1, 0, handler);
    }
    // Drops the handler and a load or call error message alike, so the caller's stack is as deep
    // as before.
    lua_settop(L, top);
}

// The window lies in the screen window's tree.
bool IsUnderScreen(const TWindow* window) {
    TWindowManager* manager = TWindowManager::Instance();
    const TWindow* screen = manager ? manager->GetScreen() : nullptr;
    if (!screen) return false;
    for (const TWindow* w = window; w; w = w->GetParent())
        if (w == screen) return true;
    return false;
}

}  // namespace

// --- actions ------------------------------------------------------------------------

TButton::LuaAction::LuaAction(TLuaFunction* function) : mFunction(function) {}

TButton::LuaAction::~LuaAction() = default;

void TButton::LuaAction::Run(TWindow* button) {
    const str name = button ? button->GetName() : str();
    auto* message = new TMessage(kCommandOnly, str("LuaAction:") + name, nullptr);
    TWindowManager* manager = TWindowManager::Instance();
    if (!manager) {
        delete message;
        return;
    }
    TWindowScript* script = manager->GetScript();
    if (script) DefineButtonName(script, name);
    // The script takes over what it is given: it gets a second pin of the
    // function, so the action keeps its own.
    TLuaFunction* command = script && mFunction ? new TLuaFunction(*mFunction) : nullptr;
    manager->OnScriptMessage(message, command);
}

// --- construction ---------------------------------------------------------------------

TButton::TButton() : TLayeredWindow(4) {}

TButton::~TButton() {
    // Ends a pressed or rollover state while the layers still exist.
    OnMouseLeave();
    mMask.clear();
    mAction.reset();
    mRetired.clear();
    for (auto& sound : mSounds) sound.reset();
}

bool TButton::OnAttach() {
    SetButtonState(kNormal);
    return true;
}

void TButton::Init(TWindowStyle* style) {
    TLayeredWindow::Init(style);
    if (!style) return;

    const str sound = style->GetString("sound", str());
    const str rolloverSound = style->GetString("rolloversound", str());
    const str mask = style->GetString("mask", str());
    // The kind must be known before SetToggleState, which releases a group only for kRadio, and
    // before the graphics, whose count depends on it.
    SetKind(style->GetInt("type", 0));
    const float scale = float(style->GetNumber("scale", 1.0));

    uint32_t bits = 0;
    if (style->GetBool("sendToParent", false)) bits |= kWindowSendToParent;
    if (style->GetBool("beginGroup", false)) bits |= kWindowGroupStart;
    if (style->GetBool("close", false)) bits |= kWindowCloses;
    if (style->GetBool("default", false)) bits |= kWindowDefault;
    if (style->GetBool("cancel", false)) bits |= kWindowCancel;
    const bool on = style->GetBool("on", false);
    SetFlags(GetFlags() | bits);
    // After the flags: a button that starts its group and is on must find
    // its own group, not release the previous one.
    if (on) SetToggleState(true);

    if (!sound.IsEmpty()) LoadSound(1, sound);
    if (!rolloverSound.IsEmpty()) LoadSound(2, rolloverSound);
    if (!mask.IsEmpty()) SetHitMask(TTexture::Get(mask));

    if (std::unique_ptr<TLuaTable> graphics{style->GetTable("graphics")}) {
        int drawFlags = 0;
        if (graphics->GetBool("hflip", false)) drawFlags |= 0x11;
        if (graphics->GetBool("vflip", false)) drawFlags |= 0x12;
        const bool rotated = graphics->GetBool("rotate", false);
        const int count = GetKind() == kPush ? 3 : 4;
        // List entry i + 1 fills layer i. A missing name or image leaves its layer empty without
        // shifting the others: with no second entry, the third still goes to layer 2.
        for (int i = 0; i < count; ++i) {
            const str name = graphics->GetStringAt(i + 1, str());
            TWindow* image = nullptr;
            if (!name.IsEmpty())
                if (auto make = WindowControlHooks().makeImage) {
                    image = make(TTexture::Get(name), scale, drawFlags, rotated);
                    if (image) image->SetName(str::Format("image%d", i));
                }
            SelectLayer(i);
            if (image) AddChild(image, true);
        }
        FitToChildren();
    }

    if (TLuaFunction* command = style->GetFunction("command")) SetAction(new LuaAction(command));
    // Children added from now on (a label) show in every state.
    SelectLayer(kAllLayers);
}

void TButton::PostChildrenInit(TWindowStyle* style) {
    TLayeredWindow::PostChildrenInit(style);
    // Init left all layers selected for the children added since; this selects the normal state's
    // layer again.
    SetButtonState(kNormal);
}

// --- state ------------------------------------------------------------------------------

void TButton::SetKind(int kind) {
    mKind = SignExtend(kind & 0xf, 4);
}

// UpdateState runs even when the state stays the same; SetToggleState and Toggle rely on that to
// switch the layer after the bit changes. Three signed bits hold -4 to 3.
void TButton::SetButtonState(int state) {
    const int previous = mState;
    mState = SignExtend(state & 0x7, 3);
    UpdateState(mState, previous);
}

void TButton::UpdateState(int newState, int oldState) {
    // The new state doubles as the sound slot. Pressing down is silent because DoPress plays slot
    // 1 itself, and kPressing asks for slot 3, which PlaySound refuses. Leaving kPressing is
    // silent too, so a finished press adds no rollover sound.
    if (newState != oldState && newState != kPressed && oldState != kPressing) PlaySound(newState);

    // The -2 stays when no case matches, as for kPressing, and the layer selection is then left
    // alone. For a toggle button that is on, normal gives 1, pressed 0 and rollover 3.
    int layer = -2;
    if (mKind == kPush) {
        if (newState >= kNormal && newState <= kRollover) layer = newState;
    } else if (mKind == kToggle || mKind == kRadio) {
        const int on = mToggled ? 1 : 0;
        if (newState == kNormal) layer = on;
        if (newState == kPressed) layer = 1 - on;
        if (newState == kRollover) layer = on + 2;
    }
    if (layer >= 0) SelectLayer(layer);
}

void TButton::SetToggleState(bool on) {
    // Without a parent, or a group start at or before this button, no other button is released.
    // The others get SetToggleState(false), which skips this branch, so the walks do not nest.
    if (on && mKind == kRadio && GetParent()) {
        TRadioButtonSpider spider(this);
        GetParent()->ApplySpider(spider, true);
        spider.NextPass();
        if (spider.HasGroup()) GetParent()->ApplySpider(spider, true);
    }
    mToggled = on;
    SetButtonState(mState);
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

void TButton::Toggle() {
    mToggled = !mToggled;
    SetButtonState(mState);
}

// A running action is still on the call stack, so it is moved aside instead of deleted until Press
// empties the list. A null action is allowed; the button then only posts its message.
void TButton::SetAction(Action* action) {
    if (mRunning && mAction) mRetired.push_back(std::move(mAction));
    mAction.reset(action);
}

void TButton::PlaySound(int slot) {
    if (slot < 0 || slot >= 3 || !mSounds[slot] || !IsShownInTree()) return;
    TSoundPlayer::Instance().Play(mSounds[slot], 0);
}

void TButton::LoadSound(int slot, const str& name) {
    if (slot < 0 || slot >= 3) return;
    mSounds[slot] = TSoundPlayer::Instance().GetSound(name + "?inmemory", false);
}

// --- hit mask -----------------------------------------------------------------------------

void TButton::SetHitMask(const std::shared_ptr<TTexture>& texture) {
    if (!texture) return;
    uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!texture->Lock(&pixels, &pitch, 1)) return;
    const unsigned width = texture->GetWidth();
    const unsigned height = texture->GetHeight();
    // The pitch counts pixels, not bytes, as it is added to a uint32_t pointer. Width 100 with
    // pitch 128 reads row 2 from pixel 256 and stores it from 200, so mMask has no row padding.
    if (pixels && width > 0 && height > 0 && pitch >= int(width)) {
        mMask.assign(size_t(width) * height, 0u);
        for (unsigned y = 0; y < height; ++y)
            std::copy(pixels + size_t(y) * size_t(pitch), pixels + size_t(y) * size_t(pitch) + width,
                      mMask.begin() + ptrdiff_t(size_t(y) * width));
        mMaskWidth = int(width);
        mMaskHeight = int(height);
    } else {
        WriteLog(str::Format("TButton::SetHitMask: texture %s gave no usable pixels for the mask of %s",
                             texture->GetName().CStr(), GetName().CStr()));
    }
    texture->Unlock();
}

bool TButton::HitTestMask(const TPoint& point) {
    if (point.x < 0 || point.y < 0 || point.x >= GetWidth() || point.y >= GetHeight()) {
        OnMouseLeave();
        return true;
    }
    if (mMask.empty() || mMaskWidth <= 0 || mMaskHeight <= 0) return false;
    // The mask is stretched over the button: 100 mask pixels on a width of 200 give a step of 2,
    // so x 57 reads column 28. Neither step can be zero, because the rectangle test above turns
    // away every point of an empty button.
    const double stepX = double(GetWidth()) / mMaskWidth;
    const double stepY = double(GetHeight()) / mMaskHeight;
    const int x = int(point.x / stepX);
    const int y = int(point.y / stepY);
    if (x >= 0 && x < mMaskWidth && y >= 0 && y < mMaskHeight) {
        const uint32_t pixel = mMask[size_t(y) * size_t(mMaskWidth) + size_t(x)];
        const uint32_t red = (pixel >> 16) & 0xff, green = (pixel >> 8) & 0xff, blue = pixel & 0xff;
        // One channel above 19 is enough: 0x140000 has red 20 and hits, while 0x131313 misses. The
        // top byte is not looked at.
        if (red > 19 || green > 19 || blue > 19) return false;
    }
    OnMouseLeave();
    return true;
}

// --- mouse ----------------------------------------------------------------------------------

bool TButton::OnMouseDown(const TPoint& point) {
    if (mState == kNormal) TrackMouseLeave(true);
    // The mask test must follow the state change, because its OnMouseLeave undoes the pressed
    // state on a miss; the other way round the button would stay pressed.
    SetButtonState(kPressed);
    HitTestMask(point);
    return true;
}

bool TButton::OnMouseMove(const TPoint& point) {
    if (HitTestMask(point)) return false;
    if (mState != kNormal) return true;
    SetButtonState(kRollover);
    TrackMouseLeave(true);
    return true;
}

bool TButton::OnMouseUp(const TPoint& point) {
    // kNormal here means that no press is under way, for example because the pointer left the
    // button in between.
    if (mState == kNormal || HitTestMask(point)) return true;
    const bool wasPressed = mState == kPressed;
    // When DoPress answers false it has already called OnMouseLeave, and the button may be waiting
    // for its destruction.
    if (wasPressed && !DoPress()) return true;
    if (IsShownInTree()) {
        // Back under the pointer after a press: the rollover sound belongs
        // to entering the button, so the press counts as the state left.
        if (wasPressed) mState = kPressing;
        SetButtonState(kRollover);
    } else {
        OnMouseLeave();
    }
    return true;
}

bool TButton::OnMouseLeave() {
    if (mState != kNormal) TrackMouseLeave(false);
    SetButtonState(kNormal);
    return true;
}

// --- press ----------------------------------------------------------------------------------

bool TButton::DoPress() {
    UpdateState(kPressing, kPressed);
    // Played before Press, since PlaySound needs the button shown and the action may remove it.
    PlaySound(1);
    // The toggle bit changes after the action has run, so an action reading GetToggleState in its
    // Run sees the value from before this press. A press switches a radio button on, never off.
    if (!Press()) {
        if (mKind == kRadio)
            SetToggleState(true);
        else if (mKind == kToggle)
            Toggle();
        TWindowManager* manager = TWindowManager::Instance();
        TModalWindow* modal = GetParentModal();
        if (manager && modal && modal == manager->GetTopModal()) return true;
    }
    OnMouseLeave();
    return false;
}

bool TButton::LiesUnderScreen() const {
    return IsUnderScreen(this);
}

bool TButton::Press() {
    TWindowManager* manager = TWindowManager::Instance();
    if (!manager) return false;
    TModalWindow* modal = GetParentModal();
    if (HasFlags(kWindowCloses) && modal) {
        manager->PostMessage(new TMessage(kCloseWindow, modal->GetModalName(), nullptr));
        if (TWindowScript* script = manager->GetScript()) script->SetGlobalString("gReturnValue", GetName());
    }

    TWindow* target = GetParent();
    if (HasFlags(kWindowSendToParent)) {
        TModalWindow* top = manager->GetTopModal();
        target = top ? top->GetParent() : nullptr;
    }
    auto message = std::make_unique<TMessage>(kButtonPress, GetName(), target);
    if (!mAction) {
        manager->PostMessage(message.release());
        return false;
    }

    // The action may replace itself (SetCommand) or take the dialog away:
    // it stays alive for its run, and the button until the deferred
    // destruction.
    Action* previous = mRunning;
    Action* action = mAction.get();
    mRunning = action;
    action->Run(this);
    // A press started from inside the action nests; restoring the outer value keeps the retired
    // actions until the outermost run is over.
    mRunning = previous;
    if (!mRunning) mRetired.clear();

    // The window the message was meant for may have been taken away too: a
    // queued message must never outlive its target.
    if (target && (manager->IsPendingDestruction(target) || !IsUnderScreen(target)))
        message->SetWindow(nullptr);
    if (LiesUnderScreen()) {
        manager->PostMessage(message.release());
        return false;
    }
    // The button has left the tree, so a message for its former parent is dropped with the
    // unique_ptr. One for the top modal's parent is still posted, because that window lies outside
    // the dialog.
    if (HasFlags(kWindowSendToParent)) manager->PostMessage(message.release());
    return true;
}

// --- label ------------------------------------------------------------------------------------

void TButton::SetLabel(const str& label) {
    TWindow* found = FindChild("label", -1);
    if (found && WindowControlHooks().setLabel) WindowControlHooks().setLabel(found, label);
}

str TButton::GetLabel() {
    TWindow* found = FindChild("label", -1);
    str label;
    // A hook that refuses the window leads to the empty label below, even if it wrote to the local
    // one.
    if (found && WindowControlHooks().getLabel && WindowControlHooks().getLabel(found, &label)) return label;
    return str();
}

}  // namespace VO50

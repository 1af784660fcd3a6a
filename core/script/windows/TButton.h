#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/str.h"
#include "core/script/windows/TLayeredWindow.h"
#include "core/script/windows/TSoundPlayer.h"

namespace VO50 {

class TLuaFunction;
class TTexture;

// The engine's push, toggle and radio button: a layered window with four
// layers holding the images of its states. Layers by state: a push button
// shows layer 0 normally, 1 while pressed and 2 under the pointer; a toggle
// or radio button shows off, on, off-rollover and on-rollover in layers 0
// to 3 (pressed shows the opposite of the toggle bit).
//
// A press happens on the release of the left button over the button (or
// through DoPress from a hot key, Enter or Escape): it posts a kButtonPress
// message named after the button and runs the button's action. The action
// may take the button's dialog away; the button then stays alive until the
// window manager's deferred destruction, and the press touches nothing that
// the action may have released.
//
// Behaviour flags of the window flag word: kWindowGroupStart (first radio
// button of a group), kWindowSendToParent (the press message goes to the
// top modal's parent), kWindowCloses (the press closes the modal window and
// sets "gReturnValue" to the button's name), kWindowDefault, kWindowCancel.
// Main thread only.
class TButton : public TLayeredWindow {
public:
    // Kinds; the window library's kPush, kToggle and kRadio.
    enum Kind : int { kPush = 0, kToggle = 1, kRadio = 2 };
    // Button states; kPressing only for the moment of a press.
    enum State : int { kNormal = 0, kPressed = 1, kRollover = 2, kPressing = 3 };

    // What a press runs besides its message. Owned by the button.
    class Action {
    public:
        virtual ~Action() = default;
        virtual void Run(TWindow* button) = 0;
    };

    // Hands a Lua function to the window script as the command of a
    // kCommandOnly message named "LuaAction:" and the button's name; the
    // Lua function GetButtonName then answers the button's name.
    class LuaAction : public Action {
    public:
        // Takes ownership of the function.
        explicit LuaAction(TLuaFunction* function);
        ~LuaAction() override;
        void Run(TWindow* button) override;
        TLuaFunction* GetFunction() const { return mFunction.get(); }

    private:
        std::unique_ptr<TLuaFunction> mFunction;
    };

    TButton();
    ~TButton() override;

    // The factory of buttons, and the class identity.
    static TWindow* Create() { return new TButton(); }
    static TWindowClassId Identity() { return &TButton::Create; }

    const char* GetClassName() const override { return "TButton"; }
    bool IsKindOf(TWindowClassId id) const override {
        return id == Identity() || TLayeredWindow::IsKindOf(id);
    }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }

    // Resets the state to normal; true.
    bool OnAttach() override;
    // Reads "sound", "rolloversound", "mask", "type", "scale", the flag
    // booleans, "on", the "graphics" list (image i joins layer i) and the
    // "command" function; later children join every layer.
    void Init(TWindowStyle* style) override;
    // The window step, then the state is reset to normal.
    void PostChildrenInit(TWindowStyle* style) override;
    // Starts a press (the mask may end it at once); true.
    bool OnMouseDown(const TPoint& point) override;
    // Completes a press over the button; true.
    bool OnMouseUp(const TPoint& point) override;
    // Enters the rollover state over the button; false outside its mask.
    bool OnMouseMove(const TPoint& point) override;
    // Back to normal, leave tracking off; true.
    bool OnMouseLeave() override;

    // A complete press: the press sound, Press, and for a press that kept
    // the button in place the toggle change. True when the button's modal
    // window is still the top modal afterwards.
    virtual bool DoPress();
    // Plays the sound of the new state and selects its layer.
    virtual void UpdateState(int newState, int oldState);
    // Stores the low three bits as the state, then UpdateState.
    virtual void SetButtonState(int state);

    // --- record -------------------------------------------------------------------
    // Stores the low four bits (a signed value).
    void SetKind(int kind);
    int GetKind() const { return mKind; }
    int GetButtonState() const { return mState; }
    bool GetToggleState() const { return mToggled; }
    // Switching a radio button on releases the others of its group first.
    void SetToggleState(bool on);
    void Toggle();
    // Takes ownership; the previous action is deleted (after its run, when
    // it is running).
    void SetAction(Action* action);
    Action* GetAction() const { return mAction.get(); }

    // Copies the texture's pixels as the hit mask; a texture that cannot be
    // locked leaves the mask as it was.
    void SetHitMask(const std::shared_ptr<TTexture>& texture);
    int GetHitMaskWidth() const { return mMaskWidth; }
    int GetHitMaskHeight() const { return mMaskHeight; }
    // Slot 1 the press sound, 2 the rollover sound; the sound is kept in memory.
    void LoadSound(int slot, const str& name);
    // True when the point (button coordinates) misses the button: outside
    // its rectangle or on a mask pixel whose red, green and blue are all 19
    // or less; a miss also ends the pressed or rollover state.
    bool HitTestMask(const TPoint& point);

    // The label of the descendant text window named "label"; "" and
    // nothing without one.
    void SetLabel(const str& label);
    str GetLabel();

    // Closes the modal window for a closing button, makes the press message
    // and runs the action. True when the action took the button out of the
    // screen's tree.
    bool Press();

private:
    void PlaySound(int slot);
    // The button lies in the screen window's tree.
    bool LiesUnderScreen() const;

    int mKind = kPush;
    int mState = kNormal;
    bool mToggled = false;
    std::unique_ptr<Action> mAction;
    // An action replaced while it runs waits here until its run is over.
    Action* mRunning = nullptr;
    std::vector<std::unique_ptr<Action>> mRetired;
    std::shared_ptr<TSoundPlayer::Sound> mSounds[3];
    std::vector<uint32_t> mMask;  // engine pixels, rows top to bottom
    int mMaskWidth = 0;
    int mMaskHeight = 0;
};

}  // namespace VO50

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/render/TDrawSpec.h"
#include "core/script/windows/TButton.h"
#include "core/script/windows/TMessageListener.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TSprite;
struct TColor;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;

class TextObject;
class TM_Transform2D;

// While set, buttons hit-test their rectangle instead of their pixels (the
// main menu turns it on for its lifetime).
extern bool gLooseButtonHit;

// The library's button window ("Button"): the engine button's push, toggle
// and radio behaviour with state graphics (0 normal, 1 pressed, 2
// rollover, 3 disabled, or "on" for a toggle), frame animation, a pixel hit
// test (alpha 127 and up hits), per-state offsets and texts, enter, exit
// and click sounds, alpha for toggles and for the disabled state (with a
// fade), and a tween transform that moves, scales and fades it. A move of
// the transform moves the window with it (at the next Update), so the
// button is drawn and hit where it shows.
//
// A button without "buttongraphics" is the engine button as it stands: its
// "graphics" layers, mask and sounds.
//
// It runs "MousePointer( true );" in the main script when the pointer
// starts hovering it and "MousePointer( false );" when it stops (when the
// scripts define MousePointer, NotifyMousePointer). It pauses
// its tweens while its modal window's clock is paused. Main thread only.
class KTButton : public VO50::TButton {
public:
    enum Graphic : int { kNormal = 0, kPressed = 1, kRollover = 2, kDisabledOrOn = 3 };

    struct ButtonImage {
        std::shared_ptr<VO50::TAnimatedSprite> sprite;
        int32_t width = 0;
        int32_t height = 0;
    };

    KTButton();
    ~KTButton() override;

    static VO50::TWindow* Create();
    static VO50::TWindowClassId Identity() { return &KTButton::Create; }
    const char* GetClassName() const override { return "KTButton"; }
    bool IsKindOf(VO50::TWindowClassId id) const override {
        return id == Identity() || TButton::IsKindOf(id);
    }
    bool IsA(VO50::TWindowClassId id) const override { return IsKindOf(id); }

    void Init(VO50::TWindowStyle* style) override;
    void PostChildrenInit(VO50::TWindowStyle* style) override;
    void Draw() override;
    bool Update() override;
    bool OnMouseDown(const VO50::TPoint& point) override;
    bool OnMouseUp(const VO50::TPoint& point) override;
    bool OnMouseMove(const VO50::TPoint& point) override;
    bool OnMouseLeave() override;

    virtual void Pause();
    virtual void Resume();
    // Subclasses draw more with the graphic's spec.
    virtual void DrawExtra(const TDrawSpec&) {}
    // A pulse of the button's images that an owner starts and stops; a
    // plain button has none.
    virtual void StartPulse() {}
    virtual void StopPulse() {}

    void SetText(const str& text);
    void SetAlpha(float alpha);
    void SetImageAlpha(float alpha);
    // Nothing when already in that state.
    void Enable(bool enable, bool fade);
    // An owner whose state would refuse the button's press for a while
    // (the play screen during a tutorial or an animation) says so here:
    // until it answers again the button neither lights under the pointer
    // nor takes a press, and is drawn as a disabled one (its disabled face,
    // text, offset and alpha) while it stays enabled.
    void SetAnswers(bool answers);
    bool Answers() const { return answers; }
    bool HitTestSprite(const VO50::TPoint& point);
    bool OnListenedMessage(VO50::TMessage* message);

    int GetCurrentGraphic() const { return currentGraphic; }
    int GetFrame() const { return frame; }
    size_t GetGraphicCount() const { return graphics.size(); }
    bool IsDisabled() const { return disabled; }
    bool IsRolledOver() const { return rolledOver; }
    bool IsPressed() const { return pressed; }
    bool IsOn() const { return on; }
    bool IsPaused() const { return paused; }
    TM_Transform2D* GetTransform() const { return transform.get(); }
    // The text drawn in the current state, null without a label.
    TextObject* GetShownText() const;
    const TDrawSpec& GetGraphicSpec() const { return graphicSpec; }
    // Where the button rests (its window place); its tweens move from here.
    const TDrawSpec& GetHomeSpec() const { return homeSpec; }
    // For tweens that move the button with something else (a tutorial's
    // travelling button): the window follows its home spec.
    TDrawSpec& HomeSpec() { return homeSpec; }

    // The normal graphic's centre within its own picture and the offset of
    // that picture within the button (the window grows by the state
    // graphics' offsets).
    VO50::TVec2 GetImageCentre() const {
        return VO50::TVec2(graphicSpec.matrix.m[2][0] - imageOffset.x,
                           graphicSpec.matrix.m[2][1] - imageOffset.y);
    }
    VO50::TVec2 GetImageOffset() const { return imageOffset; }
    // A new resting place (a layout that moves the button): the window goes
    // there and its updates keep it there.
    void SetHomePosition(int x, int y);

    bool hidden = false;

protected:
    class Listener : public VO50::TMessageListener {
    public:
        explicit Listener(KTButton* button) : mButton(button) {}
        bool OnMessage(VO50::TMessage* message) override { return mButton->OnListenedMessage(message); }

    private:
        KTButton* mButton;
    };

    // The graphic index for a state, with a toggle's "on" over it.
    int Pick(int index) const;
    void ShowGraphic(int index);
    // The face and alpha of a button that takes presses, or of one that
    // does not (off), faded over the disabled fade time.
    void ShowOff(bool off, bool fade);
    std::shared_ptr<TextObject> MakeStateText(VO50::TLuaTable* font, const str& text,
                                              VO50::TWindowStyle* style, bool overlay, int overlaySize,
                                              const VO50::TColor* colorOverride = nullptr);
    TDrawSpec StateSpec(bool text) const;
    // The tween's transform less the part of its move that the window's
    // own position already makes.
    TDrawSpec MovedSpec() const;

    std::vector<std::shared_ptr<VO50::TSprite>> images;
    TDrawSpec graphicSpec;
    VO50::TVec2 imageOffset;
    std::shared_ptr<TextObject> normalText;
    std::vector<ButtonImage> graphics;
    int currentGraphic = 0;
    Listener* listener;
    bool listenerListed = false;
    std::shared_ptr<TextObject> rolloverText, pressedText, disabledText;
    std::vector<std::shared_ptr<TextObject>> extraTexts;
    std::vector<std::shared_ptr<TextObject>> overlayTexts;
    int clickSound = 0, enterSound = 0, exitSound = 0;
    int32_t animateSpeed = 0;
    int32_t animationTime = 0;
    int32_t frame = 0;
    int32_t disabledFadeTime = 0;
    bool paused = false, resetRequest = false, on = false, disabled = false, rolledOver = false,
         pressed = false, loopAnimation = true, spriteCollision = true, answers = true;
    float onAlpha = 1.0f, offAlpha = 1.0f, disabledAlpha = 1.0f;
    TDrawSpec homeSpec;
    TDrawSpec transformSpec;
    std::unique_ptr<TM_Transform2D> transform;
    float offsets[6][2] = {};  // pressed, rollover, disabled graphic; then the same for the text
};

// The first shown, enabled button of the window tree below root (root
// itself included) that the pointer rolls over or presses, or null: the
// pointer there means that a click does something.
KTButton* FindButtonUnderPointer(VO50::TWindow* root);

// The button of root's tree (root itself included) that a press at the
// screen point reaches as the window tree hands it on, drawn there (shown,
// its picture under the point), or null; with answering, only one that
// answers the press now (not disabled).
KTButton* ButtonAt(VO50::TWindow* root, const VO50::TPoint& screen, bool answering = true);

}  // namespace zvlib

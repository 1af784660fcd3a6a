#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TVertexSet.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/ConversationBox.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TAnimatedSprite;
class TLuaTable;
class TSprite;
class TTexture;
class TWindowStyle;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

class Conversation;
class ConversationText;
class KTButton;
class RenderBox;

// Owns every conversation of a location and the three ways of showing
// them: the floating text, the conversation log (a panel that slides up
// from the bottom of the 1024 x 768 screen under a scrim, listing every
// conversation heard, each replayable by a click, with a scroll slider),
// and the info box. States: 0 idle, 1 log animating, 2 floating text on
// show, 3 log open, 4 info box on show. The game derives its own. Main
// thread only.
class ConversationController {
public:
    enum { kIdle = 0, kAnimating = 1, kFloating = 2, kLogOpen = 3, kInfoBox = 4 };

    class ShowInfoParam : public ConversationBox::ShowInfoParam {
    public:
        void Reset() override {
            ConversationBox::ShowInfoParam::Reset();
            name = str();
            text = str();
            addToLog = false;
        }
        bool IsSet() const { return name.IsNotEmpty(); }

        str name;
        str text;  // replaces the first line's text; empty keeps it
        bool addToLog = false;
    };

    // style: the play window's (for "boxdialogpositionx"/"y"; may be null);
    // conversations: the location's table; description: "characterinfo";
    // listener: told when the log has closed or the info box has.
    ConversationController(const VO50::TWindowStyle* style, const VO50::TLuaTable& conversations,
                           const VO50::TLuaTable* description, const GameplayCallback& listener);
    virtual ~ConversationController();
    ConversationController(const ConversationController&) = delete;
    ConversationController& operator=(const ConversationController&) = delete;

    virtual void Update(bool inputEnabled, const TDrawSpec& parentSpec);
    virtual void Draw(const TDrawSpec& parentSpec);
    virtual void DrawBox(const TDrawSpec& parentSpec);
    virtual bool OnMouseDown(const TVec2& point, const TDrawSpec& parentSpec);
    // A notch of the mouse wheel over the open log scrolls it as the up
    // (forward) or the down arrow does; true when taken.
    virtual bool OnMouseWheel(bool forward);
    // Enter and Space answer an info box that waits as its button does;
    // true when the key is taken.
    virtual bool OnKeyDown(int key);
    virtual void SaveState(std::vector<uint8_t>& out);
    // Drops the whole record (logged) when it is damaged.
    virtual void LoadState(const uint8_t* data, size_t size);
    virtual int GetStateSize();
    // Whether a saved record starts at data (size available), and its
    // length in used; problem says why not. Nothing is restored: the play
    // window checks the whole stream with it first, so a controller that
    // saves bytes of its own checks them here.
    virtual bool CheckState(const uint8_t* data, size_t size, size_t& used, std::string& problem);
    virtual void SetBoxButton(KTButton* window);

    void SetLogWindow(KTButton* window);
    void AddToLog(const str& name);
    // Unknown names are reported and nothing starts.
    bool ShowConversation(const str& name);
    bool ShowInfoConversation(const ShowInfoParam& param);
    std::shared_ptr<Conversation> FindConversation(const str& name) const;
    virtual bool IsLogButtonDown() const;
    // Holds and restarts the tweens, texts and voices of what shows; a
    // game's controller that shows more holds that too.
    virtual void Pause();
    virtual void Resume();
    // While held, the floating line's time stands still (its fades go on):
    // the play window holds it while it does not draw it, so that a line
    // is read for its whole time once it can be seen.
    void HoldFloatingText(bool held) { floatingTextHeld = held; }
    bool IsFloatingTextHeld() const { return floatingTextHeld; }
    bool IsInLogArea(const TVec2& point) const;
    bool IsOverSlider(const TVec2& point, const TDrawSpec& parentSpec) const;
    void CollectCharacters(std::vector<std::pair<int32_t, str>>& out) const;

    int32_t GetState() const { return state; }
    // A box that waits for the player's button owns the screen: the info
    // box here, and a game's controller adds its own. A line asked for
    // meanwhile waits until it has closed.
    virtual bool IsBoxOnShow() const { return state == kInfoBox; }
    bool IsLogHidden() const { return logHidden; }
    // The log is open, or on its way in or out: it owns the screen, and a
    // line asked for meanwhile waits until it has closed.
    bool IsLogOnShow() const { return state == kLogOpen || state == kAnimating; }
    // The visible log height H: the rows and the gaps between them, at most
    // the log's maximum height.
    float GetVisibleHeight() const;
    float GetContentOffset() const { return contentTransform->GetY(); }
    float GetFrameY() const { return frameTransform->GetY(); }
    float GetScrimAlpha() const { return scrimTransform->GetAlpha(); }
    float GetKnobY() const;
    const std::vector<std::shared_ptr<Conversation>>& GetConversations() const { return conversations; }
    const std::vector<std::shared_ptr<Conversation>>& GetLog() const { return log; }
    size_t GetFirstVisible() const { return firstVisible; }
    size_t GetLastVisible() const { return lastVisible; }
    ConversationBox& GetBox() { return *box; }
    ConversationText& GetFloatingText() { return *floatingText; }
    const VO50::TRect& GetClipRect() const { return clipRect; }
    // The scrim as the last Draw drew it, in screen coordinates.
    const VO50::T2dVertex* GetScrim() const { return drawnScrim; }

    void ScrollTo(size_t entry);
    bool OpenLog();
    void CloseLog();

protected:
    // The pointer and the left button, from the library settings.
    virtual TVec2 GetPointer() const;
    virtual bool IsLeftButtonHeld() const;
    virtual uint32_t GetFrameDelta() const;

    // The game's window: it reads null once a script destroys it.
    VO50::TWindowHandle<KTButton> logWindow;
    float logButtonOffset = 0.0f;
    str hideCaption, showCaption;
    bool logHidden = true;
    bool knobDragging = false;
    bool floatingTextHeld = false;
    int32_t state = kIdle;
    int32_t colourCounter = 0;
    int32_t adjustTime = 0;
    int32_t upBase = 0, upHover = 1, downBase = 2, downHover = 3;
    uint32_t clickSound = 0, hoverSound = 0;
    bool upHovered = false, downHovered = false;
    float bottomInternalY = 0, bottomFrameY = 0, bottomRenderY = 0, maxInternalHeight = 0, breakHeight = 0,
          knobYOffset = 0, knobYBuffer = 0, downArrowOffset = 0;
    VO50::TRect clipRect;
    std::unique_ptr<ConversationBox> box;
    std::unique_ptr<ConversationText> floatingText;
    std::shared_ptr<RenderBox> frameBorder;
    float lineBreakX = 0, lineBreakY = 0;
    std::shared_ptr<VO50::TSprite> breakSprite, railSprite;
    std::shared_ptr<VO50::TTexture> arrowTextures[4];
    std::shared_ptr<VO50::TSprite> upArrow, downArrow;
    std::shared_ptr<VO50::TAnimatedSprite> knob;
    TDrawSpec frameSpec;
    std::unique_ptr<TM_Transform2D> frameTransform;
    TDrawSpec contentSpec;
    std::unique_ptr<TM_Transform2D> contentTransform;
    TDrawSpec scrimSpec;
    std::unique_ptr<TM_Transform2D> scrimTransform;
    std::unique_ptr<TM_Transform2D> upArrowTransform, downArrowTransform;
    GameplayCallback listener;
    VO50::T2dVertex scrimVertices[14];
    VO50::T2dVertex drawnScrim[14] = {};
    uint16_t scrimIndices[24];
    std::vector<std::shared_ptr<Conversation>> conversations;
    std::vector<std::shared_ptr<Conversation>> log;
    size_t firstVisible = 0, lastVisible = 0;
    str infoName;
    bool addInfoToLog = false;
    int32_t boxPositionX = 0, boxPositionY = 0;
    float frameX = 0, frameWidth = 0;
    VO50::TColor scrimColour;

    // The conversation-closed routine of an info box (and of the game's own
    // boxes): idle, the box's conversation logged when asked, the listener told.
    void InfoClosed();

private:
    void ReplayDone();
    void FloatingTextDone();
    void MoveEnded();
    void CloseEnded();
    void FrameOpened();
    void Replay(size_t entry);
    void ResetVisible();
    void StackLog();
    void ScrollUp();
    void ScrollDown();
    void KnobFollowOffset();
    void KnobFollowPointer(float pointerY);
    float KnobTop() const;
    float KnobBottom() const;
    TDrawSpec ContentSpec(const TDrawSpec& parentSpec) const;
    bool OnSprite(const std::shared_ptr<VO50::TSprite>& sprite, const TVec2& point,
                  const TDrawSpec& parentSpec) const;
    void SetSliderAlpha(float a);
};

}  // namespace zvlib

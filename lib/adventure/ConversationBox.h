#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TVertexSet.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

using VO50::str;
using VO50::TDrawSpec;
using VO50::TVec2;

class Conversation;
class KTButton;
class ProgressBar;
class RenderBox;
class TextObject;

// The info box of the play screen: a bordered box that grows out of a point
// (a hot spot the player asked about), shows one conversation line by line
// with large avatars or none, optionally a goal sentence and a progress
// bar, and one button: "buttontextnext" while lines remain, "buttontextok"
// on the last. States: 0 hidden, 1 growing or shrinking, 2 waiting for a
// click. Main thread only.
class ConversationBox {
public:
    class ShowInfoParam {
    public:
        virtual ~ShowInfoParam() = default;
        virtual void Reset() { *this = ShowInfoParam(); }

        std::shared_ptr<Conversation> conversation;
        int32_t targetX = 0, targetY = 0;  // the box centre
        int32_t originX = 0, originY = 0;  // where it grows from and shrinks back to
        float progress = -1.0f;            // -1: no progress bar
        GameplayCallback onClosed;
        str goalText;
        GameplayCallback onClosing;
        bool showProgress = true;
        bool showAvatars = true;
    };

    explicit ConversationBox(const VO50::TLuaTable* description);
    virtual ~ConversationBox();
    ConversationBox(const ConversationBox&) = delete;
    ConversationBox& operator=(const ConversationBox&) = delete;

    void SetButton(KTButton* window);
    void Show(const ShowInfoParam& param);
    // Always takes the click. With a button on show only a press on it
    // counts; a box without one (none given, or its window hidden) takes a
    // click anywhere on it.
    bool OnClick(const TVec2& point);
    // What the button does: the next line, or on the last line the close.
    // For a key that answers the box (Enter, Space) while it waits.
    void Confirm();
    void Close();
    void Update(const TDrawSpec& parentSpec, bool inputEnabled);
    void Draw(const TDrawSpec& parentSpec);
    void Pause();
    void Resume();

    int32_t GetState() const { return state; }
    float GetContentsAlpha() const { return transform->GetAlpha(); }
    // The content layout of the current line, from text height T and goal height G.
    void Layout(uint32_t T, uint32_t G);
    // Whether the box's button counts as clicked (the game's button window).
    virtual bool IsButtonDown() const;
    // A button window that the player can see and press.
    bool HasButton() const;
    // The box on screen as laid out (its target is its centre).
    VO50::TRect GetScreenRect() const;
    // Where the box stands while it waits for its button, whatever its
    // growing or shrinking has made of it now.
    VO50::TRect GetRestingScreenRect() const;
    // On its way out: its button pressed or its last line ended.
    bool IsGoing() const { return state != 2 && autoClose; }
    // Its panel (ground, lines, button) is drawn: a box on its way out
    // fades it before its frame shrinks away.
    bool IsPanelDrawn() const { return contentShown && transform->GetAlpha() > 0.0f; }

    int32_t state = 0;
    int32_t imageOffsetX = 0;
    int32_t boxFadeTime = 0, dialogFadeTime = 0, moveTime = 0, adjustTime = 0;
    int32_t minTextGap = 0;
    bool autoClose = true;
    // The last update's input flag: while input is on, the button's alpha
    // follows the contents'.
    bool buttonFollows = false;
    bool contentShown = false;
    float backgroundBuffer = 0.0f;
    float borderGap = 0.0f;
    VO50::TRect rect;
    std::shared_ptr<Conversation> conversation;
    TDrawSpec drawSpec;
    std::unique_ptr<TM_Transform2D> transform;
    std::shared_ptr<RenderBox> border;
    int32_t borderOffsetX = 0, borderOffsetY = 0;
    GameplayCallback onClosed;
    VO50::T2dVertex background[4];
    uint16_t backgroundIndices[6] = {0, 1, 2, 1, 2, 3};
    VO50::TColor backgroundColour;
    TVec2 savedPosition;
    // The game's window: it reads null once a script destroys it.
    VO50::TWindowHandle<KTButton> button;
    GameplayCallback onClosing;
    TVec2 buttonOffset;
    int32_t targetX = 0, targetY = 0, originX = 0, originY = 0;
    std::shared_ptr<ProgressBar> progressBar;
    std::shared_ptr<TextObject> goalTextObject;
    str goalTextHeader;
    str okCaption, nextCaption;
    ShowInfoParam param;
    // Laid out by Layout: the goal sentence's place and the progress bar's y.
    TVec2 goalPosition;
    float progressY = 0.0f;
    int32_t contentHeight = 0;

private:
    void Measure(bool first);
    void PlaceButton();
    void Grow();
    void GrowEnded();
    void FadeContentsOut();
    void ContentsFadedOut();
    void ShrinkEnded();
    void OnLineShown();
    void OnLastLineEnded();
    float ButtonWidth() const;
    float ButtonHeight() const;
};

}  // namespace zvlib

#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "core/render/TVertexSet.h"
#include "core/script/windows/TWindowRef.h"
#include "lib/adventure/GameplayCallback.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace zvlib {
class Conversation;
class KTButton;
class RenderBox;
class TextObject;
class TM_Step;
class TM_Transform;
class TM_Transform2D;
struct TM_CallBack;
}  // namespace zvlib

namespace velmora {

class FullScreenScrim;

// The box in which a speaker hands the player a magic: a framed box that
// grows from its centre ("magicx", "magicy") over a darkened screen, the
// speaker's large portrait and the first line of a conversation, and one
// button. The button's press fires onButton at once, onMagicStart
// "magicstartmagicdelay" later, and onClosed once the box has shrunk back
// to its centre. States: 0 hidden, 1 opening or closing, 2 open (the line
// plays, the button is live). The button is a window of the play screen
// (drawn there, not here) and is not owned. Every timed change is a tween
// of the TransformManager; a change of no duration happens at once. Main
// thread only.
class MagicDialog {
public:
    enum State : int { kHidden = 0, kAnimating = 1, kOpen = 2 };

    // description: the conversation window's table ("characterinfo"); null
    // or missing keys give a zero-sized box that opens at once.
    explicit MagicDialog(const VO50::TLuaTable* description);
    ~MagicDialog();
    MagicDialog(const MagicDialog&) = delete;
    MagicDialog& operator=(const MagicDialog&) = delete;

    void SetButton(zvlib::KTButton* button);
    zvlib::KTButton* GetButton() const { return button.Get(); }

    // The conversation must have a line: its line 0 names the portrait.
    // Callbacks fire at most once each, in the order onButton,
    // onMagicStart, onClosed.
    void Show(const zvlib::GameplayCallback& onClosed, const zvlib::GameplayCallback& onButton,
              const zvlib::GameplayCallback& onMagicStart,
              const std::shared_ptr<zvlib::Conversation>& conversation);
    // Scrim, background, border, portrait and text; nothing while hidden.
    void Draw(const VO50::TDrawSpec& parentSpec);
    // The button follows the button and content alphas (each frame while shown).
    void UpdateButtonAlpha();
    void OnButtonPressed();
    // Holds (and restarts) every tween of the dialog, the magic-start
    // timer among them, and the line's voice.
    void Pause();
    void Resume();

    int GetState() const { return state; }
    const std::shared_ptr<zvlib::RenderBox>& GetBox() const { return box; }
    float GetContentAlpha() const;
    float GetButtonAlpha() const;
    zvlib::TextObject* GetText() const { return text.get(); }
    const std::shared_ptr<VO50::TSprite>& GetAvatar() const { return avatar; }
    const std::shared_ptr<zvlib::Conversation>& GetConversation() const { return conversation; }
    // The scrim as the last Draw left it.
    const FullScreenScrim& GetScrim() const { return *scrim; }

private:
    using Continuation = void (MagicDialog::*)();

    // Runs the step on the target (its old tweens removed first); done runs
    // when the target has finished. A step of no duration, or one without
    // a tween manager, is applied at once and done runs now.
    void Run(zvlib::TM_Transform2D* target, zvlib::TM_Step* step, uint32_t duration,
             zvlib::TM_CallBack* done);
    void StartOpen();
    void OnOpened();
    void FadeInContent();
    void StartLine();
    void FadeOutButton();
    void StartMagicDelay();
    void OnMagicDelayDone();
    void OnContentFaded();
    void Close();
    void OnClosed();
    void PauseOrResume(bool pause);

    int state = kHidden;
    std::shared_ptr<zvlib::Conversation> conversation;
    zvlib::GameplayCallback onClosed, onButton, onMagicStart;
    int32_t openTime = 0, contentFadeTime = 0, buttonFadeTime = 0, closeTime = 0, magicStartDelay = 0;
    VO50::TRect area;
    int32_t borderOffsetX = 0, borderOffsetY = 0;
    int32_t buttonX = 0, buttonY = 0;
    float backgroundBuffer = 0.0f;
    VO50::TColor32 backgroundColour;
    VO50::TColor32 scrimColour;
    VO50::T2dVertex backgroundVertices[4];
    uint16_t backgroundIndices[6] = {0, 1, 2, 1, 2, 3};
    std::unique_ptr<FullScreenScrim> scrim;
    std::shared_ptr<zvlib::RenderBox> box;
    VO50::TVec2 openSize;  // the size the last opening grew to
    VO50::TDrawSpec contentSpec;
    std::unique_ptr<zvlib::TM_Transform2D> contentTransform;
    VO50::TDrawSpec buttonSpec;
    std::unique_ptr<zvlib::TM_Transform2D> buttonTransform;
    VO50::TDrawSpec delaySpec;
    std::unique_ptr<zvlib::TM_Transform2D> delayTransform;
    VO50::TWindowHandle<zvlib::KTButton> button;
    VO50::str imagePath;
    std::shared_ptr<VO50::TSprite> avatar;
    std::unique_ptr<zvlib::TM_Transform2D> avatarTransform;
    std::shared_ptr<zvlib::TextObject> text;
};

}  // namespace velmora

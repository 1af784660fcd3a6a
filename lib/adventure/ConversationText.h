#pragma once

#include <cstdint>
#include <memory>

#include "core/foundation/TVec.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/ConversationVoice.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TLuaTable;
class TSprite;
}  // namespace VO50

namespace zvlib {

using VO50::TDrawSpec;
using VO50::TVec3;

class Conversation;
class ConversationDialog;

// The floating text of the play screen: the lines of one conversation shown
// one at a time over a horizontal band, each faded and lifted away before
// the next. The controller advances the running line's timer and calls
// CheckLineEnd. A second Show while one plays takes the current text away
// and switches to the new conversation without fading the band. Main
// thread only.
class ConversationText : public VoiceListener {
public:
    explicit ConversationText(const VO50::TLuaTable* description);
    ~ConversationText() override;
    ConversationText(const ConversationText&) = delete;
    ConversationText& operator=(const ConversationText&) = delete;

    void Show(const std::shared_ptr<Conversation>& conversation, const GameplayCallback& onFinished);
    void CheckLineEnd();
    // Takes the current line away early; the band comes (back) to alpha 1.
    void Dismiss(void (ConversationText::*continuation)());
    // Dismissed and finished without telling its owner (the log opens).
    void DismissSilently();
    void Draw(const TDrawSpec& parentSpec);
    // The voice of the line on show has ended.
    void OnVoiceEnded() override;
    void Pause();
    void Resume();

    bool IsShowing() const { return conversation != nullptr; }
    // Adds the frame's time to the running line (none while paused).
    void Advance(uint32_t deltaMs);

    int32_t lineIndex = 0;
    uint32_t soundHandle = 0;
    int32_t fadeTime = 0;
    int32_t moveTime = 0;
    float moveDistance = 0.0f;
    TVec3 restPosition;
    std::shared_ptr<VO50::TSprite> image;
    TDrawSpec imageSpec;
    std::unique_ptr<TM_Transform2D> imageTransform;
    std::shared_ptr<Conversation> conversation;
    std::shared_ptr<Conversation> pendingConversation;
    GameplayCallback onFinished;
    std::shared_ptr<ConversationDialog> line;
    TDrawSpec textSpec;
    std::unique_ptr<TM_Transform2D> textTransform;
    int32_t textWidth = 0;
    bool paused = false;

private:
    void SelectLine(int32_t index);
    void ShowText();
    void StartLine();
    void TakeAway(void (ConversationText::*continuation)());
    void AfterTakeAway();
    void NextLine();
    void Switch();
    void Finish();
    void PlayFromStart(const std::shared_ptr<Conversation>& c);
    void FadeBand(float to);

    void (ConversationText::*mContinuation)() = nullptr;
};

}  // namespace zvlib

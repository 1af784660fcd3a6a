#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/foundation/TColor.h"
#include "core/foundation/TRect.h"
#include "core/foundation/str.h"
#include "core/render/TDrawSpec.h"
#include "lib/adventure/ConversationVoice.h"
#include "lib/adventure/GameplayCallback.h"
#include "lib/frame/TM_Transform.h"

namespace VO50 {
class TLuaTable;
class TSprite;
class TTexture;
}  // namespace VO50

namespace zvlib {

using VO50::str;
using VO50::TColor;
using VO50::TDrawSpec;
using VO50::TRect;

class TextObject;

// One spoken line of a conversation: the speaker's avatar, a text box, an
// optional voice, and the timing that decides when the line is over: the
// later of the end of its voice and its display time (time per word x
// words, at least the minimum display time). Whoever drives the line (its
// conversation, or the floating text through the controller) advances
// `elapsed` and runs CheckEnd. The line is drawn above its position: its
// bottom edge sits on the position. Main thread only.
class ConversationDialog : public VoiceListener {
public:
    enum { kSmallAvatar = 0, kLargeAvatar = 1 };

    // entry: one value of the location's "conversations" table; description:
    // the play window's "characterinfo" table (null is reported, with a
    // quit request, as content without it cannot show any line).
    ConversationDialog(const VO50::TLuaTable& entry, const VO50::TLuaTable* description);
    ~ConversationDialog() override;
    ConversationDialog(const ConversationDialog&) = delete;
    ConversationDialog& operator=(const ConversationDialog&) = delete;

    // Runs the line; the callback fires once when it has ended.
    void Start(const GameplayCallback& callback, bool colourChange);
    void Stop();
    // Stop without the colour tween, then alpha 1 and colour weight 0.
    void Reset();
    // Ends the line when its voice is done and its time is up.
    void CheckEnd();
    // duration -1: the line's adjust time. The callback fires when the fade ends.
    void FadeTo(int32_t duration, float alpha, const GameplayCallback& callback);
    // width 0: the line's own maximum text width. The text starts textX
    // right of the portrait's width; the portrait ends a margin (imageX, 6
    // pixels at least) before the text, centred on the line as the text
    // is, imageY lower.
    void Layout(int32_t width, int avatarIndex);
    // Lays the line out from x: its portrait there and its text the margin
    // after it, or its text there when it shows no portrait; the text
    // wraps as WrapText lets it.
    void LayoutFrom(float x, int32_t width, int avatarIndex, int32_t maxLines);
    // Whether the line shows the portrait of that size.
    bool ShowsPortrait(int avatarIndex) const;
    float PortraitMargin() const;
    uint32_t GetHeight() const;
    // All zero while the avatar is hidden (or has no picture).
    TRect GetAvatarBounds() const;
    void Draw(const TDrawSpec& parentSpec);
    str GetText() const;
    // The voice's end (the line's own playback).
    void OnVoiceEnded() override;

    int32_t GetTextWidth() const;
    // The text box's height: its description's, or the room a box gives it.
    int32_t GetTextHeight() const;
    // Lets the text wrap onto up to maxLines lines of the description's
    // height before its font shrinks (the info box's room); 0 gives the
    // description's one box back. Lay the line out afterwards.
    void WrapText(int32_t width, int avatarIndex, int32_t maxLines);
    TextObject* GetTextObject() const { return text.get(); }
    float GetAlpha() const { return alphaTransform->GetAlpha(); }

    int32_t maxTextWidth = 0;
    bool colourChange = false;
    bool paused = false;
    bool showAvatar = true;
    uint32_t soundHandle = 0;
    float textY = 0.0f;
    float textX = 0.0f;
    float imageX = 0.0f;
    float imageY = 0.0f;
    int32_t colourTime = 0;
    int32_t adjustTime = 0;
    int32_t heightBuffer = 0;
    // Set by WrapText: the height the text box is given, 0 for its own.
    int32_t wrappedTextHeight = 0;
    str name;
    str textKey;
    TColor defaultColour;
    TColor activeColour;
    std::shared_ptr<TextObject> text;
    std::vector<std::shared_ptr<VO50::TTexture>> avatarTextures;
    std::shared_ptr<VO50::TSprite> avatar;
    str speaker;
    // The speaker's two portraits, named, when neither has a file.
    str missingPortraits;
    int32_t speakerFrame = 0;
    TDrawSpec drawSpec;
    std::unique_ptr<TM_Transform2D> alphaTransform;
    TDrawSpec colourSpec;
    std::unique_ptr<TM_Transform2D> colourTransform;
    GameplayCallback pendingCallback;
    uint32_t displayTime = 0;
    uint32_t elapsed = 0;
    bool soundDone = false;
    bool running = false;
    bool ownedByFloatingText = false;

private:
    void FadeEnded();
    void TweenColourWeight(float to);
};

}  // namespace zvlib

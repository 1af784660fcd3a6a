/*
 * Builds one spoken line from script tables, places its portrait and text, plays its voice and
 * reports when it is over. Start arms the line, and CheckEnd then ends it, reached from Start
 * itself, from OnVoiceEnded and from the driver that advances elapsed. Start and FadeTo keep their
 * callback in the same pendingCallback, so the later call replaces the earlier one's. Layout must
 * run again after a change to the portrait, textX or the wrapped height, because GetHeight and
 * Draw use the offsets it leaves behind.
 */
#include "lib/adventure/ConversationDialog.h"
#include "lib/frame/Numbers.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/text/TTextSprite.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/frame/WindowManager.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

using namespace conversation;

namespace {

constexpr const char* kConversationDialogSource = "conversationdialog";

// The least room between a portrait and its text.
constexpr float kPortraitMargin = 6.0f;

// May be null. TweenColourWeight and FadeTo then set the final value at once, while Stop and Reset
// merely skip the removal of tweens.
TransformManager* Tweens() {
    return TransformManager::Instance();
}

// A speaker's portrait, or none when no file has its name: looked for
// quietly, as the place's build says once which speaker has none.
std::shared_ptr<VO50::TTexture> Portrait(const std::string& name, bool& missing) {
    // The flag is raised here but not lowered, so the caller must pass it in as false.
    if (VO50::ResolveImageFile(name.c_str(), true).IsEmpty()) {
        missing = true;
        return nullptr;
    }
    return VO50::TTexture::Get(name.c_str());
}

}  // namespace

// Both early returns leave text null and avatarTextures empty, which is why later methods test
// text and check the avatar index. The transforms are made before either return, so Stop, Reset
// and FadeTo work on such a line too.
ConversationDialog::ConversationDialog(const VO50::TLuaTable& entry, const VO50::TLuaTable* description)
    : avatar(VO50::TSprite::Create(0)) {
    alphaTransform = std::make_unique<TM_Transform2D>(&drawSpec);
    colourTransform = std::make_unique<TM_Transform2D>(&colourSpec);
    name = entry.GetString("name", str());
    speaker = entry.GetString("charactertospeak", str());
    textKey = entry.GetString("text", str());
    if (!description) {
        ReportError("Cannot find text in info table.", kConversationDialogSource, 54, true);
        return;
    }
    const VO50::TLuaTable& d = *description;
    maxTextWidth = d.GetInt("maxtextwidth", 0);
    imageX = float(d.GetNumber("imagex", 0.0));
    imageY = float(d.GetNumber("imagey", 0.0));
    colourTime = d.GetInt("timecolorchange", 0);
    adjustTime = d.GetInt("timeconversationadjust", 0);
    heightBuffer = d.GetInt("heightbuffer", 0);
    defaultColour = d.GetColor("defaultcolor", TColor(0, 0, 0, 0));
    activeColour = d.GetColor("activecolor", TColor(0, 0, 0, 0));
    // The key is built from the speaker: "anna" reads "imageframe_anna", and a missing entry gives
    // frame 0.
    speakerFrame =
        TruncateFiniteToInt32(d.GetNumber((std::string("imageframe_") + speaker.CStr()).c_str(), 0.0));

    // A handle of 0 means the line has no voice, and Start then counts the voice as already done.
    const str sound = entry.GetString("sound", str());
    if (sound.IsNotEmpty()) soundHandle = GetConversationVoice().Load(sound);

    std::unique_ptr<VO50::TLuaTable> textTable(d.GetTable("dialogtext"));
    if (!textTable) {
        ReportError("Cannot find text in info table.", kConversationDialogSource, 74, true);
        return;
    }
    // A line nobody speaks (an info box's) has no portrait to look for.
    const std::string path = d.GetString("imagepath", str()).CStr();
    const std::string who = speaker.CStr();
    bool small = false, large = false;
    // The order must match kSmallAvatar and kLargeAvatar, which index this vector. A portrait that
    // is not found still takes its place as null, so that the large one stays at index 1.
    avatarTextures.push_back(who.empty() ? nullptr : Portrait(path + who + "_60x60", small));
    avatarTextures.push_back(who.empty() ? nullptr : Portrait(path + who + "_125x125", large));
    if (small && large) missingPortraits = str((path + who + "_60x60 or " + path + who + "_125x125").c_str());
    avatar->spec.matrix.m[2][0] = imageX;

    text = CreateTextObject(textTable.get());
    if (textKey.IsNotEmpty()) {
        const str shown = LookupString(textKey);
        text->SetText(shown);
        const std::string s = shown.CStr();
        // Words are counted as spaces plus one: "Come with me" gives 3. At 300 per word and a
        // minimum of 2000, 900 is too short and displayTime becomes 2000. Negative settings are
        // raised to 0 before the unsigned cast, which would otherwise turn them into huge times.
        const uint32_t words = 1u + uint32_t(std::count(s.begin(), s.end(), ' '));
        const uint32_t perWord = uint32_t(std::max(d.GetInt("timeperword", 0), 0));
        const uint32_t minimum = uint32_t(std::max(d.GetInt("mindisplaytime", 0), 0));
        displayTime = std::max(perWord * words, minimum);
    }
    if (auto sprite = text->GetTextSprite()) sprite->SetColor(defaultColour);
    if (!text->RenderToTexture())
        if (WindowManager* heartbeat = WindowManager::Instance()) heartbeat->RequestTextureRefresh();

    colourTransform->SetAlpha(0.0f);
    alphaTransform->SetY(float(heightBuffer) * 0.5f);
    Layout(0, kSmallAvatar);
}

ConversationDialog::~ConversationDialog() {
    // A voice still playing must not report to a line that is gone.
    if (soundHandle) {
        GetConversationVoice().Stop(soundHandle);
        GetConversationVoice().Release(soundHandle);
    }
}

// The old tween is removed first, so that two tweens do not write the same alpha. The new one sets
// out from the current value, so a change reversed halfway does not jump.
void ConversationDialog::TweenColourWeight(float to) {
    TransformManager* tweens = Tweens();
    if (!tweens) {
        colourTransform->SetAlpha(to);
        return;
    }
    tweens->RemoveTarget(colourTransform.get());
    auto* step = new TM_Step;
    step->Add(new TM_Alpha(Ms(colourTime), 0, to, kCurrentValue, 3));
    tweens->Add(colourTransform.get(), step);
}

// All the state is set before the voice is played or CheckEnd is called. With no voice and a
// display time of 0 the callback fires before Start returns.
void ConversationDialog::Start(const GameplayCallback& callback, bool change) {
    colourChange = change;
    pendingCallback = callback;
    running = true;
    elapsed = 0;
    soundDone = false;
    if (change) TweenColourWeight(1.0f);
    if (!soundHandle) {
        soundDone = true;
        CheckEnd();
        return;
    }
    GetConversationVoice().Play(soundHandle, this);
}

void ConversationDialog::OnVoiceEnded() {
    soundDone = true;
    CheckEnd();
}

// With a display time of 2000 and a voice that ends at 1500, the call from OnVoiceEnded returns
// early and the driver's call at 2000 ends the line. If the voice ends at 2600, OnVoiceEnded ends
// it. The callback is copied and cleared before it fires, since it may call Start, and clearing
// afterwards would wipe the new one.
void ConversationDialog::CheckEnd() {
    if (!soundDone || !running || elapsed < displayTime) return;
    running = false;
    const GameplayCallback cb = pendingCallback;
    pendingCallback = GameplayCallback();
    // The colour tween first: the callback may start this line again.
    if (colourChange) TweenColourWeight(0.0f);
    cb.Fire(0);
}

// running is cleared first, so a voice end reported from now on does not finish the line. The
// alpha stays wherever a fade had brought it. The colour tween is started last, as the removal
// above would take it away again.
void ConversationDialog::Stop() {
    running = false;
    if (soundHandle) GetConversationVoice().Stop(soundHandle);
    if (TransformManager* tweens = Tweens()) {
        tweens->RemoveTarget(alphaTransform.get());
        tweens->RemoveTarget(colourTransform.get());
    }
    if (colourChange) TweenColourWeight(0.0f);
}

void ConversationDialog::Reset() {
    running = false;
    if (soundHandle) GetConversationVoice().Stop(soundHandle);
    if (TransformManager* tweens = Tweens()) {
        tweens->RemoveTarget(alphaTransform.get());
        tweens->RemoveTarget(colourTransform.get());
    }
    // Written after the tweens are removed, as a running one would overwrite these values.
    alphaTransform->SetAlpha(1.0f);
    colourTransform->SetAlpha(0.0f);
}

// Without a tween manager the callback fires before this returns.
void ConversationDialog::FadeTo(int32_t duration, float alpha, const GameplayCallback& callback) {
    const uint32_t ms = Ms(duration == -1 ? adjustTime : duration);
    pendingCallback = callback;
    TransformManager* tweens = Tweens();
    if (!tweens) {
        alphaTransform->SetAlpha(alpha);
        FadeEnded();
        return;
    }
    tweens->RemoveTarget(alphaTransform.get());
    auto* step = new TM_Step;
    step->Add(new TM_Alpha(ms, 0, alpha, kCurrentValue, 3));
    tweens->Add(alphaTransform.get(), step, nullptr,
                Bind<ConversationDialog, &ConversationDialog::FadeEnded>(this));
}

void ConversationDialog::FadeEnded() {
    const GameplayCallback cb = pendingCallback;
    pendingCallback = GameplayCallback();
    cb.Fire(0);
}

int32_t ConversationDialog::GetTextWidth() const {
    return text ? Width(text->box) : 0;
}

// GetHeight and Layout both take the text's height from here, so a wrapped height reaches the box
// size, the line's height and the centring alike.
int32_t ConversationDialog::GetTextHeight() const {
    if (!text) return 0;
    return wrappedTextHeight > 0 ? wrappedTextHeight : Height(text->box);
}

void ConversationDialog::WrapText(int32_t width, int avatarIndex, int32_t maxLines) {
    wrappedTextHeight = 0;
    const int32_t lineHeight = text ? Height(text->box) : 0;
    if (maxLines <= 1 || lineHeight <= 0) {
        Layout(width, avatarIndex);
        return;
    }
    // Laid out in the whole room first, the text takes the lines it needs
    // at its own size; the box then keeps only those.
    wrappedTextHeight = maxLines * lineHeight;
    Layout(width, avatarIndex);
    const auto sprite = text->GetTextSprite();
    // With 20-pixel lines and maxLines 3, the first layout gives 60 pixels; if the text takes 2
    // lines, the height becomes 40. A count of 0 is treated as one line.
    const int32_t used = sprite ? std::clamp(int32_t(sprite->GetLineCount()), int32_t(1), maxLines) : 1;
    wrappedTextHeight = used * lineHeight;
    Layout(width, avatarIndex);
}

TRect ConversationDialog::GetAvatarBounds() const {
    if (!showAvatar || !avatar->GetTexture()) return TRect(0, 0, 0, 0);
    TRect r;
    avatar->GetBoundingRect(r, TDrawSpec(), 0);
    // An inverted rectangle counts as empty, which keeps negative sizes out of Layout and
    // GetHeight.
    if (r.right < r.left || r.bottom < r.top) return TRect(0, 0, 0, 0);
    return r;
}

// With a buffer of 10, text of 40 and a portrait of 60 the height is 70. A negative sum is raised
// to 0 before it becomes unsigned.
uint32_t ConversationDialog::GetHeight() const {
    const int32_t textPart = int32_t(std::trunc(textY)) + GetTextHeight();
    const int32_t avatarPart = Height(GetAvatarBounds());
    return uint32_t(std::max(heightBuffer + std::max(textPart, avatarPart), 0));
}

void ConversationDialog::Layout(int32_t width, int avatarIndex) {
    if (avatarIndex >= 0 && size_t(avatarIndex) < avatarTextures.size())
        avatar->SetTexture(avatarTextures[size_t(avatarIndex)]);
    // Cleared before GetHeight reads it, or the offset of an earlier layout would count as text
    // height.
    textY = 0.0f;
    const TRect a = GetAvatarBounds();
    const int32_t w = Width(a), h = Height(a);
    if (text) {
        // The text starts at textX + w, so both come off the width: 400 with textX 14 and a
        // portrait of 60 leaves 326.
        const int32_t textWidth = (width ? width : maxTextWidth) - int32_t(std::trunc(textX)) - w;
        text->SetSize(std::max(textWidth, 0), GetTextHeight());
    }
    const float H = float(GetHeight());
    if (text && text->transform) text->transform->SetPosition(float(w), -H, 1.0f);
    // A text of 20 beside a portrait of 60 moves down 20. The shift never exceeds the difference
    // in height, so GetHeight gives the same result before and after it.
    if (GetTextHeight() < h) textY = std::ceil(0.5f * float(h - GetTextHeight()));
    // The text starts at w + textX: the portrait ends the margin before it.
    // The line is drawn half its height buffer lower than its rows, the
    // text with it: the portrait's middle then stands level with the text's.
    avatar->spec.matrix.m[2][0] = textX - PortraitMargin() + 0.5f * float(w);
    // With imageY 0, height 70 and buffer 10 the portrait's middle is at -40. A text of 20 shifted
    // by 20 has its middle at -70 + 20 + 10, also -40.
    avatar->spec.matrix.m[2][1] = imageY - 0.5f * (float(GetHeight()) + float(heightBuffer));
}

// Looks at the stored texture and not at the avatar's current one, so LayoutFrom can ask before
// Layout has switched it.
bool ConversationDialog::ShowsPortrait(int avatarIndex) const {
    return showAvatar && avatarIndex >= 0 && size_t(avatarIndex) < avatarTextures.size() &&
           avatarTextures[size_t(avatarIndex)];
}

float ConversationDialog::PortraitMargin() const {
    return std::max(std::ceil(imageX), kPortraitMargin);
}

// From x 7.3 with a margin of 6, start is 8 and textX is 14. A portrait 60 wide then covers 8 to
// 68 and the text begins at 74. The width counts from the line's origin, not from x.
void ConversationDialog::LayoutFrom(float x, int32_t width, int avatarIndex, int32_t maxLines) {
    const float start = std::ceil(x);
    textX = ShowsPortrait(avatarIndex) ? start + PortraitMargin() : start;
    WrapText(width, avatarIndex, maxLines);
}

void ConversationDialog::Draw(const TDrawSpec& parentSpec) {
    TDrawSpec spec;
    drawSpec.Compose(spec, parentSpec);
    if (showAvatar && avatar->GetTexture()) avatar->Draw(spec, -1);
    if (!text) return;
    // The text's offsets go into a copy of the spec.
    TDrawSpec moved = spec;
    moved.matrix.m[2][0] += textX;
    moved.matrix.m[2][1] += textY;
    text->Draw(moved);
}

str ConversationDialog::GetText() const {
    return text ? text->GetText() : str();
}

}  // namespace zvlib

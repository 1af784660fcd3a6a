/*
 * Plays a conversation as a chain of steps: SelectLine picks a line, ShowText fades it in,
 * StartLine starts its voice, and CheckLineEnd, reached from Advance and OnVoiceEnded, sends it
 * off through TakeAway. What follows (NextLine, Switch or Finish) waits in mContinuation until the
 * text is gone. With a transform manager the steps are tween callbacks; without one the chain runs
 * inside a single call, so the order of statements matters in several methods. Band and text have
 * a transform each, built over the specs that Draw composes.
 */
#include "lib/adventure/ConversationText.h"
#include "lib/frame/Numbers.h"

#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/adventure/Conversation.h"
#include "lib/adventure/ConversationDialog.h"
#include "lib/adventure/ConversationSupport.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/TextObject.h"

namespace zvlib {

using namespace conversation;

ConversationText::ConversationText(const VO50::TLuaTable* d) : image(VO50::TSprite::Create(0)) {
    imageTransform = std::make_unique<TM_Transform2D>(&imageSpec);
    textTransform = std::make_unique<TM_Transform2D>(&textSpec);
    if (d) {
        fadeTime = d->GetInt("texttimefade", 0);
        moveTime = d->GetInt("texttimemove", 0);
        moveDistance = float(d->GetNumber("textdistancemove", 0.0));
        textWidth = d->GetInt("textwidth", 0);
        const str band = d->GetString("textimage", str());
        if (band.IsNotEmpty()) image->SetTexture(VO50::TTexture::Get(band));
        image->spec.origin = VO50::TVec2(float(d->GetNumber("textimagecenterx", 0.0)),
                                         float(d->GetNumber("textimagecentery", 0.0)));
        image->spec.flags |= VO50::kDrawOrigin;
        image->spec.matrix.m[0][0] = float(d->GetNumber("textimagescalex", 0.0));
        image->spec.matrix.m[1][1] = float(d->GetNumber("textimagescaley", 0.0));
        imageTransform->SetPosition(float(d->GetNumber("textx", 0.0)), float(d->GetNumber("texty", 0.0)),
                                    1.0f);
    }
    imageTransform->SetAlpha(0.0f);
    textTransform->SetAlpha(0.0f);
    // TakeAway moves the text off this place, and ShowText puts it back here before the next
    // fade-in.
    restPosition = textTransform->GetPosition();
}

ConversationText::~ConversationText() {
    // A playing voice holds this object as its listener, so it is stopped before the object goes.
    if (line && soundHandle) GetConversationVoice().Stop(soundHandle);
}

void ConversationText::FadeBand(float to) {
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        imageTransform->SetAlpha(to);
        return;
    }
    tweens->RemoveTarget(imageTransform.get());
    auto* step = new TM_Step;
    step->Add(new TM_Alpha(Ms(fadeTime), 0, to, kCurrentValue, 3));
    tweens->Add(imageTransform.get(), step);
}

void ConversationText::Show(const std::shared_ptr<Conversation>& c, const GameplayCallback& finished) {
    onFinished = finished;
    if (conversation) {
        // Set before Dismiss: without a transform manager Switch runs inside that call and reads
        // it.
        pendingConversation = c;
        Dismiss(&ConversationText::Switch);
        return;
    }
    PlayFromStart(c);
}

void ConversationText::PlayFromStart(const std::shared_ptr<Conversation>& c) {
    lineIndex = 0;
    // c may be pendingConversation itself, passed by reference from Finish, so it is copied before
    // the reset below empties it.
    conversation = c;
    pendingConversation.reset();
    SelectLine(0);
    FadeBand(1.0f);
    ShowText();
}

void ConversationText::Switch() {
    conversation = pendingConversation;
    pendingConversation.reset();
    lineIndex = 0;
    SelectLine(0);
    ShowText();
}

void ConversationText::SelectLine(int32_t index) {
    if (line) {
        line->ownedByFloatingText = false;
        line->Layout(0, ConversationDialog::kSmallAvatar);
    }
    line = conversation ? conversation->GetDialog(size_t(index)) : nullptr;
    if (!line) return;
    line->elapsed = 0;
    soundHandle = line->soundHandle;
    line->ownedByFloatingText = true;
    line->Layout(textWidth, ConversationDialog::kSmallAvatar);
}

void ConversationText::ShowText() {
    if (!(textTransform->GetPosition() == restPosition)) textTransform->SetPosition(restPosition);
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        textTransform->SetAlpha(1.0f);
        StartLine();
        return;
    }
    tweens->RemoveTarget(textTransform.get());
    auto* step = new TM_Step;
    step->Add(new TM_Alpha(Ms(fadeTime), 0, 1.0f, kCurrentValue, 3));
    // The line starts when the fade is done, so neither its voice nor its timer runs while the
    // text is still coming in.
    tweens->Add(textTransform.get(), step, nullptr,
                Bind<ConversationText, &ConversationText::StartLine>(this));
}

void ConversationText::StartLine() {
    if (!line) return;
    line->running = true;
    if (line->soundHandle) {
        line->soundDone = false;
        GetConversationVoice().Play(line->soundHandle, this);
    } else {
        // Without a voice displayTime alone decides; at 0 the line ends right here.
        line->soundDone = true;
        CheckLineEnd();
    }
}

void ConversationText::OnVoiceEnded() {
    if (!line) return;
    line->soundDone = true;
    CheckLineEnd();
}

void ConversationText::Advance(uint32_t deltaMs) {
    if (paused || !line || !line->running) return;
    line->elapsed += deltaMs;
    CheckLineEnd();
}

void ConversationText::CheckLineEnd() {
    // Voice and timer must both be through: with a voice of 2000 ms and a displayTime of 3000 the
    // line ends at 3000.
    if (!line || !line->soundDone || !line->running || line->elapsed < line->displayTime) return;
    line->running = false;
    const int32_t count = conversation ? int32_t(conversation->GetLineCount()) : 0;
    // With 3 lines, index 1 goes on to 2, and index 2 takes the branch below that finishes.
    if (lineIndex < count - 1) {
        ++lineIndex;
        TakeAway(&ConversationText::NextLine);
        return;
    }
    // Faded before TakeAway, which without a transform manager runs Finish at once; a pending
    // conversation started there brings the band back and must have the last word.
    FadeBand(0.0f);
    TakeAway(&ConversationText::Finish);
}

void ConversationText::NextLine() {
    SelectLine(lineIndex);
    ShowText();
}

void ConversationText::Finish() {
    if (line) line->soundDone = false;
    if (pendingConversation) {
        PlayFromStart(pendingConversation);
        return;
    }
    // The callback is copied and the state cleared before it fires, so a Show called from inside
    // it finds no conversation, starts afresh and keeps its own callback.
    const GameplayCallback cb = onFinished;
    onFinished = GameplayCallback();
    conversation.reset();
    soundHandle = 0;
    lineIndex = 0;
    if (line) {
        line->ownedByFloatingText = false;
        line->Layout(0, ConversationDialog::kSmallAvatar);
    }
    line.reset();
    cb.Fire(0);
}

void ConversationText::Dismiss(void (ConversationText::*continuation)()) {
    lineIndex = 0;
    if (line && !line->soundDone && line->soundHandle) GetConversationVoice().Stop(line->soundHandle);
    TakeAway(continuation);
    FadeBand(1.0f);
}

void ConversationText::DismissSilently() {
    onFinished = GameplayCallback();
    if (conversation) Dismiss(&ConversationText::Finish);
}

void ConversationText::TakeAway(void (ConversationText::*continuation)()) {
    mContinuation = continuation;
    TransformManager* tweens = TransformManager::Instance();
    const TVec3 from = textTransform->GetPosition();
    if (!tweens) {
        textTransform->SetAlpha(0.0f);
        textTransform->SetPosition(from.x, from.y + moveDistance, from.z);
        AfterTakeAway();
        return;
    }
    tweens->RemoveTarget(textTransform.get());
    auto* step = new TM_Step;
    step->Add(new TM_Alpha(Ms(fadeTime), 0, 0.0f, kCurrentValue, 3));
    step->Add(new TM_Move(Ms(moveTime), true, VO50::TVec2(from.x, from.y),
                          VO50::TVec2(from.x, from.y + moveDistance), 0, 3));
    tweens->Add(textTransform.get(), step, nullptr,
                Bind<ConversationText, &ConversationText::AfterTakeAway>(this));
}

void ConversationText::AfterTakeAway() {
    auto continuation = mContinuation;
    // Cleared before the call, because the continuation can come round to TakeAway again and store
    // the next one.
    mContinuation = nullptr;
    if (continuation) (this->*continuation)();
}

void ConversationText::Draw(const TDrawSpec& parentSpec) {
    TDrawSpec world;
    imageSpec.Compose(world, parentSpec);
    if (image->GetTexture()) {
        TDrawSpec band(VO50::TVec2(-512.0f, 0.0f), 1.0f, 1.0f, 0);
        band.matrix.m[0][0] = 1024.0f;
        TDrawSpec placed;
        band.Compose(placed, world);
        image->Draw(placed, -1);
    }
    if (!line) return;
    const VO50::TRect a = line->GetAvatarBounds();
    TDrawSpec moved = world;
    // Shifts the line left by the avatar's width and half the text's: an avatar from 0 to 100 and
    // a text of 300 give 100 + 150 = 250.
    moved.matrix.m[2][0] -= float(a.right) + 0.5f * float(line->GetTextWidth()) - float(a.left);
    TDrawSpec spec;
    textSpec.Compose(spec, moved);
    line->Draw(spec);
}

void ConversationText::Pause() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->Pause(imageTransform.get());
        tweens->Pause(textTransform.get());
    }
    paused = true;
}

void ConversationText::Resume() {
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->Resume(imageTransform.get());
        tweens->Resume(textTransform.get());
    }
    paused = false;
}

}  // namespace zvlib

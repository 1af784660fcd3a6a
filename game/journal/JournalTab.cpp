/*
 * Holds what the journal's pages share: textures loaded on demand, the page fade and the report
 * back to the journal. Fades run as tweens on a transform bound to drawState, so changing its
 * alpha changes how the page is drawn. Open or OpenWithContext stores the journal's record, and
 * ReportDone later uses it up.
 */
#include "game/journal/JournalTab.h"

#include "core/render/TAnimatedSprite.h"
#include "core/render/TAnimatedTexture.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"

namespace velmora {

using namespace VO50;
using zvlib::TransformManager;

JournalTab::DeferredLoadSprite::DeferredLoadSprite(const str& name, const std::shared_ptr<TSprite>& target)
    : textureName(name), sprite(target) {}

void JournalTab::DeferredLoadSprite::Assign() {
    if (sprite) sprite->SetTexture(textureName.IsEmpty() ? nullptr : TTexture::Get(textureName));
}

void JournalTab::DeferredLoadSprite::Release() {
    if (sprite) sprite->SetTexture(nullptr);
}

JournalTab::DeferredLoadAnimatedSprite::DeferredLoadAnimatedSprite(
    const str& name, const std::shared_ptr<TAnimatedSprite>& target)
    : animationName(name), sprite(target) {}

void JournalTab::DeferredLoadAnimatedSprite::Assign() {
    if (sprite)
        sprite->SetTexture(animationName.IsEmpty() ? nullptr : TAnimatedTexture::Get(animationName, true));
}

void JournalTab::DeferredLoadAnimatedSprite::Release() {
    if (sprite) sprite->SetTexture(nullptr);
}

JournalTab::JournalTab(const TLuaTable* table, JournalCallback* disable, JournalCallback* enable)
    : disableButtons(disable), enableButtons(enable) {
    fadetime = table ? zvlib::TruncateOrZero(table->GetNumber("fadetime", 0)) : 0;
    // The transform works on this tab's own drawState, so the two must live equally long.
    transform = std::make_unique<zvlib::TM_Transform2D>(&drawState);
}

// The transform leaves the tween manager as it goes.
JournalTab::~JournalTab() = default;

void JournalTab::Open(const JournalAreaList&, const JournalMagicList&, int, bool, JournalCallback* done) {
    doneCallback = done;
}

void JournalTab::OpenWithContext(const JournalAreaList&, const JournalMagicList&, const JournalGoalContext&,
                                 int, bool, JournalCallback* done) {
    doneCallback = done;
}

void JournalTab::Pause() {
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Pause(transform.get());
}

void JournalTab::Resume() {
    if (TransformManager* tweens = TransformManager::Instance()) tweens->Resume(transform.get());
}

// The page jumps to the starting alpha at once, whatever an earlier fade had reached.
void JournalTab::Fade(float from, float to, JournalCallback* callback) {
    transform->SetAlpha(from);
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        // Without tweens the fade ends at once.
        transform->SetAlpha(to);
        if (callback) callback->Call(0);
        return;
    }
    // A fade with a callback is left in place, since removing it could leave its waiter without
    // the call.
    if (lastFade != 0 && !lastFadeWaited) tweens->RemoveSequence(lastFade);
    auto* step = new zvlib::TM_Step();
    // The tween starts from the current alpha, which was set above. A negative fadetime becomes 0
    // first, as the cast to unsigned would make it a huge time.
    step->Add(new zvlib::TM_Alpha(uint32_t(fadetime > 0 ? fadetime : 0), 0, to, zvlib::kCurrentValue, 3));
    lastFade = tweens->Add(transform.get(), step, TweenCallback(callback));
    lastFadeWaited = callback != nullptr;
}

void JournalTab::FadeOut(JournalCallback* callback) {
    Fade(1.0f, 0.0f, callback);
}

void JournalTab::FadeIn(JournalCallback* callback) {
    Fade(0.0f, 1.0f, callback);
}

void JournalTab::ReportDone() {
    JournalCallback* done = doneCallback;
    // Cleared before the call, so a record that opens the tab again keeps its new one, and a
    // second report calls nothing.
    doneCallback = nullptr;
    if (done) done->Call(0);
}

}  // namespace velmora

#include "game/screens/QLNDialogWindow.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/particles/TLuaParticleSystem.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "core/script/lua/TLuaTable.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowStyle.h"
#include "core/script/windows/WindowList.h"
#include "game/base/GameMessages.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/LuaGlobals.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ParticleSystem.h"
#include "lib/widgets/KTButton.h"

namespace velmora {

using namespace VO50;
using zvlib::TM_Alpha;
using zvlib::TM_CallBack;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TransformManager;

namespace {

constexpr const char* kDialogSource = "qlndialogwindow";
// The return value goes in as the chunk's argument, never as its text.
constexpr const char* kReturnChunk = "ModalReturn( ... ); CloseWindow();";
// The particles play this long once the dialog is open.
constexpr uint32_t kParticleTime = 2000;
// The scrim comes back this much quicker than a dialog fades out.
constexpr int kScrimReturnShortening = 140;
constexpr int kHideScrimDelay = 70;
constexpr int kOpenDelay = 100;
constexpr int kEaseInOut = 3;

// Dialogs alive, oldest first.
std::vector<QLNDialogWindow*>& LiveDialogs() {
    static std::vector<QLNDialogWindow*> dialogs;
    return dialogs;
}

}  // namespace

QLNDialogWindow::QLNDialogWindow() : listener(new MessageListener(this)) {
    contentTransform = std::make_unique<zvlib::TM_Transform2D>(&contentSpec);
    bottomSprite = TSprite::Create(0);
    if (TWindowManager* manager = TWindowManager::Instance()) {
        manager->AddMessageListener(listener);
        listenerListed = true;
    }
    LiveDialogs().push_back(this);
}

QLNDialogWindow::~QLNDialogWindow() {
    auto& dialogs = LiveDialogs();
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
    // Still listed: removed here; listed but gone: the manager's shutdown deleted it.
    TWindowManager* manager = TWindowManager::Instance();
    if (!listenerListed || (manager && manager->RemoveMessageListener(listener))) delete listener;
    listener = nullptr;
    particles.reset();
    contentTransform.reset();  // its tweens go with it; the scrim's go with the scrim
    bottomSprite.reset();
}

TWindow* QLNDialogWindow::Create() {
    return new QLNDialogWindow();
}

float QLNDialogWindow::GetContentAlpha() const {
    return contentTransform->GetAlpha();
}

float QLNDialogWindow::GetContentY() const {
    return contentTransform->GetY();
}

void QLNDialogWindow::Init(TWindowStyle* style) {
    zvlib::DialogWindow::Init(style);
    // The library's transform follows the window where it stands.
    transform->SetX(float(GetLeft()));
    transform->SetY(float(GetTop()));
    if (!style) return;
    scrimAlpha = float(style->GetNumber("scrimalpha", 0.0));
    scrimTime = zvlib::TruncateWithin2e9(style->GetNumber("scrimtime", 0.0));
    scrim.GetTransform()->SetAlpha(0.0f);

    std::unique_ptr<TLuaTable> clip(style->GetTable("cliprect"));
    if (!clip) {
        zvlib::ReportError("Table not found for cliprect in QLNDialogWindow::Init", kDialogSource, __LINE__,
                           false);
        return;
    }
    clipRect = TRect(0, 0, zvlib::TruncateWithin2e9(clip->GetNumber("w", 0.0)),
                     zvlib::TruncateWithin2e9(clip->GetNumber("h", 0.0)));

    const str bottom = style->GetString("bottomimage", str());
    if (bottom.IsNotEmpty()) bottomSprite->SetTexture(TTexture::Get(bottom));
    // The bottom image is drawn centred on ("roll"."x", "roll"."y").

    std::unique_ptr<TLuaTable> roll(style->GetTable("roll"));
    if (!roll) {
        zvlib::ReportError("Table not found for roll in QLNDialogWindow::Init", kDialogSource, __LINE__,
                           false);
        return;
    }
    bottomSprite->spec.matrix.m[2][0] = float(roll->GetNumber("x", 0.0));
    bottomSprite->spec.matrix.m[2][1] = float(roll->GetNumber("y", 0.0));
    // Read as an unsigned number: a negative travel is none.
    yMove = std::max(zvlib::TruncateWithin2e9(roll->GetNumber("ymove", 0.0)), 0);
    moveTime = zvlib::TruncateWithin2e9(roll->GetNumber("movetime", 0.0));
    fadeOutTime = zvlib::TruncateWithin2e9(style->GetNumber("fadeouttime", 0.0));

    std::unique_ptr<TLuaTable> effect(style->GetTable("particles"));
    if (!effect) {
        zvlib::ReportError("Table not found for particles in QLNDialogWindow::Init", kDialogSource, __LINE__,
                           false);
        return;
    }
    contentTransform->SetAlpha(0.0f);
    ApplyFade(0.0f);
    particles = std::make_shared<zvlib::ParticleSystem>(effect->GetString("file", str()), nullptr, true);
    particles->AddVector("dSize", 2);
    particles->SetVectorComponent("dSize", 0, float(effect->GetNumber("w", 0.0)));
    particles->SetVectorComponent("dSize", 1, float(effect->GetNumber("h", 0.0)));
    particles->SetVectorComponent("dLocus", 0, float(effect->GetNumber("x", 0.0)));
    particles->SetVectorComponent("dLocus", 1, float(effect->GetNumber("y", 0.0)));
    particles->SetVectorComponent("dAlpha", 0, fade.alpha);
}

void QLNDialogWindow::PostChildrenInit(TWindowStyle* style) {
    // The children made after Init join the fade where it stands.
    ApplySpider(fade, false);
    // The library skips its entrance or calls StartEnter (the game's).
    zvlib::DialogWindow::PostChildrenInit(style);
    if (style && style->GetBool("skipintro", false)) ShowOpen();
}

void QLNDialogWindow::ShowOpen() {
    // Without its entrance the dialog shows as it stands once open, and
    // nothing is clipped (so nothing is pushed that no one pops).
    if (TransformManager* tweens = TransformManager::Instance()) {
        tweens->RemoveTarget(contentTransform.get());
        tweens->RemoveTarget(scrim.GetTransform());
    }
    scrim.GetTransform()->SetAlpha(scrimAlpha);
    contentTransform->SetY(float(yMove));
    contentTransform->SetAlpha(1.0f);
    ApplyFade(1.0f);
    dialogState = kIdle;
    clipOn = false;
    clipPush = false;
    SetButtonsAnswer(true);
}

void QLNDialogWindow::SetParentInterfaceEnabled(bool enabled) {
    SetParentGameWindowUIEnabled(this, enabled);
}

void QLNDialogWindow::ApplyFade(float alpha) {
    fade.alpha = alpha;
    ApplySpider(fade, false);
    transform->SetAlpha(alpha);
    image->spec.alpha = alpha;
    if (particles) particles->SetVectorComponent("dAlpha", 0, alpha);
}

void QLNDialogWindow::StartEnter() {
    dialogState = kOpening;
    clipOn = true;
    PlaySoundIn();
    SetParentInterfaceEnabled(false);
    // Rolled up, the answers are not drawn yet: none takes a press.
    AnswerUncoveredButtons();
    clipPush = true;
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        // Without the tween manager the dialog is open at once.
        contentTransform->SetY(float(yMove));
        contentTransform->SetAlpha(1.0f);
        scrim.GetTransform()->SetAlpha(scrimAlpha);
        Opened();
        return;
    }
    auto* unroll = new TM_Step();
    unroll->Add(new TM_Move(zvlib::MsOrZero(moveTime), true,
                            TVec2(zvlib::kCurrentValue, zvlib::kCurrentValue), TVec2(0.0f, float(yMove)),
                            kOpenDelay, kEaseInOut));
    // The done callback belongs to the target: it runs once both sequences
    // of the content have ended.
    tweens->Add(contentTransform.get(), unroll, new TM_CallBack{this, &QLNDialogWindow::OnOpened});
    auto* appear = new TM_Step();
    appear->Add(new TM_Alpha(zvlib::MsOrZero(scrimTime), 0, 1.0f, 0.0f, kEaseInOut));
    tweens->Add(contentTransform.get(), appear);
    auto* darken = new TM_Step();
    darken->Add(new TM_Alpha(zvlib::MsOrZero(scrimTime), 0, scrimAlpha, 0.0f, kEaseInOut));
    tweens->Add(scrim.GetTransform(), darken);
}

void QLNDialogWindow::OnOpened(void* owner, zvlib::TM_Transform*, int) {
    static_cast<QLNDialogWindow*>(owner)->Opened();
}

void QLNDialogWindow::Opened() {
    StartParticles();
    particleTimer = 0;
    clipOn = false;
    clipPush = false;
    dialogState = kIdle;
    SetParentInterfaceEnabled(true);
    SetButtonsAnswer(true);
}

void QLNDialogWindow::StartParticles() {
    if (!particles) return;
    particles->Build(true);
    particles->SetScriptNumber("gActive", 1.0);
}

void QLNDialogWindow::Close(str name) {
    if (TWindowManager* manager = TWindowManager::Instance())
        manager->PostMessage(new TMessage(kMessageDialogReturning, str(), nullptr));
    zvlib::DialogWindow::Close(name);
}

void QLNDialogWindow::StartExit() {
    dialogState = kClosing;
    clipOn = true;
    PlaySoundOut();
    SetParentInterfaceEnabled(false);
    clipPush = true;
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        contentTransform->SetY(0.0f);
        contentTransform->SetAlpha(0.0f);
        scrim.GetTransform()->SetAlpha(0.0f);
        OnClosed(this, contentTransform.get(), 0);
        return;
    }
    auto* rollUp = new TM_Step();
    rollUp->Add(new TM_Move(zvlib::MsOrZero(moveTime), true,
                            TVec2(zvlib::kCurrentValue, zvlib::kCurrentValue), TVec2(0.0f, 0.0f), 0,
                            kEaseInOut));
    rollUp->Add(new TM_Alpha(zvlib::MsOrZero(fadeOutTime), 0, 0.0f, 1.0f, kEaseInOut));
    // Replaces OnOpened when the dialog closes while still opening.
    tweens->Add(contentTransform.get(), rollUp, new TM_CallBack{this, &QLNDialogWindow::OnClosed});
    TweenScrim(0.0f, fadeOutTime, 0);
}

void QLNDialogWindow::OnClosed(void* owner, zvlib::TM_Transform*, int) {
    auto* dialog = static_cast<QLNDialogWindow*>(owner);
    dialog->SetParentInterfaceEnabled(true);
    const str value = dialog->returnValue;
    zvlib::RunMainScriptWith(kReturnChunk, value);
}

void QLNDialogWindow::TweenScrim(float to, int duration, int delay) {
    TransformManager* tweens = TransformManager::Instance();
    if (!tweens) {
        scrim.GetTransform()->SetAlpha(to);
        return;
    }
    tweens->RemoveTarget(scrim.GetTransform());
    auto* step = new TM_Step();
    step->Add(new TM_Alpha(zvlib::MsOrZero(duration), zvlib::MsOrZero(delay), to, zvlib::kCurrentValue,
                           kEaseInOut));
    tweens->Add(scrim.GetTransform(), step);
}

void QLNDialogWindow::HideScrim() {
    TweenScrim(0.0f, scrimTime, kHideScrimDelay);
}

QLNDialogWindow* QLNDialogWindow::NewestOpenDialog() {
    const auto& dialogs = LiveDialogs();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->dialogState != kClosing) return *it;
    return nullptr;
}

bool QLNDialogWindow::OnMessage(TMessage* message) {
    // Only what the listener hears: the same message may also be routed to
    // the window, and must not act twice.
    if (!message || !fromListener) return false;
    const int type = message->GetType();
    if (type == kMessageDialogReturning) {
        // The returning dialog is closing already and its modal is still on
        // top: the dialog it uncovers is the newest one still open.
        if (NewestOpenDialog() == this) TweenScrim(scrimAlpha, fadeOutTime - kScrimReturnShortening, 0);
        return true;
    }
    if (type == kMessageDeactivated) {
        TWindowManager* manager = TWindowManager::Instance();
        TModalWindow* own = GetParentModal();
        if (dialogState == kClosing || !manager || !own || own != manager->GetTopModal()) return false;
        TransformManager* tweens = TransformManager::Instance();
        if (tweens) tweens->RemoveTarget(scrim.GetTransform());
        scrim.GetTransform()->SetAlpha(scrimAlpha);
        if (contentTransform->GetAlpha() != 1.0f) {
            if (tweens) tweens->RemoveTarget(contentTransform.get());
            contentTransform->SetAlpha(1.0f);
            ApplyFade(1.0f);
            contentTransform->SetY(float(yMove));
            dialogState = kIdle;
            clipOn = false;
            clipPush = false;
            SetParentInterfaceEnabled(true);
            SetButtonsAnswer(true);
        }
        return false;
    }
    return false;
}

bool QLNDialogWindow::MessageListener::OnMessage(TMessage* message) {
    mWindow->fromListener = true;
    mWindow->OnMessage(message);
    mWindow->fromListener = false;
    return false;
}

void QLNDialogWindow::ForEachButton(const std::function<void(zvlib::KTButton*)>& action) {
    std::function<void(TWindow*)> visit = [&](TWindow* window) {
        if (auto* button = WindowCast<zvlib::KTButton>(window)) action(button);
        WindowListWalk(window->GetChildren(), false, [&](TWindow* child) {
            visit(child);
            return true;
        });
    };
    visit(this);
}

void QLNDialogWindow::SetButtonsAnswer(bool answer) {
    ForEachButton([answer](zvlib::KTButton* button) { button->SetAnswers(answer); });
}

void QLNDialogWindow::AnswerUncoveredButtons() {
    // Drawn whole once the roll (and the roller over its edge) has passed
    // them and the content has faded in. The dialog sees to it itself: a
    // game window around it, which disables its controls meanwhile, is the
    // script's to give or not.
    const bool shown = contentTransform->GetAlpha() >= 1.0f;
    const TRect screen = ScreenRect();
    const auto roller = bottomSprite->GetTexture();
    const int rollerHalf = roller ? int(roller->GetHeight()) / 2 : 0;
    const int64_t uncovered = int64_t(clipRect.bottom) + screen.top +
                              zvlib::TruncateWithin2e9(contentTransform->GetY()) - rollerHalf;
    ForEachButton([&](zvlib::KTButton* button) {
        const bool whole = shown && button->ScreenRect().bottom <= uncovered;
        button->SetAnswers(whole);
        if (whole && button->IsDisabled() && !button->hidden) button->Enable(true, true);
    });
}

bool QLNDialogWindow::Update() {
    // An answer drawn whole takes its press while the scroll still unrolls.
    if (dialogState == kOpening) AnswerUncoveredButtons();
    if (particles && particles->GetSystem()) {
        const zvlib::DeltaTime* clock = zvlib::DeltaTime::Instance();
        const int32_t elapsed = clock ? std::max(clock->delta, 0) : 0;
        particleTimer += uint32_t(elapsed);
        particles->GetSystem()->Update(elapsed);
        if (particleTimer > kParticleTime) {
            particles->SetScriptNumber("gActive", 0.0);
            if (particles->GetSystem()->GetParticleCount() == 0) {
                particles->ReleaseSystem();
                particleTimer = 0;
            }
        }
    }
    ApplyFade(contentTransform->GetAlpha());
    return zvlib::DialogWindow::Update();
}

void QLNDialogWindow::Draw() {
    // The roll may have moved since the update: what this frame shows whole
    // answers the press that follows it.
    if (dialogState == kOpening) AnswerUncoveredButtons();
    TRenderer* renderer = TRenderer::Peek();
    clipPushedInDraw = false;
    if (!renderer) return;
    {
        Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
        scrim.Draw();
        if (particles && particles->GetSystem())
            particles->GetSystem()->Draw(TDrawSpec(windowPos, 1.0f, 1.0f, 0));
    }
    windowPos = TVec2(float(GetLeft()), float(GetTop()));
    if (clipOn) {
        const TRect screen = ScreenRect();
        const int contentY = zvlib::TruncateWithin2e9(contentTransform->GetY());
        renderer->PushClipRect(TRect(clipRect.left + screen.left, clipRect.top + screen.top,
                                     clipRect.right + screen.left, clipRect.bottom + screen.top + contentY));
        clipPushedInDraw = true;
    }
    zvlib::DialogWindow::Draw();
}

void QLNDialogWindow::PostDraw() {
    zvlib::DialogWindow::PostDraw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    if (clipPushedInDraw) {
        renderer->PopClipRect();
        clipPushedInDraw = false;
    }
    if (!clipPush) return;
    Begin2dGuard guard(!renderer->IsIn2d() && renderer->Begin2d());
    bottomSprite->Draw(contentSpec, -1);
}

}  // namespace velmora

/*
 * Runs the game's tutorial pop-ups together with one dialog button shared by them, which travels
 * with the roll of the current pop-up. Show and Hide switch the button on or off, let the
 * library's controller act, then start a matching tween on buttonTransform, which writes into the
 * button's own spec. Update copies the pop-ups' alpha to the button and Draw paints it over them.
 * The button may be destroyed at any time, so its users test for it and its transform goes with
 * it.
 */
#include "game/screens/QLNGameplayTutorialController.h"

#include "core/foundation/Log.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"
#include "game/screens/QLNGameplayTutorial.h"
#include "lib/frame/Numbers.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/widgets/KTButton.h"
#include "lib/widgets/Settings.h"

namespace velmora {

using VO50::TVec2;
using zvlib::TM_Move;
using zvlib::TM_Step;
using zvlib::TransformManager;

QLNGameplayTutorialController::QLNGameplayTutorialController() = default;

QLNGameplayTutorialController::~QLNGameplayTutorialController() {
    // The transform leaves the tween manager before the pop-ups go.
    buttonTransform.reset();
}

void QLNGameplayTutorialController::Init(const VO50::TLuaTable& table) {
    GameplayTutorialController::Init(table);
    std::unique_ptr<VO50::TLuaTable> info{table.GetTable("info")};
    // Without an "info" table buttonOffset keeps its value.
    if (info)
        buttonOffset = TVec2(float(info->GetNumber("offsetx", 0.0)), float(info->GetNumber("offsety", 0.0)));
}

std::shared_ptr<zvlib::GameplayTutorial> QLNGameplayTutorialController::CreateTutorial(
    const VO50::str& key, const VO50::TLuaTable& table, const std::shared_ptr<VO50::TSprite>& dialog,
    VO50::TDrawSpec* spec) {
    // CurrentTutorial's cast relies on the pop-ups being made as this type.
    return std::make_shared<QLNGameplayTutorial>(key, table, dialog, spec);
}

QLNGameplayTutorial* QLNGameplayTutorialController::CurrentTutorial() const {
    // Null when no pop-up is current or it is of another type; the callers test for both at once.
    return dynamic_cast<QLNGameplayTutorial*>(mCurrent);
}

void QLNGameplayTutorialController::SetDialogButton(zvlib::KTButton* button) {
    // The old transform points into the old button's spec, so it goes before the button is
    // exchanged. With a null button none is made, and the two Move methods return early.
    buttonTransform.reset();
    dialogButton = button;
    dialogButton.SetLostHook(&QLNGameplayTutorialController::OnButtonLost, this);
    if (button) buttonTransform = std::make_unique<zvlib::TM_Transform2D>(&button->HomeSpec());
}

void QLNGameplayTutorialController::OnButtonLost(void* self) {
    // Its tweens wrote into the button's own spec: they stop with it.
    static_cast<QLNGameplayTutorialController*>(self)->buttonTransform.reset();
}

void QLNGameplayTutorialController::Update() {
    if (dialogButton.TakeLost())
        VO50::WriteLog("Tutorials: their dialog button was destroyed; the pop-ups go on without it");
    GameplayTutorialController::Update();
    // After the base's update, so the button takes this frame's alpha and not the last one's.
    if (mCurrent && dialogButton) dialogButton->SetAlpha(mSpec.alpha);
}

void QLNGameplayTutorialController::Draw() {
    GameplayTutorialController::Draw();
    zvlib::KTButton* dialogButton = this->dialogButton.Get();
    VO50::TRenderer* renderer = VO50::TRenderer::Peek();
    if (!dialogButton || !renderer) return;
    const VO50::TRect rect = dialogButton->ScreenRect();
    const bool was2d = renderer->IsIn2d();
    // The 2D pass is closed round the viewport change and reopened only if it was open on entry.
    if (was2d) renderer->End2d();
    if (rect.Intersects(renderer->GetClipRect())) {
        renderer->PushViewport(rect);
        dialogButton->Draw();
        dialogButton->PostDraw();
        renderer->PopViewport();
    }
    if (was2d) renderer->Begin2d();
}

void QLNGameplayTutorialController::Show(const VO50::str& name, const TVec2& point) {
    if (dialogButton) dialogButton->Enable(true, true);
    GameplayTutorialController::Show(name, point);
    // Comes after the base's Show because it works from the pop-up that is current by then.
    MoveButtonOnShow();
}

void QLNGameplayTutorialController::Hide(const zvlib::GameplayCallback* callback, bool whole) {
    // Worked out before the base's Hide runs, from the pop-up current at that moment. A pop-up
    // that does not fade off leaves the button enabled and in place, ready to slide to the next
    // one; a whole hide disables it even with no pop-up current.
    const bool fading = mCurrent && (whole || mCurrent->GetFadeOff());
    if (dialogButton && (whole || fading)) dialogButton->Enable(false, true);
    GameplayTutorialController::Hide(callback, whole);
    MoveButtonOnHide(whole);
}

void QLNGameplayTutorialController::MoveButtonOnShow() {
    QLNGameplayTutorial* tutorial = CurrentTutorial();
    TransformManager* m = TransformManager::Instance();
    if (!tutorial || !buttonTransform || !m) return;
    const TVec2 place = tutorial->GetDialogPlace();
    const float yMove = float(tutorial->GetYMove());
    // The button is one for every pop-up: the last one's roll-in must not
    // carry on into this one's place.
    m->RemoveTarget(buttonTransform.get());
    auto* step = new TM_Step;
    // Fading in, the button starts at the rolled-up place and moves with the roll: place (100,
    // 200), offset (50, 10) and yMove 300 take it from (150, 210) to (150, 510). Otherwise it
    // slides to that same end from wherever it stands, in absolute coordinates and over the
    // library's sliding time.
    if (tutorial->GetFadeOn()) {
        buttonTransform->SetX(place.x + buttonOffset.x);
        buttonTransform->SetY(place.y + buttonOffset.y);
        step->Add(
            new TM_Move(zvlib::MsOrZero(tutorial->GetRollTime()), false, TVec2(0, 0), TVec2(0, yMove), 0, 3));
    } else {
        step->Add(new TM_Move(zvlib::MsOrZero(tutorial->GetMoveTime()), true,
                              TVec2(buttonTransform->GetX(), buttonTransform->GetY()),
                              TVec2(place.x + buttonOffset.x, place.y + yMove + buttonOffset.y), 0, 3));
    }
    m->Add(buttonTransform.get(), step);
}

void QLNGameplayTutorialController::MoveButtonOnHide(bool whole) {
    QLNGameplayTutorial* tutorial = CurrentTutorial();
    TransformManager* m = TransformManager::Instance();
    if (!tutorial || !buttonTransform || !m) return;
    // The same condition as in the pop-up's own Hide, so the button moves up only when the roll
    // does.
    if (!whole && !tutorial->GetFadeOff()) return;
    // From the place it unrolls to, even when the roll-out is cut short.
    m->RemoveTarget(buttonTransform.get());
    const TVec2 place = tutorial->GetDialogPlace();
    buttonTransform->SetX(place.x + buttonOffset.x);
    buttonTransform->SetY(place.y + float(tutorial->GetYMove()) + buttonOffset.y);
    auto* step = new TM_Step;
    // The way back of the example in MoveButtonOnShow: from (150, 510) up to (150, 210), in the
    // same time as the roll.
    step->Add(new TM_Move(zvlib::MsOrZero(tutorial->GetRollTime()), false, TVec2(0, 0),
                          TVec2(0, -float(tutorial->GetYMove())), 0, 3));
    m->Add(buttonTransform.get(), step);
}

bool QLNGameplayTutorialController::IsMouseOverDialog() const {
    const zvlib::Settings* settings = zvlib::Settings::Instance();
    // Without the settings there is no mouse position, and the answer is no.
    return settings && IsOverDialog(VO50::TPoint(settings->mouseX, settings->mouseY));
}

bool QLNGameplayTutorialController::IsOverDialog(const VO50::TPoint& screen) const {
    // A button that is gone, not shown in its tree, disabled or hidden takes no hit, whatever the
    // pop-up's state.
    if (!dialogButton || !dialogButton->IsShownInTree() || dialogButton->IsDisabled() || dialogButton->hidden)
        return false;
    // The button stays in its window tree between pop-ups, unseen: it counts
    // only while a pop-up shows.
    if (!mCurrent || mCurrent->GetState() == zvlib::GameplayTutorial::kHidden ||
        mCurrent->GetState() == zvlib::GameplayTutorial::kHiding)
        return false;
    // Its picture is hit in the window's own coordinates, where it is drawn.
    VO50::TPoint at = screen;
    dialogButton->FromScreen(at);
    return dialogButton->HitTestSprite(at);
}

int QLNGameplayTutorialController::GetTutorialIndex(const VO50::str& name) const {
    for (const auto& t : mTutorials)
        if (t->GetName() == name) return t->GetIndex();
    // No pop-up has this name. Otherwise the result is the index the first match reports, not its
    // position in the list.
    return -1;
}

}  // namespace velmora

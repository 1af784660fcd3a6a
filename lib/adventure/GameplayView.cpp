// The play window's visible side: cursors, scene transitions, drawing.

#include <algorithm>

#include "core/foundation/Log.h"
#include "core/foundation/TStringTable.h"
#include "core/platform/TPlatform.h"
#include "core/render/TRenderer.h"
#include "core/render/TSprite.h"
#include "core/render/TTexture.h"
#include "lib/adventure/Gameplay.h"
#include "lib/adventure/GameplayAnimation.h"
#include "lib/adventure/GameplayArea.h"
#include "lib/adventure/GameplayHud.h"
#include "lib/adventure/GameplayInventory.h"
#include "lib/adventure/GameplayScene.h"
#include "lib/adventure/GameplayToolTip.h"
#include "lib/adventure/GameplayTutorialController.h"
#include "lib/frame/DeltaTime.h"
#include "lib/frame/LibraryFrame.h"
#include "lib/frame/TM_Instruction.h"
#include "lib/frame/TM_Transform.h"
#include "lib/frame/TransformManager.h"
#include "lib/visuals/ModelPortal.h"
#include "lib/widgets/CursorOverlay.h"
#include "lib/widgets/Settings.h"
#include "lib/widgets/ToolTip.h"

namespace zvlib {

using namespace VO50;

// Falls back to the key itself when there is no platform or no string table, so a caller gets a
// text to show either way.
str Gameplay::LookUpString(const str& key) {
    TPlatform* platform = TPlatform::Instance();
    if (TStringTable* table = platform ? platform->GetStringTable() : nullptr) return table->GetString(key);
    return key;
}

// --- cursors -----------------------------------------------------------------------

void Gameplay::ShowOverlayAgain(const str& name) {
    // The main script's pointer (a button the pointer leaves sets the
    // arrow) changes the overlay behind the kind kept here.
    if (cursorOverlay && !cursorOverlay->IsCurrent(name) && cursorOverlay->FindOverlay(name))
        cursorOverlay->SetCurrent(name);
}

// The kind decides whether anything changes: asking again for the current kind only puts its
// overlay back. A new kind also restarts the loading wait, and leaving a portal resets the portal
// cursors, so that test has to come before cursorKind is overwritten.
void Gameplay::SetCursor(int kind, const str& name) {
    if (cursorKind == kind) return ShowOverlayAgain(name);
    SetOverlayFlags(true);
    loadingWait = 0;
    if (cursorKind == kCursorPortal) portalCursors->ResetState();
    if (cursorOverlay) cursorOverlay->SetCurrent(name);
    cursorKind = kind;
}

// Draw calls this on each frame while a press may be kept. It returns early when the pointer is
// busy already, so a frame with nothing to change costs only the tests.
void Gameplay::ShowPressesTaken() {
    if (!KeptPress::AnyKept() || GetState() != kOpen || paused || crazyClickMode || !cursorOverlay ||
        cursorKind == kCursorDefaultBusy)
        return;
    // The pointer to go back to is saved once, on the first frame. If something else changes the
    // pointer while presses are still kept, the busy one is set again below but the saved one
    // stays; saving again would forget the pointer shown before the presses.
    if (!pressesTakenShown) {
        pressesTakenShown = true;
        cursorKindBeforeTaken = cursorKind;
        const CursorOverlay* shown = cursorOverlay->GetCurrent();
        cursorNameBeforeTaken = shown ? shown->GetName() : str();
        cursorOnBeforeTaken = cursorOverlay->overlayMode;
    }
    SetCursorDefaultBusy();
}

// Puts the saved pointer back only if the busy one is still current. A kind chosen in the meantime
// is newer than the saved one and is left as it is.
void Gameplay::EndPressesTaken() {
    if (!pressesTakenShown) return;
    pressesTakenShown = false;
    if (cursorKind != kCursorDefaultBusy || !cursorOverlay) return;
    // A portal's pointer is chosen again by the step that finds it.
    cursorKind = cursorKindBeforeTaken == kCursorPortal ? kCursorNamed : cursorKindBeforeTaken;
    SetOverlayFlags(cursorOnBeforeTaken);
    if (!cursorNameBeforeTaken.IsEmpty()) cursorOverlay->SetCurrent(cursorNameBeforeTaken);
}

// Adds up frame times until loadingCursorDelay is reached, so a short load does not flash the
// loading pointer. Without a DeltaTime instance the wait does not grow. SetCursor zeroes the same
// counter when the kind changes, which starts the wait afresh.
void Gameplay::UpdateLoadingCursor() {
    if (cursorKind == kCursorLoading) return;
    loadingWait += DeltaTime::Instance() ? DeltaTime::Instance()->delta : 0;
    if (loadingWait >= loadingCursorDelay) {
        SetCursor(kCursorLoading, cursorLoading);
        loadingWait = 0;
    }
}

// A portal needs two pointers: the plain one as the overlay and the portal's own, which PostDraw
// draws through portalCursors. That is why this branch sets the kind itself instead of going
// through SetCursor. For other areas a cursor name equal to none of the five known ones leaves the
// pointer unchanged.
void Gameplay::SetAreaCursor(GameplayArea* area) {
    if (!area) return;
    if (area->IsPortal()) {
        if (cursorKind == kCursorPortal) return ShowOverlayAgain(cursorPointer);
        loadingWait = 0;
        portalCursors->Select(area->GetPortalCursor());
        SetOverlayFlags(true);
        if (cursorOverlay) cursorOverlay->SetCurrent(cursorPointer);
        cursorKind = kCursorPortal;
        return;
    }
    const str& name = area->GetCursor();
    if (name == cursorDefault) return SetCursorDefault();
    if (name == cursorPickup) return SetCursorPickup();
    if (name == cursorHint) return SetCursorHint();
    if (name == cursorPointer) return SetCursorPointer();
    if (name == cursorDefaultBusy) return SetCursorDefaultBusy();
}

// --- scene transitions ---------------------------------------------------------------

void Gameplay::ShowScene(str name) {
    if (!FindScene(name)) {
        // A name no scene has: the transition would have nothing to load.
        // One written out in an event's text was said as the place was built.
        if (!WasSaidWhenBuilt("scene:" + name))
            ReportNameOnce(str::Format("Cannot find scene '%s'", name.CStr()), "gameplay");
        // With a scene on show an unknown name is dropped and that scene stays. With none on show
        // the first scene of the list stands in, so that the window has something to load.
        if (currentScene || scenes.empty()) return;
        name = scenes.front()->GetName();
    }
    // A change whose fade-out is under way goes to the scene named last:
    // only that one can still show, and a fade queued for each of many
    // changes would take the frames after them.
    if (stateWord == kTransition && !nextScene.IsEmpty()) {
        nextScene = name;
        return;
    }
    stateWord = kTransition;
    nextScene = name;
    if (currentScene) {
        // With a transform manager the scene fades to full cover first and OnFadeOutDone carries
        // on from there. Without one the cover is set to 1 and FadeOutFinished runs at the end of
        // this branch, after the old scene has been told it is hidden.
        TransformManager* tweens = TransformManager::Instance();
        if (tweens) {
            auto* step = new TM_Step();
            // The end value comes before the start value: the cover goes from 0 to 1. A negative
            // time is raised to 0 first, since -1 turned into uint32_t would be 4294967295 ms,
            // about 49.7 days.
            step->Add(new TM_Alpha(uint32_t(std::max(sceneTransitionTime, 0)), 0, 1.0f, 0.0f, 3));
            tweens->Add(fadeTransform.get(), step, nullptr, new TM_CallBack{this, &Gameplay::OnFadeOutDone});
        }
        currentScene->OnHidden();
        // The pointer leaves the scene with it: no hover glows on when the
        // scene comes back.
        for (GameplayArea* area : currentScene->GetAreas()) area->DropHilite();
        if (lastClickedArea && lastClickedArea->GetClickSound() != 0) lastClickedArea->PlayClickSound();
        if (!tweens) {
            fadeTransform->SetAlpha(1.0f);
            FadeOutFinished();
        }
    } else {
        FadeOutFinished();
    }
    missedClicks.clear();
}

// Leaves a picture of the old scene growing and fading over the change that ShowScene makes. An
// unknown scene or a missing current one gets the plain change without a zoom.
void Gameplay::ShowSceneZoom(str name) {
    // Once a change's fade-out is under way the zoom has begun (ShowScene).
    const bool changing = stateWord == kTransition && !nextScene.IsEmpty();
    if (currentScene && FindScene(name) && !changing) {
        // The zoom starts from the pointer, or from the middle of the last clicked area if that
        // area has an image. Origin and position both get this point.
        TVec2 centre = Pointer();
        if (lastClickedArea && !lastClickedArea->GetImage().IsEmpty()) centre = lastClickedArea->GetCenter();
        transitionSpec.origin = centre;
        transitionSpec.flags |= kDrawOrigin;
        transitionTransform->SetPosition(centre.x, centre.y, 0.0f);
        transitionTransform->SetScale(portalStartScale, portalStartScale, 1.0f);
        transitionTransform->SetAlpha(1.0f);
        if (TransformManager* tweens = TransformManager::Instance()) {
            auto* step = new TM_Step();
            const uint32_t ms = uint32_t(std::max(portalScaleTime, 0));
            step->Add(new TM_Scale(ms, portalEndScale, portalStartScale, 0, 3));
            step->Add(new TM_Alpha(ms, 0, 0.0f, 1.0f, 3));
            tweens->Add(transitionTransform.get(), step);
        }
        // The picture has to be taken before ShowScene: without a transform manager that call
        // unloads the old scene's entities at once, and there would be nothing left to draw.
        CaptureTransitionImage();
    }
    ShowScene(name);
}

// Draws the current scene into a 1024 x 768 texture that is made on first use and kept for later
// zooms. Without a renderer, a scene or a texture it returns and leaves any earlier picture as it
// was.
void Gameplay::CaptureTransitionImage() {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer || !currentScene) return;
    if (!transitionImage) transitionImage = TTexture::Create(1024, 768, true, 1 /* render target */);
    if (!transitionImage) return;
    const TRect whole(0, 0, 1024, 768);
    renderer->PushViewport(whole);
    renderer->PushClipRect(whole);
    if (renderer->BeginRenderTarget(transitionImage)) {
        // The texture is reused, so it is filled with opaque black first; otherwise the last
        // zoom's picture would show wherever the scene draws nothing.
        renderer->FillRect(whole, TColor(0.0f, 0.0f, 0.0f, 1.0f), nullptr);
        {
            // The inner block ends the guard's life before EndRenderTarget, so the 2D drawing is
            // closed while the texture is still the target.
            Begin2dGuard guard(renderer->Begin2d());
            currentScene->Draw(TDrawSpec());
        }
        renderer->EndRenderTarget();
    }
    renderer->PopClipRect();
    renderer->PopViewport();
}

void Gameplay::OnFadeOutDone(void* self, TM_Transform*, int) {
    static_cast<Gameplay*>(self)->FadeOutFinished();
}

void Gameplay::OnFadeInDone(void* self, TM_Transform*, int) {
    static_cast<Gameplay*>(self)->FadeInFinished();
}

// Swaps the scenes while the cover hides them. The old scene's entities are unloaded even when the
// next scene is the same one, so showing a scene again loads it anew.
void Gameplay::FadeOutFinished() {
    GameplayScene* next = FindScene(nextScene);
    if (!next) next = currentScene;  // keep the old scene rather than none
    if (currentScene && currentScene != next) currentScene->UnloadEntities();
    if (currentScene == next && next) next->UnloadEntities();
    SetCurrentScene(next);
    // An empty nextScene tells ShowScene and ShowSceneZoom that no fade-out is under way. It is
    // cleared only after FindScene has read it.
    nextScene = str();
    stateWord = kLoading;
    if (currentScene) preloader.Start(currentScene->GetEntityList());
}

int Gameplay::StateOfWhatShows() const {
    const auto conversation = GetConversationController();
    return conversation && conversation->IsBoxOnShow() ? kConversation : kPlay;
}

void Gameplay::ReturnToWhatShows() {
    stateWord = StateOfWhatShows();
    if (stateWord == kConversation && hud) hud->SetEnabled(false);
}

void Gameplay::FadeInFinished() {
    // The state is saved before the deferred animations start.
    SaveState(false);
    // Play first, so that an animation that is waited for holds the
    // location in its wait; a box on show (one restored open, one the
    // change came over) keeps the window in conversation until it closes.
    ReturnToWhatShows();
    uint8_t index = 0;
    str layer;
    // Each pass takes one animation off the scene's list, so the loop ends when the list is empty.
    // An index with no animation is logged and the rest still start.
    while (currentScene && currentScene->PopDeferredAnimation(index, layer)) {
        if (GameplayAnimation* animation = FindAnimationByIndex(index))
            ActivateAnimationOn(layer, animation);
        else
            WriteLog(str::Format("Scene %s: no animation %u to start", currentScene->GetName().CStr(),
                                 unsigned(index)));
    }
}

// --- drawing -------------------------------------------------------------------------

void Gameplay::DrawFadeQuad(int alphaByte) {
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return;
    T2dVertex v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = fadeQuad[i];
        TColor32 c(fadeQuad[i].color);
        c.SetAlpha(alphaByte);
        v[i].color = c.value;
    }
    if (const auto effect = renderer->Get2dEffect()) effect->SetTexture(nullptr);
    renderer->DrawIndexedVertices(kPrimTriangleList, TVertexSet::From2dVertices(v, 4), fadeIndices, 6);
}

void Gameplay::Draw() {
    // What a press made before the next frame meets: the place in play
    // takes it.
    keptPress.NoteDrawn(GetState() == kOpen && !paused && !crazyClickMode && stateWord == kPlay);
    ShowPressesTaken();
    // The HUD, a child, draws after this: the conversations only with the
    // scene under them.
    const bool sceneDrawn = IsSceneDrawn();
    if (hud) hud->SetConversationsDrawn(sceneDrawn);
    if (stateWord == kStart) return GameWindow::Draw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return GameWindow::Draw();
    // True only if this call opened the 2D pass, so that the end of the method closes it only in
    // that case and leaves a pass opened by the caller running.
    const bool entered = !renderer->IsIn2d() && renderer->Begin2d();
    GameWindow::Draw();
    if (currentScene && sceneDrawn) currentScene->Draw(TDrawSpec());
    // Truncated to a byte: a cover of 0.003 gives 0.765, hence 0, and the quad is skipped. The
    // clamp below keeps values outside 0 to 1 within a byte.
    const int alpha = int(fadeTransform->GetAlpha() * 255.0f);
    if (alpha != 0) {
        renderer->End2d();
        renderer->Begin2d();
        DrawFadeQuad(std::clamp(alpha, 0, 255));
    }
    // Drawn after the fade quad, so the zooming picture of the old scene stays visible above the
    // darkening one.
    if (transitionImage && transitionTransform->GetAlpha() > 0.0f) {
        TSprite sprite(0);
        sprite.SetTexture(transitionImage);
        sprite.spec = transitionSpec;
        sprite.spec.alpha = transitionTransform->GetAlpha();
        sprite.Draw(TDrawSpec(), -1);
    }
    if (tutorials) tutorials->DrawHook();
    if (entered) renderer->End2d();
}

// Draws what lies above the scene, from back to front: tutorials, the scene's late parts, the
// cursor overlay, missed clicks, tooltips, the held object and the portal cursor.
void Gameplay::PostDraw() {
    if (stateWord == kStart) return GameWindow::PostDraw();
    TRenderer* renderer = TRenderer::Peek();
    if (!renderer) return GameWindow::PostDraw();
    const bool was2d = renderer->IsIn2d();
    if (!was2d) renderer->Begin2d();
    if (tutorials) tutorials->Draw();
    if (currentScene) currentScene->PostDraw(TDrawSpec());
    DrawOverlay();
    if (missedClickImage)
        for (const auto& mark : missedClicks) {
            TDrawSpec spec(mark->position, mark->transform->GetAlpha(), 1.0f, 0);
            missedClickImage->Draw(spec, -1);
        }
    if (inventoryTooltip) inventoryTooltip->Draw();
    if (hintTooltip) hintTooltip->Draw();
    if (basicTooltip) basicTooltip->Draw();
    if (heldInventory) heldInventory->Draw(TDrawSpec());
    if (crazyClickMode && !paused && crazyClickOverlay) {
        const TVec2 p = Pointer();
        // The offset goes into a copy. Added to the overlay's own spec, the pointer position would
        // pile up frame after frame.
        TDrawSpec spec = crazyClickOverlay->spec;
        spec.matrix.m[2][0] += p.x;
        spec.matrix.m[2][1] += p.y;
        crazyClickOverlay->Draw(spec);
    }
    // The portal cursor is drawn outside the 2D pass, so the pass is closed for it and opened
    // again for the base class. At the end it is left open only if it was open on entry.
    if (renderer->IsIn2d()) renderer->End2d();
    portalCursors->DrawCurrent();
    renderer->Begin2d();
    GameWindow::PostDraw();
    if (!was2d) renderer->End2d();
}

}  // namespace zvlib

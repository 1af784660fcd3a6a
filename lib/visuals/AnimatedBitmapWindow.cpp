/*
 * Runs one animated bitmap as a window: it is built from the window's style after the children are
 * set up, then stepped and drawn by the window's own calls. A listener registered at construction
 * turns modal messages into Resume or Pause on the bitmap. It keeps a plain pointer to the window,
 * so it must leave the manager's list before the window is gone.
 */
#include "lib/visuals/AnimatedBitmapWindow.h"

#include "core/render/TDrawSpec.h"
#include "core/script/lua/TMessage.h"
#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindowManager.h"
#include "core/script/windows/TWindowRenderer.h"
#include "lib/visuals/AnimatedBitmap.h"

namespace zvlib {

using namespace VO50;

namespace {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

}  // namespace

AnimatedBitmapWindow::AnimatedBitmapWindow() : mListener(new MessageListener(this)) {
    if (TWindowManager* manager = TWindowManager::Instance()) {
        manager->AddMessageListener(mListener);
        mListed = true;
    }
}

AnimatedBitmapWindow::~AnimatedBitmapWindow() {
    // A listed listener that the manager no longer holds was deleted by
    // the manager's shutdown.
    TWindowManager* manager = TWindowManager::Instance();
    if (!mListed || (manager && manager->RemoveMessageListener(mListener))) delete mListener;
    mListener = nullptr;
    mBitmap.reset();
}

TWindow* AnimatedBitmapWindow::Create() {
    return new AnimatedBitmapWindow();
}

void AnimatedBitmapWindow::PostChildrenInit(TWindowStyle* style) {
    TWindow::PostChildrenInit(style);
    SetPosition(0, 0);
    SetSize(kScreenWidth, kScreenHeight);
    // Without a style there is no bitmap, and the other methods then do nothing with it.
    if (style) mBitmap = std::make_shared<AnimatedBitmap>(*style);
}

bool AnimatedBitmapWindow::Update() {
    if (mBitmap) mBitmap->Update();
    return true;
}

void AnimatedBitmapWindow::Draw() {
    if (!mBitmap) return;
    TWindowManager* manager = TWindowManager::Instance();
    TWindowRenderer* renderer = manager ? manager->GetRenderer() : nullptr;
    // End2d below must match a Begin2d that succeeded, so the result is kept.
    const bool began = renderer && renderer->Begin2d();
    mBitmap->Draw(TDrawSpec(TVec2(0.0f, 0.0f), 1.0f, 1.0f, 0));
    if (began) renderer->End2d();
}

bool AnimatedBitmapWindow::MessageListener::OnMessage(TMessage* message) {
    // A window outside the window tree has no modal to compare, so the message is passed over.
    if (!message || !mWindow->GetParent()) return false;
    const int type = message->GetType();
    if (type != kModalClosed && type != kUserMessageBase && type != kUserMessageBase + 2) return false;
    AnimatedBitmap* bitmap = mWindow->GetBitmap();
    if (!bitmap) return false;
    TWindowManager* manager = TWindowManager::Instance();
    // Any of the three messages leads to the same comparison, so missing one is made good by the
    // next.
    if (manager && mWindow->GetParentModal() == manager->GetTopModal())
        bitmap->Resume();
    else
        bitmap->Pause();
    return false;
}

}  // namespace zvlib

/*
 * Keeps one list of children per layer beside the window's own child list, and switches layers by
 * changing the children's visible flag. AddChild files a child under the layer current at that
 * moment, so SelectLayer must be called before adding children meant for another layer.
 * TWindowClearFlags does the hiding.
 */
#include "core/script/windows/TLayeredWindow.h"

#include "core/script/windows/TWindowManager.h"

namespace VO50 {

TLayeredWindow::TLayeredWindow(unsigned layerCount) : mLayerCount(layerCount) {
    mLayers.reserve(layerCount);
    for (unsigned i = 0; i < layerCount; ++i) mLayers.push_back(new TWindowList());
}

TLayeredWindow::~TLayeredWindow() {
    for (TWindowList* layer : mLayers) delete layer;
    mLayers.clear();
}

bool TLayeredWindow::AddChild(TWindow* child, bool callAttach) {
    // When the base window refuses the child, the layer lists stay untouched.
    if (!TWindow::AddChild(child, callAttach)) return false;
    if (mCurrentLayer == kAllLayers) {
        for (TWindowList* layer : mLayers) layer->PushFront(child);
    } else if (mCurrentLayer >= 0 && unsigned(mCurrentLayer) < mLayerCount) {
        mLayers[size_t(mCurrentLayer)]->PushFront(child);
    }
    return true;
}

bool TLayeredWindow::RemoveChild(TWindow* child) {
    bool removed = TWindow::RemoveChild(child);
    // The inner loop repeats until the child is gone, so a child entered twice in one layer leaves
    // no entry behind.
    for (TWindowList* layer : mLayers)
        while (WindowListErase(*layer, child)) removed = true;
    return removed;
}

void TLayeredWindow::SelectLayer(int layer) {
    if (layer == mCurrentLayer) return;
    // A layer the window does not have would index past the lists.
    if (layer < kAllLayers || (layer >= 0 && unsigned(layer) >= mLayerCount)) return;
    mCurrentLayer = layer;
    TWindowClearFlags hide(~int(kWindowVisible), false);
    ApplySpider(hide, false);
    if (mLayerCount > 0) {
        // kAllLayers is -1 and cannot be an index, so layer 0 stands in for it.
        const TWindowList& shown = *mLayers[layer == kAllLayers ? 0 : size_t(layer)];
        WindowListWalk(shown, false, [](TWindow* child) {
            child->SetFlags(child->GetFlags() | kWindowVisible);
            return true;
        });
    }
    if (TWindowManager* manager = TWindowManager::Instance()) manager->MarkRedraw();
}

bool TWindowClearFlags::Process(TWindow* window) {
    window->SetFlags(window->GetFlags() & uint32_t(mMask));
    if (mRecurse) window->ApplySpider(*this, false);
    return true;
}

}  // namespace VO50

#pragma once

#include <vector>

#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowSpider.h"

namespace VO50 {

// A window whose children are sorted into a fixed number of layers, one of
// which is shown at a time. Children added while the current layer is
// kAllLayers belong to every layer.
class TLayeredWindow : public TWindow {
public:
    static constexpr int kAllLayers = -1;

    explicit TLayeredWindow(unsigned layerCount);
    ~TLayeredWindow() override;

    static TWindow* ClassIdentity() { return nullptr; }
    static TWindowClassId Identity() { return &TLayeredWindow::ClassIdentity; }

    const char* GetClassName() const override { return "TLayeredWindow"; }
    bool IsKindOf(TWindowClassId id) const override { return id == Identity() || TWindow::IsKindOf(id); }
    bool IsA(TWindowClassId id) const override { return IsKindOf(id); }
    // The window step first; then the child joins the current layer (every
    // layer for kAllLayers).
    bool AddChild(TWindow* child, bool callAttach = true) override;
    // The window step, then the child leaves every layer.
    bool RemoveChild(TWindow* child) override;

    // Hides every child and shows the children of the layer (layer 0 for
    // kAllLayers). The current layer again, or a layer beyond the count,
    // changes nothing.
    void SelectLayer(int layer);

    int GetCurrentLayer() const { return mCurrentLayer; }
    unsigned GetLayerCount() const { return mLayerCount; }
    const TWindowList& GetLayer(unsigned index) const { return *mLayers[index]; }

private:
    int mCurrentLayer = 0;
    unsigned mLayerCount;
    std::vector<TWindowList*> mLayers;
};

// Clears flag bits (ANDs the flag word with the mask) of each window it
// visits, through SetFlags; with recurse, also of their descendants.
class TWindowClearFlags : public TWindowSpider {
public:
    TWindowClearFlags(int mask, bool recurse) : mMask(mask), mRecurse(recurse) {}
    bool Process(TWindow* window) override;

private:
    int mMask;
    bool mRecurse;
};

}  // namespace VO50

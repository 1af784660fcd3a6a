/*
 * Per-child steps of four window walks; the leave and popped-modal steps apply themselves to each
 * child in turn and so reach the whole subtree.
 */
#include "core/script/windows/TWindowSpider.h"

#include "core/script/windows/TModalWindow.h"
#include "core/script/windows/TWindow.h"
#include "core/script/windows/TWindowManager.h"

namespace VO50 {

bool ChildrenDelete::Process(TWindow* child) {
    // The child leaves the owner's list before it is destroyed, so that the owner is not left
    // listing a dead window.
    mOwner->RemoveChild(child);
    if (mManager)
        mManager->SafeDestroyWindow(child);
    else
        delete child;
    return true;
}

bool TLeaveSpider::Process(TWindow* child) {
    if (mModal->IsTracking(child)) child->OnMouseLeave();
    child->ApplySpider(*this, false);
    return true;
}

bool GetLargest::Process(TWindow* child) {
    if (child->GetRight() > largestRight) largestRight = child->GetRight();
    if (child->GetBottom() > largestBottom) largestBottom = child->GetBottom();
    return true;
}

bool TModalPoppedSpider::Process(TWindow* child) {
    child->ApplySpider(*this, false);
    child->OnModalPopped();
    return true;
}

}  // namespace VO50

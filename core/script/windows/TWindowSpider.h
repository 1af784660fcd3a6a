#pragma once

namespace VO50 {

class TModalWindow;
class TWindow;
class TWindowManager;

// A visitor over the children of a window (TWindow::ApplySpider).
class TWindowSpider {
public:
    virtual ~TWindowSpider() = default;
    // False stops the walk.
    virtual bool Process(TWindow* child) = 0;
};

// Detaches each child from its owner and hands it to the deferred deletion.
class ChildrenDelete : public TWindowSpider {
public:
    ChildrenDelete(TWindow* owner, TWindowManager* manager) : mOwner(owner), mManager(manager) {}
    bool Process(TWindow* child) override;

private:
    TWindow* mOwner;
    TWindowManager* mManager;
};

// Tells every window of a subtree that its modal window tracks that the
// pointer left it; each window before its children.
class TLeaveSpider : public TWindowSpider {
public:
    explicit TLeaveSpider(TModalWindow* modal) : mModal(modal) {}
    bool Process(TWindow* child) override;

private:
    TModalWindow* mModal;
};

// The largest right and bottom edges among the children, seeded by the caller.
class GetLargest : public TWindowSpider {
public:
    GetLargest(int right, int bottom) : largestRight(right), largestBottom(bottom) {}
    bool Process(TWindow* child) override;

    int largestRight;
    int largestBottom;
};

// Tells every descendant that its modal window was popped; children before
// their parents.
class TModalPoppedSpider : public TWindowSpider {
public:
    bool Process(TWindow* child) override;
};

}  // namespace VO50

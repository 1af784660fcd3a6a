/*
 * Implements TZvList on heap nodes joined in a ring that is closed by a sentinel stored inside the
 * list object. Both ends meet at the sentinel, so inserting and removing need no special case for
 * the first, last or sole element. Iterators hold a bare node pointer plus the sentinel's address,
 * which the list compares with its own before it trusts that node. Edits go through LinkBefore and
 * Unlink, which keep the links and the count in step; Clear and Sort rewrite the ring themselves.
 */
#pragma once

#include <new>
#include <utility>

#include "core/foundation/TZvList.h"

// Doubly linked list with a sentinel node (the End position). Element nodes
// never move, so:
// - inserting or appending never invalidates an iterator;
// - Erase, PopFront, PopBack and Clear invalidate only iterators at the
//   removed elements;
// - Sort relinks nodes without copying values: every iterator stays valid and
//   designates the same element.
// A reverse iterator keeps the node it designates (the sentinel for REnd), so
// the same rules hold for it.

namespace VO50 {

// Links without a value, so the sentinel needs no T. There is no virtual destructor: an element
// node must be deleted as TZvLinkNode<T>, or its value would not be destroyed.
struct TZvLinkNodeBase {
    TZvLinkNodeBase* next;
    TZvLinkNodeBase* prev;
};

template <class T>
struct TZvLinkNode : TZvLinkNodeBase {
    T value;
    // The links stay null until LinkBefore sets them.
    explicit TZvLinkNode(const T& v) : TZvLinkNodeBase{nullptr, nullptr}, value(v) {}
};

template <class T>
class TZvLinkList;

template <class T>
class TZvLinkListIter : public TZvListIteratorData<T> {
public:
    using Base = TZvListIteratorData<T>;

    TZvLinkListIter(const TZvLinkNodeBase* sentinel, TZvLinkNodeBase* node)
        : mSentinel(sentinel), mNode(node) {}

    Base* Clone() const override { return new (std::nothrow) TZvLinkListIter(*this); }
    const T* Get() const override {
        ZV_LIST_CHECK(mNode != mSentinel, "Get at End");
        return &static_cast<const TZvLinkNode<T>*>(mNode)->value;
    }
    T* Get() override {
        ZV_LIST_CHECK(mNode != mSentinel, "Get at End");
        return &static_cast<TZvLinkNode<T>*>(mNode)->value;
    }
    void Next() override {
        ZV_LIST_CHECK(mNode != mSentinel, "Next past End");
        mNode = mNode->next;
    }
    // Tests the target node, not the current one, so stepping back from End reaches the last
    // element. In an empty list the sentinel is its own prev and the check fires, which is also
    // how Back() stops there.
    void Prev() override {
        ZV_LIST_CHECK(mNode->prev != mSentinel, "Prev before the first element");
        mNode = mNode->prev;
    }
    bool Equals(const Base& other) const override {
        // A reverse iterator or one of another storage class gives null here and stops the
        // program; it does not compare as unequal.
        auto* o = dynamic_cast<const TZvLinkListIter*>(&other);
        ZV_LIST_CHECK(o && o->mSentinel == mSentinel, "Equals between iterators of different lists");
        return mNode == o->mNode;
    }

private:
    friend class TZvLinkList<T>;
    const TZvLinkNodeBase* mSentinel;  // the list's identity
    TZvLinkNodeBase* mNode;            // the sentinel for End
};

template <class T>
class TZvLinkListReverseIter : public TZvListIteratorData<T> {
public:
    using Base = TZvListIteratorData<T>;

    TZvLinkListReverseIter(const TZvLinkNodeBase* sentinel, TZvLinkNodeBase* node)
        : mSentinel(sentinel), mNode(node) {}

    Base* Clone() const override { return new (std::nothrow) TZvLinkListReverseIter(*this); }
    const T* Get() const override {
        ZV_LIST_CHECK(mNode != mSentinel, "Get at REnd");
        return &static_cast<const TZvLinkNode<T>*>(mNode)->value;
    }
    T* Get() override {
        ZV_LIST_CHECK(mNode != mSentinel, "Get at REnd");
        return &static_cast<TZvLinkNode<T>*>(mNode)->value;
    }
    // From the first element prev is the sentinel, so the step lands on REnd.
    void Next() override {
        ZV_LIST_CHECK(mNode != mSentinel, "Next past REnd");
        mNode = mNode->prev;
    }
    // From REnd this moves to the sentinel's next, the first element of the list.
    void Prev() override {
        ZV_LIST_CHECK(mNode->next != mSentinel, "Prev before RBegin");
        mNode = mNode->next;
    }
    // Designated nodes are equal exactly when the base positions (one node
    // further on) are.
    bool Equals(const Base& other) const override {
        auto* o = dynamic_cast<const TZvLinkListReverseIter*>(&other);
        ZV_LIST_CHECK(o && o->mSentinel == mSentinel, "Equals between iterators of different lists");
        return mNode == o->mNode;
    }

private:
    friend class TZvLinkList<T>;
    const TZvLinkNodeBase* mSentinel;
    TZvLinkNodeBase* mNode;  // the designated element; the sentinel for REnd
};

template <class T>
class TZvLinkList : public TZvList<T> {
public:
    using TIteratorData = typename TZvList<T>::TIteratorData;

    // An empty list is the sentinel linked to itself, so Begin and End designate the same node.
    TZvLinkList() { mSentinel.next = mSentinel.prev = &mSentinel; }
    ~TZvLinkList() override { Clear(); }

    TIteratorData** Begin(TIteratorData** out) const override {
        return Make<TZvLinkListIter<T>>(out, First());
    }
    // as_const picks the const overload; a plain Begin(out) here would call itself without end.
    TIteratorData** Begin(TIteratorData** out) override { return std::as_const(*this).Begin(out); }
    TIteratorData** End(TIteratorData** out) const override {
        return Make<TZvLinkListIter<T>>(out, Sentinel());
    }
    TIteratorData** End(TIteratorData** out) override { return std::as_const(*this).End(out); }
    TIteratorData** RBegin(TIteratorData** out) const override {
        return Make<TZvLinkListReverseIter<T>>(out, Sentinel()->prev);
    }
    TIteratorData** RBegin(TIteratorData** out) override { return std::as_const(*this).RBegin(out); }
    TIteratorData** REnd(TIteratorData** out) const override {
        return Make<TZvLinkListReverseIter<T>>(out, Sentinel());
    }
    TIteratorData** REnd(TIteratorData** out) override { return std::as_const(*this).REnd(out); }

    bool Insert(const TIteratorData& where, const T& value) override {
        TZvLinkNodeBase* pos;
        if (auto* f = dynamic_cast<const TZvLinkListIter<T>*>(&where)) {
            ZV_LIST_CHECK(f->mSentinel == &mSentinel, "Insert with an iterator of another list");
            pos = f->mNode;
        } else {
            auto* r = dynamic_cast<const TZvLinkListReverseIter<T>*>(&where);
            ZV_LIST_CHECK(r && r->mSentinel == &mSentinel, "Insert with an iterator of another list");
            // In A B C, a reverse iterator at B gives C, and the new node lands between B and C.
            // At REnd the sentinel's next is the first element, so the value goes to the front.
            pos = r->mNode->next;
        }
        // The node is fully built before any link changes, so if the allocation or the copy of the
        // value throws, the list is as it was.
        LinkBefore(pos, new TZvLinkNode<T>(value));
        return true;
    }
    bool IsEmpty() const override { return mCount == 0; }
    bool PushBack(const T& value) override {
        LinkBefore(&mSentinel, new TZvLinkNode<T>(value));
        return true;
    }
    bool PushFront(const T& value) override {
        LinkBefore(mSentinel.next, new TZvLinkNode<T>(value));
        return true;
    }
    bool PopBack() override {
        // Without elements the sentinel's prev is the sentinel itself, a member that Unlink must
        // never delete.
        ZV_LIST_CHECK(mCount > 0, "PopBack of an empty list");
        Unlink(mSentinel.prev);
        return true;
    }
    bool PopFront() override {
        ZV_LIST_CHECK(mCount > 0, "PopFront of an empty list");
        Unlink(mSentinel.next);
        return true;
    }
    bool Erase(const TIteratorData& where) override {
        TZvLinkNodeBase* node;
        if (auto* f = dynamic_cast<const TZvLinkListIter<T>*>(&where)) {
            ZV_LIST_CHECK(f->mSentinel == &mSentinel, "Erase with an iterator of another list");
            node = f->mNode;
        } else {
            auto* r = dynamic_cast<const TZvLinkListReverseIter<T>*>(&where);
            ZV_LIST_CHECK(r && r->mSentinel == &mSentinel, "Erase with an iterator of another list");
            node = r->mNode;
        }
        ZV_LIST_CHECK(node != &mSentinel, "Erase at End");
        Unlink(node);
        return true;
    }
    bool Clear() override {
        TZvLinkNodeBase* n = mSentinel.next;
        while (n != &mSentinel) {
            // The successor is read first because the delete ends the node's life.
            TZvLinkNodeBase* next = n->next;
            delete static_cast<TZvLinkNode<T>*>(n);
            n = next;
        }
        mSentinel.next = mSentinel.prev = &mSentinel;
        mCount = 0;
        return true;
    }
    bool Sort() override;
    int Count() const override { return mCount; }
    int IsVector() const override { return 0; }

private:
    TZvLinkNodeBase* First() const { return mSentinel.next; }
    TZvLinkNodeBase* Sentinel() const { return const_cast<TZvLinkNodeBase*>(&mSentinel); }

    // Overwrites *out without deleting what it held; IteratorHolder::Out() empties its slot
    // beforehand for this reason.
    template <class Iter>
    TIteratorData** Make(TIteratorData** out, TZvLinkNodeBase* node) const {
        *out = new (std::nothrow) Iter(&mSentinel, node);
        return out;
    }
    // pos may be the sentinel, which appends. pos->prev is overwritten last, since the two lines
    // before it still need the old predecessor.
    void LinkBefore(TZvLinkNodeBase* pos, TZvLinkNodeBase* n) {
        n->next = pos;
        n->prev = pos->prev;
        pos->prev->next = n;
        pos->prev = n;
        ++mCount;
    }
    // n must be an element node of this list; callers rule out the sentinel first.
    void Unlink(TZvLinkNodeBase* n) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        delete static_cast<TZvLinkNode<T>*>(n);
        --mCount;
    }
    static const T& Value(const TZvLinkNodeBase* n) { return static_cast<const TZvLinkNode<T>*>(n)->value; }

    // The end nodes and every iterator point at this member, so the list must stay at one address.
    TZvLinkNodeBase mSentinel;
    int mCount = 0;
};

// Bottom-up merge sort of the nodes: runs of width 1, 2, 4, ... are merged
// pairwise until one run is left. Only links change.
template <class T>
bool TZvLinkList<T>::Sort() {
    // Also guarantees that each pass below appends at least one node, so tail is not null after
    // it.
    if (mCount < 2) return true;
    TZvListLess<T> less;
    TZvLinkNodeBase* head = mSentinel.next;
    // From here until the relinking at the end the ring is open and the prev links are stale, so
    // the comparison must not use this list.
    mSentinel.prev->next = nullptr;  // work on a singly linked chain

    // Five elements take three passes: width 1 makes 3 merges, width 2 makes 2, width 4 makes 1
    // and ends the loop.
    for (int width = 1;; width *= 2) {
        TZvLinkNodeBase* p = head;
        TZvLinkNodeBase* tail = nullptr;
        head = nullptr;
        int merges = 0;
        while (p) {
            ++merges;
            TZvLinkNodeBase* q = p;
            int psize = 0;
            // Moves q to the start of the later run and counts the earlier one, which is shorter
            // than width when the chain runs out.
            while (psize < width && q) {
                ++psize;
                q = q->next;
            }
            // Only an upper limit: the later run also ends where q becomes null.
            int qsize = width;
            while (psize > 0 || (qsize > 0 && q)) {
                TZvLinkNodeBase* e;
                // The later run goes first only when strictly less: stable.
                if (psize > 0 && (qsize == 0 || !q || !less(Value(q), Value(p)))) {
                    e = p;
                    p = p->next;
                    --psize;
                } else {
                    e = q;
                    q = q->next;
                    --qsize;
                }
                if (tail)
                    tail->next = e;
                else
                    head = e;
                tail = e;
            }
            // Both runs are used up, so q stands at the first node of the next pair, or is null at
            // the end of the chain.
            p = q;
        }
        // The last node may still point at one already placed. Sorting 2, 1 leaves 2 linked to 1,
        // which would form a loop without this cut.
        tail->next = nullptr;
        if (merges <= 1) break;
    }

    // Restore the back links and close the ring through the sentinel.
    TZvLinkNodeBase* prev = &mSentinel;
    for (TZvLinkNodeBase* n = head; n; n = n->next) {
        n->prev = prev;
        prev->next = n;
        prev = n;
    }
    prev->next = &mSentinel;
    mSentinel.prev = prev;
    return true;
}

}  // namespace VO50

#pragma once

#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "core/foundation/TZvList.h"

// Contiguous list: elements are stored by value in one growable block and
// move when it grows or when elements before them are inserted or erased.
// - PushBack and Insert invalidate every iterator when the block grows,
//   otherwise those at or after the insertion point;
// - Erase, PopBack and Clear invalidate iterators at or after the removal point.
// PushFront, PopFront and Sort are refused (false, list unchanged): callers
// that may hold either storage check the result.

namespace VO50 {

template <class T>
class TZvVectorList;

namespace zvlist_detail {

// a <= p <= b on addresses of one block.
template <class T>
bool Within(const T* a, const T* p, const T* b) {
    return std::less_equal<const T*>()(a, p) && std::less_equal<const T*>()(p, b);
}

}  // namespace zvlist_detail

template <class T>
class TZvVectorListIter : public TZvListIteratorData<T> {
public:
    using Base = TZvListIteratorData<T>;

    TZvVectorListIter(const TZvVectorList<T>* list, T* pos) : mList(list), mPos(pos) {}

    Base* Clone() const override { return new (std::nothrow) TZvVectorListIter(*this); }
    const T* Get() const override {
        CheckElement();
        return mPos;
    }
    T* Get() override {
        CheckElement();
        return mPos;
    }
    void Next() override {
        ZV_LIST_CHECK(
            zvlist_detail::Within(mList->FirstPtr(), mPos, mList->LastPtr()) && mPos != mList->LastPtr(),
            "Next past End");
        ++mPos;
    }
    void Prev() override {
        ZV_LIST_CHECK(
            zvlist_detail::Within(mList->FirstPtr(), mPos, mList->LastPtr()) && mPos != mList->FirstPtr(),
            "Prev before the first element");
        --mPos;
    }
    bool Equals(const Base& other) const override {
        auto* o = dynamic_cast<const TZvVectorListIter*>(&other);
        ZV_LIST_CHECK(o && o->mList == mList, "Equals between iterators of different lists");
        return mPos == o->mPos;
    }

private:
    friend class TZvVectorList<T>;
    void CheckElement() const {
        ZV_LIST_CHECK(
            zvlist_detail::Within(mList->FirstPtr(), mPos, mList->LastPtr()) && mPos != mList->LastPtr(),
            "Get at End");
    }
    const TZvVectorList<T>* mList;  // the list's identity
    T* mPos;                        // the last pointer for End
};

template <class T>
class TZvVectorListReverseIter : public TZvListIteratorData<T> {
public:
    using Base = TZvListIteratorData<T>;

    TZvVectorListReverseIter(const TZvVectorList<T>* list, T* base) : mList(list), mBase(base) {}

    Base* Clone() const override { return new (std::nothrow) TZvVectorListReverseIter(*this); }
    const T* Get() const override {
        CheckElement();
        return mBase - 1;
    }
    T* Get() override {
        CheckElement();
        return mBase - 1;
    }
    void Next() override {
        ZV_LIST_CHECK(
            zvlist_detail::Within(mList->FirstPtr(), mBase, mList->LastPtr()) && mBase != mList->FirstPtr(),
            "Next past REnd");
        --mBase;
    }
    void Prev() override {
        ZV_LIST_CHECK(
            zvlist_detail::Within(mList->FirstPtr(), mBase, mList->LastPtr()) && mBase != mList->LastPtr(),
            "Prev before RBegin");
        ++mBase;
    }
    bool Equals(const Base& other) const override {
        auto* o = dynamic_cast<const TZvVectorListReverseIter*>(&other);
        ZV_LIST_CHECK(o && o->mList == mList, "Equals between iterators of different lists");
        return mBase == o->mBase;
    }

private:
    friend class TZvVectorList<T>;
    void CheckElement() const {
        ZV_LIST_CHECK(
            zvlist_detail::Within(mList->FirstPtr(), mBase, mList->LastPtr()) && mBase != mList->FirstPtr(),
            "Get at REnd");
    }
    const TZvVectorList<T>* mList;
    T* mBase;  // one element after the designated one
};

template <class T>
class TZvVectorList : public TZvList<T> {
public:
    using TIteratorData = typename TZvList<T>::TIteratorData;

    TZvVectorList() = default;

    TIteratorData** Begin(TIteratorData** out) const override {
        return Make<TZvVectorListIter<T>>(out, FirstPtr());
    }
    TIteratorData** Begin(TIteratorData** out) override { return std::as_const(*this).Begin(out); }
    TIteratorData** End(TIteratorData** out) const override {
        return Make<TZvVectorListIter<T>>(out, LastPtr());
    }
    TIteratorData** End(TIteratorData** out) override { return std::as_const(*this).End(out); }
    TIteratorData** RBegin(TIteratorData** out) const override {
        return Make<TZvVectorListReverseIter<T>>(out, LastPtr());
    }
    TIteratorData** RBegin(TIteratorData** out) override { return std::as_const(*this).RBegin(out); }
    TIteratorData** REnd(TIteratorData** out) const override {
        return Make<TZvVectorListReverseIter<T>>(out, FirstPtr());
    }
    TIteratorData** REnd(TIteratorData** out) override { return std::as_const(*this).REnd(out); }

    bool Insert(const TIteratorData& where, const T& value) override {
        const T* pos = Position(where, "Insert at a position outside the list");
        mItems.insert(mItems.begin() + (pos - FirstPtr()), value);
        return true;
    }
    bool IsEmpty() const override { return mItems.empty(); }
    bool PushBack(const T& value) override {
        mItems.push_back(value);
        return true;
    }
    bool PushFront(const T&) override { return false; }
    // Nothing to do on an empty list, still true.
    bool PopBack() override {
        if (!mItems.empty()) mItems.pop_back();
        return true;
    }
    bool PopFront() override { return false; }
    bool Erase(const TIteratorData& where) override {
        const T* pos = Position(where, "Erase at a position outside the list");
        if (dynamic_cast<const TZvVectorListReverseIter<T>*>(&where)) {
            ZV_LIST_CHECK(pos != FirstPtr(), "Erase at REnd");
            --pos;
        }
        ZV_LIST_CHECK(pos != LastPtr(), "Erase at End");
        mItems.erase(mItems.begin() + (pos - FirstPtr()));
        return true;
    }
    bool Clear() override {
        mItems.clear();
        return true;
    }
    bool Sort() override { return false; }
    int Count() const override { return int(mItems.size()); }
    int IsVector() const override { return 1; }

    // A further forward iterator at the first element, the same as Begin.
    virtual TIteratorData** BeginAlt(TIteratorData** out) { return Begin(out); }

private:
    friend class TZvVectorListIter<T>;
    friend class TZvVectorListReverseIter<T>;

    T* FirstPtr() const { return const_cast<T*>(mItems.data()); }
    T* LastPtr() const { return FirstPtr() + mItems.size(); }

    template <class Iter>
    TIteratorData** Make(TIteratorData** out, T* pos) const {
        *out = new (std::nothrow) Iter(this, pos);
        return out;
    }
    // The address an iterator of this list holds (the base address for a
    // reverse iterator), checked to lie in the block.
    const T* Position(const TIteratorData& where, const char* op) const {
        const T* pos = nullptr;
        if (auto* f = dynamic_cast<const TZvVectorListIter<T>*>(&where)) {
            ZV_LIST_CHECK(f->mList == this, "iterator of another list");
            pos = f->mPos;
        } else {
            auto* r = dynamic_cast<const TZvVectorListReverseIter<T>*>(&where);
            ZV_LIST_CHECK(r && r->mList == this, "iterator of another list");
            pos = r->mBase;
        }
        ZV_LIST_CHECK(zvlist_detail::Within<T>(FirstPtr(), pos, LastPtr()), op);
        return pos;
    }

    std::vector<T> mItems;
};

}  // namespace VO50

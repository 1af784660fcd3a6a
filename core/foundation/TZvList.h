#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <type_traits>
#include <vector>

// The engine's list family. Code that only walks or edits a collection holds
// a TZvList<T>* and does not care whether the storage is linked
// (TZvLinkList) or contiguous (TZvVectorList).
//
// Iterators are polymorphic objects too: every operation that yields a
// position allocates a new iterator, stores it through the out pointer it was
// given (null when out of memory) and returns that pointer. The caller owns
// the iterator and deletes it through its virtual destructor; IteratorHolder
// does that for a scope. A list owns copies of its elements.
//
// Misuse (Get at End, stepping past End or before the first element, Erase at
// End, comparing iterators of two lists, Front/Back/PopFront/PopBack of an
// empty linked list) is a programming error: it is checked in every build and
// stops the program with a message on stderr.

namespace VO50 {

[[noreturn]] inline void TZvListCheckFailed(const char* what) {
    std::fprintf(stderr, "TZvList: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

#define ZV_LIST_CHECK(cond, what)                      \
    do {                                               \
        if (!(cond)) ::VO50::TZvListCheckFailed(what); \
    } while (0)

// Ordering used by TZvLinkList::Sort. Defaults to the element's less-than
// (a total order for raw pointers); element types that sort by something
// else (sprite handles by layer) specialise it.
template <class T>
struct TZvListLess {
    bool operator()(const T& a, const T& b) const { return std::less<T>()(a, b); }
};

// Abstract iterator: a position in one list. Known to the lists as
// TZvList<T>::TIteratorData.
template <class T>
class TZvListIteratorData {
public:
    // New iterator of the same class at the same position (null when out of memory).
    virtual TZvListIteratorData* Clone() const = 0;
    virtual ~TZvListIteratorData() = default;
    // The element at the position; only where there is one.
    virtual const T* Get() const = 0;
    virtual T* Get() = 0;
    // Forward: towards End. Reverse: towards the front of the list.
    virtual void Next() = 0;
    // Forward: towards the front. Reverse: towards the back of the list.
    virtual void Prev() = 0;
    // Same list and same position; only between iterators of one list and kind.
    virtual bool Equals(const TZvListIteratorData& other) const = 0;

protected:
    TZvListIteratorData() = default;
    TZvListIteratorData(const TZvListIteratorData&) = default;
    TZvListIteratorData& operator=(const TZvListIteratorData&) = default;
};

// Owns one iterator (or none) and deletes it when the scope ends, also when
// an exception leaves it.
template <class T>
class IteratorHolder {
public:
    using Data = TZvListIteratorData<T>;

    IteratorHolder() = default;
    explicit IteratorHolder(Data* it) : mIt(it) {}
    ~IteratorHolder() { delete mIt; }
    IteratorHolder(const IteratorHolder&) = delete;
    IteratorHolder& operator=(const IteratorHolder&) = delete;

    // Deletes the held iterator and gives the slot to a list operation:
    // list.Begin(holder.Out()).
    Data** Out() {
        Reset();
        return &mIt;
    }
    void Reset(Data* it = nullptr) {
        if (it == mIt) return;
        delete mIt;
        mIt = it;
    }
    Data* Release() {
        Data* it = mIt;
        mIt = nullptr;
        return it;
    }
    Data* Get() const { return mIt; }
    Data* operator->() const { return mIt; }
    Data& operator*() const { return *mIt; }
    explicit operator bool() const { return mIt != nullptr; }

private:
    Data* mIt = nullptr;
};

template <class T>
class TZvList {
public:
    using TIteratorData = TZvListIteratorData<T>;

    TZvList() = default;
    TZvList(const TZvList&) = delete;
    TZvList& operator=(const TZvList&) = delete;

    // First and last element; the list must not be empty.
    virtual T& Front();
    virtual T& Back();

    // Each stores a new iterator in *out and returns out. The const and
    // non-const forms behave the same.
    virtual TIteratorData** Begin(TIteratorData** out) const = 0;
    virtual TIteratorData** Begin(TIteratorData** out) = 0;
    virtual TIteratorData** End(TIteratorData** out) const = 0;
    virtual TIteratorData** End(TIteratorData** out) = 0;
    // Reverse iterators: RBegin designates the last element, REnd nothing.
    virtual TIteratorData** RBegin(TIteratorData** out) const = 0;
    virtual TIteratorData** RBegin(TIteratorData** out) = 0;
    virtual TIteratorData** REnd(TIteratorData** out) const = 0;
    virtual TIteratorData** REnd(TIteratorData** out) = 0;

    // Inserts a copy before the position (for a reverse iterator: after the
    // element it designates). True.
    virtual bool Insert(const TIteratorData& where, const T& value) = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool PushBack(const T& value) = 0;
    // False when the storage refuses it (vector list), list unchanged.
    virtual bool PushFront(const T& value) = 0;
    virtual bool PopBack() = 0;
    virtual bool PopFront() = 0;
    // Removes the element the iterator designates; that iterator is left
    // invalid (not advanced), the caller still deletes it.
    virtual bool Erase(const TIteratorData& where) = 0;
    virtual bool Clear() = 0;
    // Ascending and stable; false when the storage refuses it (vector list).
    virtual bool Sort() = 0;
    // PushBack of every element of other, in order. Stops with false at the
    // first refused PushBack; what was appended stays.
    virtual bool Append(const TZvList& other);
    virtual int Count() const = 0;
    // 0 for linked storage, 1 for contiguous.
    virtual int IsVector() const = 0;
    virtual ~TZvList() = default;
};

template <class T>
T& TZvList<T>::Front() {
    IteratorHolder<T> it;
    Begin(it.Out());
    ZV_LIST_CHECK(it, "out of memory for an iterator");
    return *it->Get();
}

template <class T>
T& TZvList<T>::Back() {
    IteratorHolder<T> it;
    End(it.Out());
    ZV_LIST_CHECK(it, "out of memory for an iterator");
    it->Prev();
    return *it->Get();
}

template <class T>
bool TZvList<T>::Append(const TZvList& other) {
    if (&other == this) {
        // Walking a list while pushing onto it would never reach End (linked)
        // or walk freed memory (contiguous): take a snapshot first.
        std::vector<T> copy;
        copy.reserve(size_t(Count()));
        IteratorHolder<T> it, end;
        Begin(it.Out());
        End(end.Out());
        if (!it || !end) return false;
        for (; !it->Equals(*end); it->Next()) copy.push_back(*it->Get());
        for (const T& v : copy)
            if (!PushBack(v)) return false;
        return true;
    }
    IteratorHolder<T> it, end;
    other.Begin(it.Out());
    other.End(end.Out());
    if (!it || !end) return false;
    for (; !it->Equals(*end); it->Next())
        if (!PushBack(*it->Get())) return false;
    return true;
}

// First position from first up to (not including) last whose element equals
// value (shared handles: the same object); last's position when none does.
// Returns a new iterator owned by the caller (null when out of memory).
template <class T>
TZvListIteratorData<T>* FindInList(const TZvListIteratorData<T>& first, const TZvListIteratorData<T>& last,
                                   const std::type_identity_t<T>& value) {
    TZvListIteratorData<T>* it = first.Clone();
    if (!it) return nullptr;
    while (!it->Equals(last) && !(*it->Get() == value)) it->Next();
    return it;
}

}  // namespace VO50

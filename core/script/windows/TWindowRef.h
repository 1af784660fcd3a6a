#pragma once

namespace VO50 {

class TWindow;

// A window kept by an object that does not own it (a script may destroy it
// at any time): reads null from the moment the window is deleted, and says
// once that it was lost, so that its keeper can do without it and log it.
// A keeper that has something bound to the window's own memory (a tween on
// its draw spec) sets a lost hook: it runs as the window is deleted, after
// the reference reads null. Copies keep the window, not the hook. Main
// thread only, like the windows.
class TWindowRef {
public:
    using LostHook = void (*)(void* owner);

    TWindowRef() = default;
    explicit TWindowRef(TWindow* window) { Reset(window); }
    TWindowRef(const TWindowRef& other) { Reset(other.mWindow); }
    TWindowRef& operator=(const TWindowRef& other) {
        if (this != &other) Reset(other.mWindow);
        return *this;
    }
    void SetLostHook(LostHook hook, void* owner) {
        mHook = hook;
        mHookOwner = owner;
    }
    ~TWindowRef() { Reset(nullptr); }

    // Keeps window (null: none); forgets an earlier loss.
    void Reset(TWindow* window);
    TWindow* Get() const { return mWindow; }
    // True once after the window kept was deleted.
    bool TakeLost() {
        const bool lost = mLost;
        mLost = false;
        return lost;
    }

private:
    friend class TWindow;
    // Called by the window as it is deleted.
    void OnWindowDeleted() {
        mWindow = nullptr;
        mLost = true;
        if (mHook) mHook(mHookOwner);
    }

    TWindow* mWindow = nullptr;
    bool mLost = false;
    LostHook mHook = nullptr;
    void* mHookOwner = nullptr;
};

// A TWindowRef of a known window class. It keeps the typed pointer beside
// the reference, so it reads without a cast (T may be incomplete where it
// is read).
template <typename T>
class TWindowHandle {
public:
    TWindowHandle() = default;
    TWindowHandle(T* window) { Set(window); }  // NOLINT: a handle stands in for the pointer
    TWindowHandle& operator=(T* window) {
        Set(window);
        return *this;
    }

    T* Get() const { return mRef.Get() ? mTyped : nullptr; }
    operator T*() const { return Get(); }  // NOLINT
    T* operator->() const { return Get(); }
    bool TakeLost() { return mRef.TakeLost(); }
    void SetLostHook(TWindowRef::LostHook hook, void* owner) { mRef.SetLostHook(hook, owner); }

private:
    void Set(T* window) {
        mTyped = window;
        mRef.Reset(window);
    }

    T* mTyped = nullptr;
    TWindowRef mRef;
};

}  // namespace VO50

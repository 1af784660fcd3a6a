#pragma once

#include <cstdlib>

namespace zvlib {

// What every library single instance is to the heartbeat: an object with a
// per-frame Update (empty unless the class has per-frame work).
class SingletonBase {
public:
    virtual ~SingletonBase() = default;
    virtual void Update() {}
};

// One global instance of T. T's constructor calls Register(this) before it
// does anything else, so the instance is reachable while it is still being
// built. Create makes the instance once and has it deleted at process exit;
// an instance deleted earlier (by its owner or by Destroy) clears the
// pointer, so exit never deletes it twice. Main thread only.
template <typename T>
class Singleton : public SingletonBase {
public:
    static T* Instance() { return sInstance; }

    // Makes the instance when there is none; a second call keeps the first.
    static T* Create() {
        if (!sInstance) {
            new T();
            static const bool atExit = (std::atexit(&Destroy), true);
            (void)atExit;
        }
        return sInstance;
    }
    // Deletes the instance, when there is one.
    static void Destroy() {
        if (sInstance) delete sSelf;
    }

protected:
    Singleton() = default;
    ~Singleton() override {
        if (sSelf == this) {
            sInstance = nullptr;
            sSelf = nullptr;
        }
    }
    static void Register(T* self) {
        sInstance = self;
        sSelf = self;
    }

private:
    inline static T* sInstance = nullptr;
    inline static Singleton<T>* sSelf = nullptr;
};

}  // namespace zvlib

#pragma once

#include <memory>

namespace VO50 {

// A pausable millisecond clock over the platform time. Paused and not
// started at construction; always held by a shared pointer. Main thread only.
class TClock : public std::enable_shared_from_this<TClock> {
public:
    static std::shared_ptr<TClock> Create();
    virtual ~TClock() = default;

    static const void* ClassId();
    virtual const char* GetClassName() const { return "TClock"; }
    virtual bool IsClass(const void* id) const { return id == ClassId(); }
    virtual bool IsKindOf(const void* id) const { return id == ClassId(); }

    virtual void Start();
    // Answers true when it was already paused.
    virtual bool Pause();
    virtual void Reset();
    virtual int GetTime() const;
    virtual void SetTime(int ms);

    bool IsPaused() const { return mPaused; }

protected:
    TClock() = default;

private:
    bool mPaused = true;
    bool mStarted = false;
    int mStartPlatformTime = 0;
    int mStartValue = 0;
    int mPausedValue = 0;
    int mPausedTotal = 0;
};

}  // namespace VO50

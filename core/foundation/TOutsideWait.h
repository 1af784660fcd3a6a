#pragma once

#include <cstddef>
#include <cstdint>

namespace VO50 {

// A thread waiting for something outside the work it does: a picture or a
// sound read and decoded for it by the loader (TLoader's urgent wait). The
// scope counts, for its thread, the processor time, the steady time and the
// growth of the program's memory spent inside such waits, so that a measure
// of a thread's work (the script watch's run) can leave them out. Nested
// scopes count once. Any thread; each counts its own.
class TOutsideWait {
public:
    TOutsideWait();
    ~TOutsideWait();
    TOutsideWait(const TOutsideWait&) = delete;
    TOutsideWait& operator=(const TOutsideWait&) = delete;

    // What this thread's ended waits have taken so far: seconds of its processor time, seconds of the steady
    // clock, and bytes the program's memory grew by (less what it shrank).
    static double CpuSeconds();
    static double SteadySeconds();
    static int64_t MemoryBytes();
    // What outside work (Work) had grown the program's memory by inside this
    // thread's ended waits: already in MemoryBytes.
    static int64_t WorkMemoryBytesInWaits();

    // Outside work on a thread of its own (the loader's step): what the
    // program's memory grows by while it goes on is the work's, so that a
    // measure of another thread (a script's run) can leave it out, even
    // while the work is under way. The growth of every thread meanwhile
    // counts as the work's. Any thread, any number at once.
    class Work {
    public:
        Work();
        ~Work();
        Work(const Work&) = delete;
        Work& operator=(const Work&) = delete;

    private:
        size_t mHeap = 0;
    };
    // What outside work has grown the program's memory by so far (less
    // what it shrank), the work under way included.
    static int64_t WorkMemoryBytes();

    // The program's memory (every thread's): its resident bytes; under the
    // address sanitizer, the bytes its allocator holds in use.
    static size_t ProgramMemoryBytes();
    // This thread's processor time, seconds.
    static double ThreadCpuSeconds();

private:
    bool mOuter = false;
    double mCpu = 0;
    double mSteady = 0;
    size_t mHeap = 0;
    int64_t mWork = 0;
};

}  // namespace VO50

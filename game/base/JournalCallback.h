#pragma once

namespace velmora {

// What the play screen hands the journal, and the journal its tabs and the
// tween manager: a function and the object it belongs to. Each holder calls
// it at most once: the journal and its tabs with 0, the tween manager with
// the finished target. A record without a function does nothing.
struct JournalCallback {
    void* owner = nullptr;
    void (*function)(void* owner, int value) = nullptr;

    // Calls once and forgets the function, so a second call does nothing.
    void CallOnce(int value) {
        void (*call)(void*, int) = function;
        function = nullptr;
        if (call) call(owner, value);
    }
};

}  // namespace velmora

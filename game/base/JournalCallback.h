#pragma once

#include "lib/frame/TransformManager.h"

namespace velmora {

// What the play screen hands the journal, and the journal its tabs and the
// tween manager: a function and the object it belongs to. Each holder calls
// it at most once: the journal and its tabs with 0, the tween manager with
// the finished target. A record without a function does nothing.
struct JournalCallback {
    void* owner = nullptr;
    void (*function)(void* owner, int value) = nullptr;

    // Calls without forgetting: for records a holder keeps and hands out
    // again (a tab's fade records, a tile's turn record).
    void Call(int value) const {
        if (function) function(owner, value);
    }

    // Calls once and forgets the function, so a second call does nothing.
    void CallOnce(int value) {
        void (*call)(void*, int) = function;
        function = nullptr;
        if (call) call(owner, value);
    }
};

// A tween's completion callback that calls the record with 0 (it is not
// forgotten: the holder may hand it out again). The manager owns what this
// returns, null for a null record; the record must outlive the tween.
inline zvlib::TM_CallBack* TweenCallback(JournalCallback* record) {
    if (!record) return nullptr;
    return new zvlib::TM_CallBack{record, [](void* owner, zvlib::TM_Transform*, int) {
                                      static_cast<JournalCallback*>(owner)->Call(0);
                                  }};
}

}  // namespace velmora

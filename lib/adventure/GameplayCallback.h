#pragma once

namespace zvlib {

// A completion callback passed by pointer between the play window, scenes,
// entities, the HUD and the inventory: fired by calling the function with
// the object and an integer (0 unless a tween hands on its own value). The
// receiver never owns the record; the giver keeps it alive until it fires
// or is replaced.
struct GameplayCallback {
    void* object = nullptr;
    void (*function)(void* object, int value) = nullptr;

    void Fire(int value = 0) const {
        if (function) function(object, value);
    }
};

}  // namespace zvlib

#pragma once

#include "lib/frame/TransformManager.h"

namespace velmora {

// A tween callback that runs a member function of its owner. The manager
// owns what this returns; destroying the owner's transforms (which the
// owner's destructor does) ends their tweens before the owner goes, so the
// callback never reaches a dead owner.
template <class T, void (T::*Method)()>
zvlib::TM_CallBack* MemberTweenCallback(T* owner) {
    return new zvlib::TM_CallBack{
        owner, [](void* o, zvlib::TM_Transform*, int) { (static_cast<T*>(o)->*Method)(); }};
}

// The tween manager, or null where none runs (tests of the rules alone).
inline zvlib::TransformManager* Tweens() {
    return zvlib::TransformManager::Instance();
}

}  // namespace velmora

#pragma once

#include <memory>

#include "core/foundation/TAsset.h"
#include "core/foundation/str.h"

namespace google::protobuf {
class MessageLite;
}

namespace VO50 {

// Base of every animation asset: the 2D time lines of animated textures and
// the skeletal animations of scene files. Keeps the animation's name.
//
// IsClass answers for TAnimation and TAsset and otherwise asks the animation
// that GetProxied stands for (none here). Threads: as TAsset.
class TAnimation : public TAsset {
public:
    explicit TAnimation(const str& name);
    ~TAnimation() override;

    static TTypeId TypeId();

    const char* GetClassName() const override { return "TAnimation"; }
    bool IsClass(TTypeId id) const override;
    bool IsKindOf(TTypeId id) const override { return IsClass(id); }

    // The animation this one stands for; empty here.
    virtual std::shared_ptr<TAsset> GetProxied() const { return {}; }
    // Running time in seconds.
    virtual float GetDuration() const = 0;
    // Writes the animation into a scene-file message; nothing for animations
    // that are never saved.
    virtual void ToMessage(google::protobuf::MessageLite* message) {}

    const str& GetName() const { return mName; }

private:
    str mName;
};

}  // namespace VO50

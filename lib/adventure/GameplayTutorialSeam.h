#pragma once

namespace VO50 {
class TLuaTable;
}

namespace zvlib {

// What the play window asks of its tutorial controller; the tutorial
// controller class implements it. Main thread only.
class GameplayTutorialSeam {
public:
    virtual ~GameplayTutorialSeam() = default;
    virtual void Init(const VO50::TLuaTable& tutorials) = 0;
    virtual void Update() = 0;
    virtual void Draw() = 0;
    virtual void DrawOverlay() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
};

}  // namespace zvlib

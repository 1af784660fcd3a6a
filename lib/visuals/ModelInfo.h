#pragma once

#include <memory>

#include "core/foundation/TMat.h"
#include "core/foundation/TVec.h"
#include "core/foundation/str.h"
#include "core/render/LightDesc.h"

namespace VO50 {
class TLuaTable;
class TModelInstance;
}  // namespace VO50

namespace zvlib {

using VO50::LightDesc;
using VO50::MaterialDesc;
using VO50::str;
using VO50::TMat4;
using VO50::TVec3;

// How one 3D model is shown in the 2D game: the model, its camera, its
// transform, one material and one light. The alpha of the diffuse material
// colour is the model's opacity. Also the state that a 3D tween
// (TM_Transform3D) animates. Main thread only.
class ModelInfo {
public:
    // Identity matrices, no model, the defaults of a description without keys.
    ModelInfo();

    // A description read from its table (keys "model", "origin", ...,
    // "light_ambient"; numbers at indices 1..3, or 1..4 for colours, missing
    // entries 0).
    explicit ModelInfo(const VO50::TLuaTable& table);
    static std::shared_ptr<ModelInfo> FromTable(const VO50::TLuaTable& table);

    // Draws the model inside a 3D block: the renderer's world matrix identity,
    // the view matrix, the projection; the material and the light are pushed
    // into each mesh's 3D effect only where they differ from it.
    void Apply();

    // model matrix = translate(origin) x scale x yaw-pitch-roll(orientation),
    // then the translation added to its translation row.
    void UpdateMatrix();
    // Left-handed look-at from the camera position to its target.
    void UpdateViewMatrix();
    // Moves the model; a light that follows moves by the same amount.
    void SetTranslation(float x, float y, float z);

    TMat4 modelMatrix;
    std::shared_ptr<VO50::TModelInstance> modelInstance;
    MaterialDesc material;
    LightDesc light;
    TMat4 viewMatrix;
    TVec3 origin{0.0f, 0.0f, 0.0f};
    TVec3 translation{0.0f, 0.0f, 0.0f};
    TVec3 scale{1.0f, 1.0f, 1.0f};
    TVec3 orientation{0.0f, 0.0f, 0.0f};  // radians: x pitch, y yaw, z roll
    TVec3 cameraPosition{0.0f, 0.0f, 0.0f};
    TVec3 cameraTarget{0.0f, 0.0f, 1.0f};
    TVec3 cameraUp{0.0f, 1.0f, 0.0f};
    float nearPlane = 0.1f;
    float farPlane = 100.0f;
    float fieldOfView = 1.5707964f;  // pi / 2
    float aspect = 0.0f;             // 0: the viewport's
    str modelName;
    bool lightFollows = true;
};

// {x, y, z} under key: entries missing from a present table read 0; def
// when there is no table under the key.
TVec3 ReadLuaVec3(const VO50::TLuaTable& table, const char* key, const TVec3& def);

}  // namespace zvlib

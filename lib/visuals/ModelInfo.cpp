/*
 * Builds a drawable 3D model from a Lua description and draws it with its own camera, material and
 * light. The model and view matrices are stored results of the public fields: a direct change to
 * origin, scale or orientation shows only after UpdateMatrix, and a change to a camera field only
 * after UpdateViewMatrix. SetTranslation does its own rebuild. Apply uses both matrices as they
 * stand, but reads the projection values, material and light afresh on each call.
 */
#include "lib/visuals/ModelInfo.h"

#include "core/model3d/ListWalk.h"
#include "core/model3d/TModelInstance.h"
#include "core/render/T3dEffect.h"
#include "core/render/TRenderer.h"
#include "core/script/lua/TLuaTable.h"

namespace zvlib {

using VO50::TColor;
using VO50::TLuaTable;

namespace {

// {r, g, b, a} as ReadLuaVec3.
TColor ReadColor(const TLuaTable& table, const char* key, const TColor& def) {
    // The default stands in for a missing table, not for missing entries: {1, 0, 0} gives red with
    // alpha 0, which for the diffuse colour means a fully transparent model.
    std::unique_ptr<TLuaTable> t(table.GetTable(key));
    if (!t) return def;
    return TColor(float(t->GetNumberAt(1, 0.0)), float(t->GetNumberAt(2, 0.0)), float(t->GetNumberAt(3, 0.0)),
                  float(t->GetNumberAt(4, 0.0)));
}

const TColor kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const TColor kNone(0.0f, 0.0f, 0.0f, 0.0f);

}  // namespace

TVec3 ReadLuaVec3(const TLuaTable& table, const char* key, const TVec3& def) {
    std::unique_ptr<TLuaTable> t(table.GetTable(key));
    if (!t) return def;
    return TVec3(float(t->GetNumberAt(1, 0.0)), float(t->GetNumberAt(2, 0.0)), float(t->GetNumberAt(3, 0.0)));
}

ModelInfo::ModelInfo() {
    material.diffuse = kWhite;
    material.ambient = material.specular = material.emissive = kNone;
    material.power = 10.0f;
    light.type = LightDesc::kDirectional;
    light.diffuse = light.ambient = light.specular = kWhite;
    light.position = TVec3(0.0f, 0.0f, 0.0f);
    light.direction = TVec3(0.0f, 0.0f, 0.0f);
    light.range = 0.0f;
    light.enabled = 1;
    UpdateMatrix();
    UpdateViewMatrix();
}

ModelInfo::ModelInfo(const TLuaTable& table) : ModelInfo() {
    modelName = table.GetString("model", str());
    modelInstance = VO50::TModelInstance::Create(modelName);

    origin = ReadLuaVec3(table, "origin", TVec3(0.0f, 0.0f, 0.0f));
    UpdateMatrix();
    const TVec3 t = ReadLuaVec3(table, "translation", TVec3(0.0f, 0.0f, 0.0f));
    // The light still follows at this point, since lightFollows keeps its initial true until it is
    // read below. The shift does not last: light.position is overwritten from "light_translation"
    // afterwards, so that key is an absolute position and not an offset from the model.
    SetTranslation(t.x, t.y, t.z);
    orientation = ReadLuaVec3(table, "orientation", TVec3(0.0f, 0.0f, 0.0f));
    UpdateMatrix();
    scale = ReadLuaVec3(table, "scale", TVec3(1.0f, 1.0f, 1.0f));
    UpdateMatrix();

    cameraPosition = ReadLuaVec3(table, "camera_translation", TVec3(0.0f, 0.0f, 0.0f));
    UpdateViewMatrix();
    cameraTarget = ReadLuaVec3(table, "camera_target", TVec3(0.0f, 0.0f, 1.0f));
    UpdateViewMatrix();
    cameraUp = ReadLuaVec3(table, "camera_up", TVec3(0.0f, 1.0f, 0.0f));
    UpdateViewMatrix();

    material.diffuse = ReadColor(table, "material_diffuse", kWhite);
    material.ambient = ReadColor(table, "material_ambient", kNone);
    material.specular = ReadColor(table, "material_specular", kNone);
    material.emissive = ReadColor(table, "material_emit", kNone);

    lightFollows = table.GetBool("light_follows", true);
    {
        // A third number in the table is not read. The light's type, range and enabled flag have
        // no key and keep the values of the default constructor.
        std::unique_ptr<TLuaTable> a(table.GetTable("light_attenuation"));
        light.attenuation0 = a ? float(a->GetNumberAt(1, 0.0)) : 0.0f;
        light.attenuation1 = a ? float(a->GetNumberAt(2, 0.0)) : 0.0f;
        light.attenuation2 = 0.0f;
    }
    light.position = ReadLuaVec3(table, "light_translation", TVec3(0.0f, 0.0f, 0.0f));
    light.direction = ReadLuaVec3(table, "light_orientation", TVec3(0.0f, 0.0f, 0.0f));
    light.diffuse = ReadColor(table, "light_diffuse", kWhite);
    light.ambient = ReadColor(table, "light_ambient", kWhite);
    light.specular = ReadColor(table, "light_specular", kWhite);
}

std::shared_ptr<ModelInfo> ModelInfo::FromTable(const TLuaTable& table) {
    return std::make_shared<ModelInfo>(table);
}

void ModelInfo::UpdateMatrix() {
    modelMatrix.SetIdentity();
    // The origin goes in before scale and rotation, so both act on it, while the translation is
    // added last and is affected by neither. With origin (1, 0, 0), scale 2, no rotation and
    // translation (0, 0, 5), the translation row ends as (2, 0, 5).
    modelMatrix.m[3][0] = origin.x;
    modelMatrix.m[3][1] = origin.y;
    modelMatrix.m[3][2] = origin.z;
    modelMatrix.Scale(scale.x, scale.y, scale.z);
    modelMatrix.RotateYawPitchRoll(orientation.y, orientation.x, orientation.z);
    modelMatrix.AddTranslation(translation);
}

void ModelInfo::UpdateViewMatrix() {
    viewMatrix.LookAt(cameraPosition, cameraTarget, cameraUp);
}

void ModelInfo::SetTranslation(float x, float y, float z) {
    const TVec3 to(x, y, z);
    // The step is taken against the old translation, so this must precede the assignment: going
    // from (0, 0, 5) to (0, 0, 7) moves a light at (0, 1, 0) to (0, 1, 2).
    if (lightFollows) light.position += to - translation;
    translation = to;
    UpdateMatrix();
}

void ModelInfo::Apply() {
    VO50::TRenderer* renderer = VO50::TRenderer::Instance();
    // The world matrix stays identity because the model's placement travels through the instance's
    // own transform, set just before Draw.
    renderer->SetWorldMatrix(TMat4());
    renderer->SetViewMatrix(viewMatrix);
    renderer->SetPerspective(nearPlane, farPlane, fieldOfView, aspect);
    if (!modelInstance) return;

    // Only a real change marks an effect changed, so an unchanged
    // description costs the renderer no new state upload.
    VO50::WalkList(modelInstance->GetMeshData(), [this](VO50::TModel::TModelMeshData& entry) {
        // The kind check is what makes the static_cast below valid; meshes with no effect or
        // another kind of effect keep their own look.
        if (!entry.effect || !entry.effect->IsKindOf(VO50::T3dEffect::TypeId())) return;
        auto* effect = static_cast<VO50::T3dEffect*>(entry.effect.get());
        if (effect->GetMaterial() != material) effect->SetMaterial(material);
        if (effect->GetLight(0) != light) effect->SetLight(0, &light);
    });
    modelInstance->GetTransform() = modelMatrix;
    modelInstance->Draw();
}

}  // namespace zvlib

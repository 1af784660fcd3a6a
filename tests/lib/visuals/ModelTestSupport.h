#pragma once

// Model descriptions and portals under test: description tables made from
// Lua expressions, and a tiny scene file written here with the model file's
// message classes, so that the tests do not depend on any content.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/ModelLibrary.h"
#include "core/script/lua/Lua.h"
#include "core/script/lua/TLuaTable.h"
#include "p3d/p3dfile.pb.h"

namespace zvlib::test {

// Tables that Lua expressions make, kept until the owner goes.
class LuaTables {
public:
    LuaTables() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaTables() {
        tables.clear();
        lua_close(L);
    }
    LuaTables(const LuaTables&) = delete;
    LuaTables& operator=(const LuaTables&) = delete;

    VO50::TLuaTable& Table(const std::string& expression) {
        const std::string code = "return " + expression;
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            ADD_FAILURE() << lua_tostring(L, -1);
            lua_pop(L, 1);
            lua_newtable(L);
        }
        tables.push_back(std::make_unique<VO50::TLuaTable>(L));
        return *tables.back();
    }

private:
    lua_State* L;
    std::vector<std::unique_ptr<VO50::TLuaTable>> tables;
};

// "models/tiny.p3d": model "Tiny" is one square, x and y -0.5..0.5 at z 0,
// facing -z (towards a camera at the origin looking along +z), drawn with
// an alpha-blended, unculled 3D effect of a white material; model "Ghost"
// has one entry with a 3D effect over a mesh without indices, so drawing
// it never reaches the renderer and leaves the effect's changed flag alone.
inline std::string TinySceneBytes() {
    VxProtoBuf::P3dFile file;
    VxProtoBuf::Mesh* quad = file.add_meshes();
    quad->set_name("Quad");
    quad->set_vertex_type(VxProtoBuf::VERTEX_POSITION_NORMAL_UV);
    quad->set_primitive_type(VxProtoBuf::TRIANGLE_LIST);
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    for (const auto& c : corners) {
        VxProtoBuf::Vertex* v = quad->add_vertices();
        v->mutable_position()->set_x(c[0]);
        v->mutable_position()->set_y(c[1]);
        v->mutable_position()->set_z(0.0f);
        v->mutable_normal()->set_x(0.0f);
        v->mutable_normal()->set_y(0.0f);
        v->mutable_normal()->set_z(-1.0f);
        v->mutable_uv()->set_x(0.0f);
        v->mutable_uv()->set_y(0.0f);
    }
    for (uint32_t i : {0u, 1u, 2u, 2u, 1u, 3u}) quad->add_indices(i);
    VxProtoBuf::Mesh* empty = file.add_meshes();
    empty->set_name("Empty");
    for (int i = 0; i < 3; ++i) {
        VxProtoBuf::Vec3* p = empty->add_vertices()->mutable_position();
        p->set_x(float(i));
        p->set_y(0.0f);
        p->set_z(0.0f);
    }

    auto effect = [](VxProtoBuf::Model_MeshData* entry) {
        VxProtoBuf::Effect* e = entry->mutable_effect();
        VxProtoBuf::AbstractEffect* states = e->mutable_abstract_effect();
        states->set_z_write(false);
        states->set_z_test(false);
        states->set_color_write(true);
        states->set_blend_mode(VxProtoBuf::AbstractEffect::BLEND_ALPHA);
        states->set_cull_mode(VxProtoBuf::AbstractEffect::CULL_NONE);
        e->mutable_effect_3d()->set_shade_mode(VxProtoBuf::Effect3d::SHADE_SMOOTH);
    };
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    // Scene models carry a skeleton: one bone at rest.
    auto transform = [&identity](VxProtoBuf::Model* model) {
        VxProtoBuf::Skeleton* skeleton = model->mutable_skeleton();
        skeleton->set_name(model->name() + "Bones");
        VxProtoBuf::Skeleton_Bone* bone = skeleton->add_bones();
        bone->set_name("root");
        bone->set_channel_key("root");
        bone->set_parent(-1);
        bone->mutable_translation()->set_x(0.0f);
        bone->mutable_translation()->set_y(0.0f);
        bone->mutable_translation()->set_z(0.0f);
        VxProtoBuf::Vec4* q = bone->mutable_rotation()->mutable_value();
        q->set_x(0.0f);
        q->set_y(0.0f);
        q->set_z(0.0f);
        q->set_w(1.0f);
        VxProtoBuf::Mat4* m = model->mutable_transform();
        VxProtoBuf::Vec4* rows[4] = {m->mutable_row1(), m->mutable_row2(), m->mutable_row3(),
                                     m->mutable_row4()};
        for (int i = 0; i < 4; ++i) {
            rows[i]->set_x(identity[i][0]);
            rows[i]->set_y(identity[i][1]);
            rows[i]->set_z(identity[i][2]);
            rows[i]->set_w(identity[i][3]);
        }
    };

    VxProtoBuf::Model* tiny = file.add_models();
    tiny->set_name("Tiny");
    VxProtoBuf::Model_MeshData* body = tiny->add_mesh_data();
    body->set_mesh("Quad");
    effect(body);
    transform(tiny);

    VxProtoBuf::Model* ghost = file.add_models();
    ghost->set_name("Ghost");
    VxProtoBuf::Model_MeshData* none = ghost->add_mesh_data();
    none->set_mesh("Empty");
    effect(none);
    transform(ghost);
    return file.SerializeAsString();
}

// The scene file kinds registered with the asset manager while it lives.
struct ModelLoaders {
    ModelLoaders() { VO50::RegisterModelLoaders(); }
    ~ModelLoaders() {
        for (const char* ext : {"p3d", "dae"}) VO50::TAssetManager::RegisterLoader(ext, nullptr);
    }
};

}  // namespace zvlib::test

// Writes a small skinned ".p3d" scene: a worm standing upright in the view,
// a strip of quads bound to a chain of joints, with an animation that bends
// the chain. The model and engine tests draw it; its smallest form is a seed
// of the scene reader's fuzz target.
//
//   p3dmake <out.p3d> [segments] [joints]
//
// What the file holds, in this order:
//   animation "sway": 4 keys over 2 s; every joint turns about z by
//     0, 0.1, 0.2 and 0.1 radians;
//   meshes "Dup" (3 vertices) and "Dup" (4 vertices): one name twice;
//   skin "WormSkin": the strip (segments quads, 2 * (segments + 1) coloured
//     vertices, x -0.1 .. 0.1, y -0.8 .. 0.8, z 0.5, red) over joints
//     "j0".."j<joints-1>" spaced evenly from y -0.8; each vertex blends the
//     two joints around it;
//   model "Worm": skeleton "WormBones" (bones named "j<i>", node
//     identifiers "node<i>"), entries "WormSkin" (an opaque, unculled 3D
//     effect) and "Missing" (no such mesh), identity transform;
//   model "Prop": entry "Dup", no skeleton.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "p3d/p3dfile.pb.h"

namespace {

constexpr float kBottom = -0.8f, kTop = 0.8f, kHalfWidth = 0.1f, kDepth = 0.5f;
constexpr uint32_t kRed = 0xFFFF0000u;

void SetVec3(VxProtoBuf::Vec3* v, float x, float y, float z) {
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
}

void SetQuat(VxProtoBuf::Quat* q, float x, float y, float z, float w) {
    VxProtoBuf::Vec4* v = q->mutable_value();
    v->set_x(x);
    v->set_y(y);
    v->set_z(z);
    v->set_w(w);
}

void SetMat4(VxProtoBuf::Mat4* m, const float r[4][4]) {
    VxProtoBuf::Vec4* rows[4] = {m->mutable_row1(), m->mutable_row2(), m->mutable_row3(), m->mutable_row4()};
    for (int i = 0; i < 4; ++i) {
        rows[i]->set_x(r[i][0]);
        rows[i]->set_y(r[i][1]);
        rows[i]->set_z(r[i][2]);
        rows[i]->set_w(r[i][3]);
    }
}

void Triangle(VxProtoBuf::Mesh* mesh, const char* name, int corners) {
    mesh->set_name(name);
    mesh->set_vertex_type(VxProtoBuf::VERTEX_POSITION_NORMAL_UV);
    const float p[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < corners; ++i) SetVec3(mesh->add_vertices()->mutable_position(), p[i][0], p[i][1], 0);
    for (int i : {0, 1, 2}) mesh->add_indices(uint32_t(i));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: p3dmake <out.p3d> [segments] [joints]\n");
        return 2;
    }
    const int segments = argc > 2 ? std::atoi(argv[2]) : 16;
    const int joints = argc > 3 ? std::atoi(argv[3]) : 4;
    if (segments < 1 || segments > 10000 || joints < 1 || joints > 255) {
        std::fprintf(stderr, "p3dmake: segments 1..10000, joints 1..255\n");
        return 2;
    }
    const float jointSpacing = (kTop - kBottom) / float(joints);

    VxProtoBuf::P3dFile file;

    VxProtoBuf::SkeletalAnimation* sway = file.add_animations();
    sway->set_name("sway");
    sway->set_length(2.0f);
    const float angles[4] = {0.0f, 0.1f, 0.2f, 0.1f};
    for (int j = 0; j < joints; ++j) {
        VxProtoBuf::SkeletalAnimation_AnimationChannel* channel = sway->add_channels();
        channel->set_bone("node" + std::to_string(j));
        for (float a : angles) {
            SetQuat(channel->add_rotations(), 0, 0, std::sin(a / 2), std::cos(a / 2));
            SetVec3(channel->add_translations(), 0, j == 0 ? kBottom : jointSpacing, 0);
            SetVec3(channel->add_scales(), 1, 1, 1);
        }
    }

    Triangle(file.add_meshes(), "Dup", 3);
    Triangle(file.add_meshes(), "Dup", 4);

    VxProtoBuf::Skin* skin = file.add_skins();
    skin->set_name("WormSkin");
    VxProtoBuf::Mesh* strip = skin->mutable_mesh();
    strip->set_name("WormStrip");
    strip->set_vertex_type(VxProtoBuf::VERTEX_POSITION_COLOR_UV);
    strip->set_primitive_type(VxProtoBuf::TRIANGLE_LIST);
    for (int row = 0; row <= segments; ++row) {
        const float y = kBottom + (kTop - kBottom) * float(row) / float(segments);
        // The two joints around the row, blended by where the row lies.
        const float along = (y - kBottom) / jointSpacing;
        const int below = std::min(int(along), joints - 1);
        const float f = std::min(along - float(below), 1.0f);
        for (float x : {-kHalfWidth, kHalfWidth}) {
            VxProtoBuf::Vertex* v = strip->add_vertices();
            SetVec3(v->mutable_position(), x, y, kDepth);
            v->mutable_color()->set_argb(kRed);
            v->mutable_uv()->set_x(x < 0 ? 0.0f : 1.0f);
            v->mutable_uv()->set_y(float(row) / float(segments));
            VxProtoBuf::Skin_VertexSkinData* data = skin->add_vertex_skin_data();
            if (below + 1 < joints && f > 0.0f) {
                data->add_joints(uint32_t(below));
                data->add_weights(1.0f - f);
                data->add_joints(uint32_t(below + 1));
                data->add_weights(f);
            } else {
                data->add_joints(uint32_t(below));
                data->add_weights(1.0f);
            }
        }
    }
    for (int row = 0; row < segments; ++row) {
        const uint32_t a = uint32_t(2 * row), b = a + 1, c = a + 2, d = a + 3;
        for (uint32_t i : {a, b, d, a, d, c}) strip->add_indices(i);
    }
    for (int j = 0; j < joints; ++j) {
        skin->add_joint_names("j" + std::to_string(j));
        // The inverse of the joint's rest placement (a lift to its height),
        // column-vector convention: the translation in the fourth column.
        const float y = kBottom + jointSpacing * float(j);
        const float inverse[4][4] = {{1, 0, 0, 0}, {0, 1, 0, -y}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        SetMat4(skin->add_inverse_bind_matrices(), inverse);
    }

    VxProtoBuf::Model* worm = file.add_models();
    worm->set_name("Worm");
    VxProtoBuf::Skeleton* skeleton = worm->mutable_skeleton();
    skeleton->set_name("WormBones");
    for (int j = 0; j < joints; ++j) {
        VxProtoBuf::Skeleton_Bone* bone = skeleton->add_bones();
        bone->set_name("j" + std::to_string(j));
        bone->set_channel_key("node" + std::to_string(j));
        bone->set_parent(j - 1);
        SetVec3(bone->mutable_translation(), 0, j == 0 ? kBottom : jointSpacing, 0);
        SetQuat(bone->mutable_rotation(), 0, 0, 0, 1);
    }
    VxProtoBuf::Model_MeshData* body = worm->add_mesh_data();
    body->set_mesh("WormSkin");
    body->set_flag(true);
    VxProtoBuf::Effect* effect = body->mutable_effect();
    VxProtoBuf::AbstractEffect* states = effect->mutable_abstract_effect();
    states->set_z_write(false);
    states->set_z_test(false);
    states->set_color_write(true);
    states->set_blend_mode(VxProtoBuf::AbstractEffect::BLEND_OPAQUE);
    states->set_cull_mode(VxProtoBuf::AbstractEffect::CULL_NONE);
    effect->mutable_effect_3d()->set_shade_mode(VxProtoBuf::Effect3d::SHADE_SMOOTH);
    worm->add_mesh_data()->set_mesh("Missing");
    const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    SetMat4(worm->mutable_transform(), identity);

    VxProtoBuf::Model* prop = file.add_models();
    prop->set_name("Prop");
    prop->add_mesh_data()->set_mesh("Dup");

    const std::string bytes = file.SerializeAsString();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "p3dmake: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

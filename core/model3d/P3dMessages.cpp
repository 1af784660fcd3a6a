/*
 * Translates vectors, matrices and primitive kinds between the engine and the protobuf scene
 * format, one pair of functions for each type. The matrix functions are built on the Vec4 ones, so
 * component order is settled there alone. Nothing is validated or scaled, and no state is kept.
 */
#include "core/model3d/P3dMessages.h"

#include "core/render/TVertexSet.h"
#include "p3d/mat.pb.h"
#include "p3d/mesh.pb.h"
#include "p3d/vec.pb.h"

namespace VO50 {

TVec2 Vec2FromMessage(const VxProtoBuf::Vec2& message) {
    return TVec2(message.x(), message.y());
}

TVec3 Vec3FromMessage(const VxProtoBuf::Vec3& message) {
    return TVec3(message.x(), message.y(), message.z());
}

TVec4 Vec4FromMessage(const VxProtoBuf::Vec4& message) {
    return TVec4(message.x(), message.y(), message.z(), message.w());
}

TMat4 Mat4FromMessage(const VxProtoBuf::Mat4& message) {
    return TMat4(Vec4FromMessage(message.row1()), Vec4FromMessage(message.row2()),
                 Vec4FromMessage(message.row3()), Vec4FromMessage(message.row4()));
}

void Vec2ToMessage(const TVec2& v, VxProtoBuf::Vec2* message) {
    message->set_x(v.x);
    message->set_y(v.y);
}

void Vec3ToMessage(const TVec3& v, VxProtoBuf::Vec3* message) {
    message->set_x(v.x);
    message->set_y(v.y);
    message->set_z(v.z);
}

void Vec4ToMessage(const TVec4& v, VxProtoBuf::Vec4* message) {
    message->set_x(v.x);
    message->set_y(v.y);
    message->set_z(v.z);
    message->set_w(v.w);
}

void Mat4ToMessage(const TMat4& m, VxProtoBuf::Mat4* message) {
    // mutable_row1 creates the row message if it is absent, so all four rows are present in the
    // written matrix even when their values are zero.
    Vec4ToMessage(m.Row(0), message->mutable_row1());
    Vec4ToMessage(m.Row(1), message->mutable_row2());
    Vec4ToMessage(m.Row(2), message->mutable_row3());
    Vec4ToMessage(m.Row(3), message->mutable_row4());
}

// Maps by name because the two numberings differ: points are 6 in the file but lie within 1 to 5
// for the renderer. A cast would pick the wrong kind.
int PrimitiveTypeFromMessage(int value) {
    switch (value) {
        case VxProtoBuf::TRIANGLE_LIST:
            return kPrimTriangleList;
        case VxProtoBuf::TRIANGLE_STRIP:
            return kPrimTriangleStrip;
        case VxProtoBuf::LINE_LIST:
            return kPrimLineList;
        case VxProtoBuf::LINE_STRIP:
            return kPrimLineStrip;
        case VxProtoBuf::POINT_LIST:
            return kPrimPointList;
        // Takes both the file's own fan value and unknown ones, so a file value of 9 reads as a
        // fan and is written back as 2.
        default:
            return kPrimTriangleFan;
    }
}

int PrimitiveTypeToMessage(int kind) {
    switch (kind) {
        case kPrimPointList:
            return VxProtoBuf::POINT_LIST;
        case kPrimLineList:
            return VxProtoBuf::LINE_LIST;
        case kPrimLineStrip:
            return VxProtoBuf::LINE_STRIP;
        case kPrimTriangleList:
            return VxProtoBuf::TRIANGLE_LIST;
        case kPrimTriangleStrip:
            return VxProtoBuf::TRIANGLE_STRIP;
        default:
            return VxProtoBuf::TRIANGLE_FAN;
    }
}

}  // namespace VO50

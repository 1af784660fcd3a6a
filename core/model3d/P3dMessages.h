#pragma once

#include "core/foundation/TMat.h"
#include "core/foundation/TVec.h"

namespace VxProtoBuf {
class Vec2;
class Vec3;
class Vec4;
class Mat4;
}  // namespace VxProtoBuf

namespace VO50 {

// Conversions between engine values and the scene file's value messages.
// Reading never fails: an absent message reads as its default instance, so
// an absent vector gives zeros and an absent matrix the all-zero matrix.
// Writing sets every component. Quaternions travel as the Vec4 inside
// VxProtoBuf.Quat, (x, y, z, w), neither reordered nor normalised.
// Colour and material conversions are the renderer's (MaterialMessages.h).

TVec2 Vec2FromMessage(const VxProtoBuf::Vec2& message);
TVec3 Vec3FromMessage(const VxProtoBuf::Vec3& message);
TVec4 Vec4FromMessage(const VxProtoBuf::Vec4& message);
// Message row n + 1 becomes row n, unchanged (no transposition).
TMat4 Mat4FromMessage(const VxProtoBuf::Mat4& message);

void Vec2ToMessage(const TVec2& v, VxProtoBuf::Vec2* message);
void Vec3ToMessage(const TVec3& v, VxProtoBuf::Vec3* message);
void Vec4ToMessage(const TVec4& v, VxProtoBuf::Vec4* message);
void Mat4ToMessage(const TMat4& m, VxProtoBuf::Mat4* message);

// The file's PrimitiveType (1 list, 2 fan, 3 strip, 4 line list, 5 line
// strip, 6 points) to the renderer's primitive kind; a value outside 1 and
// 3..6 gives the triangle fan.
int PrimitiveTypeFromMessage(int value);
// The renderer's kind back to the file's value; a kind outside 1..5 gives 2.
int PrimitiveTypeToMessage(int kind);

}  // namespace VO50

/*
 * Converts colours, materials and effect enumerations between engine values and protobuf messages.
 * Materials go through the colour functions, so each colour passes through one packed 32-bit word
 * and keeps only 8 bits per channel. The enumeration pairs all rest on Shift, with a fallback for
 * values outside the range.
 */
#include "core/render/MaterialMessages.h"

#include "p3d/color.pb.h"
#include "p3d/material.pb.h"

namespace VO50 {

TColor32 Color32FromMessage(const VxProtoBuf::Color& message) {
    return TColor32(message.argb());
}

TColor ColorFromMessage(const VxProtoBuf::Color& message) {
    return TColor::FromColor32(Color32FromMessage(message));
}

void Color32ToMessage(TColor32 color, VxProtoBuf::Color* message) {
    message->set_argb(color.value);
}

void ColorToMessage(const TColor& color, VxProtoBuf::Color* message) {
    Color32ToMessage(TColor32::FromColor(color), message);
}

MaterialDesc MaterialFromMessage(const VxProtoBuf::Material& message) {
    MaterialDesc material;
    material.diffuse = ColorFromMessage(message.diffuse());
    material.ambient = ColorFromMessage(message.ambient());
    material.specular = ColorFromMessage(message.specular());
    material.emissive = ColorFromMessage(message.emissive());
    material.power = message.power();
    return material;
}

void MaterialToMessage(const MaterialDesc& material, VxProtoBuf::Material* message) {
    // The mutable_ accessors create a colour message that is absent, so all four are present
    // afterwards, even for black.
    ColorToMessage(material.diffuse, message->mutable_diffuse());
    ColorToMessage(material.ambient, message->mutable_ambient());
    ColorToMessage(material.specular, message->mutable_specular());
    ColorToMessage(material.emissive, message->mutable_emissive());
    message->set_power(material.power);
}

namespace {

// value in [first, last] moves by offset; anything else gives other.
int Shift(int value, int first, int last, int offset, int other) {
    return value >= first && value <= last ? value + offset : other;
}

}  // namespace

int BlendModeFromMessage(int value) {
    // 3 lies in 2..6 and gives 3 - 2 = 1; 7 gives -1, which BlendModeToMessage writes as 1.
    return Shift(value, 2, 6, -2, -1);
}
int BlendModeToMessage(int mode) {
    return Shift(mode, 0, 4, 2, 1);
}
int CullModeFromMessage(int value) {
    // The offset is -1, not -2, because the engine's cull values start at 1; 0 is therefore
    // outside the range on the way back.
    return Shift(value, 2, 4, -1, -1);
}
int CullModeToMessage(int mode) {
    return Shift(mode, 1, 3, 1, 1);
}
int FilterFromMessage(int value) {
    return Shift(value, 2, 3, -2, -1);
}
int FilterToMessage(int filter) {
    return Shift(filter, 0, 1, 2, 1);
}
int WrapFromMessage(int value) {
    return Shift(value, 2, 4, -2, -1);
}
int WrapToMessage(int wrap) {
    return Shift(wrap, 0, 2, 2, 1);
}
int ShadeModeFromMessage(int value) {
    return Shift(value, 2, 3, -1, -1);
}
int ShadeModeToMessage(int mode) {
    return Shift(mode, 1, 2, 1, 1);
}

}  // namespace VO50

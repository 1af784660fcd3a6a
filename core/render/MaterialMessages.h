#pragma once

#include "core/foundation/TColor.h"
#include "core/render/LightDesc.h"

namespace VxProtoBuf {
class Color;
class Material;
}  // namespace VxProtoBuf

namespace VO50 {

// Conversions between render values and the scene file's messages. Reading
// never fails: an absent field reads as its default (zero).

// The packed word of the message, unchanged.
TColor32 Color32FromMessage(const VxProtoBuf::Color& message);
// Each byte of the packed word divided by 255.
TColor ColorFromMessage(const VxProtoBuf::Color& message);
void Color32ToMessage(TColor32 color, VxProtoBuf::Color* message);
// Packed as TColor32::FromColor packs it (times 255, truncated).
void ColorToMessage(const TColor& color, VxProtoBuf::Color* message);

// Diffuse = field 3, ambient = 1, specular = 4, emissive = 2, power = 5.
MaterialDesc MaterialFromMessage(const VxProtoBuf::Material& message);
void MaterialToMessage(const MaterialDesc& material, VxProtoBuf::Material* message);

// The effect messages' enumerations against the effects' own values; -1 is
// "not set" on the engine side, 1 on the file side.

// File 2..6 to 0..4 (alpha, opaque, additive, subtractive, multiplicative);
// anything else -1. Back: 0..4 to 2..6, any other mode (5 and 6 too) 1.
int BlendModeFromMessage(int value);
int BlendModeToMessage(int mode);
// File 2..4 to 1..3 (none, clockwise, counter-clockwise); else -1. Back:
// 1..3 to 2..4, else 1.
int CullModeFromMessage(int value);
int CullModeToMessage(int mode);
// File 2 to 0 (point), 3 to 1 (linear); else -1. Back: 0 to 2, 1 to 3, else 1.
int FilterFromMessage(int value);
int FilterToMessage(int filter);
// File 2..4 to 0..2 (clamp, wrap, mirror); else -1. Back: 0..2 to 2..4,
// else 1.
int WrapFromMessage(int value);
int WrapToMessage(int wrap);
// File 2 to 1 (flat), 3 to 2 (smooth); else -1. Back: 1 to 2, 2 to 3, else 1.
int ShadeModeFromMessage(int value);
int ShadeModeToMessage(int mode);

}  // namespace VO50

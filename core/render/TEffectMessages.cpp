// Effects read from and written to the scene file's effect messages.
#include <string>

#include "core/foundation/Log.h"
#include "core/render/MaterialMessages.h"
#include "core/render/T3dEffect.h"
#include "core/render/TEffect.h"
#include "p3d/effect.pb.h"

namespace VO50 {

namespace {

// Beside the model file first ("<folder>/<name>", the folder empty when the
// file name has no '/'), then by the plain name.
std::shared_ptr<TTexture> TextureBesideModel(const str& modelFileName, const str& name) {
    // For "models/ship.p3d" and "skin.png" the first name tried is "models/skin.png". Without a
    // '/' in the model name the folder is empty, so the first try is "/skin.png" and the second
    // "skin.png".
    const std::string file = modelFileName.CStr();
    const size_t slash = file.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : file.substr(0, slash);
    if (std::shared_ptr<TTexture> t = TTexture::Get(str((folder + "/").c_str()) + name)) return t;
    return TTexture::Get(name);
}

// Goes through a C string, so text after an embedded zero byte is dropped.
str MessageText(const std::string& text) {
    return str(text.c_str());
}

}  // namespace

// The parts present in the message decide the class, and FromMessage then fills the new object.
// The result is empty when no effect can be made, so callers must test it.
std::shared_ptr<TEffect> CreateEffectFromMessage(const str& modelFileName,
                                                 const VxProtoBuf::Effect& message) {
    std::shared_ptr<TEffect> effect;
    // The order matters because a derived effect also writes the parts of its base classes. An
    // inking message carries the inking, 3D, basic and abstract parts; testing the 3D part first
    // would turn it into a plain 3D effect.
    if (message.has_inking_effect()) {
        effect = CreateInkingEffect();
    } else if (message.has_toon_shading_effect()) {
        effect = CreateToonShadingEffect();
    } else if (message.has_effect_3d()) {
        effect = CreateT3dEffect();
    } else if (message.has_effect_2d()) {
        effect = CreateT2dEffect();
    } else if (message.has_basic_effect()) {
        WriteLog(
            "An un-subclassed TBasicEffect was found in the p3d file.  TBasicEffects cannot be "
            "instantiated.");
        // The message's next link is not followed here, so the rest of the chain is dropped with
        // this effect.
        return {};
    } else if (message.has_abstract_effect()) {
        // Tested last because ToMessage of the effects below writes the abstract part too; here it
        // is the only known part present.
        effect = std::make_shared<TEffect>();
    } else {
        return {};
    }
    effect->FromMessage(modelFileName, message);
    return effect;
}

// ---------------------------------------------------------------- TEffect

void TEffect::FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) {
    // Protobuf returns a default instance for an absent part, so the fields then take the schema's
    // defaults instead of keeping their old values.
    const VxProtoBuf::AbstractEffect& part = message.abstract_effect();
    zWrite = part.z_write();
    zTest = part.z_test();
    colorWrite = part.color_write();
    blendMode = BlendModeFromMessage(part.blend_mode());
    cullMode = CullModeFromMessage(part.cull_mode());
    // Reads the chain recursively, with the same model file name for each link. A link that cannot
    // be created gives an empty pointer, which ends the chain there.
    if (message.has_next()) SetNext(CreateEffectFromMessage(modelFileName, message.next()));
}

void TEffect::ToMessage(VxProtoBuf::Effect* message) const {
    VxProtoBuf::AbstractEffect* part = message->mutable_abstract_effect();
    part->set_z_write(zWrite);
    part->set_z_test(zTest);
    part->set_color_write(colorWrite);
    part->set_blend_mode(static_cast<VxProtoBuf::AbstractEffect_BlendMode>(BlendModeToMessage(blendMode)));
    part->set_cull_mode(static_cast<VxProtoBuf::AbstractEffect_CullMode>(CullModeToMessage(cullMode)));
    // mutable_next creates the nested message, so it is called only when a next effect exists. The
    // last message of the chain then has no next part, which is what stops the reader.
    if (next) next->ToMessage(message->mutable_next());
}

// ----------------------------------------------------------- TBasicEffect

void TBasicEffect::FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) {
    const VxProtoBuf::BasicEffect& part = message.basic_effect();
    filter = FilterFromMessage(part.filter());
    wrapU = WrapFromMessage(part.wrap_u());
    wrapV = WrapFromMessage(part.wrap_v());
    // A message without a texture name leaves the current texture as it is, unlike the filter and
    // wrap modes, which are overwritten regardless.
    if (part.has_texture()) texture = TextureBesideModel(modelFileName, MessageText(part.texture()));
    TEffect::FromMessage(modelFileName, message);
}

void TBasicEffect::ToMessage(VxProtoBuf::Effect* message) const {
    VxProtoBuf::BasicEffect* part = message->mutable_basic_effect();
    part->set_filter(static_cast<VxProtoBuf::BasicEffect_FilterMode>(FilterToMessage(filter)));
    part->set_wrap_u(static_cast<VxProtoBuf::BasicEffect_WrapMode>(WrapToMessage(wrapU)));
    part->set_wrap_v(static_cast<VxProtoBuf::BasicEffect_WrapMode>(WrapToMessage(wrapV)));
    // Stores the texture's own name without adding the model's folder; reading it back tries the
    // folder first and then the bare name.
    if (texture) part->set_texture(texture->GetName().CStr());
    TEffect::ToMessage(message);
}

void T2dEffect::ToMessage(VxProtoBuf::Effect* message) const {
    TBasicEffect::ToMessage(message);
    // There are no fields to fill. The call marks the part as present, which is how
    // CreateEffectFromMessage tells a 2D effect from a bare basic one.
    message->mutable_effect_2d();
}

// -------------------------------------------------------------- T3dEffect

void T3dEffect::FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) {
    // The base call reads the basic and abstract parts and also builds the next chain, so the
    // effects behind this one exist before its own fields are read.
    TBasicEffect::FromMessage(modelFileName, message);
    const VxProtoBuf::Effect3d& part = message.effect_3d();
    material = MaterialFromMessage(part.material());
    ownAmbient = part.use_ambient();
    shadeMode = ShadeModeFromMessage(part.shade_mode());
    ambientColor = ColorFromMessage(part.ambient());
}

void T3dEffect::ToMessage(VxProtoBuf::Effect* message) const {
    TBasicEffect::ToMessage(message);
    VxProtoBuf::Effect3d* part = message->mutable_effect_3d();
    MaterialToMessage(material, part->mutable_material());
    part->set_use_ambient(ownAmbient);
    part->set_shade_mode(static_cast<VxProtoBuf::Effect3d_ShadeMode>(ShadeModeToMessage(shadeMode)));
    ColorToMessage(ambientColor, part->mutable_ambient());
}

// ----------------------------------------------------- TToonShadingEffect

void TToonShadingEffect::FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) {
    const VxProtoBuf::ToonShadingEffect& part = message.toon_shading_effect();
    // Both textures are looked up by plain name only. The model file name serves just the next
    // chain, through TEffect::FromMessage.
    if (part.has_texture()) texture = TTexture::Get(MessageText(part.texture()));
    if (part.has_shading_texture()) rampTexture = TTexture::Get(MessageText(part.shading_texture()));
    ownAmbient = part.use_ambient();
    ambientColor = ColorFromMessage(part.ambient());
    material = MaterialFromMessage(part.material());
    TEffect::FromMessage(modelFileName, message);
}

void TToonShadingEffect::ToMessage(VxProtoBuf::Effect* message) const {
    // Writes no basic or 3D part: texture, ambient and material live in the toon part itself, next
    // to the abstract part from TEffect.
    VxProtoBuf::ToonShadingEffect* part = message->mutable_toon_shading_effect();
    if (texture) part->set_texture(texture->GetName().CStr());
    if (rampTexture) part->set_shading_texture(rampTexture->GetName().CStr());
    part->set_use_ambient(ownAmbient);
    ColorToMessage(ambientColor, part->mutable_ambient());
    MaterialToMessage(material, part->mutable_material());
    TEffect::ToMessage(message);
}

// ---------------------------------------------------------- TInkingEffect

void TInkingEffect::FromMessage(const str& modelFileName, const VxProtoBuf::Effect& message) {
    // The material, ambient and shade mode come from the message's 3D part; the inking part adds
    // only width and colour.
    T3dEffect::FromMessage(modelFileName, message);
    const VxProtoBuf::InkingEffect& part = message.inking_effect();
    inkWidth = part.width();
    inkColor = ColorFromMessage(part.color());
}

void TInkingEffect::ToMessage(VxProtoBuf::Effect* message) const {
    // Fills the 3D, basic and abstract parts as well, which is why the reader has to look for the
    // inking part first.
    T3dEffect::ToMessage(message);
    VxProtoBuf::InkingEffect* part = message->mutable_inking_effect();
    part->set_width(inkWidth);
    ColorToMessage(inkColor, part->mutable_color());
}

}  // namespace VO50

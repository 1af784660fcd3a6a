// Images, materials and effects of a COLLADA document: every common-profile
// effect becomes a T3dEffect; a material is the effect it instantiates.
#include <tinyxml.h>

#include <cstring>
#include <map>

#include "core/model3d/TDaeReader.h"
#include "core/render/LightDesc.h"
#include "core/render/T3dEffect.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// Visits the direct children of that name in document order; a null parent gives no calls. The
// next sibling is looked up after fn returns, so fn must not take its element out of the tree.
template <class Fn>
void EachEffectChild(const TiXmlElement* parent, const char* name, Fn fn) {
    if (!parent) return;
    for (const TiXmlElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) fn(e);
}

// A missing element and a word outside the table both give 1, which is linear for filters and wrap
// for wrap modes, so neither counts as a fault.
int Keyword(const std::map<str, int>& table, const TiXmlElement* element) {
    if (!element) return 1;
    const auto it = table.find(str(DaeText(element)));
    return it == table.end() ? 1 : it->second;
}

// A mipmap word gives 1 as soon as either half is LINEAR, so NEAREST_MIPMAP_LINEAR is linear too.
int FilterKeyword(const TiXmlElement* element) {
    static const std::map<str, int> table = {
        {"NONE", 0},
        {"NEAREST", 0},
        {"LINEAR", 1},
        {"NEAREST_MIPMAP_NEAREST", 0},
        {"LINEAR_MIPMAP_NEAREST", 1},
        {"NEAREST_MIPMAP_LINEAR", 1},
        {"LINEAR_MIPMAP_LINEAR", 1},
    };
    return Keyword(table, element);
}

// There are only three modes to choose from, so BORDER and NONE become clamp.
int WrapKeyword(const TiXmlElement* element) {
    static const std::map<str, int> table = {
        {"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 0}, {"BORDER", 0}, {"NONE", 0},
    };
    return Keyword(table, element);
}

// The colour of an element's child "color"; missing values are 0.
TColor ParseColor(const TiXmlElement* element) {
    TColor c;
    const TiXmlElement* color = element ? element->FirstChildElement("color") : nullptr;
    if (!color) return c;
    std::vector<float> v;
    ReadFloatList(DaeText(color), 4, v);
    float* out[4] = {&c.r, &c.g, &c.b, &c.a};
    // Four values are asked for, one for each slot of out; "1 0.5" sets r and g and leaves b and a
    // alone.
    for (size_t i = 0; i < v.size(); ++i) *out[i] = v[i];
    return c;
}

}  // namespace

// The libraries are read at the first lookup, so a document whose materials are never asked for
// does not read them. Effects and materials share one map, and null means an unknown identifier or
// an effect that could not be made.
std::shared_ptr<T3dEffect> TDaeReader::FindMaterial(const str& materialId) {
    if (!mLibrariesRead) {
        mLibrariesRead = true;
        mOk &= ReadLibraries();
    }
    const auto it = mEffects.find(materialId);
    return it == mEffects.end() ? nullptr : it->second;
}

// The order matters: effects look up images and materials look up effects in maps that the earlier
// passes fill, wherever the libraries stand in the document.
bool TDaeReader::ReadLibraries() {
    bool ok = true;
    EachEffectChild(mRoot, "library_images", [&](const TiXmlElement* library) {
        EachEffectChild(library, "image", [&](const TiXmlElement* image) { ReadImage(image); });
    });
    EachEffectChild(mRoot, "library_effects", [&](const TiXmlElement* library) {
        EachEffectChild(library, "effect", [&](const TiXmlElement* effect) { ok &= ReadEffect(effect); });
    });
    EachEffectChild(mRoot, "library_materials", [&](const TiXmlElement* library) {
        EachEffectChild(library, "material",
                        [&](const TiXmlElement* material) { ok &= ReadMaterial(material); });
    });
    return ok;
}

void TDaeReader::ReadImage(const TiXmlElement* image) {
    const str id = DaeAttribute(image, "id");
    const TiXmlElement* init = image->FirstChildElement("init_from");
    if (!init) return;

    // Only the file name counts, looked for in the texture folder: a path
    // from the modelling tool's machine means nothing here.
    std::string path = DaeText(init);
    // For example "..\maps\wall.png" becomes "../maps/wall.png", is cut to "wall.png" and is
    // looked for as "models/textures/wall.png" when the folder is models/textures.
    for (char& c : path)
        if (c == '\\') c = '/';
    const size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty()) {
        Fault(str::Format("image %s names no file", id.CStr()));
        mImages[id] = nullptr;
        return;
    }
    const str name = mTextureFolder + "/" + str(file.c_str());

    // A missing file (logged by the texture layer) leaves the effects that
    // use the image untextured: a stand-in could never load.
    std::shared_ptr<TTexture> texture = TTexture::Get(name);
    if (texture && texture->GetState() == TAsset::kFailed) texture->QueueLoad(false);
    mImages[id] = texture;
}

// An effect without a common profile is passed over without a fault and gets no entry, so
// materials that use it end up with null.
bool TDaeReader::ReadEffect(const TiXmlElement* effect) {
    EachEffectChild(effect, "image", [&](const TiXmlElement* image) { ReadImage(image); });
    const TiXmlElement* profile = effect->FirstChildElement("profile_COMMON");
    if (!profile) return true;
    EachEffectChild(profile, "image", [&](const TiXmlElement* image) { ReadImage(image); });
    const str id = DaeAttribute(effect, "id");
    bool ok = true;

    // Surfaces name images; samplers name surfaces.
    EachEffectChild(profile, "newparam", [&](const TiXmlElement* param) {
        const TiXmlElement* surface = param->FirstChildElement("surface");
        if (!surface) return;
        const TiXmlElement* init = surface->FirstChildElement("init_from");
        if (!init) {
            Fault(
                str::Format("surface %s of effect %s names no image", DaeAttribute(param, "sid"), id.CStr()));
            ok = false;
            return;
        }
        // The surface goes into the image map under its own sid, so a sampler finds its texture
        // with one lookup. Sids carry no effect name: a later effect's entry replaces an earlier
        // one of the same sid, so an effect has to take its texture before the next one is read.
        const auto image = mImages.find(str(DaeText(init)));
        mImages[str(DaeAttribute(param, "sid"))] = image == mImages.end() ? nullptr : image->second;
    });
    // A second pass, so that a sampler may stand before the surface it names.
    EachEffectChild(profile, "newparam", [&](const TiXmlElement* param) {
        const TiXmlElement* sampler = param->FirstChildElement("sampler2D");
        if (!sampler) return;
        const TiXmlElement* source = sampler->FirstChildElement("source");
        if (!source) {
            Fault(str::Format("sampler %s of effect %s names no surface", DaeAttribute(param, "sid"),
                              id.CStr()));
            ok = false;
            return;
        }
        TDaeSampler& s = mSamplers[str(DaeAttribute(param, "sid"))];
        const auto image = mImages.find(str(DaeText(source)));
        s.texture = image == mImages.end() ? nullptr : image->second;
        s.filter = FilterKeyword(sampler->FirstChildElement("magfilter"));
        s.wrapS = WrapKeyword(sampler->FirstChildElement("wrap_s"));
        s.wrapT = WrapKeyword(sampler->FirstChildElement("wrap_t"));
    });

    const TiXmlElement* technique = profile->FirstChildElement("technique");
    if (!technique) {
        Fault(str::Format("effect %s has no technique", id.CStr()));
        return false;
    }
    const TiXmlElement* shading = nullptr;
    // The first kind found in this order wins, whatever the order in the document.
    for (const char* kind : {"lambert", "constant", "phong", "blinn"})
        if ((shading = technique->FirstChildElement(kind))) break;
    if (!shading) {
        Fault(str::Format("effect %s has no lambert, constant, phong or blinn shading", id.CStr()));
        return false;
    }

    const std::shared_ptr<T3dEffect> made = CreateT3dEffect();
    made->SetShadeMode(std::strcmp(shading->Value(), "constant") == 0 ? 1 : 2);
    MaterialDesc material;
    material.emissive = ParseColor(shading->FirstChildElement("emission"));
    material.ambient = ParseColor(shading->FirstChildElement("ambient"));
    material.specular = ParseColor(shading->FirstChildElement("specular"));
    if (const TiXmlElement* shininess = shading->FirstChildElement("shininess")) {
        std::vector<float> power;
        ReadFloatList(DaeText(shininess->FirstChildElement("float")), 1, power);
        // Without a readable value the power keeps the default of MaterialDesc.
        if (!power.empty()) material.power = power[0];
    }
    const TiXmlElement* diffuse = shading->FirstChildElement("diffuse");
    if (const TiXmlElement* texture = diffuse ? diffuse->FirstChildElement("texture") : nullptr) {
        material.diffuse = TColor(1.0f, 1.0f, 1.0f, 1.0f);
        // A name without a sampler gets an empty entry here: no texture, and -1 for the filter and
        // both wrap modes.
        const TDaeSampler& s = mSamplers[str(DaeAttribute(texture, "texture"))];
        made->SetTexture(s.texture);
        made->SetFilter(s.filter);
        made->SetWrapU(s.wrapS);
        made->SetWrapV(s.wrapT);
    } else {
        material.diffuse = ParseColor(diffuse);
    }
    made->SetMaterial(material);
    made->SetCullMode(1);
    // Stored even when a surface or sampler fault cleared ok; only the early returns above leave
    // the effect without an entry.
    mEffects[id] = made;
    return ok;
}

bool TDaeReader::ReadMaterial(const TiXmlElement* material) {
    const str id = DaeAttribute(material, "id");
    const TiXmlElement* instance = material->FirstChildElement("instance_effect");
    if (!instance) {
        Fault(str::Format("material %s instantiates no effect", id.CStr()));
        return false;
    }
    // An effect that was not read leaves the material without one.
    const std::shared_ptr<T3dEffect> effect = mEffects[DaeReference(DaeAttribute(instance, "url"))];
    // The material shares the effect object, so two materials on one effect hand out the same
    // T3dEffect and a change to it shows in both.
    mEffects[id] = effect;
    return true;
}

}  // namespace VO50

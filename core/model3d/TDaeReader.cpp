#include "core/model3d/TDaeReader.h"

#include <tinyxml.h>

#include <cmath>
#include <cstring>

#include "core/foundation/TAssetManager.h"
#include "core/model3d/TCamera.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModel.h"
#include "core/model3d/TSkeleton.h"
#include "core/render/T3dEffect.h"
#include "core/render/TTexture.h"

namespace VO50 {

namespace {

// Reasons kept for the log; the rest are only counted.
constexpr size_t kKeptFaults = 4;
// The most "_" appended to a mesh name to find a free cache key.
constexpr int kMaxNameSuffix = 64;

str DefaultTextureFolder(const str& baseName) {
    const char* text = baseName.CStr();
    const char* slash = std::strrchr(text, '/');
    const str folder = slash ? str::FromBytes(text, int(slash - text) + 1) : str();
    return folder + "textures";
}

}  // namespace

TDaeReader::TDaeReader(const str& baseName, const TiXmlElement* root, const str& textureFolder)
    : mRoot(root),
      mBaseName(baseName),
      mTextureFolder(textureFolder.IsEmpty() ? DefaultTextureFolder(baseName) : textureFolder),
      mSources([this](const str& why) { Fault(why); }) {
    // Image paths are joined with "/", so the folder does not end in one.
    while (mTextureFolder.IsNotEmpty() && mTextureFolder.CStr()[mTextureFolder.ByteLength() - 1] == '/')
        mTextureFolder = str::FromBytes(mTextureFolder.CStr(), mTextureFolder.ByteLength() - 1);
}

TDaeReader::~TDaeReader() = default;

void TDaeReader::Read() {
    if (!mRoot) return;
    // One unit of the document in metres; positions and translations are
    // scaled by it, directions and texture coordinates are not.
    if (const TiXmlElement* asset = mRoot->FirstChildElement("asset")) {
        if (const TiXmlElement* unit = asset->FirstChildElement("unit")) {
            double meter = 0.0;
            if (unit->QueryDoubleAttribute("meter", &meter) == TIXML_SUCCESS) {
                if (std::isfinite(float(meter)) && float(meter) > 0.0f)
                    mUnit = float(meter);
                else
                    Fault(str::Format("a unit of %g metres", meter));
            }
        }
        // Documents are read as they stand, whatever their up axis.
    }
    mOk &= ReadGeometries();
    mOk &= ReadVisualScenes();
    mOk &= ReadAnimations();
}

void TDaeReader::Fault(const str& why) {
    mOk = false;
    ++mFaultCount;
    if (mFaults.size() < kKeptFaults) mFaults.push_back(why);
}

void TDaeReader::AddMesh(const std::shared_ptr<TMesh>& mesh) {
    if (TAssetManager* manager = TAssetManager::Instance()) {
        // The mesh keeps its own name; only its cache key avoids a live
        // asset of the same name. The search goes on from this document's
        // last key for the name (those are alive in its list) and gives up
        // after a few dozen "_": thousands of parts of one name would
        // otherwise cost keys of thousands of bytes each. The mesh is still
        // cached under its document's name.
        const str& name = mesh->GetName();
        const auto last = mFreeNames.find(name);
        str key = last == mFreeNames.end() ? name : last->second + "_";
        while (key.ByteLength() <= name.ByteLength() + kMaxNameSuffix && manager->FindAsset(key)) key += "_";
        if (key.ByteLength() <= name.ByteLength() + kMaxNameSuffix) manager->AddAsset(key, mesh, false);
        mFreeNames[name] = key;
    }
    meshes.PushBack(mesh);
}

std::unique_ptr<TDaeReader> ParseColladaDocument(const str& baseName, const TiXmlElement* root,
                                                 const str& textureFolder) {
    auto reader = std::make_unique<TDaeReader>(baseName, root, textureFolder);
    reader->Read();
    return reader;
}

}  // namespace VO50

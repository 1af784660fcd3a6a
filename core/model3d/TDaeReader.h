#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "core/foundation/TZvLinkList.h"
#include "core/foundation/str.h"
#include "core/model3d/TDaeSources.h"
#include "core/model3d/TSkeletalAnimation.h"

class TiXmlElement;

namespace VO50 {

class TCamera;
class TMesh;
class TModel;
class TSkeleton;
class TTexture;
class T3dEffect;

// One drawable part of a geometry as the readers collect it: the mesh, the
// material (first the primitive's symbol, then the bound material's
// identifier), the root node of the skeleton that skins it (empty for plain
// geometry) and the node that instantiated it.
struct TDaeInstance {
    std::shared_ptr<TMesh> mesh;
    str material;
    str skeletonRoot;
    str node;
};

// A "sampler2D" parameter: texture, filter (0 point, 1 linear) and wrap
// modes (0 clamp, 1 wrap, 2 mirror); -1 where a lookup made it up.
struct TDaeSampler {
    std::shared_ptr<TTexture> texture;
    int32_t filter = -1;
    int32_t wrapS = -1;
    int32_t wrapT = -1;
};

// The reading state of one COLLADA document, alive for one read on the
// loader thread. It turns the document under the root element into meshes,
// skin meshes, skinned models with their skeletons, and skeletal
// animations, each in its list in the order made. Meshes and skin meshes are
// cached as they are made, under their own name (with "_" appended while
// that name is taken by a live asset).
//
// Every input the reader cannot use as the format means it (a list shorter
// than its count, an index outside its accessor, a missing offset, source,
// technique, effect or image, a skin without weights or joints, ...) clears
// ok and is noted with its reason; reading goes on with what is sound.
class TDaeReader {
public:
    // The longest a document may nest its elements: a skeleton is a chain
    // of nested nodes, and a few hundred joints deep is within reach of real
    // rigs (tails, ropes, hair).
    static constexpr int kMaxDepth = 512;

    // textureFolder empty: the base name's folder followed by "textures"
    // (models/room gives models/textures); a trailing "/" is dropped.
    TDaeReader(const str& baseName, const TiXmlElement* root, const str& textureFolder);
    ~TDaeReader();
    TDaeReader(const TDaeReader&) = delete;
    TDaeReader& operator=(const TDaeReader&) = delete;

    TZvLinkList<std::shared_ptr<TCamera>> cameras;  // never filled
    TZvLinkList<std::shared_ptr<TMesh>> meshes;
    TZvLinkList<std::shared_ptr<TAnimation>> animations;
    TZvLinkList<std::shared_ptr<TModel>> models;

    // Reads the whole document once: unit, geometry, visual scenes (with the
    // controllers, images, effects and materials they use), animations.
    void Read();

    bool IsOk() const { return mOk; }
    // Why ok was cleared, in the order found (the first few).
    const std::vector<str>& GetFaults() const { return mFaults; }
    // Faults noted in all, also those past the kept few.
    int GetFaultCount() const { return mFaultCount; }
    float GetUnit() const { return mUnit; }
    const str& GetTextureFolder() const { return mTextureFolder; }

private:
    // --- document
    void Fault(const str& why);
    // Caches a new mesh under its free name and keeps it in the mesh list.
    void AddMesh(const std::shared_ptr<TMesh>& mesh);

    // --- images, materials and effects
    std::shared_ptr<T3dEffect> FindMaterial(const str& materialId);
    bool ReadLibraries();
    void ReadImage(const TiXmlElement* image);
    bool ReadEffect(const TiXmlElement* effect);
    bool ReadMaterial(const TiXmlElement* material);

    // --- geometry and skin controllers
    bool ReadGeometries();
    bool ReadMesh(const str& geometryId, const TiXmlElement* mesh);
    struct TInput;
    bool ReadPrimitive(const str& geometryId, const TiXmlElement* primitive,
                       const TDaeFloatAccessor* positions, int kind);
    bool FindGeometry(std::vector<TDaeInstance>& out, const str& geometryId) const;
    void ReadControllers(std::vector<TDaeInstance>& out, const str& controllerId, const str& skeletonRoot);
    void ReadController(const TiXmlElement* controller);
    void ReadSkin(const str& controllerId, const TiXmlElement* skin, const TDaeInstance& base);

    // --- visual scenes and animations
    bool ReadVisualScenes();
    void ReadVisualScene(const TiXmlElement* scene);
    void CollectInstances(const TiXmlElement* node, const str& sceneId, const str& skeletonRoot);
    void ReadInstance(const TiXmlElement* element, const str& sceneId, const str& nodeId,
                      const str& skeletonRoot);
    bool BuildModel(const str& sceneId);
    std::shared_ptr<TSkeleton> FindSkeleton(const str& rootId);
    bool ReadAnimations();
    bool ReadAnimation(const TiXmlElement* animation, std::vector<TSkeletalAnimation::TChannel>& channels,
                       float& length);

    const TiXmlElement* mRoot;
    str mBaseName;
    str mTextureFolder;
    float mUnit = 1.0f;
    bool mOk = true;
    std::vector<str> mFaults;
    int mFaultCount = 0;
    TDaeSources mSources;
    bool mLibrariesRead = false;

    std::map<str, std::shared_ptr<TTexture>> mImages;
    std::map<str, std::shared_ptr<T3dEffect>> mEffects;
    std::map<str, TDaeSampler> mSamplers;
    std::map<str, std::shared_ptr<TSkeleton>> mSkeletons;
    // Per mesh: COLLADA position index -> the output vertices made from it.
    std::map<const TMesh*, std::map<int32_t, std::vector<int32_t>>> mPositionMaps;
    std::map<str, std::vector<TDaeInstance>> mVisualScenes;
    std::map<str, std::vector<TDaeInstance>> mGeometries;
    std::map<str, std::vector<TDaeInstance>> mControllers;
    // Mesh name -> the last cache key AddMesh tried for it.
    std::map<str, str> mFreeNames;
};

// A reader over the document under root, the whole document read.
std::unique_ptr<TDaeReader> ParseColladaDocument(const str& baseName, const TiXmlElement* root,
                                                 const str& textureFolder);

}  // namespace VO50

// Visual scenes and animations of a COLLADA document: one skinned model per
// instantiated visual scene, its skeleton built from the node tree below the
// skin controllers' common root, and one skeletal animation per animation
// library.
#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/model3d/TDaeReader.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TModelImpl.h"
#include "core/model3d/TSkeletalAnimation.h"
#include "core/model3d/TSkeleton.h"
#include "core/render/T3dEffect.h"

namespace VO50 {

namespace {

template <class Fn>
void EachSceneChild(const TiXmlElement* parent, const char* name, Fn fn) {
    if (!parent) return;
    for (const TiXmlElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) fn(e);
}

// Each "instance_controller" of a node's subtree, a node's own before those
// of its child nodes.
template <class Fn>
void EachControllerInstance(const TiXmlElement* node, Fn& fn) {
    EachSceneChild(node, "instance_controller", [&](const TiXmlElement* instance) { fn(instance); });
    EachSceneChild(node, "node", [&](const TiXmlElement* child) { EachControllerInstance(child, fn); });
}

struct THolds {
    bool k = false;
    bool r = false;
};

// Whether the node or a node below it has the identifier k, and r; the
// deepest node holding both is noted in found (first one only).
THolds FindHolders(const TiXmlElement* node, const str& k, const str& r, str& found, bool& done) {
    const str id = DaeAttribute(node, "id");
    THolds holds{id.Equals(k), id.Equals(r)};
    EachSceneChild(node, "node", [&](const TiXmlElement* child) {
        const THolds below = FindHolders(child, k, r, found, done);
        holds.k |= below.k;
        holds.r |= below.r;
    });
    if (holds.k && holds.r && !done) {
        found = id;
        done = true;
    }
    return holds;
}

// The lowest common ancestor of the nodes k and r in a visual scene; false
// when no node holds both.
bool CommonAncestor(const TiXmlElement* scene, const str& k, const str& r, str& out) {
    if (k.Equals(r)) {
        out = k;
        return true;
    }
    for (const TiXmlElement* node = scene->FirstChildElement("node"); node;
         node = node->NextSiblingElement("node")) {
        str found;
        bool done = false;
        FindHolders(node, k, r, found, done);
        if (done) {
            out = found;
            return true;
        }
    }
    return false;
}

// The first node with the identifier, depth-first, a node before its
// children.
const TiXmlElement* FindNode(const TiXmlElement* parent, const str& id) {
    for (const TiXmlElement* node = parent->FirstChildElement("node"); node;
         node = node->NextSiblingElement("node")) {
        if (id.Equals(DaeAttribute(node, "id"))) return node;
        if (const TiXmlElement* below = FindNode(node, id)) return below;
    }
    return nullptr;
}

}  // namespace

bool TDaeReader::ReadVisualScenes() {
    EachSceneChild(mRoot, "library_visual_scenes", [&](const TiXmlElement* library) {
        EachSceneChild(library, "visual_scene", [&](const TiXmlElement* scene) { ReadVisualScene(scene); });
    });
    bool ok = true;
    EachSceneChild(mRoot, "scene", [&](const TiXmlElement* scene) {
        const TiXmlElement* instance = scene->FirstChildElement("instance_visual_scene");
        if (!instance) return;
        const str id = DaeReference(DaeAttribute(instance, "url"));
        const auto it = mVisualScenes.find(id);
        if (it != mVisualScenes.end() && !it->second.empty()) ok &= BuildModel(id);
    });
    return ok;
}

void TDaeReader::ReadVisualScene(const TiXmlElement* scene) {
    // All skinned parts of the scene share one skeleton: the one under the
    // common root of the joints their controllers name.
    str root;
    auto note = [&](const TiXmlElement* instance) {
        EachSceneChild(instance, "skeleton", [&](const TiXmlElement* skeleton) {
            const str k = DaeReference(DaeText(skeleton));
            str common;
            if (root.IsEmpty())
                root = k;
            else if (CommonAncestor(scene, k, root, common))
                root = common;
        });
    };
    EachSceneChild(scene, "node", [&](const TiXmlElement* node) { EachControllerInstance(node, note); });

    const str id = DaeAttribute(scene, "id");
    EachSceneChild(scene, "node", [&](const TiXmlElement* node) { CollectInstances(node, id, root); });
}

void TDaeReader::CollectInstances(const TiXmlElement* node, const str& sceneId, const str& skeletonRoot) {
    const str id = DaeAttribute(node, "id");
    EachSceneChild(node, "instance_controller",
                   [&](const TiXmlElement* instance) { ReadInstance(instance, sceneId, id, skeletonRoot); });
    EachSceneChild(node, "instance_geometry",
                   [&](const TiXmlElement* instance) { ReadInstance(instance, sceneId, id, str()); });
    EachSceneChild(node, "node",
                   [&](const TiXmlElement* child) { CollectInstances(child, sceneId, skeletonRoot); });
}

void TDaeReader::ReadInstance(const TiXmlElement* element, const str& sceneId, const str& nodeId,
                              const str& skeletonRoot) {
    std::vector<TDaeInstance>& instances = mVisualScenes[sceneId];
    const str url = DaeReference(DaeAttribute(element, "url"));
    const size_t first = instances.size();
    // Without a skeleton root even a controller instance is looked up as a
    // geometry.
    if (skeletonRoot.IsNotEmpty())
        ReadControllers(instances, url, skeletonRoot);
    else
        FindGeometry(instances, url);

    const TiXmlElement* binding = element->FirstChildElement("bind_material");
    const TiXmlElement* technique = binding ? binding->FirstChildElement("technique_common") : nullptr;
    for (size_t i = first; i < instances.size(); ++i) {
        TDaeInstance& instance = instances[i];
        instance.node = nodeId;
        for (const TiXmlElement* material = technique ? technique->FirstChildElement("instance_material")
                                                      : nullptr;
             material; material = material->NextSiblingElement("instance_material")) {
            if (instance.material.Equals(DaeAttribute(material, "symbol"))) {
                instance.material = DaeReference(DaeAttribute(material, "target"));
                break;
            }
        }
    }
}

bool TDaeReader::BuildModel(const str& sceneId) {
    TZvLinkList<TModel::TModelMeshData> entries;
    str root;
    // Copied: reading the materials below never adds instances, but the
    // list stays independent of the table either way.
    const std::vector<TDaeInstance> instances = mVisualScenes[sceneId];
    for (const TDaeInstance& instance : instances) {
        if (!instance.mesh) continue;
        // Parts skinned to another skeleton than the model's first are left out.
        if (root.IsNotEmpty() && instance.skeletonRoot.IsNotEmpty() && !instance.skeletonRoot.Equals(root))
            continue;
        if (instance.skeletonRoot.IsNotEmpty()) root = instance.skeletonRoot;
        TModel::TModelMeshData entry(instance.mesh);
        entry.effect = FindMaterial(instance.material);
        entry.attachment = instance.node;
        entries.PushBack(entry);
    }
    const std::shared_ptr<TSkeleton> skeleton = root.IsNotEmpty() ? FindSkeleton(root) : nullptr;
    models.PushBack(std::make_shared<TSkinnedModel>(sceneId, skeleton, entries, TMat4()));
    return true;
}

std::shared_ptr<TSkeleton> TDaeReader::FindSkeleton(const str& rootId) {
    if (const auto it = mSkeletons.find(rootId); it != mSkeletons.end()) return it->second;

    const TiXmlElement* rootNode = nullptr;
    EachSceneChild(mRoot, "library_visual_scenes", [&](const TiXmlElement* library) {
        EachSceneChild(library, "visual_scene", [&](const TiXmlElement* scene) {
            if (!rootNode) rootNode = FindNode(scene, rootId);
        });
    });
    std::shared_ptr<TSkeleton>& skeleton = mSkeletons[rootId];
    if (!rootNode) return skeleton;

    // Every node below the root that has an identifier is a bone, joints
    // and plain nodes alike; one without a "sid" is named "NOT_A_BONE". A
    // node without an identifier is left out with its subtree.
    std::vector<TBone> bones;
    const auto readBones = [&](const auto& self, const TiXmlElement* node, int parent) -> void {
        TMat4 rest;
        if (const TiXmlElement* matrix = node->FirstChildElement("matrix"))
            if (!ParseMatrixText(DaeText(matrix), mUnit, rest)) {
                Fault(str::Format("node %s has a matrix of fewer than 16 values", DaeAttribute(node, "id")));
                rest.SetIdentity();
            }
        const str id = DaeAttribute(node, "id");
        if (id.IsEmpty()) return;
        const str sid = DaeAttribute(node, "sid");
        const int index = int(bones.size());
        bones.emplace_back(sid.IsEmpty() ? str("NOT_A_BONE") : sid, id, parent, rest);
        EachSceneChild(node, "node", [&](const TiXmlElement* child) { self(self, child, index); });
    };
    readBones(readBones, rootNode, -1);
    if (bones.empty()) return skeleton;
    const str name = bones.front().GetName();
    skeleton = std::make_shared<TSkeleton>(name, std::move(bones));
    return skeleton;
}

bool TDaeReader::ReadAnimations() {
    bool ok = true;
    EachSceneChild(mRoot, "library_animations", [&](const TiXmlElement* library) {
        std::vector<TSkeletalAnimation::TChannel> channels;
        float length = 0.0f;
        EachSceneChild(library, "animation", [&](const TiXmlElement* animation) {
            ok &= ReadAnimation(animation, channels, length);
        });
        if (!channels.empty())
            animations.PushBack(
                std::make_shared<TSkeletalAnimation>("animation", std::move(channels), length));
    });
    return ok;
}

bool TDaeReader::ReadAnimation(const TiXmlElement* animation,
                               std::vector<TSkeletalAnimation::TChannel>& channels, float& length) {
    bool ok = true;
    EachSceneChild(animation, "source",
                   [&](const TiXmlElement* source) { ok &= mSources.ReadSource(source); });

    EachSceneChild(animation, "channel", [&](const TiXmlElement* channel) {
        const str samplerId = DaeReference(DaeAttribute(channel, "source"));
        const std::string_view target = DaeAttribute(channel, "target");
        // Only whole node matrices are animated; a target that addresses
        // single elements ("(") is not.
        size_t at = target.find("/transform");
        if (at == std::string_view::npos) at = target.find("/matrix");
        if (at == std::string_view::npos || target.find('(') != std::string_view::npos) return;
        const str node = str::FromBytes(target.data(), int(at));

        const TiXmlElement* sampler = nullptr;
        EachSceneChild(animation, "sampler", [&](const TiXmlElement* s) {
            if (!sampler && samplerId.Equals(DaeAttribute(s, "id"))) sampler = s;
        });
        if (!sampler) return;
        const TDaeFloatAccessor* times = nullptr;
        const TDaeFloatAccessor* values = nullptr;
        EachSceneChild(sampler, "input", [&](const TiXmlElement* input) {
            const char* semantic = DaeAttribute(input, "semantic");
            if (std::strcmp(semantic, "INPUT") == 0) times = mSources.FindFloatSource(input);
            if (std::strcmp(semantic, "OUTPUT") == 0) values = mSources.FindFloatSource(input);
        });
        if (!times || !values) return;

        const auto fail = [&](const str& why) {
            Fault(str::Format("animation channel of node %s: %s", node.CStr(), why.CStr()));
            ok = false;
        };
        const int32_t n = times->count;
        float last = 0.0f;
        if (n <= 0) return fail("no key times");
        if (!times->Get(n - 1, 0, last)) return fail("key times outside their array");
        // Keys are spaced evenly over the length; only the last time counts.
        length = std::max(length, last);
        std::vector<TMat4> keys;
        if (!ReadMatrices(*values, mUnit, keys)) return fail("key matrices of fewer than 16 values");
        if (keys.size() < size_t(n))
            return fail(str::Format("%d key matrices for %d keys", int(keys.size()), n));

        TSkeletalAnimation::TChannel made;
        made.bone = node;
        for (int32_t i = 0; i < n; ++i) {
            TMat4 m = keys[size_t(i)];
            made.translations.emplace_back(m.m[0][3], m.m[1][3], m.m[2][3]);
            m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
            TVec3 scale;
            float* axes[3] = {&scale.x, &scale.y, &scale.z};
            for (int c = 0; c < 3; ++c) {
                TVec4 column(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
                *axes[c] = column.Length();
                column.Normalize();
                m.m[0][c] = column.x;
                m.m[1][c] = column.y;
                m.m[2][c] = column.z;
                m.m[3][c] = column.w;
            }
            made.scales.push_back(scale);
            TVec4 rotation = MatrixToQuat(m);
            rotation.Normalize();
            made.rotations.push_back(rotation);
        }
        channels.push_back(std::move(made));
    });
    return ok;
}

}  // namespace VO50

// Geometry and skin controllers of a COLLADA document: each primitive
// element becomes a mesh of its own with de-duplicated vertices and 16-bit
// indices; each skin of a controller becomes a skin mesh over one of them.
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>

#include "core/foundation/Log.h"
#include "core/foundation/TColor.h"
#include "core/model3d/TDaeReader.h"
#include "core/model3d/TMesh.h"
#include "core/model3d/TSkinMesh.h"
#include "core/render/TVertexSet.h"

namespace VO50 {

namespace {

// Marks an input that a primitive does not have, in the vertex key.
constexpr int32_t kNoIndex = std::numeric_limits<int32_t>::min();
// 16-bit indices address this many vertices.
constexpr size_t kMaxVertices = 65536;

template <class Fn>
void EachChild(const TiXmlElement* parent, const char* name, Fn fn) {
    if (!parent) return;
    for (const TiXmlElement* e = parent->FirstChildElement(name); e; e = e->NextSiblingElement(name)) fn(e);
}

// Component c of element e, 0 when the accessor does not bind c. False when
// the value is outside the accessor's array.
bool ReadComponent(const TDaeFloatAccessor& accessor, int64_t e, int c, float& out) {
    if (c >= accessor.BoundCount()) {
        out = 0.0f;
        return true;
    }
    return accessor.Get(e, c, out);
}

// The strips of a "tristrips" element with one "p" per strip, joined into
// one strip of n indices a vertex: between two strips the last vertex of the
// one and the first of the next repeat (the first once more after a strip of
// odd length, so that the next keeps its winding), which adds only triangles
// without area. A strip of fewer than three vertices draws nothing and is
// left out; indices past a strip's last whole vertex are dropped.
void JoinStrips(const TiXmlElement* primitive, int n, std::vector<int32_t>& out) {
    std::vector<int32_t> strip, last;
    size_t lastVertices = 0;
    for (const TiXmlElement* p = primitive->FirstChildElement("p"); p; p = p->NextSiblingElement("p")) {
        strip.clear();
        ReadIntListAll(DaeText(p), strip);
        const size_t vertices = strip.size() / size_t(n);
        if (vertices < 3) continue;
        // Strips a b c d e and f g h of one index a vertex give a b c d e, e f f, f g h. The
        // second strip then starts at vertex 8; each strip has to start at an even vertex, since
        // the winding alternates along a strip.
        if (!out.empty()) {
            // Copied out first: a vector may not be given a range of its own elements to insert.
            last.assign(out.end() - n, out.end());
            out.insert(out.end(), last.begin(), last.end());
            for (size_t k = lastVertices % 2 ? 2 : 1; k > 0; --k)
                out.insert(out.end(), strip.begin(), strip.begin() + n);
        }
        out.insert(out.end(), strip.begin(), strip.begin() + int64_t(vertices) * n);
        lastVertices = vertices;
    }
}

}  // namespace

// One input of a primitive: its accessor (may be null) and its offset in
// the index group of a vertex.
struct TDaeReader::TInput {
    const TDaeFloatAccessor* accessor = nullptr;
    int32_t offset = 0;
    // Set by the element alone, so an input whose source was not found has present true and a null
    // accessor. For a normal or colour its index still goes into the vertex key, but no values are
    // read.
    bool present = false;
};

// Must run before any controller is read, because skins look up their base meshes in mGeometries.
// Only the first library_geometries is read, and a document without one is no fault.
bool TDaeReader::ReadGeometries() {
    const TiXmlElement* library = mRoot->FirstChildElement("library_geometries");
    if (!library) return true;
    bool ok = true;
    EachChild(library, "geometry", [&](const TiXmlElement* geometry) {
        const str id = DaeAttribute(geometry, "id");
        EachChild(geometry, "mesh", [&](const TiXmlElement* mesh) { ok &= ReadMesh(id, mesh); });
    });
    return ok;
}

// Sources come first, because the position input and the inputs of the primitives are looked up
// among them. A primitive that fails clears ok but does not stop the next one.
bool TDaeReader::ReadMesh(const str& geometryId, const TiXmlElement* mesh) {
    bool ok = true;
    EachChild(mesh, "source", [&](const TiXmlElement* source) { ok &= mSources.ReadSource(source); });

    // A VERTEX input names the vertices element and not a float source, so its positions are
    // resolved here and passed to ReadPrimitive.
    const TDaeFloatAccessor* positions = nullptr;
    EachChild(mesh, "vertices", [&](const TiXmlElement* vertices) {
        EachChild(vertices, "input", [&](const TiXmlElement* input) {
            if (std::strcmp(DaeAttribute(input, "semantic"), "POSITION") == 0)
                positions = mSources.FindFloatSource(input);
        });
    });

    static const std::pair<const char*, int> kKinds[] = {
        {"triangles", kPrimTriangleList}, {"trifans", kPrimTriangleFan}, {"tristrips", kPrimTriangleStrip},
        {"lines", kPrimLineList},         {"linestrip", kPrimLineStrip},
    };
    // Meshes are made kind by kind, not in document order: the triangles of a geometry come before
    // its trifans even when written after them.
    for (const auto& [element, kind] : kKinds)
        EachChild(mesh, element, [&, kind = kind](const TiXmlElement* primitive) {
            ok &= ReadPrimitive(geometryId, primitive, positions, kind);
        });
    // Polygons make no mesh: said, so that a model missing them is explained.
    for (const char* element : {"polylist", "polygons"}) {
        int count = 0;
        EachChild(mesh, element, [&](const TiXmlElement*) { ++count; });
        if (count > 0)
            WriteLog(str::Format(
                "WARNING: Collada geometry %s of %s: %d <%s> element%s not read (polygons "
                "make no mesh; triangles, trifans and tristrips do).",
                geometryId.CStr(), mBaseName.CStr(), count, element, count == 1 ? " is" : "s are"));
    }
    return ok;
}

// Works in three steps: the inputs give the layout of an index group, the index list is read to
// its expected length, and each group becomes a new vertex or the number of an equal earlier one.
// The mesh and its maps are stored only at the end, so a failure on the way leaves no partial mesh
// behind.
bool TDaeReader::ReadPrimitive(const str& geometryId, const TiXmlElement* primitive,
                               const TDaeFloatAccessor* positions, int kind) {
    const char* what = primitive->Value();
    const auto fail = [&](const str& why) {
        Fault(str::Format("%s of geometry %s: %s", what, geometryId.CStr(), why.CStr()));
        return false;
    };
    const str material = DaeAttribute(primitive, "material");

    // Indices per vertex (n) count the inputs, also those not read here.
    TInput vertex, normal, color;
    // Ordered by set number, so that the search below finds the lowest set whose source was read.
    std::map<int, TInput> texcoords;
    int n = 0;
    for (const TiXmlElement* input = primitive->FirstChildElement("input"); input;
         input = input->NextSiblingElement("input")) {
        const char* semantic = DaeAttribute(input, "semantic");
        int offset = 0;
        if (input->QueryIntAttribute("offset", &offset) != TIXML_SUCCESS)
            return fail(str::Format("input %s has no offset", semantic));
        int set = 0;
        input->QueryIntAttribute("set", &set);
        const TInput read{mSources.FindFloatSource(input), offset, true};
        if (std::strcmp(semantic, "VERTEX") == 0) {
            vertex = read;
        } else if (std::strcmp(semantic, "TEXCOORD") == 0) {
            texcoords[set] = read;
        } else if (std::strcmp(semantic, "NORMAL") == 0 || std::strcmp(semantic, "COLOR") == 0) {
            // Only the first set of normals and colours is read.
            if (set >= 1) continue;
            (semantic[0] == 'N' ? normal : color) = read;
        }
        ++n;
    }
    if (!vertex.present) return fail("it has no VERTEX input");
    if (!positions) return fail("its mesh has no positions");
    // Below, offsets index straight into a group of n values, so one outside 0 to n - 1 would read
    // a neighbouring vertex or past the list.
    for (const TInput* input : {&vertex, &normal, &color})
        if (input->present && (input->offset < 0 || input->offset >= n))
            return fail(str::Format("an input offset of %d with %d indices per vertex", input->offset, n));
    for (const auto& [set, input] : texcoords)
        if (input.offset < 0 || input.offset >= n)
            return fail(str::Format("an input offset of %d with %d indices per vertex", input.offset, n));

    int count = 0;
    primitive->QueryIntAttribute("count", &count);
    if (count <= 0) return fail(str::Format("a count of %d", count));
    // In 64 bits, since count comes from the document and the product can pass the 32-bit range.
    // For 12 triangles with 3 indices a vertex, 12 * 3 * 3 = 108 indices are expected.
    int64_t expected = 0;
    switch (kind) {
        case kPrimTriangleList:
            expected = int64_t(count) * n * 3;
            break;
        case kPrimLineList:
            expected = int64_t(count) * n * 2;
            break;
        case kPrimLineStrip:
            expected = (int64_t(count) + 1) * n;
            break;
        default:  // strips and fans
            expected = (int64_t(count) + 2) * n;
            break;
    }
    std::vector<int32_t> indices;
    const TiXmlElement* firstP = primitive->FirstChildElement("p");
    if (kind == kPrimTriangleStrip && firstP && firstP->NextSiblingElement("p")) {
        // Several strips: "count" counts them, and each "p" is read whole.
        JoinStrips(primitive, n, indices);
        if (indices.empty()) return fail("no strip of three vertices");
        expected = int64_t(indices.size());
    } else {
        ReadIntList(DaeText(firstP), expected, indices);
    }
    // The vertex loop reads by pointer without further length checks, so a short list refuses the
    // whole primitive here.
    if (int64_t(indices.size()) < expected)
        return fail(str::Format("%d of its %lld indices", int(indices.size()), (long long)expected));

    // A normal and a colour together: the colour is not kept.
    if (normal.present && color.present) color = TInput();
    // A vertex keeps a normal or a colour, not both: lit picks TLitVertex over TVertex, and shade
    // is the input that fills that one slot.
    const bool lit = color.present;
    const TInput* texcoord = nullptr;
    for (const auto& [set, input] : texcoords)
        if (input.accessor) {
            texcoord = &input;
            break;
        }
    const TInput& shade = lit ? color : normal;

    // From the indices (position, shading, texture coordinate) to the number of the vertex made
    // for them. Two triangles that share an edge with equal indices have 6 groups but 4 vertices;
    // if the normals differ at both ends of the edge, there are 6.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> made;
    std::map<int32_t, std::vector<int32_t>> positionMap;
    std::vector<TVertex> plain;
    std::vector<TLitVertex> coloured;
    std::vector<uint16_t> out;
    const int64_t vertexCount = expected / n;
    out.reserve(size_t(vertexCount));
    for (int64_t i = 0; i < vertexCount; ++i) {
        const int32_t* group = indices.data() + i * n;
        const int32_t p = group[vertex.offset];
        // A missing input gives the same kNoIndex for every vertex, so it never splits one.
        const int32_t q = shade.present ? group[shade.offset] : kNoIndex;
        const int32_t t = texcoord ? group[texcoord->offset] : kNoIndex;
        const auto key = std::make_tuple(p, q, t);
        if (const auto found = made.find(key); found != made.end()) {
            out.push_back(uint16_t(found->second));
            continue;
        }
        // Reached only for a new key, so 65536 vertices are allowed, and the highest number,
        // 65535, still fits in uint16_t.
        if (made.size() >= kMaxVertices)
            return fail(str::Format("more than %d distinct vertices for 16-bit indices", int(kMaxVertices)));

        float xyz[3], shading[3] = {0, 0, 0}, uv[2] = {0, 0};
        if (!positions->HasElement(p)) return fail(str::Format("position index %d outside its source", p));
        for (int c = 0; c < 3; ++c) {
            if (!ReadComponent(*positions, p, c, xyz[c])) return fail("positions outside their array");
            // With a unit of 0.01 a coordinate of 250 becomes 2.5 metres.
            xyz[c] *= mUnit;
        }
        if (shade.accessor) {
            if (!shade.accessor->HasElement(q))
                return fail(str::Format("%s index %d outside its source", lit ? "colour" : "normal", q));
            for (int c = 0; c < 3; ++c)
                if (!ReadComponent(*shade.accessor, q, c, shading[c]))
                    return fail(str::Format("%s outside their array", lit ? "colours" : "normals"));
        }
        if (texcoord) {
            const TDaeFloatAccessor& a = *texcoord->accessor;
            if (!a.HasElement(t))
                return fail(str::Format("texture coordinate index %d outside its source", t));
            if (!ReadComponent(a, t, 0, uv[0]) || !ReadComponent(a, t, 1, uv[1]))
                return fail("texture coordinates outside their array");
            // Images are stored top row first.
            uv[1] = a.BoundCount() >= 2 ? 1.0f - uv[1] : 0.0f;
        }

        // Taken before the key is added. Each new key adds one vertex to plain or coloured, so the
        // number is also the vertex's place in that array.
        const int32_t number = int32_t(made.size());
        made.emplace(key, number);
        // A position on a texture seam can get several vertices; ReadSkin needs them all, as the
        // weights are given per position.
        positionMap[p].push_back(number);
        if (lit) {
            TLitVertex v;
            v.x = xyz[0];
            v.y = xyz[1];
            v.z = xyz[2];
            // Alpha 0, as the document's colours are read.
            v.color = TColor32::FromColor(TColor(shading[0], shading[1], shading[2], 0.0f)).value;
            v.u = uv[0];
            v.v = uv[1];
            coloured.push_back(v);
        } else {
            TVertex v;
            v.x = xyz[0];
            v.y = xyz[1];
            v.z = xyz[2];
            v.nx = shading[0];
            v.ny = shading[1];
            v.nz = shading[2];
            v.u = uv[0];
            v.v = uv[1];
            plain.push_back(v);
        }
        out.push_back(uint16_t(number));
    }

    std::shared_ptr<TMesh> mesh;
    if (lit) {
        auto array = std::make_unique<TLitVertex[]>(coloured.size());
        std::copy(coloured.begin(), coloured.end(), array.get());
        mesh = std::make_shared<TMeshImpl>(geometryId, std::move(array), int(coloured.size()), std::move(out),
                                           kind);
    } else {
        auto array = std::make_unique<TVertex[]>(plain.size());
        std::copy(plain.begin(), plain.end(), array.get());
        mesh = std::make_shared<TMeshImpl>(geometryId, std::move(array), int(plain.size()), std::move(out),
                                           kind);
    }
    // The map is keyed by address, which stays unique because the lists filled below keep the mesh
    // alive.
    mPositionMaps[mesh.get()] = std::move(positionMap);
    AddMesh(mesh);
    mGeometries[geometryId].push_back(TDaeInstance{mesh, material, str(), str()});
    return true;
}

// Appends to out, which is left as it was when the geometry is unknown. One geometry gives one
// instance for each primitive that made a mesh.
bool TDaeReader::FindGeometry(std::vector<TDaeInstance>& out, const str& geometryId) const {
    const auto it = mGeometries.find(geometryId);
    if (it == mGeometries.end()) return false;
    out.insert(out.end(), it->second.begin(), it->second.end());
    return true;
}

// Builds a controller at its first use and answers later calls from mControllers. An identifier
// the document does not have adds nothing to out and notes no fault here.
void TDaeReader::ReadControllers(std::vector<TDaeInstance>& out, const str& controllerId,
                                 const str& skeletonRoot) {
    auto it = mControllers.find(controllerId);
    if (it == mControllers.end()) {
        const TiXmlElement* found = nullptr;
        EachChild(mRoot, "library_controllers", [&](const TiXmlElement* library) {
            EachChild(library, "controller", [&](const TiXmlElement* controller) {
                if (!found && controllerId.Equals(DaeAttribute(controller, "id"))) found = controller;
            });
        });
        if (!found) return;
        // Read once, even when it makes nothing.
        mControllers[controllerId];
        ReadController(found);
        it = mControllers.find(controllerId);
    }
    // A copy of each: the skeleton root belongs to this use, and the cached instance has to keep
    // its empty one for the next. The skin mesh itself is shared between uses.
    for (TDaeInstance instance : it->second) {
        instance.skeletonRoot = skeletonRoot;
        out.push_back(instance);
    }
}

void TDaeReader::ReadController(const TiXmlElement* controller) {
    const TiXmlElement* skin = controller->FirstChildElement("skin");
    // A controller without a skin, such as a morph, makes nothing and is no fault.
    if (!skin) return;
    const str id = DaeAttribute(controller, "id");
    const str geometry = DaeReference(DaeAttribute(skin, "source"));
    std::vector<TDaeInstance> bases;
    if (!FindGeometry(bases, geometry)) {
        Fault(
            str::Format("the skin of controller %s names no geometry read (%s)", id.CStr(), geometry.CStr()));
        return;
    }
    // One skin mesh for each mesh of the geometry, since every primitive numbers its vertices on
    // its own.
    for (const TDaeInstance& base : bases) ReadSkin(id, skin, base);
}

// Turns weights given per position into joints and weights per vertex of the base mesh, and makes
// one bind matrix a joint. The early failures return before the skin mesh is made, so the
// controller then has no instance for this base.
void TDaeReader::ReadSkin(const str& controllerId, const TiXmlElement* skin, const TDaeInstance& base) {
    const auto fail = [&](const str& why) {
        Fault(str::Format("skin of controller %s: %s", controllerId.CStr(), why.CStr()));
    };
    EachChild(skin, "source", [&](const TiXmlElement* source) { mSources.ReadSource(source); });

    TMat4 bindShape;
    if (const TiXmlElement* m = skin->FirstChildElement("bind_shape_matrix"))
        if (!ParseMatrixText(DaeText(m), mUnit, bindShape))
            return fail("a bind shape matrix of fewer than 16 values");

    const TiXmlElement* weightsElement = skin->FirstChildElement("vertex_weights");
    if (!weightsElement) return fail("it has no vertex_weights");
    int jointOffset = -1, weightOffset = -1, m = 0;
    const TDaeFloatAccessor* weights = nullptr;
    EachChild(weightsElement, "input", [&](const TiXmlElement* input) {
        const char* semantic = DaeAttribute(input, "semantic");
        if (std::strcmp(semantic, "JOINT") == 0) {
            jointOffset = m;
        } else if (std::strcmp(semantic, "WEIGHT") == 0) {
            weights = mSources.FindFloatSource(input);
            weightOffset = m;
        }
        ++m;
    });
    if (jointOffset < 0) return fail("its vertex_weights have no JOINT input");
    if (!weights) return fail("its vertex_weights have no weights");
    const TiXmlElement* vcountElement = weightsElement->FirstChildElement("vcount");
    const TiXmlElement* vElement = weightsElement->FirstChildElement("v");
    if (!vcountElement || !vElement) return fail("its vertex_weights lack vcount or v");
    int positionCount = 0;
    weightsElement->QueryIntAttribute("count", &positionCount);
    if (positionCount <= 0) return fail(str::Format("vertex_weights for %d positions", positionCount));
    std::vector<int32_t> vcount, v;
    ReadIntList(DaeText(vcountElement), positionCount, vcount);
    if (vcount.size() < size_t(positionCount))
        return fail(str::Format("vcount holds %d of its %d values", int(vcount.size()), positionCount));
    // Read whole, since its length follows only from the sum of vcount; the loop below checks each
    // position's share.
    ReadIntListAll(DaeText(vElement), v);

    const TiXmlElement* joints = skin->FirstChildElement("joints");
    if (!joints) return fail("it has no joints");
    const TDaeNameAccessor* jointNames = nullptr;
    const TDaeFloatAccessor* inverseBind = nullptr;
    EachChild(joints, "input", [&](const TiXmlElement* input) {
        const char* semantic = DaeAttribute(input, "semantic");
        if (std::strcmp(semantic, "JOINT") == 0) jointNames = mSources.FindNameSource(input);
        if (std::strcmp(semantic, "INV_BIND_MATRIX") == 0) inverseBind = mSources.FindFloatSource(input);
    });
    if (!jointNames) return fail("its joints have no names");
    if (!inverseBind) return fail("its joints have no inverse bind matrices");

    std::vector<TMat4> binds;
    if (!ReadMatrices(*inverseBind, 1.0f, binds))
        return fail("inverse bind matrices of fewer than 16 values");
    for (TMat4& bind : binds) {
        // The unit scales the bind pose's translation, not its inverse's.
        if (mUnit != 1.0f) {
            // With a unit of 0.01, an inverse bind that moves by -100 inverts to a pose at 100,
            // which is scaled to 1 and inverted back to -1.
            TMat4 pose;
            bind.Inverse(pose);
            pose.m[0][3] *= mUnit;
            pose.m[1][3] *= mUnit;
            pose.m[2][3] *= mUnit;
            pose.Inverse(bind);
        }
        // Folds the bind shape in, so that one matrix takes a vertex of the base mesh through the
        // bind shape and then into the joint's space.
        TMat4::Multiply(bind, bind, bindShape);
    }

    std::vector<TSkinVertex> skinVertices(size_t(std::max(base.mesh->GetVertexCount(), 0)));
    const auto positions = mPositionMaps.find(base.mesh.get());
    struct TInfluence {
        float weight;
        uint16_t joint;
    };
    std::vector<TInfluence> influences;
    // Where the current position's groups start in v. With m of 2 and a vcount of "2 1", position
    // 0 uses v[0] to v[3] and position 1 starts at v[4].
    int64_t at = 0;
    for (size_t p = 0; p < vcount.size(); ++p) {
        const int64_t k = vcount[p];
        if (k < 0) return fail(str::Format("position %d has %lld influences", int(p), (long long)k));
        // k is known not to be negative here. As both offsets are below m, this one check covers
        // all the reads of this position's groups.
        if (at + k * m > int64_t(v.size())) return fail("v is shorter than vcount asks");
        const std::vector<int32_t>* made = nullptr;
        if (positions != mPositionMaps.end())
            if (const auto found = positions->second.find(int32_t(p)); found != positions->second.end())
                made = &found->second;
        if (made) {
            influences.clear();
            for (int64_t j = 0; j < k; ++j) {
                const int32_t* group = v.data() + at + j * m;
                float weight = 0.0f;
                if (!weights->Get(group[weightOffset], 0, weight))
                    return fail(str::Format("weight index %d outside its source", group[weightOffset]));
                // A weight that is no number could not be ordered.
                if (std::isnan(weight)) return fail("a weight that is not a number");
                influences.push_back({weight, uint16_t(group[jointOffset])});
            }
            // Heaviest first, so that the cut to four drops the least. Equal weights go by the
            // higher joint number, which makes the result independent of the order in the
            // document.
            std::sort(influences.begin(), influences.end(), [](const TInfluence& a, const TInfluence& b) {
                return a.weight > b.weight || (a.weight == b.weight && a.joint > b.joint);
            });
            const size_t kept = std::min<size_t>(influences.size(), 4);
            float sum = 0.0f;
            // The kept weights are scaled back to a sum of 1: of 0.4, 0.3, 0.1, 0.1 and 0.1 four
            // are kept, whose sum is 0.9, and they become about 0.44, 0.33, 0.11 and 0.11. A sum
            // of 0 leaves them undivided.
            for (size_t s = 0; s < kept; ++s) sum += influences[s].weight;
            // All vertices made from one position get the same influences, or the surface would
            // tear at its seams when the joints move.
            for (int32_t vertex : *made) {
                if (vertex < 0 || size_t(vertex) >= skinVertices.size()) continue;
                TSkinVertex& out = skinVertices[size_t(vertex)];
                for (size_t s = 0; s < kept; ++s) {
                    out.joints[s] = influences[s].joint;
                    out.weights[s] = sum != 0.0f ? influences[s].weight / sum : influences[s].weight;
                }
            }
        }
        // Also for a position that no vertex uses, or the following ones would read the wrong
        // groups.
        at += k * m;
    }

    std::vector<str> names;
    // Names are taken in source order, like the matrices, because a joint number stands for the
    // place in both lists.
    for (int32_t e = 0; e < jointNames->count; ++e) {
        str name;
        if (!jointNames->Get(e, 0, name)) return fail("joint names outside their array");
        names.push_back(name);
    }

    // Has to come before the vertices and names are moved into the skin mesh below, after which
    // they can no longer be checked.
    const str why = TSkinMesh::Check(base.mesh.get(), skinVertices, binds.size(), names.size());
    if (!why.IsEmpty()) fail(why);
    // Refused data still makes the skin, which then draws as its base mesh.
    auto skinMesh = std::make_shared<TSkinMesh>(controllerId, base.mesh, std::move(skinVertices), binds,
                                                std::move(names));
    AddMesh(skinMesh);
    mControllers[controllerId].push_back(TDaeInstance{skinMesh, base.material, str(), str()});
}

}  // namespace VO50

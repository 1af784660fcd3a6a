/*
 * Builds triangle meshes from a recipe's fields and writes a mesh out as a COLLADA document.
 * BuildMesh picks a shape builder by name and can then turn the result; DaeDocument takes any
 * finished mesh and splits it into position, normal and texture coordinate lists. A vertex carries
 * all three together, so one index serves the three lists, and a point that needs two normals or
 * two texture coordinates has to be stored twice. The builders list each triangle's corners
 * counter-clockwise as seen from outside, and new shapes must keep to that order.
 */
#include "tools/contentkit/Model.h"

#include <cmath>
#include <cstdio>

namespace contentkit {

namespace {

constexpr float kPi = 3.14159265358979f;

void Normalise(float& x, float& y, float& z) {
    const float l = std::sqrt(x * x + y * y + z * z);
    // A zero vector stays zero instead of becoming NaN, which matters for a triangle without area.
    if (l > 0.0f) {
        x /= l;
        y /= l;
        z /= l;
    }
}

Mesh Sphere(const Fields& f) {
    const float r = float(f.Num("radius", 1.0));
    // Fewer than three rings or segments would not enclose a volume, so smaller values are raised
    // to three.
    const int rings = std::max(3, f.Int("rings", 24));
    const int segments = std::max(3, f.Int("segments", 48));
    Mesh m;
    for (int i = 0; i <= rings; ++i) {
        const float theta = kPi * float(i) / float(rings);
        // The loop runs to segments inclusive: the last column repeats the first one's positions
        // but has u = 1 instead of 0, so the texture does not run backwards across the seam. The
        // defaults give 25 rows of 49 vertices, 1225 in all.
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2.0f * kPi * float(j) / float(segments);
            // Row 0 is the pole at +y and gets v = 1; the last row is the pole at -y with v = 0.
            // The normal is the unit direction itself, so the radius scales only the position.
            const float nx = std::sin(theta) * std::cos(phi), ny = std::cos(theta),
                        nz = std::sin(theta) * std::sin(phi);
            m.vertices.push_back({r * nx, r * ny, r * nz, nx, ny, nz, float(j) / float(segments),
                                  1.0f - float(i) / float(rings)});
        }
    }
    const int row = segments + 1;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // a and b are neighbours in one row, c and d the vertices below them in the next. With
            // the default 49 per row, a = 0 gives b = 1, c = 49, d = 50.
            const int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // All vertices of a pole row share one point, so the triangle with two corners there
            // would have no area. Each pole row therefore gets one triangle per segment and the
            // rows between get two: 2208 for the defaults.
            if (i > 0) m.indices.insert(m.indices.end(), {a, b, c});
            if (i < rings - 1) m.indices.insert(m.indices.end(), {b, d, c});
        }
    return m;
}

// A profile of {radius, height} points, bottom to top, turned about y.
Mesh Lathe(const Fields& f) {
    const auto profile = f.Points("profile");
    if (profile.size() < 2)
        throw RecipeError(f.Describe() + ": a lathe needs a profile of two points or more");
    const int segments = std::max(3, f.Int("segments", 32));
    // Distance along the profile up to each point, used for v so that the texture follows the real
    // length rather than the point count. The profile {1,0}, {1,2}, {0,2} gives 0, 2, 3 and so v =
    // 0, 2/3, 1.
    std::vector<float> along(profile.size(), 0.0f);
    for (size_t i = 1; i < profile.size(); ++i)
        along[i] = along[i - 1] + std::hypot(float(profile[i].first - profile[i - 1].first),
                                             float(profile[i].second - profile[i - 1].second));
    // If all points coincide the length is zero; 1 keeps the division below valid.
    const float total = along.back() > 0.0f ? along.back() : 1.0f;
    Mesh m;
    // Each profile segment gets its own ring pair, so its normals stay sharp
    // at corners (a pedestal's rim).
    for (size_t s = 0; s + 1 < profile.size(); ++s) {
        const float r0 = float(profile[s].first), y0 = float(profile[s].second);
        const float r1 = float(profile[s + 1].first), y1 = float(profile[s + 1].second);
        // This is the profile direction turned a quarter, and it points outward only when the
        // points run from bottom to top. Going straight up, {1,0} to {1,2}, it is (2, 0), away
        // from the axis; going inward at the top, {1,2} to {0,2}, it is (0, 1), upward.
        float nr = y1 - y0, ny = -(r1 - r0);  // outward normal of the profile segment
        const float nl = std::hypot(nr, ny);
        // Two equal points in a row have no direction, so they make no band. That is why base is
        // taken from the vertex count and not worked out from s.
        if (nl <= 0.0f) continue;
        nr /= nl;
        ny /= nl;
        const int base = int(m.vertices.size());
        // k = 0 makes the lower ring and k = 1 the upper one. Both use the same normal, turned
        // about y by phi. No caps are added, so an end is closed only if the profile reaches
        // radius 0 there.
        for (int k = 0; k < 2; ++k) {
            const float r = k ? r1 : r0, y = k ? y1 : y0, v = (k ? along[s + 1] : along[s]) / total;
            for (int j = 0; j <= segments; ++j) {
                const float phi = 2.0f * kPi * float(j) / float(segments);
                const float c = std::cos(phi), sn = std::sin(phi);
                m.vertices.push_back({r * c, y, r * sn, nr * c, ny, nr * sn, float(j) / float(segments), v});
            }
        }
        const int row = segments + 1;
        for (int j = 0; j < segments; ++j) {
            const int a = base + j, b = a + 1, c = a + row, d = c + 1;
            // The next row lies above this one, whereas in Sphere it lies below, so the corner
            // order is the reverse of the one there.
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    }
    return m;
}

// Adds a flat face with four vertices of its own. The corners must run counter-clockwise as seen
// from the side n points to, starting where the texture's (0, 0) belongs; the face is split along
// the diagonal from corner 0 to corner 2.
void Quad(Mesh& m, const float p[4][3], const float n[3]) {
    const int base = int(m.vertices.size());
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i)
        m.vertices.push_back({p[i][0], p[i][1], p[i][2], n[0], n[1], n[2], uv[i][0], uv[i][1]});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

Mesh Box(const Fields& f) {
    // Halved sizes centre the box on the origin, unlike Crystal, which stands on y = 0.
    const float w = float(f.Num("w", 1)) * 0.5f, h = float(f.Num("h", 1)) * 0.5f,
                d = float(f.Num("d", 1)) * 0.5f;
    Mesh m;
    // Each row lists its corners in the order Quad needs and must stay in step with the same row
    // of normals. Corners are not shared between faces, so the box has 24 vertices and 12
    // triangles.
    const float faces[6][4][3] = {
        {{-w, -h, d}, {w, -h, d}, {w, h, d}, {-w, h, d}},      // front (+z)
        {{w, -h, -d}, {-w, -h, -d}, {-w, h, -d}, {w, h, -d}},  // back
        {{w, -h, d}, {w, -h, -d}, {w, h, -d}, {w, h, d}},      // right
        {{-w, -h, -d}, {-w, -h, d}, {-w, h, d}, {-w, h, -d}},  // left
        {{-w, h, d}, {w, h, d}, {w, h, -d}, {-w, h, -d}},      // top
        {{-w, -h, -d}, {w, -h, -d}, {w, -h, d}, {-w, -h, d}},  // bottom
    };
    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int i = 0; i < 6; ++i) Quad(m, faces[i], normals[i]);
    return m;
}

// The normal is the cross product of b - a and c - a, so the corner order decides which way the
// face looks; swapping two corners turns it round.
void FlatTriangle(Mesh& m, const float a[3], const float b[3], const float c[3]) {
    float nx = (b[1] - a[1]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[1] - a[1]);
    float ny = (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
    float nz = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    Normalise(nx, ny, nz);
    const int base = int(m.vertices.size());
    m.vertices.push_back({a[0], a[1], a[2], nx, ny, nz, 0, 0});
    m.vertices.push_back({b[0], b[1], b[2], nx, ny, nz, 1, 0});
    m.vertices.push_back({c[0], c[1], c[2], nx, ny, nz, 0.5f, 1});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2});
}

// A six-sided shard: a prism with a pointed top, every face flat.
Mesh Crystal(const Fields& f) {
    const float r = float(f.Num("radius", 0.3)), h = float(f.Num("height", 1.5)),
                tip = float(f.Num("tip", 0.35));
    const int sides = std::max(3, f.Int("sides", 6));
    Mesh m;
    // height includes the tip: with the defaults the upright sides end at 1.5 - 0.35 = 1.15 and
    // the point is at 1.5.
    const float shoulder = h - tip;
    for (int i = 0; i < sides; ++i) {
        const float a0 = 2.0f * kPi * float(i) / float(sides), a1 = 2.0f * kPi * float(i + 1) / float(sides);
        const float b0[3] = {r * std::cos(a0), 0, r * std::sin(a0)},
                    b1[3] = {r * std::cos(a1), 0, r * std::sin(a1)};
        const float s0[3] = {b0[0], shoulder, b0[2]}, s1[3] = {b1[0], shoulder, b1[2]};
        const float top[3] = {0, h, 0}, bottom[3] = {0, 0, 0};
        // Each side adds four triangles: two for the upright wall, one up to the point and one to
        // the centre of the base. FlatTriangle shares no vertices, so six sides make 24 triangles
        // and 72 vertices.
        FlatTriangle(m, b0, s1, b1);
        FlatTriangle(m, b0, s0, s1);
        FlatTriangle(m, s0, top, s1);
        FlatTriangle(m, b0, b1, bottom);
    }
    return m;
}

std::string Numbers(const std::vector<float>& values) {
    std::string out;
    char buffer[32];
    for (size_t i = 0; i < values.size(); ++i) {
        // The separator goes before every number but the first. Five significant digits are kept,
        // so a third is written as 0.33333.
        std::snprintf(buffer, sizeof buffer, i ? " %.5g" : "%.5g", double(values[i]));
        out += buffer;
    }
    return out;
}

std::string Source(const std::string& id, const std::vector<float>& values, const std::string& params) {
    // params has one letter per component, so its length is the stride and must not be zero. A
    // box's 24 positions with "XYZ" are 72 floats: the array's count is 72, the accessor's 24.
    const size_t stride = params.size();
    std::string out = "<source id=\"" + id + "\"><float_array id=\"" + id + "-array\" count=\"" +
                      std::to_string(values.size()) + "\">" + Numbers(values) +
                      "</float_array><technique_common><accessor source=\"#" + id + "-array\" count=\"" +
                      std::to_string(values.size() / stride) + "\" stride=\"" + std::to_string(stride) +
                      "\">";
    for (char p : params) out += std::string("<param name=\"") + p + "\" type=\"float\"/>";
    return out + "</accessor></technique_common></source>\n";
}

std::string ColourText(const Rgba& c) {
    return Numbers({c.r, c.g, c.b, c.a});
}

}  // namespace

namespace {

Mesh Shape(const Fields& f) {
    const std::string shape = f.Str("shape", "sphere");
    if (shape == "sphere") return Sphere(f);
    if (shape == "lathe") return Lathe(f);
    if (shape == "box") return Box(f);
    if (shape == "crystal") return Crystal(f);
    throw RecipeError(f.Describe() + ": unknown shape \"" + shape + "\"");
}

}  // namespace

Mesh BuildMesh(const Fields& f) {
    Mesh m = Shape(f);
    const std::string axis = f.Str("axis", "y");
    if (axis == "z") {
        // A quarter turn about x takes the shape's y axis (a sphere's poles,
        // a lathe's axis) to z, for bodies that turn about z.
        for (Mesh::Vertex& v : m.vertices) {
            // y and ny are saved because the next lines overwrite them. The point (x, y, z)
            // becomes (x, -z, y), so a pole at (0, 1, 0) moves to (0, 0, 1). This is a pure
            // rotation, not a mirroring, so the corner order stays valid.
            const float y = v.y, ny = v.ny;
            v.y = -v.z;
            v.z = y;
            v.ny = -v.nz;
            v.nz = ny;
        }
    } else if (axis != "y") {
        throw RecipeError(f.Describe() + ": axis \"" + axis + "\" is neither \"y\" nor \"z\"");
    }
    return m;
}

std::string DaeDocument(const std::string& name, const Mesh& mesh, const Rgba& colour, const Rgba& specular,
                        float shininess, const std::string& texture) {
    // With at most 65535 vertices the highest index is 65534, which fits in 16 bits.
    if (mesh.vertices.size() > 65535) throw RecipeError(name + ": more than 65535 vertices");
    std::vector<float> positions, normals, uvs;
    for (const Mesh::Vertex& v : mesh.vertices) {
        positions.insert(positions.end(), {v.x, v.y, v.z});
        normals.insert(normals.end(), {v.nx, v.ny, v.nz});
        uvs.insert(uvs.end(), {v.u, v.v});
    }
    std::string p;
    for (size_t i = 0; i < mesh.indices.size(); ++i) {
        const std::string k = std::to_string(mesh.indices[i]);
        // The triangles element below declares three inputs at offsets 0, 1 and 2, so each corner
        // needs three indices. They are equal because the lists were filled in step: the triangle
        // 0 1 2 becomes 0 0 0 1 1 1 2 2 2.
        p += (i ? " " : "") + k + " " + k + " " + k;
    }
    // The header says Y_UP for every mesh; a shape built with axis "z" has had its vertices turned
    // instead.
    std::string doc =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        "<asset><contributor><authoring_tool>contentkit</authoring_tool></contributor>"
        "<unit name=\"meter\" meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n";
    std::string diffuse = "<color>" + ColourText(colour) + "</color>";
    std::string params;
    // A texture replaces the plain colour, which is then not written at all. The links run from
    // the diffuse entry to sampler, from there to surface and on to the image id, so these names
    // must change together.
    if (!texture.empty()) {
        doc += "<library_images><image id=\"" + name + "-image\"><init_from>" + texture +
               "</init_from></image></library_images>\n";
        params =
            "<newparam sid=\"surface\"><surface type=\"2D\"><init_from>" + name +
            "-image</init_from></surface></newparam>"
            "<newparam sid=\"sampler\"><sampler2D><source>surface</source>"
            "<minfilter>LINEAR_MIPMAP_LINEAR</minfilter><magfilter>LINEAR</magfilter></sampler2D></newparam>";
        diffuse = "<texture texture=\"sampler\" texcoord=\"UV\"/>";
    }
    char shine[32];
    std::snprintf(shine, sizeof shine, "%.5g", double(shininess));
    doc += "<library_effects><effect id=\"" + name + "-effect\"><profile_COMMON>" + params +
           "<technique sid=\"common\"><phong><diffuse>" + diffuse + "</diffuse><specular><color>" +
           ColourText(specular) + "</color></specular><shininess><float>" + shine +
           "</float></shininess></phong></technique></profile_COMMON></effect></library_effects>\n";
    doc += "<library_materials><material id=\"" + name + "-material\"><instance_effect url=\"#" + name +
           "-effect\"/></material></library_materials>\n";
    // The ids are built from name, and each "#" reference here repeats one of them exactly. The
    // material "surface" is a symbol that the instance_material in the scene ties to the real
    // material.
    doc += "<library_geometries><geometry id=\"" + name + "\"><mesh>\n" +
           Source(name + "-p", positions, "XYZ") + Source(name + "-n", normals, "XYZ") +
           Source(name + "-uv", uvs, "ST") + "<vertices id=\"" + name +
           "-v\"><input semantic=\"POSITION\" source=\"#" + name + "-p\"/></vertices>\n" +
           "<triangles count=\"" + std::to_string(mesh.indices.size() / 3) +
           "\" material=\"surface\"><input semantic=\"VERTEX\" source=\"#" + name +
           "-v\" offset=\"0\"/><input semantic=\"NORMAL\" source=\"#" + name +
           "-n\" offset=\"1\"/><input semantic=\"TEXCOORD\" source=\"#" + name +
           "-uv\" offset=\"2\" set=\"0\"/>\n<p>" + p +
           "</p></triangles>\n</mesh></geometry></library_geometries>\n";
    doc += "<library_visual_scenes><visual_scene id=\"" + name + "-scene\"><node id=\"" + name +
           "-node\" name=\"" + name + "\"><instance_geometry url=\"#" + name +
           "\"><bind_material><technique_common><instance_material symbol=\"surface\" target=\"#" + name +
           "-material\"/></technique_common></bind_material></instance_geometry></node></visual_scene>"
           "</library_visual_scenes>\n<scene><instance_visual_scene url=\"#" +
           name +
           "-scene\"/></scene>\n"
           "</COLLADA>\n";
    return doc;
}

}  // namespace contentkit

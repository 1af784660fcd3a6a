#pragma once

#include <string>
#include <vector>

#include "tools/contentkit/Fields.h"

namespace contentkit {

// A mesh of triangles whose corners each carry a position, a normal and a
// texture coordinate (u right, v up, as COLLADA counts them).
struct Mesh {
    struct Vertex {
        float x, y, z, nx, ny, nz, u, v;
    };
    std::vector<Vertex> vertices;
    std::vector<int> indices;  // three per triangle, counter-clockwise seen from outside
};

// The mesh of a model recipe's "shape": "sphere", "lathe", "box" or
// "crystal" (README.md lists their fields).
Mesh BuildMesh(const Fields& model);

// The COLLADA 1.4.1 document of one node with the mesh, a phong material of
// the given colour, textured when texture names an image file.
std::string DaeDocument(const std::string& name, const Mesh& mesh, const Rgba& colour, const Rgba& specular,
                        float shininess, const std::string& texture);

}  // namespace contentkit

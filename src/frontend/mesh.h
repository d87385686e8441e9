// SPDX-License-Identifier: GPL-3.0-or-later
// Triangle meshes of the shapes, in the shape's own units: a unit box (-0.5..0.5), a unit sphere
// (radius 1), a unit plane (1 x 1 at y = 0, facing +Y) and a capsule of a given radius and total
// height along Y. Vertices are position + normal; triangles are counter-clockwise seen from
// outside, in the game's coordinates.
#pragma once

#include <cstdint>
#include <vector>

namespace bc::frontend {

struct MeshData {
  std::vector<float> vertices;  // x y z nx ny nz
  std::vector<std::uint32_t> indices;
  std::size_t vertexCount() const { return vertices.size() / 6; }
};

MeshData boxMesh();
MeshData sphereMesh(int slices = 32, int stacks = 16);
MeshData planeMesh();
MeshData capsuleMesh(float radius, float height, int slices = 24, int capStacks = 8);

}  // namespace bc::frontend

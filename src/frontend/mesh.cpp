// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/math.h"

namespace bc::frontend {
namespace {

void vertex(MeshData& m, Vec3 p, Vec3 n) {
  m.vertices.insert(m.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// Rings of (slices + 1) vertices joined into quads; each ring is given by its height and radius.
// Seen from outside, the winding is counter-clockwise when rings go from bottom to top.
void lathe(MeshData& m, const std::vector<Vec3>& profile, const std::vector<Vec3>& normals,
           int slices) {
  auto base = static_cast<std::uint32_t>(m.vertexCount());
  for (std::size_t r = 0; r < profile.size(); ++r)
    for (int s = 0; s <= slices; ++s) {
      float a = 2 * kPi * s / slices;
      float c = std::cos(a), sn = std::sin(a);
      // Angle runs from +X towards -Z so that rings wind counter-clockwise seen from above in a
      // right-handed sense.
      vertex(m, {profile[r].x * c, profile[r].y, -profile[r].x * sn},
             {normals[r].x * c, normals[r].y, -normals[r].x * sn});
    }
  auto row = static_cast<std::uint32_t>(slices + 1);
  for (std::uint32_t r = 0; r + 1 < profile.size(); ++r)
    for (std::uint32_t s = 0; s < static_cast<std::uint32_t>(slices); ++s) {
      std::uint32_t a = base + r * row + s, b = a + 1, c = a + row, d = c + 1;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
}

}  // namespace

MeshData boxMesh() {
  MeshData m;
  // Each face: normal, and two axes u, v with u x v = normal.
  const Vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
  };
  for (auto& f : faces) {
    auto base = static_cast<std::uint32_t>(m.vertexCount());
    Vec3 n = f[0], u = f[1], v = f[2];
    for (int k = 0; k < 4; ++k) {
      float su = (k == 1 || k == 2) ? 0.5f : -0.5f;
      float sv = (k >= 2) ? 0.5f : -0.5f;
      vertex(m, n * 0.5f + u * su + v * sv, n);
    }
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return m;
}

MeshData sphereMesh(int slices, int stacks) {
  MeshData m;
  std::vector<Vec3> profile, normals;
  for (int i = 0; i <= stacks; ++i) {
    float t = -kPi / 2 + kPi * i / stacks;
    Vec3 p{std::cos(t), std::sin(t), 0};
    profile.push_back(p);
    normals.push_back(p);
  }
  lathe(m, profile, normals, slices);
  return m;
}

MeshData planeMesh() {
  MeshData m;
  vertex(m, {-0.5f, 0, -0.5f}, {0, 1, 0});
  vertex(m, {-0.5f, 0, 0.5f}, {0, 1, 0});
  vertex(m, {0.5f, 0, 0.5f}, {0, 1, 0});
  vertex(m, {0.5f, 0, -0.5f}, {0, 1, 0});
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

MeshData capsuleMesh(float radius, float height, int slices, int capStacks) {
  MeshData m;
  float half = std::max(0.0f, height * 0.5f - radius);
  std::vector<Vec3> profile, normals;
  for (int i = 0; i <= capStacks; ++i) {  // bottom cap, south pole to equator
    float t = -kPi / 2 + (kPi / 2) * i / capStacks;
    profile.push_back({radius * std::cos(t), -half + radius * std::sin(t), 0});
    normals.push_back({std::cos(t), std::sin(t), 0});
  }
  for (int i = 0; i <= capStacks; ++i) {  // top cap, equator to north pole
    float t = (kPi / 2) * i / capStacks;
    profile.push_back({radius * std::cos(t), half + radius * std::sin(t), 0});
    normals.push_back({std::cos(t), std::sin(t), 0});
  }
  lathe(m, profile, normals, slices);
  return m;
}

}  // namespace bc::frontend

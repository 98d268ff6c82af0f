// Collision between convex shapes: fitting colliders, support functions, GJK, and EPA in the plane and
// in space, all in float32.
//
// Ties between equal supports, the iteration limits and the depth margin are part of the behaviour that
// the game's bounces rely on; keep them. Leaves out contact points and any broad phase.
#include "collision.hpp"

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory_resource>

#include "core/errors.hpp"

namespace vondrel {

using namespace collision_internal;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr int GJK_MAX_ITERATIONS = 20;
constexpr int EPA_MAX_ITERATIONS = 20;
// A polytope starts from the simplex and gains at most one point per EPA iteration.
constexpr int EPA2D_MAX_POINTS = 3 + EPA_MAX_ITERATIONS;
constexpr int EPA3D_MAX_POINTS = 4 + EPA_MAX_ITERATIONS;
// Both EPA results carry this margin, so that pushing a shape out by the depth leaves it just clear.
constexpr float DEPTH_MARGIN = 0.001f;
constexpr Vec3f FIRST_DIRECTION = {0.8153f, -0.4239f, 0.5786f};

// The unit cube's corners; the order decides which of equal supports wins.
constexpr std::array<Vec3f, 8> BOX_CORNERS = {{
    {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}};

bool sameDirection(const Vec3f& u, const Vec3f& v) { return Dot(u, v) > 0; }

bool line(Simplex& simplex, Vec3f& direction) {
  const Vec3f a = simplex.points[0];
  const Vec3f b = simplex.points[1];
  const Vec3f ab = b - a;
  const Vec3f ao = -a;
  if (sameDirection(ab, ao)) {
    direction = Cross(Cross(ab, ao), ab);
  } else {
    simplex.Assign({a});
    direction = ao;
  }
  return false;
}

bool triangle(Simplex& simplex, Vec3f& direction, bool twoDimensional) {
  const Vec3f a = simplex.points[0];
  const Vec3f b = simplex.points[1];
  const Vec3f c = simplex.points[2];
  const Vec3f ab = b - a;
  const Vec3f ac = c - a;
  const Vec3f ao = -a;
  const Vec3f abc = Cross(ab, ac);

  if (sameDirection(Cross(abc, ac), ao)) {
    if (sameDirection(ac, ao)) {
      simplex.Assign({a, c});
      direction = Cross(Cross(ac, ao), ac);
      return false;
    }
    simplex.Assign({a, b});
    return line(simplex, direction);
  }
  if (sameDirection(Cross(ab, abc), ao)) {
    simplex.Assign({a, b});
    return line(simplex, direction);
  }
  // In the plane the origin now lies inside the triangle.
  if (twoDimensional) return true;
  if (sameDirection(abc, ao)) {
    direction = abc;
  } else {
    simplex.Assign({a, c, b});
    direction = -abc;
  }
  return false;
}

bool tetrahedron(Simplex& simplex, Vec3f& direction) {
  const Vec3f a = simplex.points[0];
  const Vec3f b = simplex.points[1];
  const Vec3f c = simplex.points[2];
  const Vec3f d = simplex.points[3];
  const Vec3f ab = b - a;
  const Vec3f ac = c - a;
  const Vec3f ad = d - a;
  const Vec3f ao = -a;
  const Vec3f abc = Cross(ab, ac);
  const Vec3f acd = Cross(ac, ad);
  const Vec3f adb = Cross(ad, ab);

  if (sameDirection(abc, ao)) {
    simplex.Assign({a, b, c});
    return triangle(simplex, direction, false);
  }
  if (sameDirection(acd, ao)) {
    simplex.Assign({a, c, d});
    return triangle(simplex, direction, false);
  }
  if (sameDirection(adb, ao)) {
    simplex.Assign({a, d, b});
    return triangle(simplex, direction, false);
  }
  return true;
}

// GJK: true when a and b overlap; the final simplex is left in simplex.
bool gjk(const Collider& a, const Collider& b, bool twoDimensional, Simplex& simplex) {
  Vec3f direction = FIRST_DIRECTION;
  if (twoDimensional) direction.z(0);
  Vec3f s = supportPoint(a, b, direction, twoDimensional);
  simplex.Assign({s});
  direction = -s;

  for (int i = 0; i < GJK_MAX_ITERATIONS; ++i) {
    s = supportPoint(a, b, direction, twoDimensional);
    // Not past the origin: the origin lies outside the Minkowski difference (touching counts as apart).
    if (Dot(s, direction) <= 0) return false;
    simplex.PushFront(s);
    if (nextSimplex(simplex, direction, twoDimensional)) return true;
    // A degenerate simplex (the origin on its line) leaves no direction; any direction will do.
    if (direction == Vec3f{0, 0, 0}) direction.x(0.0001f);
  }
  return false;
}

// >>EPA in the plane

// A point strictly inside the final GJK simplex, its centre. Both EPAs turn their edge and face normals
// away from it. Turning them away from the origin instead fails when the origin lies on the boundary of
// the simplex, which GJK allows: then a normal may point inwards and the expansion runs off along it.
// For two spheres in space this is the common case (GJK's first triangle contains the origin).
Vec3f interiorPoint(const Simplex& simplex) {
  Vec3f sum = {};
  for (int i = 0; i < simplex.size; ++i) sum = sum + simplex.points[i];
  return sum / static_cast<float>(simplex.size);
}

CollisionResult collisionPoint2D(const Simplex& simplex, const Collider& a, const Collider& b) {
  std::array<Vec3f, EPA2D_MAX_POINTS> polytope;
  int count = simplex.size;
  for (int i = 0; i < count; ++i) polytope[i] = simplex.points[i];
  // The polygon only grows, so the centre of the first triangle stays inside it; edges face away
  // from it (see interiorPoint).
  const Vec2f inside = ToVec2(interiorPoint(simplex));

  float minDistance = INF;
  Vec2f minNormal = {0, 0};
  int minIndex = 0;
  for (int iteration = 0; minDistance == INF && iteration < EPA_MAX_ITERATIONS; ++iteration) {
    for (int i = 0; i < count; ++i) {
      const int j = (i + 1) % count;
      const Vec2f vi = ToVec2(polytope[i]);
      const Vec2f e = ToVec2(polytope[j]) - vi;
      Vec2f normal = Normalized(Vec2f{e.y(), -e.x()});
      if (Dot(normal, vi - inside) < 0) normal = -normal;
      const float distance = Dot(normal, vi);
      if (distance < minDistance) {
        minDistance = distance;
        minNormal = normal;
        minIndex = j;
      }
    }

    const Vec3f s = supportPoint(a, b, Vec3f{minNormal.x(), minNormal.y(), 0}, true);
    const float sDistance = Dot(minNormal, ToVec2(s));
    if (std::abs(static_cast<double>(sDistance) - static_cast<double>(minDistance)) > 0.001) {
      minDistance = INF;
      // Room is guaranteed: one insertion per iteration at most.
      for (int k = count; k > minIndex; --k) polytope[k] = polytope[k - 1];
      polytope[minIndex] = s;
      ++count;
    }
  }
  return {true, Vec3f{minNormal.x(), minNormal.y(), 0}, minDistance + DEPTH_MARGIN};
}

// >>EPA in space

using FaceList = std::pmr::vector<uint32_t>;  // three vertex indices per face
using NormalList = std::pmr::vector<Vec4f>;   // outward unit normal in xyz, distance from the origin in w
using EdgeList = std::pmr::vector<std::array<uint32_t, 2>>;

// Fills normals with one entry per face; returns the position of the face nearest to the origin.
size_t getFaceNormals(std::span<const Vec3f> polytope, const FaceList& faces, const Vec3f& inside,
                      NormalList& normals) {
  normals.clear();
  size_t minFace = 0;
  float minDistance = INF;
  for (size_t i = 0; i + 2 < faces.size(); i += 3) {
    const Vec3f a = polytope[faces[i]];
    const Vec3f b = polytope[faces[i + 1]];
    const Vec3f c = polytope[faces[i + 2]];
    Vec3f normal = Normalized(Cross(b - a, c - a));
    if (Dot(normal, a - inside) < 0) normal = -normal;
    const float distance = Dot(normal, a);
    normals.push_back(ToVec4(normal, distance));
    if (distance < minDistance) {
      minDistance = distance;
      minFace = i / 3;
    }
  }
  return minFace;
}

// An edge shared by two removed faces appears once in each direction: the second sighting cancels the
// first, so only the rim of the removed region stays.
void addIfUniqueEdge(EdgeList& edges, const FaceList& faces, size_t p, size_t q) {
  for (auto it = edges.begin(); it != edges.end(); ++it) {
    if ((*it)[0] == faces[q] && (*it)[1] == faces[p]) {
      edges.erase(it);
      return;
    }
  }
  edges.push_back({faces[p], faces[q]});
}

CollisionResult collisionPoint3D(const Simplex& simplex, const Collider& a, const Collider& b) {
  // The lists rarely outgrow this buffer; if they do, the resource falls back to the heap.
  std::array<std::byte, 8192> buffer;
  std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size());
  FaceList faces(&arena), newFaces(&arena);
  NormalList normals(&arena), newNormals(&arena);
  EdgeList edges(&arena);
  faces.reserve(3 * 64);
  newFaces.reserve(3 * 32);
  normals.reserve(64);
  newNormals.reserve(32);
  edges.reserve(32);

  std::array<Vec3f, EPA3D_MAX_POINTS> polytope;
  uint32_t count = 4;
  for (uint32_t i = 0; i < count; ++i) polytope[i] = simplex.points[i];
  faces.assign({0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
  // The polytope only grows, so the centre of the first tetrahedron stays inside it.
  const Vec3f inside = interiorPoint(simplex);
  size_t minFace = getFaceNormals(std::span(polytope.data(), count), faces, inside, normals);

  Vec3f minNormal = {};
  float minDistance = INF;
  for (int iteration = 0; minDistance == INF && iteration < EPA_MAX_ITERATIONS; ++iteration) {
    minNormal = ToVec3(normals[minFace]);
    minDistance = normals[minFace].w();
    const Vec3f s = supportPoint(a, b, minNormal, false);
    const float sDistance = Dot(minNormal, s);
    if (std::abs(sDistance - minDistance) <= 0.001f) continue;

    minDistance = INF;
    // Remove every face that s sees, collecting the rim of the hole they leave.
    edges.clear();
    for (size_t i = 0; i < normals.size();) {
      const Vec3f faceNormal = ToVec3(normals[i]);
      // A face is visible from s when s lies beyond the face's plane, not merely in its normal's
      // direction from the origin.
      if (sameDirection(faceNormal, s - polytope[faces[3 * i]])) {
        addIfUniqueEdge(edges, faces, 3 * i, 3 * i + 1);
        addIfUniqueEdge(edges, faces, 3 * i + 1, 3 * i + 2);
        addIfUniqueEdge(edges, faces, 3 * i + 2, 3 * i);
        const size_t last = normals.size() - 1;
        for (size_t k = 0; k < 3; ++k) faces[3 * i + k] = faces[3 * last + k];
        normals[i] = normals[last];
        faces.resize(3 * last);
        normals.pop_back();
      } else {
        ++i;
      }
    }

    // Close the hole with faces from its rim to s.
    newFaces.clear();
    for (const auto& edge : edges) newFaces.insert(newFaces.end(), {edge[0], edge[1], count});
    polytope[count++] = s;
    const size_t newMinFace = getFaceNormals(std::span(polytope.data(), count), newFaces, inside, newNormals);
    if (newNormals.empty()) break;  // minDistance is +infinity: the depth says the expansion failed

    float oldMinDistance = INF;
    minFace = 0;
    for (size_t i = 0; i < normals.size(); ++i) {
      if (normals[i].w() < oldMinDistance) {
        oldMinDistance = normals[i].w();
        minFace = i;
      }
    }
    if (newNormals[newMinFace].w() < oldMinDistance) minFace = newMinFace + normals.size();
    faces.insert(faces.end(), newFaces.begin(), newFaces.end());
    normals.insert(normals.end(), newNormals.begin(), newNormals.end());
  }
  return {true, minNormal, minDistance + DEPTH_MARGIN};
}

}  // namespace

// >>colliders

std::string_view toString(ColliderType type) {
  switch (type) {
    case ColliderType::Box: return "Box";
    case ColliderType::Sphere: return "Sphere";
    case ColliderType::Points: return "Points";
  }
  return "?";
}

Collider Collider::Box(const Mat4& transform) {
  Collider c;
  c.transform = transform;
  return c;
}

Collider Collider::Sphere(const Mat4& transform, float radius) {
  Collider c;
  c.transform = transform;
  c.theType_ = ColliderType::Sphere;
  c.radius_ = radius;
  return c;
}

Collider Collider::Points(std::vector<Vec3f> points) {
  Collider c;
  c.theType_ = ColliderType::Points;
  c.points_ = std::move(points);
  return c;
}

float Collider::radius() const {
  if (theType_ != ColliderType::Sphere) RaiseFieldError("radius", "Collider", "theType", toString(theType_));
  return radius_;
}

float& Collider::radius() {
  if (theType_ != ColliderType::Sphere) RaiseFieldError("radius", "Collider", "theType", toString(theType_));
  return radius_;
}

const std::vector<Vec3f>& Collider::points() const {
  if (theType_ != ColliderType::Points) RaiseFieldError("points", "Collider", "theType", toString(theType_));
  return points_;
}

std::vector<Vec3f>& Collider::points() {
  if (theType_ != ColliderType::Points) RaiseFieldError("points", "Collider", "theType", toString(theType_));
  return points_;
}

Collider CalculateCollider(std::span<const Vec3f> points, ColliderType theType) {
  Vec3f low = {INF, INF, INF};
  Vec3f high = {-INF, -INF, -INF};
  Vec3f sum = {};
  for (const Vec3f& p : points) {
    for (size_t k = 0; k < 3; ++k) {
      // Written as comparisons, so a NaN coordinate changes neither bound.
      if (p[k] < low[k]) low[k] = p[k];
      if (p[k] > high[k]) high[k] = p[k];
    }
    sum = sum + p;
  }
  const Vec3f centre = sum / static_cast<float>(points.size());

  switch (theType) {
    case ColliderType::Points:
      return Collider::Points(std::vector<Vec3f>(points.begin(), points.end()));
    case ColliderType::Box:
      return Collider::Box(Translate(low.x(), low.y(), low.z()) *
                           Scale(high.x() - low.x(), high.y() - low.y(), high.z() - low.z()));
    case ColliderType::Sphere: {
      float radius = 0;
      for (const Vec3f& p : points) {
        const float distance = Length(p - centre);
        if (distance > radius) radius = distance;
      }
      return Collider::Sphere(Translate(centre), radius);
    }
  }
  return {};
}

// >>overlap and contact

bool Intersects(const Collider& a, const Collider& b, bool twoDimensional) {
  Simplex simplex;
  return gjk(a, b, twoDimensional, simplex);
}

CollisionResult Collision(const Collider& a, const Collider& b, bool twoDimensional) {
  Simplex simplex;
  if (!gjk(a, b, twoDimensional, simplex)) return {};
  return twoDimensional ? collisionPoint2D(simplex, a, b) : collisionPoint3D(simplex, a, b);
}

// >>internal

namespace collision_internal {

void Simplex::PushFront(const Vec3f& p) {
  // GJK never grows past a tetrahedron: the tetrahedron case always shrinks it or decides.
  for (int k = (size < 4 ? size : 3); k > 0; --k) points[k] = points[k - 1];
  points[0] = p;
  if (size < 4) ++size;
}

void Simplex::Assign(std::initializer_list<Vec3f> list) {
  size = 0;
  for (const Vec3f& p : list) points[size++] = p;
}

Vec3f findFurthestPoint(std::span<const Vec3f> points, const Vec3f& direction) {
  Vec3f best = {0, 0, 0};
  float bestValue = -INF;
  for (const Vec3f& p : points) {
    const float value = Dot(direction, p);
    if (value > bestValue) {
      bestValue = value;
      best = p;
    }
  }
  return best;
}

Vec3f findFurthestPoint(const Collider& collider, const Vec3f& direction) {
  switch (collider.theType()) {
    case ColliderType::Box: {
      std::array<Vec3f, 8> corners;
      for (size_t i = 0; i < corners.size(); ++i) corners[i] = collider.transform * BOX_CORNERS[i];
      return findFurthestPoint(corners, direction);
    }
    case ColliderType::Sphere:
      return collider.transform * (direction / Length(direction) * collider.radius());
    case ColliderType::Points:
      return findFurthestPoint(collider.points(), direction);
  }
  return {};
}

Vec3f supportPoint(const Collider& a, const Collider& b, const Vec3f& direction, bool twoDimensional) {
  Vec3f s = findFurthestPoint(a, direction) - findFurthestPoint(b, -direction);
  // In the plane the shapes are their shadows on z = 0: a z left in the support point would tilt
  // every later search direction out of the plane.
  if (twoDimensional) s.z(0);
  return s;
}

bool nextSimplex(Simplex& simplex, Vec3f& direction, bool twoDimensional) {
  switch (simplex.size) {
    case 2: return line(simplex, direction);
    case 3: return triangle(simplex, direction, twoDimensional);
    case 4: return tetrahedron(simplex, direction);
  }
  RaiseException("Error in simplex");
}

}  // namespace collision_internal

}  // namespace vondrel

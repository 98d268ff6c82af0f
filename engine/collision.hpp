// Collision between convex shapes: whether two colliders overlap (GJK) and, if they do, the contact
// normal and depth (GJK followed by the expanding-polytope method, EPA), in space or in the plane z = 0.
//
// Pure computation: no state, no threads, no I/O. The support functions and the GJK simplex use no heap;
// the EPA lists live in a stack buffer for the length of one call. Leaves out contact points,
// continuous (swept) tests and any broad phase.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "core/matrix.hpp"
#include "core/vector.hpp"

namespace vondrel {

enum class ColliderType : uint8_t { Box = 0, Sphere = 1, Points = 2 };

// "Box", "Sphere" or "Points".
std::string_view toString(ColliderType type);

// A convex shape placed in the world, a tagged variant:
// - Box: the unit cube from (0, 0, 0) to (1, 1, 1) carried by transform;
// - Sphere: the ball of radius() around the origin carried by transform (meant for translations and
//   rotations; a scaling transform does not turn it into an ellipsoid's true support);
// - Points: the convex hull of points(), taken as they are; transform is not applied to them.
// The tag is fixed at construction; reading radius() or points() of another kind raises "FieldDefect".
class Collider {
 public:
  Mat4 transform = Unit4;

  Collider() = default;  // the unit cube at the origin
  static Collider Box(const Mat4& transform);
  static Collider Sphere(const Mat4& transform, float radius);
  static Collider Points(std::vector<Vec3f> points);  // identity transform

  ColliderType theType() const { return theType_; }

  float radius() const;
  float& radius();
  const std::vector<Vec3f>& points() const;
  std::vector<Vec3f>& points();

 private:
  ColliderType theType_ = ColliderType::Box;
  float radius_ = 0;           // Sphere only
  std::vector<Vec3f> points_;  // Points only
};

// The answer of Collision: all zero when the colliders do not touch. normal is a unit vector that points
// from the first collider towards the second: moving the second by normal * depth separates them.
struct CollisionResult {
  bool collided = false;
  Vec3f normal = {};
  float depth = 0;

  friend bool operator==(const CollisionResult&, const CollisionResult&) = default;
};

// Fits a collider around points: Box the axis-aligned bounding box, Sphere the ball around their mean
// that holds them all, Points the points themselves. An empty list gives NaN and infinite numbers.
Collider CalculateCollider(std::span<const Vec3f> points, ColliderType theType);

// Whether a and b overlap; with twoDimensional, whether their shadows on the plane z = 0 overlap.
bool Intersects(const Collider& a, const Collider& b, bool twoDimensional = false);

// Contact normal and depth of a and b, or the all-zero result when they do not overlap. The depth
// carries a margin of 0.001 and is +infinity when the polytope expansion does not settle.
CollisionResult Collision(const Collider& a, const Collider& b, bool twoDimensional = false);

// >>internal: the building blocks, exposed for tests.
namespace collision_internal {

// GJK simplex: one to four points of the Minkowski difference, the newest first.
struct Simplex {
  std::array<Vec3f, 4> points = {};
  int size = 0;

  void PushFront(const Vec3f& p);
  void Assign(std::initializer_list<Vec3f> list);
};

// Support of a point list: the first point with the largest Dot(direction, point); (0, 0, 0) for none.
Vec3f findFurthestPoint(std::span<const Vec3f> points, const Vec3f& direction);
// Support of one collider.
Vec3f findFurthestPoint(const Collider& collider, const Vec3f& direction);
// Support of the Minkowski difference a - b; in two dimensions its z is 0.
Vec3f supportPoint(const Collider& a, const Collider& b, const Vec3f& direction, bool twoDimensional);
// Moves the simplex towards the origin and updates the search direction; true when the simplex
// encloses the origin. Raises "Error in simplex" for a simplex of other than 2 to 4 points.
bool nextSimplex(Simplex& simplex, Vec3f& direction, bool twoDimensional);

}  // namespace collision_internal

}  // namespace vondrel

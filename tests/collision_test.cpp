// Tests of collider fitting, support functions, overlap (GJK) and contact (EPA) in space and in the plane.
// The comparison with an independent implementation over random shapes is in collision_ccd_test.cpp.
#include "collision.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/expect_error.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace vondrel {
namespace {

using collision_internal::findFurthestPoint;
using collision_internal::nextSimplex;
using collision_internal::Simplex;
using collision_internal::supportPoint;
using test::ExpectError;

// The eight corners of the unit cube; fitting a box to them gives the cube from (0, 0, 0) to (1,
// 1, 1) that UnitBox builds on.
const std::vector<Vec3f> CUBE_CORNERS = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                         {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};

// The offset is applied on the left of the fitted transform, so it moves the whole unit cube in
// world space and its minimum corner lands on offset.
Collider UnitBox(Vec3f offset = {}) {
  Collider box = CalculateCollider(CUBE_CORNERS, ColliderType::Box);
  box.transform = Translate(offset) * box.transform;
  return box;
}

Collider Ball(Vec3f centre, float radius) { return Collider::Sphere(Translate(centre), radius); }

// Compares component by component so that a failure names the index of the coordinate that is off.
void ExpectVecNear(const Vec3f& actual, const Vec3f& expected, float tolerance) {
  for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "component " << k;
}

// >>colliders

TEST(Collider, TypeNamesAndFieldsOfOtherKinds) {
  EXPECT_EQ(toString(ColliderType::Box), "Box");
  EXPECT_EQ(toString(ColliderType::Sphere), "Sphere");
  EXPECT_EQ(toString(ColliderType::Points), "Points");

  // Each case asks a collider for a field its kind does not hold and expects a FieldDefect naming
  // both the field and the kind.
  struct Case {
    Collider collider;
    const char* field;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Collider::Box(Unit4), "radius", "field 'radius' is not accessible for type 'Collider' using 'theType = Box'"},
      {Collider::Points({}), "radius",
       "field 'radius' is not accessible for type 'Collider' using 'theType = Points'"},
      {Collider::Box(Unit4), "points", "field 'points' is not accessible for type 'Collider' using 'theType = Box'"},
      {Ball({}, 1), "points", "field 'points' is not accessible for type 'Collider' using 'theType = Sphere'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Every accessor is tried both through a const reference and through a mutable copy, so the
    // const and non-const calls both raise the defect.
    const Collider& constant = c.collider;
    Collider mutableCopy = c.collider;
    for (int variant = 0; variant < 2; ++variant) {
      ExpectError(
          [&] {
            if (std::string(c.field) == "radius")
              variant == 0 ? (void)constant.radius() : (void)mutableCopy.radius();
            else
              variant == 0 ? (void)constant.points() : (void)mutableCopy.points();
          },
          "FieldDefect", c.message);
    }
  }
}

TEST(Collider, CalculateColliderFitsEachKind) {
  // For (0, 0, 0) and (2, 4, 6) the box is the bounds' corner and extent, and the sphere sits at
  // the midpoint (1, 2, 3) with half the diagonal, sqrt(4 + 16 + 36) / 2 = sqrt(14), as radius.
  const std::vector<Vec3f> points = {{0, 0, 0}, {2, 4, 6}};

  const Collider box = CalculateCollider(points, ColliderType::Box);
  EXPECT_EQ(box.theType(), ColliderType::Box);
  EXPECT_EQ(box.transform, Translate(0, 0, 0) * Scale(2, 4, 6));

  const Collider sphere = CalculateCollider(points, ColliderType::Sphere);
  EXPECT_EQ(sphere.theType(), ColliderType::Sphere);
  EXPECT_EQ(sphere.transform, Translate(1, 2, 3));
  EXPECT_FLOAT_EQ(sphere.radius(), std::sqrt(14.0f));

  const Collider list = CalculateCollider(points, ColliderType::Points);
  EXPECT_EQ(list.theType(), ColliderType::Points);
  // A point list keeps its points as given and takes the identity transform.
  EXPECT_EQ(list.transform, Unit4);
  EXPECT_EQ(list.points(), points);
}

TEST(Collider, CalculateColliderDegenerateInput) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN coordinate moves neither bound.
  const Collider box = CalculateCollider(std::vector<Vec3f>{{1, nan, 0}, {3, 2, 1}, {2, 5, nan}}, ColliderType::Box);
  // Bounds from the finite values only: x runs 1..3, y 2..5 and z 0..1, which gives the corner (1,
  // 2, 0) and the extent (2, 3, 1).
  EXPECT_EQ(box.transform, Translate(1, 2, 0) * Scale(2, 3, 1));

  // Nothing to fit: degenerate numbers, not an error.
  const Collider empty = CalculateCollider(std::vector<Vec3f>{}, ColliderType::Sphere);
  // With no points, the sphere's centre comes out NaN and its radius 0.
  EXPECT_TRUE(std::isnan(Position(empty.transform).x()));
  EXPECT_EQ(empty.radius(), 0);
  const Collider emptyBox = CalculateCollider(std::vector<Vec3f>{}, ColliderType::Box);
  // With no points, the fitted box's position is infinite rather than an error.
  EXPECT_TRUE(std::isinf(Position(emptyBox.transform).x()));
}

// >>support functions

TEST(Support, FirstOfEqualCandidatesWins) {
  // Four corners share the largest x; the first in corner order, (1, 0, 0), is the answer.
  const Collider box = Collider::Box(Translate(1, 2, 3) * Scale(2, 2, 2));
  // The box spans (1, 2, 3) to (3, 4, 5); along +x four corners tie at x = 3 and the first is
  // returned, while along (-1, -1, -1) the minimum corner (1, 2, 3) is the only best.
  EXPECT_EQ(findFurthestPoint(box, {1, 0, 0}), (Vec3f{3, 2, 3}));
  EXPECT_EQ(findFurthestPoint(box, {-1, -1, -1}), (Vec3f{1, 2, 3}));

  const std::vector<Vec3f> points = {{0, 1, 0}, {5, 1, 0}, {3, 1, 9}};
  // All three points share y = 1, so along +y the first wins; along +x the largest x, 5, picks
  // points[1]; an empty list gives the origin.
  EXPECT_EQ(findFurthestPoint(points, {0, 1, 0}), points[0]);
  EXPECT_EQ(findFurthestPoint(points, {1, 0, 0}), points[1]);
  EXPECT_EQ(findFurthestPoint(std::vector<Vec3f>{}, {1, 0, 0}), (Vec3f{0, 0, 0}));
}

TEST(Support, SphereAndMovedPoints) {
  // The direction is normalised, so (0, 0, 5) reaches radius 2 above the centre; a zero direction
  // cannot be normalised and yields NaN.
  EXPECT_EQ(findFurthestPoint(Ball({1, 2, 3}, 2), {0, 0, 5}), (Vec3f{1, 2, 5}));
  EXPECT_TRUE(std::isnan(findFurthestPoint(Ball({1, 2, 3}, 2), {0, 0, 0}).x()));

  // Points are taken as they are: a transform set afterwards does not move them.
  Collider list = Collider::Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  list.transform = Translate(10, 0, 0);
  // The points stay where they were listed, so they still overlap the box at x = 0.5 and miss the
  // box at 9.5 that would hold them if the translation counted.
  EXPECT_EQ(findFurthestPoint(list, {1, 0, 0}), (Vec3f{1, 0, 0}));
  EXPECT_TRUE(Intersects(list, UnitBox({0.5f, 0, 0})));
  EXPECT_FALSE(Intersects(list, UnitBox({9.5f, 0, 0})));
}

TEST(Support, PairInThePlaneHasNoDepth) {
  // The support of the difference along (1, 1, 1) is a's corner (1, 1, 1) minus b's minimum corner
  // (0.2, 0.3, -0.5), that is (0.8, 0.7, 1.5); in the plane the z part is dropped to 0.
  const Vec3f s = supportPoint(UnitBox(), UnitBox({0.2f, 0.3f, -0.5f}), {1, 1, 1}, true);
  EXPECT_EQ(s, (Vec3f{0.8f, 0.7f, 0}));
  EXPECT_EQ(supportPoint(UnitBox(), UnitBox({0.2f, 0.3f, -0.5f}), {1, 1, 1}, false), (Vec3f{0.8f, 0.7f, 1.5f}));
}

// >>overlap

TEST(Intersects, PairsInSpaceAndInThePlane) {
  struct Case {
    const char* name;
    Collider a, b;
    bool twoDimensional;
    bool expected;
  };
  const Collider tetra = Collider::Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  // Worked bounds: the ball at 1.3 is sqrt(0.27), about 0.52, from the cube corner, under its
  // radius of 0.6, and at 1.4 it is about 0.69; the box corner at 0.3 has coordinate sum 0.9,
  // below the tetrahedron face x + y + z = 1, and at 0.4 the sum is 1.2.
  const std::vector<Case> cases = {
      {"boxes half overlapping", UnitBox(), UnitBox({0.5f, 0, 0}), false, true},
      {"boxes apart", UnitBox(), UnitBox({2, 0, 0}), false, false},
      {"box inside box", UnitBox(), Collider::Box(Translate(0.25f, 0.25f, 0.25f) * Scale(0.5f, 0.5f, 0.5f)), false,
       true},
      {"box apart only in z", UnitBox(), UnitBox({0.2f, 0.2f, 1.5f}), false, false},
      {"ball in box corner", UnitBox(), Ball({1.3f, 1.3f, 1.3f}, 0.6f), false, true},
      {"ball off box corner", UnitBox(), Ball({1.4f, 1.4f, 1.4f}, 0.6f), false, false},
      {"balls overlapping", Ball({0, 0, 0}, 1), Ball({1.9f, 0, 0}, 1), false, true},
      {"balls apart", Ball({0, 0, 0}, 1), Ball({0, 2.1f, 0}, 1), false, false},
      {"tetrahedron against box", tetra, UnitBox({0.3f, 0.3f, 0.3f}), false, true},
      {"tetrahedron off box", tetra, UnitBox({0.4f, 0.4f, 0.4f}), false, false},
      {"shadows overlap, apart in z", UnitBox(), UnitBox({0.5f, 0.5f, 5}), true, true},
      {"shadows apart", UnitBox(), UnitBox({1.2f, 0.3f, -0.5f}), true, false},
      {"ball shadow inside box shadow", UnitBox(), Ball({0.5f, 0.5f, -7}, 0.1f), true, true},
      {"ball shadow off box corner", UnitBox(), Ball({1.3f, 1.3f, 0}, 0.4f), true, false},
  };
  // Overlap must not depend on argument order, and Collision must agree with Intersects on whether
  // the pair touches.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Intersects(c.a, c.b, c.twoDimensional), c.expected);
    EXPECT_EQ(Intersects(c.b, c.a, c.twoDimensional), c.expected);
    EXPECT_EQ(Collision(c.a, c.b, c.twoDimensional).collided, c.expected);
  }
}

TEST(Intersects, SupportExactlyOnTheSearchPlaneMeansApart) {
  // The Minkowski difference of two equal points is the origin alone: its support never passes it.
  const Collider p = Collider::Points({{1, 2, 3}});
  EXPECT_FALSE(Intersects(p, p));
  EXPECT_EQ(Collision(p, p), CollisionResult{});
}

TEST(Intersects, ZeroSearchDirectionIsReplaced) {
  // The difference is a segment along x through the origin: the line case yields a zero direction,
  // and only the replacement direction (0.0001, 0, 0) lets GJK go on and find the origin.
  const Collider segment = Collider::Points({{-1, 0, 0}, {1, 0, 0}});
  const Collider origin = Collider::Points({{0, 0, 0}});
  EXPECT_TRUE(Intersects(segment, origin));
}

TEST(Intersects, NextSimplexRejectsOtherSizes) {
  // nextSimplex is only for simplices that already have a segment or more; sizes 0 and 1 raise
  // "Error in simplex".
  for (int size : {0, 1}) {
    SCOPED_TRACE(size);
    Simplex simplex;
    simplex.size = size;
    Vec3f direction = {1, 0, 0};
    ExpectError([&] { nextSimplex(simplex, direction, false); }, "Exception", "Error in simplex");
  }
}

// >>contact

TEST(Collision, ApartGivesAllZero) {
  // A pair that does not touch yields the default result, with no normal and no depth, in space
  // and in the plane alike.
  EXPECT_EQ(Collision(UnitBox(), UnitBox({2, 0, 0})), CollisionResult{});
  EXPECT_EQ(Collision(UnitBox(), UnitBox({1.2f, 0.3f, -0.5f}), true), CollisionResult{});
}

TEST(Collision, BoxesInThePlane) {
  // The boxes overlap by 0.1 along x, and the depth carries the extra margin of 0.001.
  const CollisionResult r = Collision(UnitBox(), UnitBox({0.9f, 0, 0}), true);
  EXPECT_TRUE(r.collided);
  ExpectVecNear(r.normal, {1, 0, 0}, 1e-6f);
  EXPECT_NEAR(r.depth, 0.1f + 0.001f, 1e-6f);

  // Far apart in z, yet their shadows overlap by 0.2 in y.
  const CollisionResult s = Collision(UnitBox(), UnitBox({0.1f, -0.8f, 3}), true);
  EXPECT_TRUE(s.collided);
  ExpectVecNear(s.normal, {0, -1, 0}, 1e-6f);
  EXPECT_NEAR(s.depth, 0.2f + 0.001f, 1e-6f);
}

TEST(Collision, PushingOutByNormalAndDepthSeparates) {
  // Expected depths follow from the overlaps: boxes along x overlap 0.3 against 0.9 and 0.95; the
  // ball's bottom at 0.8 is under the box top at 1; the balls' centres lie sqrt(0.875) apart
  // against radii summing to 1.5; the plane boxes overlap 0.5 in x against 0.625 in y.
  struct Case {
    const char* name;
    Collider a, b;
    bool twoDimensional;
    float depth;  // without the margin
  };
  // The second collider is moved out, so it is never a Points collider (those ignore their transform).
  const std::vector<Case> cases = {
      // Overlapping by 0.9 along every axis: every face of the difference is near the origin.
      {"boxes offset diagonally", UnitBox(), UnitBox({-0.1f, -0.1f, -0.1f}), false, 0.9f},
      {"boxes offset along x", UnitBox(), UnitBox({0.7f, 0.1f, -0.05f}), false, 0.3f},
      {"box on ball", UnitBox(), Ball({0.5f, 0.5f, 1.3f}, 0.5f), false, 0.2f},
      {"tetrahedron into box", Collider::Points({{0.2f, 0.3f, 0.8f}, {1, 0, 2}, {0, 1, 2}, {0, 0, 3}}), UnitBox(),
       false, 0.2f},
      {"ball on box in the plane", UnitBox(), Ball({0.5f, -0.3f, 4}, 0.5f), true, 0.2f},
      // GJK ends with the origin on the boundary of its simplex: normals must not be turned by the origin.
      {"balls", Ball({0, 0, 0}, 1), Ball({-0.25f, 0.75f, 0.5f}, 0.5f), false, 1.5f - std::sqrt(0.875f)},
      {"boxes in the plane", UnitBox(), Collider::Box(Translate(-0.5f, 0.375f, 0.3f) * Scale(1, 1.5f, 1)), true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CollisionResult r = Collision(c.a, c.b, c.twoDimensional);
    ASSERT_TRUE(r.collided);
    EXPECT_NEAR(Length(r.normal), 1, 1e-5f);
    EXPECT_NEAR(r.depth - 0.001f, c.depth, 1e-3f);
    Collider moved = c.b;
    // The move includes the 0.001 margin on top of the true depth, so afterwards the pair is
    // strictly apart rather than left exactly touching, and Intersects must report no overlap.
    moved.transform = Translate(r.normal * r.depth) * moved.transform;
    EXPECT_FALSE(Intersects(c.a, moved, c.twoDimensional));
  }
}

}  // namespace
}  // namespace vondrel

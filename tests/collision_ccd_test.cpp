// Checks Intersects and Collision against an independent implementation (libccd's GJK and EPA, in
// float64) over seeded random pairs of boxes, spheres and point lists, in space and in the plane.
// Native only: libccd is a Linux package.
//
// The plane is compared through prisms: a shape's shadow on z = 0 extruded to a tall slab. Two such
// prisms overlap exactly when the shadows do, and their shallowest exit is in the plane. The slabs are
// placed off-centre: with the origin midway between two faces the reference's expansion fails often.
#include <ccd/ccd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "collision.hpp"

namespace vondrel {
namespace {

using V3 = std::array<double, 3>;

// Pairs nearer to touching than this are drawn again: there float32 and float64 may rightly disagree.
constexpr double CONTACT_MARGIN = 1e-5;
constexpr int PAIRS_PER_MODE = 3000;

// The reference's view of a collider: its vertices (box corners or points) or its ball, in float64.
struct Shape {
  ColliderType kind = ColliderType::Box;
  std::vector<V3> vertices;
  V3 centre = {};
  double radius = 0;
  bool prism = false;  // the shadow on z = 0, extruded from z = low to z = high
  double low = 0, high = 0;
  double inflate = 0;  // grown by a ball of this radius (for the contact margin)
};

double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

V3 shapeSupport(const Shape& shape, V3 d) {
  if (shape.prism) d[2] = 0;
  const double len = std::sqrt(dot(d, d));
  V3 out;
  if (shape.kind == ColliderType::Sphere) {
    out = shape.centre;
    if (len > 0)
      for (int k = 0; k < 3; ++k) out[k] += shape.radius * d[k] / len;
  } else {
    out = shape.vertices[0];
    double best = dot(d, out);
    for (const V3& v : shape.vertices) {
      if (dot(d, v) > best) {
        best = dot(d, v);
        out = v;
      }
    }
  }
  if (len > 0)
    for (int k = 0; k < 3; ++k) out[k] += shape.inflate * d[k] / len;
  return out;
}

void ccdSupport(const void* object, const ccd_vec3_t* dir, ccd_vec3_t* vec) {
  const Shape& shape = *static_cast<const Shape*>(object);
  const V3 d = {dir->v[0], dir->v[1], dir->v[2]};
  V3 s = shapeSupport(shape, d);
  if (shape.prism) s[2] = d[2] >= 0 ? shape.high : shape.low;
  ccdVec3Set(vec, s[0], s[1], s[2]);
}

// Any point inside the shape, for the portal method: the ball's centre or the mean of the vertices.
void ccdCentre(const void* object, ccd_vec3_t* centre) {
  const Shape& shape = *static_cast<const Shape*>(object);
  V3 c = shape.centre;
  if (shape.kind != ColliderType::Sphere) {
    c = {0, 0, 0};
    for (const V3& v : shape.vertices)
      for (int k = 0; k < 3; ++k) c[k] += v[k] / double(shape.vertices.size());
  }
  if (shape.prism) c[2] = (shape.low + shape.high) / 2;
  ccdVec3Set(centre, c[0], c[1], c[2]);
}

V3 toV3(const Vec3f& v) { return {v.x(), v.y(), v.z()}; }

// How far the Minkowski difference a - b reaches along the unit direction d (in the plane for prisms):
// the distance that moving b along d must cover to separate the shapes.
double reach(const Shape& a, const Shape& b, V3 d) {
  if (a.prism) d[2] = 0;
  const double len = std::sqrt(dot(d, d));
  if (len == 0) return std::numeric_limits<double>::infinity();  // no direction, no bound
  for (double& c : d) c /= len;
  V3 sa = shapeSupport(a, d);
  V3 sb = shapeSupport(b, {-d[0], -d[1], -d[2]});
  if (a.prism) sa[2] = sb[2] = 0;
  return dot(d, V3{sa[0] - sb[0], sa[1] - sb[1], sa[2] - sb[2]});
}

class Draw {
 public:
  explicit Draw(uint32_t seed) : engine_(seed) {}

  float Uniform(float low, float high) {
    return low + (high - low) * static_cast<float>(engine_() >> 8) * 0x1p-24f;
  }
  Vec3f InCube(float half) { return {Uniform(-half, half), Uniform(-half, half), Uniform(-half, half)}; }

  // A collider of the given kind around centre and its reference shape.
  std::pair<Collider, Shape> Make(ColliderType kind, Vec3f centre) {
    Shape shape;
    shape.kind = kind;
    if (kind == ColliderType::Sphere) {
      const float radius = Uniform(0.2f, 1.0f);
      shape.centre = {centre.x(), centre.y(), centre.z()};
      shape.radius = radius;
      return {Collider::Sphere(Translate(centre), radius), shape};
    }
    if (kind == ColliderType::Box) {
      const Vec3f axis = Normalized(InCube(1));
      const Mat4 m = Translate(centre) * Rotate(Uniform(0, 6.2832f), axis) *
                     Scale(Uniform(0.3f, 1.5f), Uniform(0.3f, 1.5f), Uniform(0.3f, 1.5f));
      for (int corner = 0; corner < 8; ++corner) {
        const double c[3] = {double(corner & 1), double((corner >> 1) & 1), double((corner >> 2) & 1)};
        V3 v;
        for (int r = 0; r < 3; ++r) {
          const float* row = &m.data[r * 4];
          v[r] = row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3];
        }
        shape.vertices.push_back(v);
      }
      return {Collider::Box(m), shape};
    }
    std::vector<Vec3f> points(4 + engine_() % 5);
    for (Vec3f& p : points) {
      p = centre + InCube(0.7f);
      shape.vertices.push_back({p.x(), p.y(), p.z()});
    }
    return {Collider::Points(points), shape};
  }

 private:
  std::mt19937 engine_;
};

struct Tally {
  int overlapping = 0;
  int converged = 0;      // our expansion settled
  int compared = 0;       // ... and the reference's answer holds together
  int redrawn = 0;        // pairs too near to touching
  double worstDepth = 0;  // largest depth difference among the compared pairs
};

void Compare(bool twoDimensional, uint32_t seed, float spread, Tally& tally) {
  Draw draw(seed);
  ccd_t ccd;
  CCD_INIT(&ccd);
  ccd.support1 = ccdSupport;
  ccd.support2 = ccdSupport;
  ccd.center1 = ccdCentre;
  ccd.center2 = ccdCentre;
  ccd.max_iterations = 1000;
  ccd.epa_tolerance = 1e-7;

  const ColliderType kinds[3] = {ColliderType::Box, ColliderType::Sphere, ColliderType::Points};
  for (int i = 0; i < PAIRS_PER_MODE; ++i) {
    const ColliderType kindA = kinds[i % 3];
    const ColliderType kindB = kinds[(i / 3) % 3];
    for (;;) {
      auto [a, shapeA] = draw.Make(kindA, draw.InCube(0.2f));
      auto [b, shapeB] = draw.Make(kindB, draw.InCube(spread));
      shapeA.prism = shapeB.prism = twoDimensional;
      // The slabs' difference spans z from -12 to 20: every exit along z is far longer than in the plane.
      shapeA.low = -7, shapeA.high = 11;
      shapeB.low = -9, shapeB.high = 5;

      ccd_real_t depth = 0;
      ccd_vec3_t dir, pos;
      const bool overlap = ccdGJKPenetration(&shapeA, &shapeB, &ccd, &depth, &dir, &pos) == 0;
      const V3 referenceDirection = {dir.v[0], dir.v[1], dir.v[2]};
      bool nearContact;
      if (overlap) {
        // The reference's depth can collapse to 0 for deep contacts (two spheres), so judge nearness
        // by how far the shapes reach along its two candidate directions: the true depth is at most that.
        ccd_real_t portalDepth = 0;
        ccd_vec3_t portalDirection;
        ccdMPRPenetration(&shapeA, &shapeB, &ccd, &portalDepth, &portalDirection, &pos);
        const V3 portal = {portalDirection.v[0], portalDirection.v[1], portalDirection.v[2]};
        nearContact =
            std::min(reach(shapeA, shapeB, referenceDirection), reach(shapeA, shapeB, portal)) < CONTACT_MARGIN;
      } else {
        Shape grown = shapeA;
        grown.inflate = CONTACT_MARGIN;
        nearContact = ccdGJKIntersect(&grown, &shapeB, &ccd) != 0;
      }
      if (nearContact) {
        ++tally.redrawn;
        continue;
      }

      SCOPED_TRACE(testing::Message() << "pair " << i << " kinds " << toString(kindA) << "/" << toString(kindB)
                                      << " reference depth " << (overlap ? depth : 0.0));
      ASSERT_EQ(Intersects(a, b, twoDimensional), overlap);
      const CollisionResult r = Collision(a, b, twoDimensional);
      ASSERT_EQ(r.collided, overlap);
      if (!overlap) {
        EXPECT_EQ(r, CollisionResult{});
        break;
      }
      ++tally.overlapping;
      if (!std::isfinite(r.depth)) break;  // our expansion did not settle within its iteration limit
      ++tally.converged;

      EXPECT_NEAR(Length(r.normal), 1, 1e-5);
      if (twoDimensional) {
        EXPECT_EQ(r.normal.z(), 0);
      }
      // Our depth carries a margin of 0.001 on top of the distance. Our normal must be an exit of that
      // depth, and no exit is shorter than the true depth, so the reach along the reference's
      // direction bounds ours from above.
      const double ours = r.depth - 0.001;
      EXPECT_NEAR(reach(shapeA, shapeB, toV3(r.normal)), ours, 1e-3);
      const double referenceReach = reach(shapeA, shapeB, referenceDirection);
      EXPECT_LE(ours, referenceReach + 1e-3);
      // The reference's own answer does not always hold together (its expansion can stop on a
      // direction that reaches further than the depth it reports): compare depths where it does.
      if (referenceReach - depth <= 1e-3) {
        ++tally.compared;
        EXPECT_NEAR(ours, depth, 1e-3);
        tally.worstDepth = std::max(tally.worstDepth, std::abs(ours - depth));
      }
      break;
    }
  }
}

void ExpectTelling(const Tally& tally) {
  // The draw must exercise both answers, and most contacts must be measured by both.
  EXPECT_GT(tally.overlapping, PAIRS_PER_MODE / 3);
  EXPECT_LT(tally.overlapping, PAIRS_PER_MODE * 2 / 3);
  EXPECT_GT(tally.converged, tally.overlapping * 3 / 4);
  EXPECT_GT(tally.compared, tally.converged * 98 / 100);
  testing::Test::RecordProperty("overlapping", tally.overlapping);
  testing::Test::RecordProperty("converged", tally.converged);
  testing::Test::RecordProperty("compared", tally.compared);
  testing::Test::RecordProperty("redrawn", tally.redrawn);
  testing::Test::RecordProperty("worstDepth", std::to_string(tally.worstDepth));
}

TEST(CollisionAgainstReference, RandomPairsInSpace) {
  Tally tally;
  Compare(false, 20240611, 1.0f, tally);
  ExpectTelling(tally);
}

TEST(CollisionAgainstReference, RandomPairsInThePlane) {
  Tally tally;
  Compare(true, 777013, 1.6f, tally);
  ExpectTelling(tally);
}

}  // namespace
}  // namespace vondrel

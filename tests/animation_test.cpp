/*
 * Tests of the animation state machine. Recorder wraps a float animation whose function returns
 * the state's current time, so each Advance shows where the clock stands and the call counter
 * shows whether the function ran. The tests drive states through NewAnimationState, Start,
 * Advance, Stop and ResetState, and read the normalised time t. They check the exact times,
 * directions, iteration counts and playing flags at iteration ends, along with the assertions
 * raised for a missing function.
 */
#include "animation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/errors.hpp"

namespace vondrel {
namespace {

// A float animation whose value is the time it saw; counts its calls.
struct Recorder {
  // Counts calls of the animation function; the tests use it to show when a state computes a value
  // and when it does not.
  int calls = 0;
  AnimationState<float> state;
  Recorder(float duration, AnimationDirection direction, int64_t iterations) {
    // The state is started at once, so the first Advance of each test already moves the clock and
    // calls the function.
    state = NewAnimationState(
        NewAnimation<float>(
            [this](const AnimationState<float>& s, float) {
              ++calls;
              return s.currentTime;
            },
            duration, direction, iterations),
        -1.0f);
    Start(state);
  }
};

TEST(Animation, NewStateStartsStoppedAtTheBeginning) {
  const auto fun = [](const AnimationState<float>&, float) { return 1.0f; };
  const auto forward = NewAnimationState(NewAnimation<float>(fun, 2, AnimationDirection::Forward, 3), 7.0f);
  EXPECT_FALSE(forward.playing);
  EXPECT_EQ(forward.currentTime, 0.0f);
  EXPECT_EQ(forward.currentDirection, 1);
  EXPECT_EQ(forward.currentIteration, 3);
  EXPECT_EQ(forward.currentValue, 7.0f);
  EXPECT_EQ(NewAnimationState(NewAnimation<float>(fun, 2, AnimationDirection::Backward, 0), 0.0f).currentDirection, -1);
  EXPECT_EQ(NewAnimationState(NewAnimation<float>(fun, 2, AnimationDirection::Alternate, 0), 0.0f).currentDirection, 1);
}

TEST(Animation, ForwardSingleIterationStopsAtTheEndAndKeepsTheTime) {
  Recorder r(2, AnimationDirection::Forward, 1);
  const float times[] = {0.5f, 1.0f, 1.5f, 2.0f};
  // Four steps of 0.5 reach exactly 2.0, the duration, and with one iteration the fourth step ends
  // the animation.
  for (float expected : times) EXPECT_EQ(Advance(r.state, 0.5f), expected);
  EXPECT_FALSE(r.state.playing);
  EXPECT_EQ(r.state.currentTime, 2.0f);
  EXPECT_EQ(t(r.state), 1.0f);
  EXPECT_EQ(r.calls, 4);  // the stopping call computes the value too
  // A stopped state returns its stored value, still 2.0, without advancing or calling the
  // function.
  EXPECT_EQ(Advance(r.state, 0.5f), 2.0f);
  EXPECT_EQ(r.calls, 4);  // a stopped state does not call the function
}

// Each row: direction, iterations, dt per call, expected (time, direction, playing) after each call.
struct Step {
  float time;
  int64_t direction;
  bool playing;
};
struct DirectionCase {
  const char* name;
  AnimationDirection direction;
  int64_t iterations;
  float duration;
  float dt;
  std::vector<Step> steps;
};

TEST(Animation, DirectionsAtTheEndOfAnIteration) {
  // Steps of 0.25 and 0.75 are exact binary fractions, so the times can be compared exactly. For
  // example, endless forward goes 0.75, then 1.5 wraps to 0.5. Backward starts at 0, so 0 - 0.25
  // wraps to 0.75 at once.
  const DirectionCase cases[] = {
      {"endless forward wraps", AnimationDirection::Forward, 0, 1, 0.75f, {{0.75f, 1, true}, {0.5f, 1, true}}},
      {"endless alternate turns", AnimationDirection::Alternate, 0, 1, 0.75f,
       {{0.75f, 1, true}, {0.0f, -1, true}, {0.75f, 1, true}}},
      {"backward wraps to the end at once", AnimationDirection::Backward, 0, 1, 0.25f,
       {{0.75f, -1, true}, {0.5f, -1, true}}},
      {"backward with one iteration stops at once", AnimationDirection::Backward, 1, 1, 0.25f,
       {{-0.25f, -1, false}}},
      {"alternate with two iterations stops on the second end", AnimationDirection::Alternate, 2, 1, 0.75f,
       {{0.75f, 1, true}, {0.0f, -1, true}, {-0.75f, -1, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r(c.duration, c.direction, c.iterations);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Advance(r.state, c.dt), c.steps[i].time);
      EXPECT_EQ(r.state.currentDirection, c.steps[i].direction);
      EXPECT_EQ(r.state.playing, c.steps[i].playing);
    }
  }
}

TEST(Animation, IterationsCountDownAndEndlessKeepsGoingBelowZero) {
  Recorder finite(1, AnimationDirection::Forward, 3);
  int ends = 0;
  // The cap of 10 keeps the loop finite if the animation never stopped.
  while (finite.state.playing && ends < 10) {
    Advance(finite.state, 1.0f);
    ++ends;
  }
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(finite.state.currentIteration, 0);

  Recorder endless(1, AnimationDirection::Forward, 0);
  for (int i = 0; i < 5; ++i) Advance(endless.state, 1.0f);
  EXPECT_TRUE(endless.state.playing);
  // Iterations 0 means endless: each of the five ends still counts down, from 0 to -5, and the
  // state keeps playing.
  EXPECT_EQ(endless.state.currentIteration, -5);
}

TEST(Animation, AlternateStepLongerThanTheDurationStaysInRange) {
  Recorder r(1, AnimationDirection::Alternate, 0);
  Advance(r.state, 0.5f);
  // These steps span several durations, so only the 0..1 bounds are checked, not exact positions.
  for (float dt : {3.0f, 2.5f, 0.1f, 7.0f, 0.3f}) {
    SCOPED_TRACE(dt);
    Advance(r.state, dt);
    EXPECT_GE(r.state.currentTime, 0.0f);
    EXPECT_LE(r.state.currentTime, 1.0f);
  }
  // Back to normal steps, the animation moves inside the range again.
  const float before = r.state.currentTime;
  Advance(r.state, 0.1f);
  EXPECT_NE(r.state.currentTime, before);
  EXPECT_GE(r.state.currentTime, 0.0f);
  EXPECT_LE(r.state.currentTime, 1.0f);
}

TEST(Animation, ZeroStepStillComputesTheValue) {
  Recorder r(1, AnimationDirection::Forward, 1);
  EXPECT_EQ(Advance(r.state, 0.0f), 0.0f);
  EXPECT_TRUE(r.state.playing);
  EXPECT_EQ(r.calls, 1);
}

TEST(Animation, NormalisedTime) {
  const auto fun = [](const AnimationState<float>&, float) { return 0.0f; };
  auto s = NewAnimationState(NewAnimation<float>(fun, 0, AnimationDirection::Forward, 0), 0.0f);
  // With duration 0 the quotient is +inf, -inf or NaN. t gives 1 for NaN and +inf and 0 for -inf;
  // otherwise it clamps time / duration, so 0.5 / 2 gives 0.25.
  const struct {
    float duration, time, expected;
  } cases[] = {
      {0, 0, 1},      // 0/0 is not a number
      {0, 0.5f, 1},   // +inf
      {0, -0.5f, 0},  // -inf
      {2, 0.5f, 0.25f},
      {2, 3, 1},
      {2, -1, 0},
      {2, std::numeric_limits<float>::quiet_NaN(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    s.animation.duration = c.duration;
    s.currentTime = c.time;
    EXPECT_EQ(t(s), c.expected);
  }
}

TEST(Animation, ConstantStateStopsAtOnceAndKeepsItsValue) {
  const Mat4 m = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  // A constant state has duration 0 and one iteration, so its first Advance stops it and returns
  // the matrix it was made with.
  auto s = NewAnimationState(m);
  EXPECT_EQ(s.animation.duration, 0.0f);
  EXPECT_EQ(s.animation.iterations, 1);
  EXPECT_EQ(s.currentValue, m);
  Start(s);
  EXPECT_EQ(Advance(s, 0.016f), m);
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(Advance(s, 0.016f), m);
}

TEST(Animation, ResetKeepsPlayingAndStartStopTouchOnlyTheFlag) {
  Recorder r(1, AnimationDirection::Backward, 2);
  // Backward from time 0, the first 0.25 step already reaches an end, taking the iteration count
  // from 2 to 1.
  Advance(r.state, 0.25f);
  EXPECT_EQ(r.state.currentIteration, 1);
  // ResetState restores time, direction, iteration count and value, but leaves playing as it was.
  ResetState(r.state, 5.0f);
  EXPECT_TRUE(r.state.playing);
  EXPECT_EQ(r.state.currentTime, 0.0f);
  EXPECT_EQ(r.state.currentDirection, -1);
  EXPECT_EQ(r.state.currentIteration, 2);
  EXPECT_EQ(r.state.currentValue, 5.0f);

  Stop(r.state);
  EXPECT_FALSE(r.state.playing);
  EXPECT_EQ(Advance(r.state, 0.25f), 5.0f);
  Start(r.state);
  EXPECT_EQ(r.state.currentTime, 0.0f);
  EXPECT_EQ(r.state.currentValue, 5.0f);
}

TEST(Animation, CopiesShareTheClosure) {
  int calls = 0;
  const auto a = NewAnimation<float>(
      [&calls](const AnimationState<float>&, float) { return static_cast<float>(++calls); }, 10,
      AnimationDirection::Forward, 0);
  auto s1 = NewAnimationState(a, 0.0f);
  // The copy shares the closure and with it the captured counter, so the second Advance sees 2.
  auto s2 = s1;
  Start(s1);
  Start(s2);
  EXPECT_EQ(Advance(s1, 1), 1.0f);
  EXPECT_EQ(Advance(s2, 1), 2.0f);
}

TEST(Animation, NilFunctionAssertions) {
  try {
    NewAnimation<float>(nullptr, 1, AnimationDirection::Forward, 0);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "AssertionDefect");
    EXPECT_EQ(e.message(), "animation(123, 3) `\nnot (fun == nil)` Animation function cannot be nil");
  }
  // A state built field by field has no function, so Advance raises an assertion instead of
  // calling it.
  AnimationState<float> bare;  // a record made field by field, without a function
  bare.animation.duration = 1;
  bare.playing = true;
  try {
    Advance(bare, 0.1f);
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), "AssertionDefect");
    EXPECT_EQ(e.message(),
              "animation(173, 5) `\nnot (state.animation.animationFunction == nil)` Animation func cannot be nil");
  }
}

}  // namespace
}  // namespace vondrel

// Value animations: an Animation describes how a value follows time (value function, duration,
// direction, iteration count); an AnimationState runs one, advanced by the frame time. Generic over
// the value type; the program animates Mat4 transforms. Knows nothing of scenes or the GPU.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "core/matrix.hpp"

namespace vondrel {

enum class AnimationDirection : uint8_t {
  Forward = 0,    // towards the duration, wraps to the start
  Backward = 1,   // towards 0, wraps to the end
  Alternate = 2,  // turns round at either end
};

template <class T>
struct AnimationState;

// The value function gets the state already moved by this call's dt, and dt itself (seconds).
template <class T>
using AnimationFunction = std::function<T(const AnimationState<T>&, float)>;

template <class T>
struct Animation {
  // Shared, so every copy of the description (and every state) calls the one closure with its
  // captured data, as the closures of the game expect.
  std::shared_ptr<const AnimationFunction<T>> animationFunction;
  float duration = 0;  // seconds per iteration
  AnimationDirection direction = AnimationDirection::Forward;
  int64_t iterations = 0;  // 0: endless
};

template <class T>
struct AnimationState {
  Animation<T> animation;
  float currentTime = 0;  // seconds within the current iteration
  bool playing = false;
  int64_t currentDirection = 1;  // +1 or -1
  int64_t currentIteration = 0;  // iterations still to run, counting down
  T currentValue{};
};

// >>assertion texts (one place, shared by every instantiation)
[[noreturn]] void RaiseAnimationFunctionNil();
[[noreturn]] void RaiseAnimationStateFunctionNil();

template <class T>
Animation<T> NewAnimation(AnimationFunction<T> fun, float duration, AnimationDirection direction,
                          int64_t iterations) {
  if (!fun) RaiseAnimationFunctionNil();
  Animation<T> a;
  a.animationFunction = std::make_shared<const AnimationFunction<T>>(std::move(fun));
  a.duration = duration;
  a.direction = direction;
  a.iterations = iterations;
  return a;
}

namespace detail {
inline int64_t startDirection(AnimationDirection d) { return d == AnimationDirection::Backward ? -1 : 1; }
}  // namespace detail

template <class T>
AnimationState<T> NewAnimationState(const Animation<T>& animation, T initial) {
  AnimationState<T> s;
  s.animation = animation;
  s.currentTime = 0;
  s.playing = false;
  s.currentDirection = detail::startDirection(animation.direction);
  s.currentIteration = animation.iterations;
  s.currentValue = std::move(initial);
  return s;
}

// A state that holds one value: its animation returns the value whatever the time, lasts 0
// seconds and runs once, so the first Advance after Start stops it.
template <class T>
AnimationState<T> NewAnimationState(T value) {
  auto fun = [value](const AnimationState<T>&, float) { return value; };
  return NewAnimationState(NewAnimation<T>(fun, 0.0f, AnimationDirection::Forward, 1), value);
}

template <class T>
void Start(AnimationState<T>& state) { state.playing = true; }

template <class T>
void Stop(AnimationState<T>& state) { state.playing = false; }

template <class T>
void ResetState(AnimationState<T>& state, T initial) {
  state.currentTime = 0;
  state.currentValue = std::move(initial);
  state.currentDirection = detail::startDirection(state.animation.direction);
  state.currentIteration = state.animation.iterations;
}

// Normalised time currentTime / duration in 0..1; a quotient that is not a number counts as 1.
template <class T>
float t(const AnimationState<T>& state) {
  const float q = state.currentTime / state.animation.duration;
  if (!(q <= 1.0f)) return 1.0f;  // above 1 or NaN
  if (q <= 0.0f) return 0.0f;
  return q;
}

template <class T>
const T& Advance(AnimationState<T>& state, float dt) {
  if (!state.playing) return state.currentValue;
  const Animation<T>& a = state.animation;
  state.currentTime += static_cast<float>(state.currentDirection) * dt;
  const bool inRange = 0.0f <= state.currentTime && state.currentTime < a.duration;
  if (!inRange) {
    state.currentIteration -= 1;
    if (state.currentIteration <= 0 && a.iterations != 0) {
      state.playing = false;  // last iteration of a finite animation: the time stays where it is
    } else {
      switch (a.direction) {
        case AnimationDirection::Forward:
          state.currentTime -= a.duration;
          break;
        case AnimationDirection::Backward:
          state.currentTime += a.duration;
          break;
        case AnimationDirection::Alternate:
          state.currentDirection = -state.currentDirection;
          state.currentTime += 2.0f * static_cast<float>(state.currentDirection) * dt;
          // Reflecting once is not enough when dt exceeds the duration: the time would stay
          // outside the range and turn round on every later call. Keep it inside.
          if (state.currentTime > a.duration) state.currentTime = a.duration;
          if (state.currentTime < 0.0f) state.currentTime = 0.0f;
          break;
      }
    }
  }
  if (!a.animationFunction || !*a.animationFunction) RaiseAnimationStateFunctionNil();
  state.currentValue = (*a.animationFunction)(state, dt);
  return state.currentValue;
}

extern template struct Animation<Mat4>;
extern template struct AnimationState<Mat4>;

}  // namespace vondrel

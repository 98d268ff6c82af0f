// Value animations: the assertion texts and the instantiation for Mat4 transforms.
#include "animation.hpp"

#include "core/errors.hpp"

namespace vondrel {

void RaiseAnimationFunctionNil() {
  RaiseAssertion({"animation", 123, 3}, "\nnot (fun == nil)", "Animation function cannot be nil");
}

void RaiseAnimationStateFunctionNil() {
  RaiseAssertion({"animation", 173, 5}, "\nnot (state.animation.animationFunction == nil)",
                 "Animation func cannot be nil");
}

template struct Animation<Mat4>;
template struct AnimationState<Mat4>;

}  // namespace vondrel

// Whether the test binary runs under AddressSanitizer, whose checked accesses and guarded allocator
// make measured work several times slower than in the build a budget is for.
#pragma once

namespace vondrel::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
inline constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

}  // namespace vondrel::test

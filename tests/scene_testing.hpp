// Helpers shared by the scene-model tests: checking a raised error's kind and exact message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "core/errors.hpp"

namespace vondrel::testing {

// Runs f and expects it to raise an Error of the kind with exactly the message.
template <class F>
void ExpectError(F&& f, const std::string& kindName, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "nothing raised; expected " << kindName << ": " << message;
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), kindName);
    EXPECT_EQ(e.message(), message);
  }
}

template <class F>
void ExpectAssertion(F&& f, const std::string& message) {
  ExpectError(std::forward<F>(f), "AssertionDefect", message);
}

}  // namespace vondrel::testing

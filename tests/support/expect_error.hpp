// ExpectError: runs a body and checks that it raises the engine's error of one kind and message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "core/errors.hpp"

namespace vondrel::test {

template <class Body>
void ExpectError(Body&& body, std::string_view kindName, std::string_view message) {
  try {
    body();
    ADD_FAILURE() << "nothing raised, expected [" << kindName << "] " << message;
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), kindName);
    EXPECT_EQ(e.message(), message);
  }
}

template <class Body>
void ExpectAssertion(Body&& body, std::string_view message) {
  ExpectError(std::forward<Body>(body), "AssertionDefect", message);
}

}  // namespace vondrel::test

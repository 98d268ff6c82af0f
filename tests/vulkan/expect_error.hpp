// Test helper: runs a body that must raise vondrel::Error of one kind with one exact message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/errors.hpp"

namespace vondrel::test {

template <class Body>
void ExpectError(Body body, std::string_view kindName, std::string_view message) {
  try {
    body();
    ADD_FAILURE() << "no error raised, expected: " << message;
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), kindName);
    EXPECT_EQ(e.message(), message);
  }
}

}  // namespace vondrel::test

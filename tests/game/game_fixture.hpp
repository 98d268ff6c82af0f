// The base of the game's tests: every test starts from a fresh game state (game_state.hpp).
#pragma once

#include <gtest/gtest.h>

#include "game_state.hpp"

namespace quorvath::test {

class GameTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameState(); }
};

}  // namespace quorvath::test

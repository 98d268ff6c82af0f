// The program: initQuorvath starts the engine and runs the game's `main`, which sets everything up and
// then runs one iteration of its loop per frame (input, time, the current screen, camera shake, fade
// and screen change, background dust, drawing) until the window is closed or the exit screen is
// reached. Main thread only.
#pragma once

namespace quorvath {

// The whole program: module start-up, the engine, `main`, and the engine's shutdown (the sound stops)
// on the way out, a normal end or an error's. The exit code: 0, or 1 after the error report of an
// error that reached the top.
int initQuorvath();

// Set-up and the frame loop; returns when the window was closed or the exit screen reached.
void main();

}  // namespace quorvath

// Test support for tests that need an X display (windows, swapchains): a private Xvfb on a free display
// number, and a way to run an X tool (xdotool, xwininfo) against it without a shell.
//
// On Linux each Xvfb gets its own 0700 XDG_RUNTIME_DIR; it is ended by its pid (and dies with the
// test process if that is killed). In the Windows build under Wine (xvfb_wine.cpp) the display is the
// one scripts/test-windows started, and the X tools run as Unix programs through /bin/sh.
// There is no window manager on the display.
#pragma once

#include <string>
#include <vector>

namespace vondrel::test {

// A running Xvfb. While it lives, DISPLAY and XDG_RUNTIME_DIR of this process (and of the programs it
// starts) point at it; the destructor ends the server and restores both variables.
class Xvfb {
 public:
  struct Options {
    int width = 1280;
    int height = 720;
    int depth = 24;
    double startTimeout = 20.0;  // seconds to wait for the server to name its display
  };

  Xvfb() : Xvfb(Options{}) {}
  explicit Xvfb(Options options);
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // False when the server could not be started; error() then says why.
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }  // e.g. ":3"
  const std::string& runtimeDir() const { return runtimeDir_; }
  int width() const { return options_.width; }
  int height() const { return options_.height; }

 private:
  void start();
  void restoreEnvironment();

  Options options_;
  int pid_ = -1;
  std::string error_;
  std::string display_;
  std::string runtimeDir_;
  bool hadDisplay_ = false, hadRuntimeDir_ = false;
  std::string oldDisplay_, oldRuntimeDir_;
};

// The result of a program run by RunTool.
struct ToolResult {
  int exitCode = -1;   // -1 when the program could not be started, was killed or timed out
  std::string output;  // its standard output (standard error is discarded)
};

// Runs argv[0] (searched in PATH) with the given arguments, no shell involved, and waits for it at
// most timeout seconds (then kills it by its pid).
ToolResult RunTool(const std::vector<std::string>& argv, double timeout = 30.0);

// Whether a program of that name is found in PATH.
bool HaveTool(const std::string& name);

}  // namespace vondrel::test

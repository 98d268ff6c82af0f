// A private Xvfb for tests, and running X tools without a shell. See xvfb.hpp.
#include "support/xvfb.hpp"

#include <fcntl.h>     // Required for: open
#include <poll.h>      // Required for: poll
#include <signal.h>    // Required for: kill, SIGTERM, SIGKILL
#include <stdlib.h>    // Required for: mkdtemp, setenv, unsetenv
#include <sys/prctl.h> // Required for: prctl(PR_SET_PDEATHSIG)
#include <sys/wait.h>  // Required for: waitpid
#include <unistd.h>    // Required for: fork, execvp, pipe2, dup2

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace vondrel::test {

namespace {

using Clock = std::chrono::steady_clock;

// Negative once the deadline has passed; callers treat zero or less as expired.
double secondsLeft(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// Waits for the child to end, at most timeout seconds; kills it by its pid when it does not.
// Returns its exit code, or -1 when it was killed or ended by a signal.
int reapChild(int pid, double timeout, int firstSignal) {
  // Sends firstSignal before waiting; zero skips it, which is how RunTool lets a tool end on its
  // own.
  if (firstSignal != 0) kill(pid, firstSignal);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  int status = 0;
  while (true) {
    // Polls without blocking every 5 ms so that the deadline holds; an interrupted waitpid is
    // retried.
    int r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Any other waitpid failure, such as a pid that is not a child of this process, gives -1
    // without a kill.
    if (r < 0 && errno != EINTR) return -1;
    if (secondsLeft(deadline) <= 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // After the timeout the child is killed outright and reaped with a blocking wait, retried on
  // EINTR, so that no zombie remains.
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

// In a freshly forked child: end with the test process, and keep the terminal quiet.
void prepareChild(int parent) {
  // The kernel kills this child when its parent thread ends; the ppid check covers a parent that
  // died before the request took effect.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  // Standard input and error go to /dev/null; standard output is left to the caller, which start
  // points at /dev/null and RunTool at its pipe.
  int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    dup2(null, 2);
  }
}

// Pointers into the strings of argv with a null at the end, as execvp takes them; they stay valid
// only while argv lives unchanged.
std::vector<char*> argvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// With present false the variable is unset, so a variable that was absent before ends up absent
// again.
void setVariable(const char* name, const std::string& value, bool present) {
  if (present)
    setenv(name, value.c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

// >>Xvfb

Xvfb::Xvfb(Options options) : options_(options) {
  // Records DISPLAY and XDG_RUNTIME_DIR before start overwrites them, so the destructor can
  // restore both, including their absence.
  if (const char* d = getenv("DISPLAY")) hadDisplay_ = true, oldDisplay_ = d;
  if (const char* r = getenv("XDG_RUNTIME_DIR")) hadRuntimeDir_ = true, oldRuntimeDir_ = r;
  start();
}

Xvfb::~Xvfb() {
  // Asks Xvfb to end with SIGTERM and gives it 5 seconds before SIGKILL.
  if (pid_ > 0) reapChild(pid_, 5.0, SIGTERM);
  pid_ = -1;
  // Errors are ignored here; the path is empty only when mkdtemp failed.
  if (!runtimeDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(runtimeDir_, ec);
  }
  // Also runs when start failed, where it just writes back the values that were already there.
  restoreEnvironment();
}

void Xvfb::restoreEnvironment() {
  setVariable("DISPLAY", oldDisplay_, hadDisplay_);
  setVariable("XDG_RUNTIME_DIR", oldRuntimeDir_, hadRuntimeDir_);
}

void Xvfb::start() {
  char dirTemplate[] = "/tmp/vondrel-xvfb-XXXXXX";  // mkdtemp makes it 0700
  if (mkdtemp(dirTemplate) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  runtimeDir_ = dirTemplate;

  // A fixed display number collides with parallel runs: Xvfb picks a free one and writes it to fd 3.
  std::string screen = std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x" +
                       std::to_string(options_.depth);
  // -displayfd 3 makes Xvfb write the display number it chose, followed by a newline, to fd 3;
  // -nolisten tcp keeps it local and -noreset keeps it up when its last client leaves.
  std::vector<std::string> argv = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  auto args = argvPointers(argv);

  int fds[2];
  // Both ends are close-on-exec so neither leaks into this or any later child; the child clears
  // the flag on fd 3 alone.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // The pid is taken before fork so that the child can tell whether its parent has already ended.
  int parent = getpid();
  int pid = fork();
  if (pid < 0) {
    error_ = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (pid == 0) {
    prepareChild(parent);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) dup2(null, 1);
    // When pipe2 already gave fd 3, dup2 would do nothing and leave close-on-exec set, so the flag
    // is cleared directly.
    if (fds[1] == 3)
      fcntl(3, F_SETFD, 0);
    else
      dup2(fds[1], 3);  // the copy does not inherit close-on-exec
    execvp(args[0], args.data());
    _exit(127);
  }
  // The parent closes its write end, so a read of zero bytes means Xvfb ended or closed fd 3.
  close(fds[1]);
  pid_ = pid;

  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(options_.startTimeout));
  std::string text;
  // Reads until the first newline because the number can arrive in pieces; e.g. the text "99\n"
  // gives the display :99.
  while (text.find('\n') == std::string::npos) {
    double left = secondsLeft(deadline);
    if (left <= 0) {
      error_ = "Xvfb did not name its display in time";
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // The timeout is the remaining time in milliseconds plus one, so it never rounds down to a
    // zero-length poll.
    int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (r < 0 && errno == EINTR) continue;
    // A timeout goes back to the deadline check, and any other poll error is retried the same way.
    if (r <= 0) continue;
    char buf[64];
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_ = "Xvfb ended before it named its display (is it installed?)";
      break;
    }
    text.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  // On any failure the server is stopped with 2 seconds' grace, and pid_ is cleared so that the
  // destructor does not reap it again.
  if (!error_.empty()) {
    reapChild(pid_, 2.0, SIGTERM);
    pid_ = -1;
    return;
  }
  display_ = ":" + text.substr(0, text.find('\n'));
  // Only a successful start points DISPLAY and XDG_RUNTIME_DIR at the new server, for this process
  // and every child it starts later.
  setenv("DISPLAY", display_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
}

// >>tools

ToolResult RunTool(const std::vector<std::string>& argv, double timeout) {
  ToolResult result;
  // An empty argv, a failed pipe or a failed fork returns the default ToolResult without running
  // anything.
  if (argv.empty()) return result;
  auto args = argvPointers(argv);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return result;
  int parent = getpid();
  int pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return result;
  }
  if (pid == 0) {
    prepareChild(parent);
    // The tool's standard output goes to the pipe, and prepareChild has already sent its standard
    // error to /dev/null.
    dup2(fds[1], 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  while (true) {
    double left = secondsLeft(deadline);
    // Output is read until end of file or the deadline; a tool that keeps its output open past the
    // deadline is cut off there.
    if (left <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left * 1000) + 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    char buf[4096];
    ssize_t got = read(fds[0], buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.output.append(buf, static_cast<size_t>(got));
  }
  close(fds[0]);
  // The time left bounds the wait; with none left, the child is checked once and killed with
  // SIGKILL if it is still running.
  result.exitCode = reapChild(pid, std::max(secondsLeft(deadline), 0.0), 0);
  return result;
}

bool HaveTool(const std::string& name) {
  const char* path = getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  size_t start = 0;
  // Splits PATH at ':'; the <= bound also visits the empty entry after a trailing colon, and empty
  // entries are skipped rather than taken as the current folder.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    // Only an entry that access reports executable for the real user counts.
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace vondrel::test

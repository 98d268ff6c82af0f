// The Windows build's side of xvfb.hpp, for test runs under Wine: the display is the one the test
// script started (Wine passes DISPLAY on), and X tools are Unix programs, which Wine starts but
// cannot wait for. So RunTool runs them through /bin/sh, which writes the output and the exit code
// into files of the private XDG_RUNTIME_DIR that this side polls for.
//
// On Windows itself there is no display to drive: running() is false.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/xvfb.hpp"

namespace vondrel::test {

namespace {

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// A Unix path as Wine's drive Z: sees it.
std::string windowsPath(const std::string& unixPath) {
  std::string path = "Z:" + unixPath;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string shellQuoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Xvfb::Xvfb(Options options) : options_(options) { start(); }

Xvfb::~Xvfb() = default;

void Xvfb::start() {
  display_ = environment("DISPLAY");
  runtimeDir_ = environment("XDG_RUNTIME_DIR");
  if (!underWine())
    error_ = "no X display to drive outside Wine";
  else if (display_.empty() || runtimeDir_.empty())
    error_ = "the Wine run has no DISPLAY or XDG_RUNTIME_DIR (scripts/test-windows sets both)";
  else
    pid_ = 1;  // the script's server; not ours to end
}

void Xvfb::restoreEnvironment() {}

ToolResult RunTool(const std::vector<std::string>& argv, double timeout) {
  ToolResult result;
  std::string runtimeDir = environment("XDG_RUNTIME_DIR");
  if (argv.empty() || runtimeDir.empty() || !underWine()) return result;

  static int counter = 0;
  std::string base = runtimeDir + "/tool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  std::string command = "timeout " + std::to_string(static_cast<int>(timeout)) + " ";
  for (const auto& word : argv) command += shellQuoted(word) + " ";
  // The exit code is written last, and renamed into place, so a present file is a complete one.
  command += ">" + base + ".out 2>/dev/null; echo $? >" + base + ".tmp; mv " + base + ".tmp " + base + ".rc";
  std::wstring line = L"/bin/sh -c \"";
  for (char c : command) line += static_cast<wchar_t>(static_cast<unsigned char>(c));
  line += L"\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return result;
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);

  std::string rcPath = windowsPath(base + ".rc");
  std::string outPath = windowsPath(base + ".out");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout + 5);
  while (GetFileAttributesA(rcPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (std::chrono::steady_clock::now() > deadline) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.output = readFile(outPath);
  int code = std::atoi(readFile(rcPath).c_str());
  result.exitCode = code == 124 ? -1 : code;  // timeout's answer for a program it had to end
  DeleteFileA(rcPath.c_str());
  DeleteFileA(outPath.c_str());
  return result;
}

bool HaveTool(const std::string& name) { return RunTool({"sh", "-c", "command -v " + name}).exitCode == 0; }

}  // namespace vondrel::test

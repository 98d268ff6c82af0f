// Test helper: runs a body with the console log handler writing into a temporary file and returns
// what was written.
#pragma once

#include <cstdio>
#include <string>

#include "core/log.hpp"

namespace vondrel::test {

template <class Body>
std::string CaptureLog(LogLevel filter, Body body) {
  std::FILE* f = std::tmpfile();
  LogLevel before = LogFilter();
  SetLogFilter(filter);
  AddConsoleLogger(f);
  body();
  RemoveConsoleLogger();
  SetLogFilter(before);
  std::string out;
  std::rewind(f);
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace vondrel::test

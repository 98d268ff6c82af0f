// The few operating-system services the core facilities need and the C++ library does not give:
// one implementation per platform (os_linux.cpp, os_windows.cpp), nothing else in core touches the OS.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace vondrel::os {

// Shows the final error report: a message box (OK button, default caption) on Windows, standard
// error on Linux.
void ShowFatalReport(std::string_view text);

// Fills buf with bytes from the system's cryptographic source; raises "OSError" when it fails.
void CryptoRandomBytes(void* buf, size_t size);

// The full path of the running executable.
std::filesystem::path ExecutablePath();

// The user's application-data directory: APPDATA on Windows; $XDG_DATA_HOME, else $HOME/.local/share,
// on Linux. Empty when the environment names none.
std::filesystem::path AppDataDir();

}  // namespace vondrel::os

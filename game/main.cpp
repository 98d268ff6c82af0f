// The entry of the executable. On Windows it is a GUI program (no console window), so the entry is
// WinMain; the program reads no command line on either system.
#include "game/quorvath.hpp"

#ifdef _WIN32
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return quorvath::initQuorvath(); }
#else
int main() { return quorvath::initQuorvath(); }
#endif

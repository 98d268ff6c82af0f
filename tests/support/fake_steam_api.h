/* A stand-in for the Steam client library in the tests: the seven entry points the engine resolves,
   which record how they were called and answer as the test configured them, plus two control
   functions. Built as C, so the shared library needs no C++ runtime. The variant built with
   FAKE_STEAM_INCOMPLETE lacks "SteamAPI_ISteamUserStats_ClearAchievement". */
#ifndef FAKE_STEAM_API_H
#define FAKE_STEAM_API_H

#define FAKE_STEAM_MESSAGE_SIZE 1024

typedef struct FakeSteamRecord {
  int initCalls;
  int initBuffersZeroed; /* init calls whose 1024-byte buffer arrived all zero */
  int shutdownCalls;
  int userStatsCalls;
  int requestCalls;
  int requestsOnOwnInterface; /* calls given the interface that SteamAPI_SteamUserStats_v012 returned */
  int clearCalls;
  int setCalls;
  int storeCalls;
  char lastAchievement[64];
} FakeSteamRecord;

/* Clears the record and sets the answers: the init result, the message written into the buffer (none
   when null; fillBuffer writes 1024 'x' without a terminator instead) and the statistics answer. */
typedef void (*FakeSteamConfigureProc)(int initResult, const char* message, int fillBuffer, int statsAnswer);
typedef const FakeSteamRecord* (*FakeSteamRecordProc)(void);

#endif

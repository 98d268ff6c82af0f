/* The test stand-in for the Steam client library; see fake_steam_api.h. */
#include "fake_steam_api.h"

#include <stdbool.h>
#include <string.h>

#ifdef _WIN32
#define EXPORT __declspec(dllexport)
#else
#define EXPORT __attribute__((visibility("default")))
#endif

/* These stay the same across calls until the next FakeSteam_Configure clears the record and
   replaces every answer. */
static FakeSteamRecord record;
static int initResult;
static char message[FAKE_STEAM_MESSAGE_SIZE];
static int hasMessage;
static int fillBuffer;
static bool statsAnswer = true;
static int userStatsObject; /* its address is the interface pointer */

EXPORT void FakeSteam_Configure(int result, const char* text, int fill, int stats) {
  memset(&record, 0, sizeof record);
  initResult = result;
  hasMessage = text != NULL;
  if (hasMessage) {
    /* Copies at most 1023 bytes and then terminates, so a longer text is cut short rather than
       overrunning the message buffer. */
    strncpy(message, text, sizeof message - 1);
    message[sizeof message - 1] = '\0';
  }
  fillBuffer = fill;
  statsAnswer = stats != 0;
}

EXPORT const FakeSteamRecord* FakeSteam_Record(void) { return &record; }

EXPORT int SteamAPI_InitFlat(char* buffer) {
  /* A call counts as zeroed only if all 1024 bytes of the caller's buffer are zero on arrival; it
     reads that many bytes whatever the buffer's size. */
  int zeroed = 1;
  for (int i = 0; i < FAKE_STEAM_MESSAGE_SIZE; ++i)
    if (buffer[i] != 0) zeroed = 0;
  record.initCalls++;
  record.initBuffersZeroed += zeroed;
  /* fillBuffer takes precedence over a message; with neither, the buffer is left as it came. */
  if (fillBuffer)
    memset(buffer, 'x', FAKE_STEAM_MESSAGE_SIZE);
  else if (hasMessage)
    strcpy(buffer, message);
  return initResult;
}

EXPORT void SteamAPI_Shutdown(void) { record.shutdownCalls++; }

EXPORT void* SteamAPI_SteamUserStats_v012(void) {
  record.userStatsCalls++;
  return &userStatsObject;
}

EXPORT bool SteamAPI_ISteamUserStats_RequestCurrentStats(void* self) {
  record.requestCalls++;
  /* Adds one only when self is the address that SteamAPI_SteamUserStats_v012 hands out. */
  record.requestsOnOwnInterface += self == &userStatsObject;
  return statsAnswer;
}

#ifndef FAKE_STEAM_INCOMPLETE
EXPORT bool SteamAPI_ISteamUserStats_ClearAchievement(void* self, const char* name) {
  (void)self;
  (void)name;
  record.clearCalls++;
  return true;
}
#endif

EXPORT bool SteamAPI_ISteamUserStats_SetAchievement(void* self, const char* name) {
  (void)self;
  record.setCalls++;
  /* Keeps at most 63 characters; the last byte is never written, so it stays the zero that static
     storage or FakeSteam_Configure left. */
  strncpy(record.lastAchievement, name, sizeof record.lastAchievement - 1);
  return true;
}

EXPORT bool SteamAPI_ISteamUserStats_StoreStats(void* self) {
  (void)self;
  record.storeCalls++;
  return true;
}

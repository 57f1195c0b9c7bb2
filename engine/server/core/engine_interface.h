#pragma once
// The engine's C interface: the four entries the application calls.
//
//   tvo_init              starts the engine from the configuration text
//   tvo_processXMLBuffer  answers one XML request with one XML reply
//   tvo_freeMem           releases a reply
//   tvo_terminate         stops the engine
//
// A reply is UTF-8 XML ending in a NUL byte, and its length counts the NUL;
// it belongs to the caller, who hands it back to tvo_freeMem once. When a
// call fails nothing is handed out. Requests may run on several threads at
// once; tvo_init and tvo_terminate wait for the requests under way and hold
// new ones back while they run, and a request after tvo_terminate answers
// kTvoNotStarted.

#define TVO_ENGINE_EXPORT __attribute__((visibility("default")))

class IBGlossaryInstallationController;

// Result codes.
inline constexpr int kTvoOk = 0;
inline constexpr int kTvoTerminateFailed = 1;    // tvo_terminate: the engine did not stop cleanly
inline constexpr int kTvoNotStarted = 5;         // no engine, or not started
inline constexpr int kTvoBadConfiguration = 6;   // the configuration text does not parse
inline constexpr int kTvoBadNamesSchema = 7;     // the built-in names schema does not parse
inline constexpr int kTvoStartFailed = 8;        // the engine refused to start
inline constexpr int kTvoEmptyRequest = 9;       // tvo_processXMLBuffer: an empty request
inline constexpr int kTvoBadRequest = 10;        // not XML, or XML that does not parse
inline constexpr int kTvoRequestFailed = 11;     // the engine failed the request
inline constexpr int kTvoNoReply = 12;           // no reply, or one that cannot be written

extern "C" {
TVO_ENGINE_EXPORT int tvo_init(const char* configuration, IBGlossaryInstallationController* controller);
TVO_ENGINE_EXPORT int tvo_processXMLBuffer(const char* request, char** reply, int* length);
TVO_ENGINE_EXPORT void tvo_freeMem(char* reply);
TVO_ENGINE_EXPORT int tvo_terminate();
}

#pragma once

#include <string_view>

namespace zarrikon {

// The model lock's rules (ModelLock.h) checked where they are most easily
// broken: a write to stderr, which may be a pipe nobody reads, and a Qt
// event post, which allocates and wakes another thread. Each such place
// calls expectModelLockFree(); with the checks on, a thread that holds any
// model lock there stops the program with a line naming what it did.
//
// On in Debug builds (and so the sanitizer builds), and wherever
// ZARRIKON_LOCK_CHECKS=1 is in the environment (every test suite); off
// otherwise, where they cost one test of a flag.
namespace lockRules {
bool checking();
void setChecking(bool on);
}  // namespace lockRules

// Stops the program when the checks are on and the calling thread holds a
// model lock; `what` names the forbidden act ("a stderr write").
void expectModelLockFree(const char* what);

// The program's one way to stderr: `text` as it stands, or one line
// "zarrikon: <message>". Never under the model's lock.
void writeStderr(std::string_view text);
void writeStderrLine(std::string_view message);

}  // namespace zarrikon

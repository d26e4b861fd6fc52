// Linked into every test suite: the lock rules' checks run in the tests
// whatever the build type, so that a suite that breaks a rule stops there.

#include "clock/LockRules.h"

namespace {

const bool lockChecksOn = [] {
  zarrikon::lockRules::setChecking(true);
  return true;
}();

}  // namespace

#pragma once

#include <utility>

#include "core/BandPlan.h"

namespace zarrikon::testing {

// Puts a band plan in force for one test and the built-in one back after it,
// so that no other test in the same program meets it.
class PlanInForce {
 public:
  explicit PlanInForce(TransmitPlan plan) { putInForce(std::move(plan)); }
  ~PlanInForce() { putInForce(TransmitPlan::builtIn()); }
  PlanInForce(const PlanInForce&) = delete;
  PlanInForce& operator=(const PlanInForce&) = delete;
};

}  // namespace zarrikon::testing

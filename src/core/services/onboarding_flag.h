#pragma once

#include "core/async/task.h"

namespace pm {

// The onboarding keys of the `settings` box (in the app's store); holds no state of its own.
class OnboardingFlag {
 public:
  OnboardingFlag() = delete;

  static bool seen();          // seenOnboarding, false when absent
  static bool accountIsNew();  // accountIsNew, false when absent

  static Task<> markSeen();                  // seenOnboarding = true
  static Task<> markAccountIsNew();          // accountIsNew = true
  static Task<> markAccountIsNewConsumed();  // deletes accountIsNew
  // Deletes the four seen-keys in one operation, then sets accountIsNew.
  static Task<> reset();
};

}  // namespace pm

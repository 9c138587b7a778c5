#pragma once

#include "core/domain/focus_mode.h"
#include "features/home/domain/category_parts.h"
#include "features/home/domain/category_settings.h"
#include "features/home/domain/time_window.h"

#include <QList>

#include <functional>

namespace pm {

// The onboarding's pages, in the order they are shown. A new account sees all of them, anyone else
// the pages from `rules` on.
enum class OnboardingPage { intro, mode, studyTarget, studyPlan, rules, counts, focus, location, tracker };

// The daily study target's stepper bounds.
inline constexpr int kOnboardingStudyMin = 30;
inline constexpr int kOnboardingStudyMax = 600;

// The work windows proposed when the record has none: 08:30-12:30, 14:00-16:00, 16:30-19:30.
QList<TimeWindow> defaultWorkWindows();

// The choices the onboarding holds until its last page is left. The sleep, sport and screen-time values
// are the category set-up's own.
struct OnboardingValues {
  FocusMode mode = FocusMode::blocus;
  int studyDailyMin = 120;
  QList<TimeWindow> workWindows;
  bool stEnabled = false;
  SetupValues setup;

  // The starting values: the record's stored targets, blocus for a new account.
  static OnboardingValues from(const CategorySettings& settings, bool accountIsNew);
};

// The pages shown for an account.
QList<OnboardingPage> onboardingPages(bool accountIsNew);
// One flag per page: whether moving forward onto it passes it over. The mode decides only the study
// target (skipped unless blocus) and the study plan (skipped in holidays).
QList<bool> onboardingSkipFlags(bool accountIsNew, FocusMode mode);

// The change of the stored settings when the onboarding ends: the new account's targets (sleep,
// sport and the study target written back as stored values, the sleep target recomputed) and, for
// everyone, screen time. Every other field keeps its value.
std::function<void(CategorySettings&)> onboardingChange(const OnboardingValues& values, bool accountIsNew);

}  // namespace pm

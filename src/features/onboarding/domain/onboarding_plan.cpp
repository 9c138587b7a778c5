#include "features/onboarding/domain/onboarding_plan.h"

namespace pm {

QList<TimeWindow> defaultWorkWindows() {
  return {TimeWindow{510, 750}, TimeWindow{840, 960}, TimeWindow{990, 1170}};
}

OnboardingValues OnboardingValues::from(const CategorySettings& settings, bool accountIsNew) {
  OnboardingValues v;
  v.mode = accountIsNew ? FocusMode::blocus : settings.focusMode();
  v.studyDailyMin = settings.studyDailyTargetMinutes;
  v.workWindows = TimeWindow::decodeList(settings.workWindows);
  if (v.workWindows.isEmpty()) v.workWindows = defaultWorkWindows();
  v.stEnabled = settings.screenTimeEnabled;
  v.setup = SetupValues::from(settings);
  return v;
}

QList<OnboardingPage> onboardingPages(bool accountIsNew) {
  QList<OnboardingPage> pages;
  if (accountIsNew)
    pages << OnboardingPage::intro << OnboardingPage::mode << OnboardingPage::studyTarget
          << OnboardingPage::studyPlan;
  pages << OnboardingPage::rules << OnboardingPage::counts << OnboardingPage::focus
        << OnboardingPage::location << OnboardingPage::tracker;
  return pages;
}

QList<bool> onboardingSkipFlags(bool accountIsNew, FocusMode mode) {
  QList<bool> flags;
  for (OnboardingPage page : onboardingPages(accountIsNew)) {
    switch (page) {
      case OnboardingPage::studyTarget: flags << (mode != FocusMode::blocus); break;
      case OnboardingPage::studyPlan: flags << (mode == FocusMode::holidays); break;
      default: flags << false; break;
    }
  }
  return flags;
}

std::function<void(CategorySettings&)> onboardingChange(const OnboardingValues& values, bool accountIsNew) {
  return [values, accountIsNew](CategorySettings& s) {
    if (accountIsNew) {
      s.focusModeName = FocusModeX::name(values.mode);
      s.studyDailyTargetMinutes = values.studyDailyMin;
      s.workWindows = TimeWindow::encodeList(values.workWindows);
      s.sleepBedtimeHour = values.setup.bedtimeHour;
      s.sleepWakeHour = values.setup.wakeHour;
      s.sleepTargetMinutes = values.setup.sleepMinutes();
      s.sportWeeklyTargetMinutes = values.setup.sportWeeklyMin;
    }
    s.screenTimeEnabled = values.stEnabled;
    s.screenTimeDailyTargetMinutes = values.setup.stDailyLimitMin;
    s.screenTimeCountedKeys = values.setup.stCountedKeys.list();
    s.focusCountedKeys = values.setup.focusKeys.list();
  };
}

}  // namespace pm

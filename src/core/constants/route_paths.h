#pragma once

#include <QLatin1String>

// Every route of the app as a full path pattern (":name" is a path parameter). The route table in
// app/app_routes.cpp is built from these, and every caller that moves somewhere names one of them;
// the list sits down here so that screens of any feature can reach it.
namespace pm::route_paths {

inline constexpr QLatin1String login{"/login"};
inline constexpr QLatin1String onboarding{"/onboarding"};
inline constexpr QLatin1String join{"/join/:code"};
inline constexpr QLatin1String joinPrefix{"/join/"};

inline constexpr QLatin1String home{"/home"};
inline constexpr QLatin1String study{"/home/study"};
inline constexpr QLatin1String studyPlan{"/home/study/plan"};
inline constexpr QLatin1String sleep{"/home/sleep"};
inline constexpr QLatin1String sport{"/home/sport"};
inline constexpr QLatin1String screenTime{"/home/screen-time"};
inline constexpr QLatin1String screenTimeCategories{"/home/screen-time/categories"};
inline constexpr QLatin1String group{"/home/group/:groupId"};
inline constexpr QLatin1String groupMember{"/home/group/:groupId/member/:userId"};

inline constexpr QLatin1String settings{"/settings"};
inline constexpr QLatin1String settingsPicker{"/settings/picker"};

}  // namespace pm::route_paths

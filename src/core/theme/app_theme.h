#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <cmath>

class QApplication;

namespace pm {

enum class Brightness { light, dark };

// The app's seed colour; every non-fixed role of both schemes derives from it.
inline constexpr QRgb kSeedColor = 0xFF0EA5E9;
inline constexpr int kNavigationBarHeight = 58;
inline constexpr int kNavigationIconSize = 24;

// The Material 3 colour roles the app uses.
struct ThemeColors {
  Brightness brightness = Brightness::light;
  QColor primary, onPrimary, primaryContainer, onPrimaryContainer, inversePrimary;
  QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  QColor error, onError, errorContainer, onErrorContainer;
  QColor surface, onSurface, onSurfaceVariant;
  QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  QColor outline, outlineVariant;
  QColor inverseSurface, onInverseSurface;
  QColor shadow, scrim;
};

// The scheme of one brightness: tonal roles from the seed, then the fixed surface tones.
ThemeColors colorSchemeFor(Brightness brightness, QColor seed = QColor::fromRgba(kSeedColor));

// The Material type scale (sizes in logical pixels).
enum class TextStyle {
  displaySmall, headlineSmall, titleLarge, titleMedium, titleSmall,
  bodyLarge, bodyMedium, bodySmall, labelLarge, labelMedium, labelSmall,
};

inline constexpr double kDefaultSpacing = NAN;

class AppTheme {
 public:
  explicit AppTheme(Brightness brightness);

  // The theme in force (light until applyTheme says otherwise). Widgets read colours from it when painting.
  static const AppTheme& current();
  static const AppTheme& of(Brightness brightness);
  static void setCurrent(Brightness brightness);

  Brightness brightness() const { return _colors.brightness; }
  const ThemeColors& colors() const { return _colors; }

  // A text style in "Inter"; weight (QFont::Weight) and letter spacing (px) override the style's own.
  QFont font(TextStyle style, int weight = -1, double letterSpacing = kDefaultSpacing) const;
  // App bar title: 21 px bold, letter spacing -0.4.
  QFont appBarTitleFont() const;

  QPalette palette() const;
  QString styleSheet() const;

  // Whether the platform asks for reduced motion (checked by animated widgets each time they start).
  static bool reduceMotion();
  static void setReduceMotion(bool reduce);

 private:
  ThemeColors _colors;
};

inline const ThemeColors& themeColors() { return AppTheme::current().colors(); }

// Sets the app's font, palette and style sheet for a brightness and makes it the current theme.
void applyTheme(QApplication& app, Brightness brightness);

// Colour helpers shared by the painted widgets.
QColor withAlpha(const QColor& color, double opacity);
QColor lerpColor(const QColor& a, const QColor& b, double t);

}  // namespace pm

#include "core/theme/app_theme.h"

#include "core/theme/tonal_palette.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <atomic>

namespace pm {
namespace {

std::atomic<bool> gReduceMotion{false};
Brightness gCurrent = Brightness::light;

QString hex(const QColor& c) {
  if (c.alpha() == 255) return c.name(QColor::HexRgb);
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

}  // namespace

QColor withAlpha(const QColor& color, double opacity) {
  QColor c = color;
  c.setAlphaF(float(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
  return c;
}

QColor lerpColor(const QColor& a, const QColor& b, double t) {
  auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                          mix(a.alphaF(), b.alphaF()));
}

ThemeColors colorSchemeFor(Brightness brightness, QColor seed) {
  // Tonal-spot scheme: a primary palette at the seed's hue (at least moderately colourful), muted
  // secondary and neutral palettes, a tertiary palette 60 degrees round, and a red error palette.
  const Lch s = toLch(seed);
  const TonalPalette p(s.h, std::max(s.c, 48.0));
  const TonalPalette sec(s.h, 16.0);
  const TonalPalette ter(std::fmod(s.h + 60.0, 360.0), 24.0);
  const TonalPalette n(s.h, 4.0);
  const TonalPalette nv(s.h, 8.0);
  const TonalPalette e(30.0, 80.0);

  ThemeColors c;
  c.brightness = brightness;
  const bool light = brightness == Brightness::light;
  auto pick = [light](const TonalPalette& pal, double lightTone, double darkTone) {
    return pal.tone(light ? lightTone : darkTone);
  };
  c.primary = pick(p, 40, 80);
  c.onPrimary = pick(p, 100, 20);
  c.primaryContainer = pick(p, 90, 30);
  c.onPrimaryContainer = pick(p, 10, 90);
  c.inversePrimary = pick(p, 80, 40);
  c.secondary = pick(sec, 40, 80);
  c.onSecondary = pick(sec, 100, 20);
  c.secondaryContainer = pick(sec, 90, 30);
  c.onSecondaryContainer = pick(sec, 10, 90);
  c.tertiary = pick(ter, 40, 80);
  c.onTertiary = pick(ter, 100, 20);
  c.tertiaryContainer = pick(ter, 90, 30);
  c.onTertiaryContainer = pick(ter, 10, 90);
  c.error = pick(e, 40, 80);
  c.onError = pick(e, 100, 20);
  c.errorContainer = pick(e, 90, 30);
  c.onErrorContainer = pick(e, 10, 90);
  c.outline = pick(nv, 50, 60);
  c.inverseSurface = pick(n, 20, 90);
  c.onInverseSurface = pick(n, 95, 20);
  c.shadow = QColor(0, 0, 0);
  c.scrim = QColor(0, 0, 0);

  // Fixed tones.
  auto fixed = [light](QRgb l, QRgb d) { return QColor::fromRgba(light ? l : d); };
  c.surface = fixed(0xFFFBFBFA, 0xFF101012);
  c.surfaceContainerLowest = fixed(0xFFFFFFFF, 0xFF0B0B0D);
  c.surfaceContainerLow = fixed(0xFFF6F6F4, 0xFF151517);
  c.surfaceContainer = fixed(0xFFF1F1EF, 0xFF18181B);
  c.surfaceContainerHigh = fixed(0xFFECECEA, 0xFF202023);
  c.surfaceContainerHighest = fixed(0xFFE7E7E4, 0xFF26262A);
  c.outlineVariant = fixed(0xFFE2E2DF, 0xFF2C2C30);
  c.onSurface = fixed(0xFF1A1A18, 0xFFF2F2F0);
  c.onSurfaceVariant = fixed(0xFF6B6B66, 0xFF9A9A96);
  return c;
}

AppTheme::AppTheme(Brightness brightness) : _colors(colorSchemeFor(brightness)) {}

const AppTheme& AppTheme::of(Brightness brightness) {
  static const AppTheme light(Brightness::light);
  static const AppTheme dark(Brightness::dark);
  return brightness == Brightness::light ? light : dark;
}

const AppTheme& AppTheme::current() { return of(gCurrent); }
void AppTheme::setCurrent(Brightness brightness) { gCurrent = brightness; }
bool AppTheme::reduceMotion() { return gReduceMotion.load(); }
void AppTheme::setReduceMotion(bool reduce) { gReduceMotion.store(reduce); }

QFont AppTheme::font(TextStyle style, int weight, double letterSpacing) const {
  struct TypeScale {
    int size;
    int weight;
    double spacing;
  };
  TypeScale scale{14, QFont::Normal, 0.25};
  switch (style) {
    case TextStyle::displaySmall: scale = {36, QFont::Normal, 0}; break;
    case TextStyle::headlineSmall: scale = {24, QFont::Normal, 0}; break;
    case TextStyle::titleLarge: scale = {22, QFont::Normal, 0}; break;
    case TextStyle::titleMedium: scale = {16, QFont::Medium, 0.15}; break;
    case TextStyle::titleSmall: scale = {14, QFont::Medium, 0.1}; break;
    case TextStyle::bodyLarge: scale = {16, QFont::Normal, 0.5}; break;
    case TextStyle::bodyMedium: scale = {14, QFont::Normal, 0.25}; break;
    case TextStyle::bodySmall: scale = {12, QFont::Normal, 0.4}; break;
    case TextStyle::labelLarge: scale = {14, QFont::Medium, 0.1}; break;
    case TextStyle::labelMedium: scale = {12, QFont::Medium, 0.5}; break;
    case TextStyle::labelSmall: scale = {11, QFont::Medium, 0.5}; break;
  }
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(scale.size);
  f.setWeight(QFont::Weight(weight >= 0 ? weight : scale.weight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, std::isnan(letterSpacing) ? scale.spacing : letterSpacing);
  return f;
}

QFont AppTheme::appBarTitleFont() const {
  QFont f(QStringLiteral("Inter"));
  f.setPixelSize(21);
  f.setWeight(QFont::Bold);
  f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
  return f;
}

QPalette AppTheme::palette() const {
  const ThemeColors& c = _colors;
  QPalette pal;
  auto both = [&pal](QPalette::ColorRole role, const QColor& color) {
    pal.setColor(QPalette::All, role, color);
  };
  both(QPalette::Window, c.surface);
  both(QPalette::WindowText, c.onSurface);
  both(QPalette::Base, c.surfaceContainerLow);
  both(QPalette::AlternateBase, c.surfaceContainer);
  both(QPalette::Text, c.onSurface);
  both(QPalette::Button, c.surfaceContainerHigh);
  both(QPalette::ButtonText, c.onSurface);
  both(QPalette::BrightText, c.onInverseSurface);
  both(QPalette::Highlight, c.primary);
  both(QPalette::HighlightedText, c.onPrimary);
  both(QPalette::Link, c.primary);
  both(QPalette::LinkVisited, c.primary);
  both(QPalette::PlaceholderText, c.onSurfaceVariant);
  both(QPalette::ToolTipBase, c.inverseSurface);
  both(QPalette::ToolTipText, c.onInverseSurface);
  both(QPalette::Light, c.surfaceContainerLowest);
  both(QPalette::Midlight, c.surfaceContainerHigh);
  both(QPalette::Mid, c.outlineVariant);
  both(QPalette::Dark, c.outline);
  both(QPalette::Shadow, c.shadow);
  const QColor disabled = withAlpha(c.onSurface, 0.38);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(QPalette::Disabled, role, disabled);
  }
  return pal;
}

QString AppTheme::styleSheet() const {
  const ThemeColors& c = _colors;
  QString css = QStringLiteral(R"(
QMainWindow, QDialog { background-color: @surface; color: @onSurface; }
QWidget { color: @onSurface; }
QLabel { background: transparent; }
QLabel[pmColor="subdued"] { color: @onSurfaceVariant; }
QLabel[pmColor="primary"] { color: @primary; }
QLabel[pmColor="error"] { color: #F44336; }
QLabel[pmColor="onInverse"] { color: @onInverseSurface; }

QFrame[pmCard="true"] {
  background-color: @surfaceContainerLow; border: 1px solid @outlineVariant; border-radius: 16px;
}
QFrame[pmDivider="true"] {
  background-color: @outlineVariant; border: none; min-height: 1px; max-height: 1px;
}
QFrame#pmDialogSurface { background-color: @surfaceContainerHigh; border-radius: 20px; }
QFrame#pmBottomSheet {
  background-color: @surfaceContainerLow; border-top-left-radius: 20px; border-top-right-radius: 20px;
}
QFrame#pmSheetHandle { background-color: @onSurfaceVariant; border-radius: 2px; }
QFrame#pmSnackBar { background-color: @inverseSurface; border-radius: 4px; }
QFrame#pmSnackBar QLabel { color: @onInverseSurface; }
QWidget#pmAppBar { background-color: @surface; }
QWidget#pmNavigationBar { background: transparent; min-height: 58px; max-height: 58px; }
QToolButton[pmNavItem="true"] {
  background: transparent; border: none; color: @onSurfaceVariant; font-size: 12px; padding: 2px;
}
QToolButton[pmNavItem="true"]:checked { color: @primary; }

QPushButton {
  border-radius: 12px; font-size: 15px; font-weight: 600; padding: 10px 20px;
  background-color: @surfaceContainerLow; color: @primary; border: 1px solid @outlineVariant;
}
QPushButton:hover { background-color: @surfaceContainerHigh; }
QPushButton:pressed { background-color: @surfaceContainerHighest; }
QPushButton[pmButton="filled"] { background-color: @primary; color: @onPrimary; border: none; }
QPushButton[pmButton="filled"]:hover { background-color: @primaryHover; }
QPushButton[pmButton="tonal"] { background-color: @secondaryContainer; color: @onSecondaryContainer; border: none; }
QPushButton[pmButton="outlined"] { background: transparent; border: 1px solid @outline; }
QPushButton[pmButton="text"] { background: transparent; border: none; padding: 8px 12px; }
QPushButton[pmButton="text"]:hover { background-color: @primaryHoverLayer; }
QPushButton:disabled { color: @disabledText; background-color: @disabledFill; border: none; }

QPushButton[pmChip="true"] {
  border-radius: 8px; font-size: 14px; font-weight: 500; padding: 6px 12px;
  background: transparent; color: @onSurfaceVariant; border: 1px solid @outlineVariant;
}
QPushButton[pmChip="true"]:checked {
  background-color: @secondaryContainer; color: @onSecondaryContainer; border-color: @secondaryContainer;
}

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QComboBox, QDateEdit, QTimeEdit {
  background-color: @surfaceContainerLow; color: @onSurface; border: 1px solid @outlineVariant;
  border-radius: 12px; padding: 10px 12px; selection-background-color: @primary;
  selection-color: @onPrimary;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QComboBox:focus, QDateEdit:focus, QTimeEdit:focus { border: 1.5px solid @primary; }

QToolTip { background-color: @inverseSurface; color: @onInverseSurface; border: none; padding: 4px 8px; }
QMenu { background-color: @surfaceContainer; border: 1px solid @outlineVariant; border-radius: 8px; }
QMenu::item { padding: 6px 16px; }
QMenu::item:selected { background-color: @surfaceContainerHighest; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: @outlineVariant; border-radius: 4px; min-height: 24px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:horizontal { background: @outlineVariant; border-radius: 4px; min-width: 24px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollArea { background: transparent; border: none; }
)");
  const QList<std::pair<QString, QColor>> vars{
      {"@primaryHoverLayer", withAlpha(c.primary, 0.08)},
      {"@primaryHover", lerpColor(c.primary, c.onPrimary, 0.08)},
      {"@disabledText", withAlpha(c.onSurface, 0.38)},
      {"@disabledFill", withAlpha(c.onSurface, 0.12)},
      {"@surfaceContainerLowest", c.surfaceContainerLowest},
      {"@surfaceContainerLow", c.surfaceContainerLow},
      {"@surfaceContainerHighest", c.surfaceContainerHighest},
      {"@surfaceContainerHigh", c.surfaceContainerHigh},
      {"@surfaceContainer", c.surfaceContainer},
      {"@surface", c.surface},
      {"@onSurfaceVariant", c.onSurfaceVariant},
      {"@onSurface", c.onSurface},
      {"@onPrimary", c.onPrimary},
      {"@primary", c.primary},
      {"@onSecondaryContainer", c.onSecondaryContainer},
      {"@secondaryContainer", c.secondaryContainer},
      {"@outlineVariant", c.outlineVariant},
      {"@outline", c.outline},
      {"@onInverseSurface", c.onInverseSurface},
      {"@inverseSurface", c.inverseSurface},
  };
  // Longer names first in the list, so a prefix never replaces part of a longer name.
  for (const auto& [name, color] : vars) css.replace(name, hex(color));
  return css;
}

void applyTheme(QApplication& app, Brightness brightness) {
  AppTheme::setCurrent(brightness);
  const AppTheme& theme = AppTheme::current();
  QFont base = theme.font(TextStyle::bodyMedium);
  QApplication::setFont(base);
  QApplication::setPalette(theme.palette());
  app.setStyleSheet(theme.styleSheet());
  // Painted widgets read the current theme when they paint.
  for (QWidget* w : QApplication::allWidgets()) w->update();
}

}  // namespace pm

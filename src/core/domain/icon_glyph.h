#pragma once

#include <QString>

namespace pm {

enum class IconFont { larchwell, material };

// One glyph of an icon font, kept as data; screens draw text() in fontFamily().
struct IconGlyph {
  IconFont font = IconFont::material;
  char32_t codePoint = 0;

  QString fontFamily() const;
  QString text() const;
  bool operator==(const IconGlyph&) const = default;
};

}  // namespace pm

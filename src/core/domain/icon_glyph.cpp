#include "core/domain/icon_glyph.h"

#include "core/constants/icon_fonts.h"

namespace pm {

QString IconGlyph::fontFamily() const {
  return QString::fromLatin1(font == IconFont::larchwell ? larchwellIconsFamily : materialIconsFamily);
}

QString IconGlyph::text() const { return QString::fromUcs4(&codePoint, 1); }

}  // namespace pm

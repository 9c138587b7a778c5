#pragma once

#include <QString>
#include <QVariantMap>

namespace pm {

// Binds {:name} placeholders to literals, as the backend's own clients do: texts, dates, lists and maps
// become double-quoted JSON strings, numbers and booleans stay bare, a null value becomes null.
// Placeholders without a parameter stay as they are. Substituted text is never scanned again, so a
// value that itself reads like a placeholder stays literal. Throws Error for a type it cannot bind.
QString bindFilter(const QString& expression, const QVariantMap& params);

// The JSON string literal of a text, escaped the way JSON.stringify does.
QString jsonQuote(const QString& text);

}  // namespace pm

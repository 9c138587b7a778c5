#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace pm {

enum class FeedbackKind { bug, feature };

struct FeedbackContext {
  std::optional<QString> displayName;  // none while signed out
  std::optional<QString> userId;
  QString versionText;  // "v1.2.3", empty while unknown
  QString locale;       // "en_US"
  QString themeName;    // "system", "light" or "dark"
};

QString feedbackSubject(FeedbackKind kind);
QString feedbackBody(FeedbackKind kind, const FeedbackContext& context);
// mailto:<address>?subject=…&body=…, both values encoded as URI components.
QUrl feedbackMailLink(const QString& address, FeedbackKind kind, const FeedbackContext& context);

}  // namespace pm

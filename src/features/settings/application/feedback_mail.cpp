#include "features/settings/application/feedback_mail.h"

namespace pm {

namespace {
// As a URI component: everything but A-Z a-z 0-9 - _ . ! ~ * ' ( ) is percent-encoded (UTF-8).
QString uriComponent(const QString& text) {
  return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!~*'()")));
}
}  // namespace

QString feedbackSubject(FeedbackKind kind) {
  return kind == FeedbackKind::bug ? QStringLiteral("Pellmoor Bug 🐛") : QStringLiteral("Pellmoor Feature 💡");
}

QString feedbackBody(FeedbackKind kind, const FeedbackContext& c) {
  const QString greeting = c.displayName
                               ? QStringLiteral("Hey, this is ") + *c.displayName + QStringLiteral(" 👋")
                               : QStringLiteral("Hey there 👋");
  QString body = greeting + QStringLiteral("\n\n");
  if (kind == FeedbackKind::feature) return body + QStringLiteral("It would be great if Pellmoor could ");
  body += QStringLiteral("\n\n") + QString(30, QLatin1Char('-')) + QLatin1Char('\n');
  body += QStringLiteral("Please keep the lines below — they help me fix things faster.\n");
  // This desktop's system: the report goes to someone who must know which build it came from.
  body += QStringLiteral("Pellmoor ") + c.versionText + QStringLiteral(" • Linux\n");
  body += QStringLiteral("Locale: ") + c.locale + QLatin1Char('\n');
  body += QStringLiteral("Theme: ") + c.themeName + QLatin1Char('\n');
  body += QStringLiteral("User: ") + (c.userId ? *c.userId : QStringLiteral("Not signed in"));
  return body;
}

QUrl feedbackMailLink(const QString& address, FeedbackKind kind, const FeedbackContext& context) {
  const QString text = QStringLiteral("mailto:") +
                       uriComponent(address).replace(QStringLiteral("%40"), QStringLiteral("@")) +
                       QStringLiteral("?subject=") + uriComponent(feedbackSubject(kind)) +
                       QStringLiteral("&body=") + uriComponent(feedbackBody(kind, context));
  return QUrl::fromEncoded(text.toLatin1(), QUrl::StrictMode);
}

}  // namespace pm

#include "support/test_token.h"

namespace pm::test {

namespace {
QString part(const QByteArray& text) {
  return QString::fromLatin1(text.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}
}  // namespace

QString unsignedToken(const QByteArray& payload) {
  return part(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + part(payload) + QStringLiteral(".c2ln");
}

QString unsignedToken(const QString& userId, qint64 expiresAtSecs) {
  return unsignedToken(QByteArray(R"({"id":")") + userId.toUtf8() + R"(","exp":)" +
                       QByteArray::number(expiresAtSecs) + "}");
}

}  // namespace pm::test

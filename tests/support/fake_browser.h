#pragma once

// A browser stand-in for the development server's sign-in page: fills its form and follows the redirect.
#include "core/async/task.h"

#include <QCoroNetwork>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <optional>

namespace pm::test {

class FakeBrowser {
 public:
  FakeBrowser(QString name, QString email) : _name(std::move(name)), _email(std::move(email)) {}
  QUrl opened;
  bool done = false;
  int redirectStatus = 0;  // the last redirect followed

  Task<> open(QUrl url) {
    opened = url;
    const QString page = QString::fromUtf8(co_await fetch(url, {}));
    QUrlQuery form;
    static const QRegularExpression hidden(
        QStringLiteral(R"re(<input type="hidden" name="([^"]+)" value="([^"]*)">)re"));
    for (auto it = hidden.globalMatch(page); it.hasNext();) {
      const auto m = it.next();
      form.addQueryItem(m.captured(1), unescape(m.captured(2)));
    }
    form.addQueryItem(QStringLiteral("name"), _name);
    form.addQueryItem(QStringLiteral("email"), _email);
    const QUrl action = url.resolved(QUrl(QStringLiteral("/oauth2/authorize")));
    co_await fetch(action, form.toString(QUrl::FullyEncoded).toUtf8());
    done = true;
  }

 private:
  static QString unescape(QString text) {
    return text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  }

  // GET, or POST of a form; follows redirects by hand.
  Task<QByteArray> fetch(QUrl url, std::optional<QByteArray> form) {
    for (int hop = 0; hop < 5; ++hop) {
      QNetworkRequest request(url);
      request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
      QNetworkReply* reply;
      if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = _network.post(request, *form);
      } else {
        reply = _network.get(request);
      }
      co_await reply;
      reply->deleteLater();
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (status >= 300 && status < 400) {
        redirectStatus = status;
        url = url.resolved(reply->header(QNetworkRequest::LocationHeader).toUrl());
        form.reset();
        continue;
      }
      co_return reply->readAll();
    }
    co_return QByteArray();
  }

  QNetworkAccessManager _network;
  QString _name, _email;
};

}  // namespace pm::test

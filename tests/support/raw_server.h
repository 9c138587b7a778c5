#pragma once

// A loopback HTTP server that answers with scripted raw bytes, as a broken or hostile backend would:
// endless bodies and lines, silence, redirects, HTML. It parses just enough of each request to route it.

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pm::test {

class RawServer {
 public:
  struct Request {
    QByteArray method;
    QByteArray path;    // without the query
    QByteArray target;  // path and query as sent
    QByteArray body;
  };
  // Answers a request on its socket, now or later (or never).
  using Handler = std::function<void(const Request&, QTcpSocket*)>;

  RawServer();
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  QString baseUrl() const;

  // The handler of every request whose method and path match; later calls replace earlier ones.
  void on(const QByteArray& method, const QByteArray& path, Handler handler);

  int requestCount(const QByteArray& method, const QByteArray& path) const;
  const std::vector<Request>& requests() const { return _requests; }
  // Bytes the kernel has taken from the server so far (what a client could have read at most).
  // On loopback this includes both sockets' kernel buffers, which grow to tens of MB under load.
  qint64 bytesSent() const { return _bytesSent; }
  // Bytes this process has read from files and sockets so far (Linux's rchar). The client runs
  // in-process, so the growth across a request is what it took from the kernel, not what the
  // kernel still holds for it.
  static qint64 bytesReadByProcess();

  // A whole answer with its length.
  static void respond(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
                      const QByteArray& extraHeaders = {});
  static void respondJson(QTcpSocket* socket, const QByteArray& body);

  // Writes `head`, then `piece` again and again for as long as the client reads, without ever
  // holding more than a little in the server's own buffer.
  void endless(QTcpSocket* socket, const QByteArray& head, const QByteArray& piece);

 private:
  void accept(QTcpSocket* socket);

  QTcpServer _server;
  std::map<std::pair<QByteArray, QByteArray>, Handler> _handlers;
  std::vector<Request> _requests;
  std::vector<QPointer<QTcpSocket>> _sockets;
  qint64 _bytesSent = 0;
};

}  // namespace pm::test

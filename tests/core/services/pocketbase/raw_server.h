#pragma once

// A loopback HTTP server that answers with scripted raw bytes, as a broken or hostile backend would:
// endless bodies and lines, silence, redirects, HTML. It parses just enough of each request to route it.

#include <QByteArray>
#include <QHostAddress>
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
    QByteArray path;  // without the query
    QByteArray target;  // path and query as sent
    QByteArray body;
  };
  // Answers a request on its socket, now or later (or never).
  using Handler = std::function<void(const Request&, QTcpSocket*)>;

  RawServer() {
    _server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) accept(socket);
    });
  }
  ~RawServer() {
    for (const auto& socket : _sockets)
      if (socket) socket->abort();
  }

  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

  // The handler of every request whose method and path match; later calls replace earlier ones.
  void on(const QByteArray& method, const QByteArray& path, Handler handler) { _handlers[{method, path}] = std::move(handler); }

  int requestCount(const QByteArray& method, const QByteArray& path) const {
    int count = 0;
    for (const Request& request : _requests) count += request.method == method && request.path == path;
    return count;
  }
  const std::vector<Request>& requests() const { return _requests; }
  // Bytes the kernel has taken from the server so far (what a client could have read at most).
  qint64 bytesSent() const { return _bytesSent; }

  // A whole answer with its length.
  static void respond(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
                      const QByteArray& extraHeaders = {}) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n";
    if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
    socket->write(head + extraHeaders + "\r\n" + body);
  }
  static void respondJson(QTcpSocket* socket, const QByteArray& body) { respond(socket, 200, "application/json", body); }

  // Writes `head`, then `piece` again and again for as long as the client reads, without ever
  // holding more than a little in the server's own buffer.
  void endless(QTcpSocket* socket, const QByteArray& head, const QByteArray& piece) {
    socket->write(head);
    QByteArray chunk;
    while (chunk.size() < 64 * 1024) chunk += piece;
    auto refill = [socket, chunk] {
      while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 128 * 1024)
        socket->write(chunk);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
  }

 private:
  void accept(QTcpSocket* socket) {
    _sockets.push_back(socket);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::bytesWritten, &_server, [this](qint64 n) { _bytesSent += n; });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      while (true) {
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray& line : lines) {
          const qsizetype colon = line.indexOf(':');
          if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (buffer->size() < end + 4 + length) return;
        Request request;
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        request.path = request.target.left(request.target.indexOf('?') < 0 ? request.target.size()
                                                                            : request.target.indexOf('?'));
        request.body = buffer->mid(end + 4, length);
        buffer->remove(0, end + 4 + length);
        _requests.push_back(request);
        const auto handler = _handlers.find({request.method, request.path});
        if (handler == _handlers.end()) respond(socket, 404, "application/json", R"({"message":"not here"})");
        else handler->second(request, socket);
      }
    });
  }

  QTcpServer _server;
  std::map<std::pair<QByteArray, QByteArray>, Handler> _handlers;
  std::vector<Request> _requests;
  std::vector<QPointer<QTcpSocket>> _sockets;
  qint64 _bytesSent = 0;
};

}  // namespace pm::test

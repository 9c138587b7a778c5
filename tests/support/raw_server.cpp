#include "support/raw_server.h"

#include <QHostAddress>

#include <fstream>
#include <string>

namespace pm::test {

RawServer::RawServer() {
  _server.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) accept(socket);
  });
}

RawServer::~RawServer() {
  for (const auto& socket : _sockets)
    if (socket) socket->abort();
}

qint64 RawServer::bytesReadByProcess() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

QString RawServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }

void RawServer::on(const QByteArray& method, const QByteArray& path, Handler handler) {
  _handlers[{method, path}] = std::move(handler);
}

int RawServer::requestCount(const QByteArray& method, const QByteArray& path) const {
  int count = 0;
  for (const Request& request : _requests) count += request.method == method && request.path == path;
  return count;
}

void RawServer::respond(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body,
                        const QByteArray& extraHeaders) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(status) +
                    " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
  if (!contentType.isEmpty()) head += "Content-Type: " + contentType + "\r\n";
  socket->write(head + extraHeaders + "\r\n" + body);
}

void RawServer::respondJson(QTcpSocket* socket, const QByteArray& body) {
  respond(socket, 200, "application/json", body);
}

void RawServer::endless(QTcpSocket* socket, const QByteArray& head, const QByteArray& piece) {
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

void RawServer::accept(QTcpSocket* socket) {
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

}  // namespace pm::test

#pragma once

#include "core/async/clock.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QNetworkReply;

namespace pm {

// The body of a network reply, read as it arrives and held to a size and a time limit. Past either,
// the reply is aborted (on the next turn of the event loop, never from inside Qt's signal) and
// failure() says why; what arrived so far is dropped. Create it right after starting the request. A time
// limit of zero sets none.
class ReplyBody {
 public:
  ReplyBody(QNetworkReply* reply, qint64 maxBytes, Millis timeLimit);
  ~ReplyBody();
  ReplyBody(const ReplyBody&) = delete;
  ReplyBody& operator=(const ReplyBody&) = delete;

  // Once the reply has finished: stops the deadline and reads in what is left.
  void finish();
  const QByteArray& bytes() const;
  // Empty unless a limit ended the reply.
  const QString& failure() const;

 private:
  struct State;
  std::shared_ptr<State> _state;  // shared with the reply's slots and the deadline
  std::unique_ptr<Timer> _deadline;
};

}  // namespace pm

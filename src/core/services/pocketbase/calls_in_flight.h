#pragma once

namespace pm {

// Backend calls of every client started and not yet ended, and realtime streams not yet confirmed by the
// server (an open stream is not a call). Tests move virtual time only while this is 0: a call's time
// limit runs on that clock, and a busy machine may take seconds of real time to answer.
int backendCallsInFlight();

// Counts as one backend call in flight while alive.
class BackendCallInFlight {
 public:
  BackendCallInFlight();
  ~BackendCallInFlight();
  BackendCallInFlight(const BackendCallInFlight&) = delete;
  BackendCallInFlight& operator=(const BackendCallInFlight&) = delete;
};

}  // namespace pm

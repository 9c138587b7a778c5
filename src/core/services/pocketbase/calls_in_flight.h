#pragma once

namespace pm {

// Backend calls of every client started and not yet ended (the realtime stream is not a call). Tests
// move virtual time only while this is 0: a call's time limit runs on that clock, and a busy machine may
// take seconds of real time to answer.
int backendCallsInFlight();

}  // namespace pm

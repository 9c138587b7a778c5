#pragma once

#include "core/utils/error.h"

namespace pm::store {

// The content of a box file cannot be decoded (unknown tag, a value that overruns its frame,
// a record missing a required field). The only failure after which a box may be reset.
class BoxDecodeError : public Error {
 public:
  using Error::Error;
};

// Another running instance holds the box's lock file.
class BoxLockedError : public Error {
 public:
  using Error::Error;
};

}  // namespace pm::store

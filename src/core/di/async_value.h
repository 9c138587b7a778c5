#pragma once

#include "core/utils/error.h"

#include <exception>
#include <optional>
#include <utility>

namespace pm {

// The value of a future or stream provider: loading, data or error. A reload and an error keep the
// latest value, so views can go on showing it.
template <typename T>
class AsyncValue {
 public:
  enum class Kind { Loading, Data, Error };

  static AsyncValue loading(std::optional<T> previous = std::nullopt) {
    return AsyncValue(Kind::Loading, std::move(previous), nullptr);
  }
  static AsyncValue data(T value) { return AsyncValue(Kind::Data, std::move(value), nullptr); }
  static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
    return AsyncValue(Kind::Error, std::move(previous), std::move(error));
  }

  Kind kind() const { return _kind; }
  bool isLoading() const { return _kind == Kind::Loading; }
  bool hasData() const { return _kind == Kind::Data; }  // settled with a value of its own
  bool hasError() const { return _kind == Kind::Error; }
  // A value is present: the settled one, or the one kept while reloading or after an error.
  bool hasValue() const { return _value.has_value(); }

  const std::optional<T>& value() const { return _value; }
  T valueOr(T fallback) const { return _value ? *_value : std::move(fallback); }
  // The value, or the error rethrown; a load without an earlier value throws too.
  const T& requireValue() const {
    if (_kind == Kind::Error) std::rethrow_exception(_error);
    if (!_value) throw Error(QStringLiteral("value not loaded yet"));
    return *_value;
  }
  std::exception_ptr error() const { return _error; }
  QString errorText() const { return _error ? describeException(_error) : QString(); }

  friend bool operator==(const AsyncValue& a, const AsyncValue& b)
    requires requires(const T& x) { x == x; }
  {
    return a._kind == b._kind && a._value == b._value && a._error == b._error;
  }

 private:
  AsyncValue(Kind kind, std::optional<T> value, std::exception_ptr error)
      : _kind(kind), _value(std::move(value)), _error(std::move(error)) {}

  Kind _kind;
  std::optional<T> _value;
  std::exception_ptr _error;
};

}  // namespace pm

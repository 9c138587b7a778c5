#pragma once

#include "core/store/type_adapter.h"

#include <QString>

namespace pm {

// An exam on one day, kept in the box `exam_blocks` under its id.
struct ExamBlock {
  QString id;
  QString dateKey;
  QString topicId;
  qint64 startMin = 0;  // minutes after local midnight
  qint64 endMin = 0;

  bool operator==(const ExamBlock&) const = default;
};

}  // namespace pm

namespace pm::store {

template <>
struct TypeAdapter<ExamBlock> {
  static constexpr quint8 typeId = 19;
  static void write(const ExamBlock& exam, FieldTable& out);
  static ExamBlock read(const FieldTable& in);
};

}  // namespace pm::store

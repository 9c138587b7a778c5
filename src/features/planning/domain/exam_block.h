#pragma once

#include "core/store/box.h"
#include "core/store/record_table.h"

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
struct TypeAdapter<ExamBlock> : RecordTable<ExamBlock> {
  static constexpr quint8 typeId = 19;
  static constexpr auto columns = std::tuple{
      column(0, &ExamBlock::id, Presence::Required, "id"),
      column(1, &ExamBlock::dateKey, Presence::Required, "date_key"),
      column(2, &ExamBlock::topicId, Presence::Required, "topic_id"),
      column(3, &ExamBlock::startMin, Presence::Required, "start_min"),
      column(4, &ExamBlock::endMin, Presence::Required, "end_min"),
  };
  static constexpr auto schema = schemaOf(columns);
};

// Made once, in planning_boxes.cpp.
extern template class Box<ExamBlock>;

}  // namespace pm::store

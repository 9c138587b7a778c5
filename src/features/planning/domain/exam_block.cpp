#include "features/planning/domain/exam_block.h"

namespace pm::store {

void TypeAdapter<ExamBlock>::write(const ExamBlock& e, FieldTable& out) {
  out.add(0, Value::text(e.id));
  out.add(1, Value::text(e.dateKey));
  out.add(2, Value::text(e.topicId));
  out.add(3, Value::integer(e.startMin));
  out.add(4, Value::integer(e.endMin));
}

ExamBlock TypeAdapter<ExamBlock>::read(const FieldTable& in) {
  ExamBlock e;
  e.id = in.requiredText(0);
  e.dateKey = in.requiredText(1);
  e.topicId = in.requiredText(2);
  e.startMin = in.requiredInteger(3);
  e.endMin = in.requiredInteger(4);
  return e;
}

}  // namespace pm::store

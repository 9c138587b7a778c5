#include "features/rules/domain/passive_rule.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<PassiveRule>::write(const PassiveRule& r, FieldTable& out) {
  out.add(0, Value::text(r.id));
  out.add(1, Value::text(r.name));
  out.add(2, toValue(r.type));
  out.add(3, Value::boolean(r.enabled));
  out.add(4, Value::optionalInteger(r.value4));
  out.add(5, Value::optionalInteger(r.value5));
  out.add(6, Value::optionalInteger(r.value6));
  out.add(7, r.texts7 ? Value::textList(*r.texts7) : Value());
  out.add(8, Value::optionalInteger(r.value8));
  out.add(9, Value::optionalInteger(r.value9));
  out.add(10, Value::optionalInteger(r.value10));
  out.add(11, Value::optionalInteger(r.value11));
  out.add(12, Value::optionalInteger(r.value12));
}

PassiveRule TypeAdapter<PassiveRule>::read(const FieldTable& in) {
  PassiveRule r;
  r.id = in.requiredText(0);
  r.name = in.requiredText(1);
  in.requirePresent(2);
  r.type = in.enumeration<RuleType>(2);
  r.enabled = in.requiredBool(3);
  r.value4 = in.optionalInteger(4);
  r.value5 = in.optionalInteger(5);
  r.value6 = in.optionalInteger(6);
  if (const Value* v = in.find(7); v && !v->isNone()) r.texts7 = in.textList(7);
  r.value8 = in.optionalInteger(8);
  r.value9 = in.optionalInteger(9);
  r.value10 = in.optionalInteger(10);
  r.value11 = in.optionalInteger(11);
  r.value12 = in.optionalInteger(12);
  return r;
}

void TypeAdapter<RuleViolation>::write(const RuleViolation& v, FieldTable& out) {
  if (!v.at.isValid()) throw Error(QStringLiteral("RuleViolation %1 has no valid instant").arg(v.id));
  out.add(0, Value::text(v.id));
  out.add(1, Value::text(v.ruleId));
  out.add(2, Value::text(v.text2));
  out.add(3, Value::text(v.text3));
  out.add(4, Value::dateTime(v.at));
}

RuleViolation TypeAdapter<RuleViolation>::read(const FieldTable& in) {
  RuleViolation v;
  v.id = in.requiredText(0);
  v.ruleId = in.requiredText(1);
  v.text2 = in.requiredText(2);
  v.text3 = in.requiredText(3);
  v.at = in.requiredDateTime(4);
  return v;
}

}  // namespace pm::store

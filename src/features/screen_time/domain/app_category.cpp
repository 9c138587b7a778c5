#include "features/screen_time/domain/app_category.h"

#include "core/utils/error.h"

namespace pm::store {

void TypeAdapter<AppCategory>::write(const AppCategory& c, FieldTable& out) {
  out.add(0, Value::text(c.id));
  out.add(1, Value::text(c.name));
  out.add(2, Value::integer(c.colorValue));
  out.add(3, Value::integer(c.sortOrder));
}

AppCategory TypeAdapter<AppCategory>::read(const FieldTable& in) {
  AppCategory c;
  c.id = in.requiredText(0);
  c.name = in.requiredText(1);
  c.colorValue = in.requiredInteger(2);
  c.sortOrder = in.requiredInteger(3);
  return c;
}

void TypeAdapter<AppSubcategory>::write(const AppSubcategory& s, FieldTable& out) {
  out.add(0, Value::text(s.id));
  out.add(1, Value::text(s.categoryId));
  out.add(2, Value::text(s.name));
  out.add(3, Value::integer(s.colorValue));
}

AppSubcategory TypeAdapter<AppSubcategory>::read(const FieldTable& in) {
  AppSubcategory s;
  s.id = in.requiredText(0);
  s.categoryId = in.requiredText(1);
  s.name = in.requiredText(2);
  s.colorValue = in.requiredInteger(3);
  return s;
}

void TypeAdapter<AppCategoryRule>::write(const AppCategoryRule& r, FieldTable& out) {
  out.add(0, Value::text(r.id));
  out.add(1, Value::text(r.categoryId));
  out.add(2, Value::text(r.pattern));
  out.add(3, Value::boolean(r.isPrefix));
  out.add(4, toValue(r.matchType()));
  out.add(5, Value::text(r.subcategory));
  out.add(6, Value::integer(r.sortOrder));
  out.add(7, Value::boolean(r.enabled));
}

AppCategoryRule TypeAdapter<AppCategoryRule>::read(const FieldTable& in) {
  AppCategoryRule r;
  r.id = in.requiredText(0);
  r.categoryId = in.requiredText(1);
  r.pattern = in.requiredText(2);
  r.isPrefix = in.boolean(3, false);
  if (const Value* v = in.find(4); v && !v->isNone()) r.storedMatchType = in.enumeration<RuleMatchType>(4);
  r.subcategory = in.text(5);
  r.sortOrder = in.integer(6, 0);
  r.enabled = in.boolean(7, true);
  return r;
}

void TypeAdapter<DetectedApp>::write(const DetectedApp& a, FieldTable& out) {
  if (!a.firstSeen.isValid()) throw Error(QStringLiteral("DetectedApp %1 has no valid firstSeen").arg(a.bundleId));
  out.add(0, Value::text(a.bundleId));
  out.add(1, Value::text(a.appName));
  out.add(2, Value::text(a.platform));
  out.add(3, Value::dateTime(a.firstSeen));
  out.add(4, a.icon ? Value::bytes(*a.icon) : Value());
}

DetectedApp TypeAdapter<DetectedApp>::read(const FieldTable& in) {
  DetectedApp a;
  a.bundleId = in.requiredText(0);
  a.appName = in.requiredText(1);
  a.platform = in.requiredText(2);
  a.firstSeen = in.requiredDateTime(3);
  if (const Value* v = in.find(4); v && !v->isNone()) {
    auto bytes = v->asBytes();
    if (!bytes) throw BoxDecodeError(QStringLiteral("field 4: expected bytes, found %1").arg(v->describe()));
    a.icon = *bytes;
  }
  return a;
}

}  // namespace pm::store

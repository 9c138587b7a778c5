#include "features/group/domain/study_link.h"

#include "core/utils/json_read.h"

#include <QRandomGenerator>

#include <cstring>

namespace pm {

StudyLink StudyLink::fromRecord(const nlohmann::json& record, const QString& id) {
  StudyLink link;
  link.id = id;
  link.fromUser = json_read::text(record, "from_user").value_or(QString());
  link.toUser = json_read::text(record, "to_user").value_or(QString());
  return link;
}

std::optional<CategoryLevel> GroupLevelsInfo::maxCommonLevel(const QString& a, const QString& b) const {
  std::optional<CategoryLevel> best;
  for (const auto& [group, level] : levelByGroup) {
    const auto members = membersByGroup.find(group);
    if (members == membersByGroup.end() || !members->second.contains(a) || !members->second.contains(b))
      continue;
    if (!best || level.level > best->level) best = level;
  }
  return best;
}

bool GroupLevelsInfo::excludedInCommon(const QString& a, const QString& b) const {
  for (const auto& [group, members] : membersByGroup) {
    if (!members.contains(a) || !members.contains(b)) continue;
    const auto excluded = excludedByGroup.find(group);
    if (excluded != excludedByGroup.end() && excluded->second.contains(b)) return true;
  }
  return false;
}

QString generateInviteCode() {
  QString code;
  for (int i = 0; i < kInviteCodeLength; ++i)
    code += QLatin1Char(kInviteAlphabet[QRandomGenerator::system()->bounded(32)]);
  return code;
}

std::optional<QString> normalizedInviteCode(const QString& code) {
  const QString normal = code.trimmed().toUpper();
  if (normal.size() != kInviteCodeLength) return std::nullopt;
  for (const QChar c : normal) {
    if (c.unicode() > 127 || !std::strchr(kInviteAlphabet, char(c.unicode())) || c.unicode() == 0)
      return std::nullopt;
  }
  return normal;
}

}  // namespace pm

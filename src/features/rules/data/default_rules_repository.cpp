#include "features/rules/data/default_rules_repository.h"

#include "core/store/open_box_safe.h"
#include "features/rules/domain/passive_rule.h"

namespace pm {

Task<> DefaultRulesRepository::init() {
  co_await store::openBoxSafe<PassiveRule>(QStringLiteral("passive_rules"));
  co_await store::openBoxSafe<RuleViolation>(QStringLiteral("rule_violations"));
}

}  // namespace pm

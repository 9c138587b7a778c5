// The boxes of this feature's records, made here once; their headers declare them extern, so the sources
// that open or use one compile none of the box's code.
#include "features/rules/domain/passive_rule.h"

namespace pm::store {

template class Box<PassiveRule>;
template class Box<RuleViolation>;

}  // namespace pm::store

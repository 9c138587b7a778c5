// The boxes of this feature's records, made here once; their headers declare them extern, so the sources
// that open or use one compile none of the box's code.
#include "features/sport/domain/sport_session.h"

namespace pm::store {

template class Box<SportSession>;

}  // namespace pm::store

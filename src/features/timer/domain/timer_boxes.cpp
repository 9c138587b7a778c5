// The boxes of this feature's records, made here once; their headers declare them extern, so the sources
// that open or use one compile none of the box's code.
#include "features/timer/domain/saved_location.h"
#include "features/timer/domain/session.h"

namespace pm::store {

template class Box<Session>;
template class Box<SavedLocation>;

}  // namespace pm::store

// The boxes of this feature's records, made here once; their headers declare them extern, so the sources
// that open or use one compile none of the box's code.
#include "features/home/domain/category_settings.h"

namespace pm::store {

template class Box<CategorySettings>;

}  // namespace pm::store

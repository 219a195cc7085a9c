#include "work/ordered_pool.h"

#include <string>

namespace tandoscan {

// Every member compiled once in the library, whatever its users take of
// it: the build checks the locking of all of them (-Wthread-safety).
template class ordered_pool<std::string>;

}  // namespace tandoscan

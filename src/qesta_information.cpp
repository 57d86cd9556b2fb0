#include "qesta.hpp"

namespace qesta {

}  // namespace qesta

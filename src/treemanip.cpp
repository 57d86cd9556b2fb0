#include "treemanip.hpp"

namespace qesta {

template class Tree<Node>;
template class TreeManip<Node>;

}  // namespace qesta

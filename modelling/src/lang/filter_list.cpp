/*
 * Prints a filter list as " / (f1 && f2)" and nothing for an empty one; null members still get
 * separators.
 */
#include "kiv/filter_list.h"

#include <ostream>

#include "kiv/extractable.h"

void KivFilterList::display(std::ostream& os) const {
  const Node* node = getFirst();
  if (node == nullptr) return;
  os << " / (";
  for (bool first = true; node != nullptr; node = node->next, first = false) {
    if (!first) os << " && ";
    if (node->member != nullptr) node->member->display(os);
  }
  os << ")";
}

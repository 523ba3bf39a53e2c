// The filter conditions of a generator or a set expression: a member list whose nodes hold the
// conditions, written after the expression they restrict.
#pragma once

#include <iosfwd>

#include "kiv/model.h"

class KivFilterList : public KivExtractableList {
public:
  // Nothing for an empty list; otherwise " / (", the conditions separated by " && ", ")".
  void display(std::ostream& os) const;
};

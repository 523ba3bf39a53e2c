// Copies of collections carry their original's name.
#pragma once

#include "kiv/owned.h"

// Names the new copy like its original when that has a name; a copy that cannot take the name is
// deleted and the failure passed on.
template <class Collection>
Collection* KivNamedLike(Collection* copy, const char* name) {
  if (!name) return copy;
  KivOwned<Collection> held(copy);
  held->setName(name);
  return held.release();
}

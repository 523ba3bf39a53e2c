// The member definitions of the sub-map base template, for the source files that instantiate it
// over their own roots.
#pragma once

#include <ostream>

#include "kiv/env.h"
#include "kiv/set_expr.h"
#include "kiv/sub_map_expr.h"

template <class Root, bool CheckDimension>
KivSubMapExprBase<Root, CheckDimension>::~KivSubMapExprBase() {
  // The index node is ended along with the expression, except while the environment is ending,
  // when the call is skipped.
  if (index_ != nullptr && !this->env_->isEnding()) index_->end();
  index_ = nullptr;
}

// Resolves this level's index in the map that getParentSubMap() delivers and returns the entry,
// which may itself be a map.
template <class Root, bool CheckDimension>
KivQelObject KivSubMapExprBase<Root, CheckDimension>::getSubMap(KivAlgorithmI* algorithm) {
  KivMapI* map = getParentSubMap(algorithm);
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getAtAbsoluteIndex");
  const KivInt position = index_->evalAbsoluteIndex(algorithm, map);
  // With the check on, the map being indexed must have a second dimension left, otherwise the
  // entry would be an item and not a sub-map.
  if (CheckDimension && map->getNbDim() < 2) throw KivWrongUsage("Wrong dimension");
  return map->getAtAbsoluteIndex(position);
}

template <class Root, bool CheckDimension>
bool KivSubMapExprBase<Root, CheckDimension>::isLastDim() const {
  if (map_ == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::getNbDim");
  // In a map with three dimensions, a node at level 3 designates an item and nodes at levels 1 and
  // 2 designate sub-maps.
  return level_ == map_->getNbDim();
}

template <class Root, bool CheckDimension>
KivQelObject KivSubMapExprBase<Root, CheckDimension>::getItem(KivAlgorithmI* algorithm) {
  // The dimension test comes first, so an incomplete chain of indexes fails before any index is
  // evaluated.
  if (!isLastDim()) throw KivWrongUsage("Cannot evaluate a submap to an KivNum");
  KivMapI* map = getParentSubMap(algorithm);
  if (map == nullptr) throw KivWrongUsage("ASSERT FAILED: Empty Handle in KivMap::eltAtAbsoluteIndex");
  return map->getAtAbsoluteIndex(index_->evalAbsoluteIndex(algorithm, map));
}

template <class Root, bool CheckDimension>
void KivSubMapExprBase<Root, CheckDimension>::displayRoot(std::ostream& os, const char* prefix, const char* apiName,
                                                          bool wholeMap) const {
  if (KivSetExprOperands::apiDisplay(this->env_)) {
    KivSetDisplay(os) << apiName << "(" << index_ << ", ";
    // Without wholeMap, or with no map, the verbose form prints the map's address in place of its
    // contents.
    if (wholeMap && map_ != nullptr)
      map_->display(os);
    else
      os << static_cast<const void*>(map_);
    os << ") ";
    return;
  }
  // Only the closing bracket is added here, so prefix has to supply the opening one.
  KivSetDisplay(os) << prefix << index_ << "]";
}

// The plain form nests through the parent's own display: a parent shown as m[1] with index 2 gives
// m[1][2].
template <class Root, bool CheckDimension>
void KivSubMapExprBase<Root, CheckDimension>::displaySub(std::ostream& os, const KivExtractableI* parent,
                                                         const char* apiName) const {
  if (KivSetExprOperands::apiDisplay(this->env_))
    KivSetDisplay(os) << apiName << "(" << index_ << ", " << parent << ") ";
  else
    KivSetDisplay(os) << parent << "[" << index_ << "]";
}

// Type identities of the all-different and minimum-distance constraints. The CP extractor set and
// the language's model printer key their handlers on these classes' type indexes; the modelling
// layer itself makes no object of either class.
#pragma once

#include "kiv/constraint.h"

class KivAllDiffI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAllDiffI)
public:
  KivAllDiffI() = delete;
  // Makes sure the class's type index is assigned (dispatch tables call it before registering).
  static void InitTypeIndex() { (void)GetTypeIndex(); }
};

class KivAllMinDistanceI : public KivConstraintI {
  KIV_RTTI_DECLARE(KivAllMinDistanceI)
public:
  KivAllMinDistanceI() = delete;
  static void InitTypeIndex() { (void)GetTypeIndex(); }
};

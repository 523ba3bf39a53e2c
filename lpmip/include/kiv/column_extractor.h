// The column extractor, extractor of the column chain: decision variables get a column of their
// own with bounds and a column type; later bound changes, renamings and removals of variables
// reach their columns through its change callbacks.
#pragma once

#include "kiv/lp_extractor.h"
#include "kiv/types.h"

class KivEnvI;
class KivRangeI;

class KivColumnExtractor : public KivExprExtractor {
  KIV_RTTI_DECLARE(KivColumnExtractor)
public:
  KivColumnExtractor(KivEnvI* env, KivExtensionArrays* extensions);
  ~KivColumnExtractor() override;

  void addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer);

  // The column of a range used as a 0-1 value (the range's own callback of this extractor).
  int* getRangeColumn(KivRangeI* range);

  // Column type of a semi-continuous variable of a domain type (3 Boolean: 'N' and an upper bound
  // above 1 lowered to 1; 1 integer: 'N'; else 'S').
  static char semiContinuousType(KivInt domainType, KivNum& ub);
  // Applies a semi-continuous lower bound to (lb, ub, type); returns the new lower bound.
  static KivNum adjustSemiContinuous(KivNum& lb, KivNum scLowerBound, KivNum& ub, char& type);

private:
  void registerCallbacks();

  KivEnvI* env_;
  KivExtractorExtensions extensions_;
};

// The logical extractor, second extractor of the LP chain: disjunctions, implications, negations
// and differences become linear constraints over 0-1 expressions, and the auxiliary constraints
// made by the column extractor become indicator constraints, absolute values, minima, maxima,
// piecewise-linear functions and defining rows of the library.
#pragma once

#include "kiv/lp_extractor.h"
#include "kiv/sorvo_buffer.h"
#include "kiv/types.h"

class KivAuxConstraintI;
class KivEnvI;
class KivExprParser;

class KivLogicalExtractor : public KivLPExtractor {
  KIV_RTTI_DECLARE(KivLogicalExtractor)
public:
  KivLogicalExtractor(KivEnvI* env, KivExtensionArrays* extensions);
  ~KivLogicalExtractor() override;

  void addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer);

  // The indicator constraint "indicator = 1 (= 0 when complemented) forces (parsed terms) sense
  // rhs" for the owner, from the current parser's terms; a quadratic part is replaced by a new free
  // variable tied to it by a generated equality. Returns the indicator's slot.
  int* addParsedIndicator(KivAuxConstraintI* owner, int* indicator, KivNum rhs, char sense, bool complemented = false);

  KivExprParser* getParser() const;
  KivEnvI* getEnv() const { return env_; }

private:
  void registerCallbacks();

  KivEnvI* env_;
  KivExtractorExtensions extensions_;
};

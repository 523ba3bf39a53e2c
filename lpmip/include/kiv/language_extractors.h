// Language-side extensions of the solver object's extractors: foralls are extracted instance by
// instance and sums over generators term by term through the model evaluator's iteration, without
// expanding them into plain modelling objects; generator indexes, array elements selected by data,
// constant and conditional constraints and ranges with expression bounds are evaluated through the
// evaluator. The language runtime installs them when it binds a solver object.
#pragma once

#include "kiv/lp_extractor.h"
#include "kiv/types.h"

class KivColumnExtractor;
class KivConstraintI;
class KivDefaultLPExtractor;
class KivExprParser;
class KivLogicalExtractor;
class KivSorvoI;

// Each extension registers its callbacks in its owner's table and reaches the owner's manager and
// solver object through the owner when called.

// Extends the default LP extractor: foralls, forall ranges and their changes, constant and
// conditional constraints, ranges with expression bounds.
class KivAdvancedDefaultLPExtractor : public KivLPExtractor {
  KIV_RTTI_DECLARE(KivAdvancedDefaultLPExtractor)
public:
  explicit KivAdvancedDefaultLPExtractor(KivDefaultLPExtractor* owner);
  ~KivAdvancedDefaultLPExtractor() override;
  static void* Make(KivEnvI* env, KivSvoExtractor* owner);

  KivDefaultLPExtractor* getOwner() const { return owner_; }
  // The constraint the forall range being extracted stands for (null outside a forall).
  KivConstraintI* getCurrentInstance() const { return current_; }
  void setCurrentInstance(KivConstraintI* instance) { current_ = instance; }

private:
  KivDefaultLPExtractor* owner_;
  KivConstraintI* current_ = nullptr;
};

// Extends every expression parser: generator indexes, sums over generators, array elements
// selected by data and constant constraints.
class KivAdvancedExprParser : public KivLPExtractor {
  KIV_RTTI_DECLARE(KivAdvancedExprParser)
public:
  explicit KivAdvancedExprParser(KivExprParser* owner);
  ~KivAdvancedExprParser() override;
  static void* Make(KivEnvI* env, KivSvoExtractor* owner);
  KivExprParser* getOwner() const { return owner_; }

private:
  KivExprParser* owner_;
};

// Extends the column extractor: generator indexes and aggregates over generators get columns.
class KivAdvancedColumnExtractor : public KivExprExtractor {
  KIV_RTTI_DECLARE(KivAdvancedColumnExtractor)
public:
  explicit KivAdvancedColumnExtractor(KivColumnExtractor* owner);
  ~KivAdvancedColumnExtractor() override;
  static void* Make(KivEnvI* env, KivSvoExtractor* owner);
  KivColumnExtractor* getOwner() const { return owner_; }

private:
  KivColumnExtractor* owner_;
};

// Extends the logical extractor. It registers no class: the only objects it could take over (a
// reference to a general constraint already in the problem) are made by no class of the system.
class KivAdvancedLogicalExtractor : public KivLPExtractor {
  KIV_RTTI_DECLARE(KivAdvancedLogicalExtractor)
public:
  explicit KivAdvancedLogicalExtractor(KivLogicalExtractor* owner);
  ~KivAdvancedLogicalExtractor() override;
  static void* Make(KivEnvI* env, KivSvoExtractor* owner);
  KivLogicalExtractor* getOwner() const { return owner_; }

private:
  KivLogicalExtractor* owner_;
};

// Installs the four extensions on the solver object (column extractor, default LP extractor,
// expression parser, logical extractor, in that order); the common destroyer deletes them.
void KivSorvoInstallLanguageExtractors(KivSorvoI* solver);
void KivSorvoDestroyExtension(void* extension);

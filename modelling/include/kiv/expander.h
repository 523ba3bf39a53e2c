// What the modelling layer asks of the expander of the language runtime (the object an
// environment's expander factory makes): expanding an extractable into a model, and substituting
// extractables while a copy is made (it serves as the copy table's copy manager).
#pragma once

#include "kiv/algorithm.h"
#include "kiv/copy_table.h"

class KivAbstractMapI;
class KivArray;
class KivIntExprI;
class KivModelI;
class KivNumExprI;
class KivQelObjectArray;

// The base is the environment's default expander (the language runtime installs its own): it
// extracts, removes and changes nothing and refuses values and expansion.
class KivExpanderI : public KivAlgorithmI, public KivCopyManagerI {
public:
  explicit KivExpanderI(KivEnvI* env) : KivAlgorithmI(env) {}
  ~KivExpanderI() override;

  // True: nothing to do.
  bool extractImpl(KivExtractableI* extractable, void*& object) override;
  bool removeImpl(KivExtractableI* extractable, void* object) override;
  bool changeImpl(KivChange* change, void*& object, KivExtractableI* extractable) override;
  // KivWrongUsage "can not call expander".
  KivNum getObjValue() override;
  KivNum getValue(KivObjectiveI* objective) override;
  KivNum getValue(KivNumVarI* var) override;
  using KivAlgorithmI::getValue;
  // Expands the extractable into the model; the two further arguments are passed through.
  // KivWrongUsage "can not call expand" here.
  virtual void expand(KivModelI* model, KivExtractableI* extractable, void* argument1, void* argument2);
  // Null here: every extractable copies itself.
  KivExtractableI* substitute(KivExtractableI* extractable) override;
  // The generic expression of a light expression map expanded into a new integer (float)
  // expression, each index variable bound to the subscript at the same place (one entry per
  // dimension in the indexer, index-variable and subscript arrays). A subscript whose value is
  // known is looked up in its dimension's indexer (KivMapOutOfBoundException for the light map,
  // the value and the generic expression when absent); a binding that does not fit raises
  // KivMismatchDExprSubstitution; every binding is undone before an exception leaves.
  // KivWrongUsage "can not call expander" here.
  virtual KivIntExprI* instantiateIntDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap,
                                           const KivArray& indexers, const KivQelObjectArray& indexVariables,
                                           const KivQelObjectArray& subscripts);
  virtual KivNumExprI* instantiateNumDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap,
                                           const KivArray& indexers, const KivQelObjectArray& indexVariables,
                                           const KivQelObjectArray& subscripts);
};

// The environment's default expander factory: a new KivExpanderI.
KivAlgorithmI* KivMakeDefaultExpander(KivEnvI* env);

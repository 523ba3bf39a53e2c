// The default LP extractor, first extractor of the LP chain: models, ranges, the comparisons
// ==, <= and >=, objectives and variables become rows, quadratic constraints, the objective and
// columns of the solver problem; its change callbacks keep the problem in step with later changes
// of these objects.
#pragma once

#include "kiv/lp_extractor.h"
#include "kiv/types.h"

class KivAndI;
class KivConversionI;
class KivEnvI;
class KivExprParser;
class KivModelI;
class KivObjectiveI;
class KivRangeI;
class KivBinaryNumConstraintI;
class KivSOSI;

class KivDefaultLPExtractor : public KivLPExtractor {
  KIV_RTTI_DECLARE(KivDefaultLPExtractor)
public:
  KivDefaultLPExtractor(KivEnvI* env, KivExtensionArrays* extensions);
  ~KivDefaultLPExtractor() override;

  // Clears the problem's objective name and forgets the solver's objective.
  virtual void resetObjective();

  // Extraction steps, also used by the change callbacks.
  KivBool extractModel(KivModelI* model);
  KivBool removeModel(KivModelI* model);
  KivBool extractRange(KivRangeI* range, int** slot);
  // A plain linear range while normalisation is off and the NaN check is not set: the terms go to
  // the row straight from the expression, without the parser's callbacks (a repeated variable's
  // coefficients added up, as the library keeps one entry per row and column).
  KivBool extractRangeAsIs(KivRangeI* range, int** slot);
  KivBool removeRange(KivRangeI* range, int* slot);
  // sense 'E', 'L' or 'G'.
  KivBool extractComparison(KivBinaryNumConstraintI* constraint, char sense, int** slot);
  KivBool removeComparison(KivBinaryNumConstraintI* constraint, int* slot);
  KivBool releaseOperands(KivBinaryNumConstraintI* constraint);
  KivBool extractObjective(KivObjectiveI* objective);
  // Parses the objective's expression and makes it the problem's objective.
  KivBool setObjective(KivObjectiveI* objective);
  // Empties the problem's objective and releases the expression.
  KivBool clearObjective(KivObjectiveI* objective, KivNumExprI* expression);
  // Members of a conjunction are acquired one by one, and released the same way.
  KivBool extractConjunction(KivAndI* conjunction);
  KivBool removeConjunction(KivAndI* conjunction);
  // type '1' or '2'; without one weight per variable the weights are 1, 2, ..., n.
  KivBool extractSOS(KivSOSI* sos, char type, int** slot);
  KivBool removeSOS(KivSOSI* sos, int* slot);
  // Retypes the variables' columns; KivSorvo::MultipleConversionException for a column that is
  // already converted. The removal gives the columns their own types and bounds back.
  KivBool extractConversion(KivConversionI* conversion);
  KivBool removeConversion(KivConversionI* conversion);
  // A row for [lb, ub]; on crossed bounds the object is recorded as failed and a row
  // "failed_dummy" takes its place.
  int* makeRow(KivExtractableI* object, KivNum lb, KivNum ub, const char* name);
  // The parser's linear terms times factor into the row.
  void sendRowTerms(int* row, KivNum factor);

  KivExprParser* getParser() const;
  void addExtension(KivEnvI* env, KivExtensionFactory factory, KivExtensionDestroyer destroyer);

private:
  void registerCallbacks();
  void registerChangeCallbacks();

  KivEnvI* env_;
  KivExtractorExtensions extensions_;
};

// The serializer that writes decision expressions by their values under the current solution, for
// printing arrays of them from scripts.
#pragma once

#include "kivqel/data_serializer.h"

class KivQelModelI;
class KivQelSolutionGetterI;

class KivQelScriptEvaluatingSerializerI : public KivQelExtractableSerializerI {
  KIV_RTTI_DECLARE(KivQelScriptEvaluatingSerializerI)
public:
  // Over the model's environment and its solution getter (which must exist); integer expressions
  // are written as numbers when the model's integer variables are relaxed.
  explicit KivQelScriptEvaluatingSerializerI(KivQelModelI* model);
  ~KivQelScriptEvaluatingSerializerI() override;

  // Not a way to use this serializer: an internal error.
  void printExtractable(const KivExtractableI* object, std::ostream& os) override;
  // The expression's value: an integer for integer expressions, else a number; an internal error
  // for any other object.
  void serialize(const KivExtractableI* object, KivQelDataSerializerI& serializer) override;

private:
  KivQelSolutionGetterI* getter_;
  bool relaxed_;
};

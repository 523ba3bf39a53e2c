// The finder of variables in the bounds of a range: a decision variable, or a slice of a map of
// integer or float expressions (whose elements may hold variables), below an expression.
#pragma once

#include "kiv/extractable_visitor.h"

class KivMyVarFinder2 : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override;
  void visitArray(KivExtractableI* parent, const KivExtractableArray& array) override;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  bool isDone() const override { return found != 0; }
};

// The finder of what a decision expression cannot be read by under converted integer variables:
// an integer decision variable, or a slice of a map of integer or float expressions.
class KivMyVarFinder : public KivMyVarFinder2 {
public:
  void beginVisit(KivExtractableI* object) override;
};

// Whether a variable is found below the expression (false for none).
bool KivHasRangeVariable(KivExtractableI* expression);
// Whether an integer decision variable or an expression slice is found below the expression.
bool KivHasIntegerDecision(KivExtractableI* expression);

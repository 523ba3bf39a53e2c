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

// Whether a variable is found below the expression (false for none).
bool KivHasRangeVariable(KivExtractableI* expression);

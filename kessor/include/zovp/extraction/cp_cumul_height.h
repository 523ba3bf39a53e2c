// The height of a cumul function at the start or the end of an interval variable in the solver's
// current solution: the signed heights of the function's atoms on that interval that count there.
#pragma once

#include "kiv/scheduling/cumul_function.h"

class KivCPI;
class KivIntervalExprI;
class ZovsIntervalVarI;

// Walks the atoms of a cumul function expression and adds up those of one engine interval. The
// forms that only the language's evaluation object knows are refused.
class KivCPEvalCumulHeightVisitor : public KivCumulFunctionExprI::AtomVisitor {
public:
  KivCPEvalCumulHeightVisitor(KivCPI* solver, bool atStart, ZovsIntervalVarI* interval)
      : solver_(solver), atStart_(atStart ? 1 : 0), interval_(interval) {}
  ~KivCPEvalCumulHeightVisitor() override;
  void visit(KivConditionalCumulFunctionExprI* expr, KivInt sign) override;
  void visit(KivCumulFunctionExprSubMapExprI* expr, KivInt sign) override;
  void visit(KivAggregateCumulExprI* expr, KivInt sign) override;
  void visit(KivAdvCumulAtomI* atom, KivInt sign) override;
  void visit(KivCumulAtomI* atom, KivInt sign) override;
  KivInt getTotal() const { return total_; }
  // False once an atom of the interval was found not fixed.
  bool isValid() const { return valid_ != 0; }

private:
  KivCPI* solver_;
  KivBool atStart_;
  ZovsIntervalVarI* interval_;
  KivInt total_ = 0;
  KivBool valid_ = 1;
};

// The height of the function at the interval's start (atStart) or end; the default value when the
// interval is absent or an atom of it is not fixed. KivAlgorithm::NotExtractedException for an
// interval or an atom without an engine object; KivsNotInstantiatedTIException for an interval
// whose presence is not decided.
KivInt KivCPEvalCumulHeight(KivCPI* solver, KivCumulFunctionExprI* function, KivIntervalExprI* interval, bool atStart,
                            KivInt defaultValue);

// The converter's 0-1 linear plug-in: added linear constraints over 0-1 variables (a scalar product
// compared with a constant, or within a range) become clauses and rows of one clause constraint and
// one 0-1 linear constraint for the whole model, instead of one engine constraint each.
#pragma once

#include <cstdint>

#include "zovp/constraints/boolean/zero_one.h"
#include "zovp/convert/converter.h"

class ZovLaLinear01Converter final : public ZovLaCPConverter::PlugIn {
public:
  explicit ZovLaLinear01Converter(ZovLaCPConverter* converter);
  ~ZovLaLinear01Converter() override;
  bool convert(ZovLaModel& model) override;
  // Forgets both constraints (they belong to the manager).
  void reset() override;
  void release() override;

  ZovSatConstraint* getSatConstraint() const { return sat_; }
  ZovLinear01Constraint* getLinearConstraint() const { return linear_; }

private:
  struct Side;
  // False after an engine failure in a conversion (a false constraint is then on the manager).
  bool convertConstraint(ZovLaObject* sp, double lo, double hi, bool upperClause, bool lowerClause);
  bool addClause(ZovLaObject* sp, double sign, bool& done);
  bool addRow(ZovLaObject* sp, double sign, double bound);
  // The engine variable of a 0-1 La variable, converted on first use (null after a failure).
  ZovKSRIntVarI* engineVar(ZovLaObject* var);
  ZovSatConstraint* sat();
  ZovLinear01Constraint* linear();

  ZovSatConstraint* sat_ = nullptr;
  ZovLinear01Constraint* linear_ = nullptr;
  ZovLaConverterTable<std::int64_t> clause_;
  ZovLaConverterTable<ZovLinear01Term> row_;
};

// Converter plug-ins for added equalities between integer terms: both sides share one engine
// variable instead of being tied by an equality constraint.
#pragma once

#include <cstdint>

#include "zovp/convert/converter.h"
#include "zovp/la/la_containers.h"

// x == y between two integer variables: one engine variable over the intersection of their
// domains. Runs with "Presolve" on, before the regular plug-in.
class ZovLaBinaryEquationConverterPlugIn final : public ZovLaCPConverter::PlugIn {
public:
  explicit ZovLaBinaryEquationConverterPlugIn(ZovLaCPConverter* converter)
      : PlugIn(converter, "ZovLaBinaryEquationConverterPlugIn") {}
  bool convert(ZovLaModel& model) override;
  void reset() override {}
  void release() override {}
};

// x == e with e a sum, difference or product over one integer variable: x takes e's engine
// variable. Built, but registered in no list of the converter.
class ZovLaBinaryArithmeticEquationConverterPlugIn final : public ZovLaCPConverter::PlugIn {
public:
  explicit ZovLaBinaryArithmeticEquationConverterPlugIn(ZovLaCPConverter* converter)
      : PlugIn(converter, "ZovLaBinaryArithmeticEquationConverterPlugIn") {}
  bool convert(ZovLaModel& model) override;
  void reset() override {}
  void release() override {}
  std::int64_t getMergeCount() const { return merges_; }

private:
  std::int64_t merges_ = 0;
};

// Counts the distinct integer variables of what it walks, stopping at two.
class ZovContainsOneIntegerVariableTraverser final : public ZovLaTraverser {
public:
  explicit ZovContainsOneIntegerVariableTraverser(ZovLaModel* model) : ZovLaTraverser(model) {}
  bool visit(ZovLaObject*, ZovLaObject*) override { return count_ < 2; }
  void process(ZovLaObject* object) override;
  std::int64_t getCount() const { return count_; }
  ZovLaObject* getFirst() const { return first_; }

private:
  ZovLaObject* first_ = nullptr;
  std::int64_t count_ = 0;
};

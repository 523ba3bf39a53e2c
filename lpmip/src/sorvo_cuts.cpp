// Lazy constraints and user cuts: ranges handed to the library as rows of its lazy-constraint or
// user-cut pool rather than of the problem.
#include <cmath>
#include <string>
#include <vector>

#include "kiv/expr_parser.h"
#include "kiv/linear_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "sorvo/sorvo.h"

namespace {

// The rows of ranges in the library's compressed form.
struct CutRows {
  std::vector<double> rhs;
  std::vector<char> sense;
  std::vector<SVOSIZE> begin;
  std::vector<int> index;
  std::vector<double> value;
  std::vector<std::string> names;

  // One row: the parsed terms, sense and right-hand side.
  void add(const KivExprParser* parser, char rowSense, double rowRhs, const char* name) {
    begin.push_back(static_cast<SVOSIZE>(index.size()));
    for (KivInt i = 0; i < parser->getLinearCount(); ++i) {
      if (parser->getLinearCoef(i) == 0.0) continue;
      index.push_back(*parser->getLinearColumn(i));
      value.push_back(parser->getLinearCoef(i));
    }
    sense.push_back(rowSense);
    rhs.push_back(rowRhs);
    names.emplace_back(name != nullptr ? name : "");
  }
};

}  // namespace

void KivSorvoI::addCutRows(const KivExtractableArray& constraints, bool lazy) {
  KivExprParser* previous = pushExprParser();
  KivAtScopeExit restore([&] { popExprParser(previous); });
  KivExprParser* parser = getExprParser();
  CutRows rows;
  for (KivInt i = 0; i < constraints.getSize(); ++i) {
    KivExtractableI* object = constraints.getPointer(i);
    auto* range = dynamic_cast<KivRangeI*>(object);
    if (range == nullptr || range->getExpr() == nullptr) throw KivSorvo::InvalidCutException(object);
    parser->reset();
    parser->parse(range->getExpr(), nullptr);
    parser->mergeRepeatedColumns();
    if (parser->getQuadraticCount() != 0) throw KivSorvo::InvalidCutException(object);
    const double k = parser->getConstant();
    const double lb = range->getLB();
    const double ub = range->getUB();
    if (lb == ub) {
      rows.add(parser, 'E', lb - k, range->getName());
      continue;
    }
    if (std::isfinite(lb) && lb > -Infinity) rows.add(parser, 'G', lb - k, range->getName());
    if (std::isfinite(ub) && ub < Infinity) rows.add(parser, 'L', ub - k, range->getName());
  }
  if (rows.rhs.empty()) return;
  std::vector<const char*> names;
  for (const std::string& name : rows.names) names.push_back(name.c_str());
  const int count = static_cast<int>(rows.rhs.size());
  const auto nonzeros = static_cast<SVOSIZE>(rows.index.size());
  refreshStatus(false);
  check(lazy ? SVOLaddlazyconstraints(svoEnv_, svoLp_, count, nonzeros, rows.rhs.data(), rows.sense.data(),
                                      rows.begin.data(), rows.index.data(), rows.value.data(), names.data())
             : SVOLaddusercuts(svoEnv_, svoLp_, count, nonzeros, rows.rhs.data(), rows.sense.data(), rows.begin.data(),
                               rows.index.data(), rows.value.data(), names.data()));
}

void KivSorvoI::addLazyConstraint(KivConstraintI* constraint) {
  KivExtractableArray one(KivEnv(getEnv()), 0);
  KivAtScopeExit end([&] { one.end(); });
  one.add(KivExtractable(constraint));
  addCutRows(one, true);
}

void KivSorvoI::addLazyConstraints(const KivExtractableArray& constraints) { addCutRows(constraints, true); }

void KivSorvoI::addUserCut(KivConstraintI* constraint) {
  KivExtractableArray one(KivEnv(getEnv()), 0);
  KivAtScopeExit end([&] { one.end(); });
  one.add(KivExtractable(constraint));
  addCutRows(one, false);
}

void KivSorvoI::addUserCuts(const KivExtractableArray& constraints) { addCutRows(constraints, false); }

void KivSorvoI::clearLazyConstraints() { check(SVOLfreelazyconstraints(svoEnv_, svoLp_)); }

void KivSorvoI::clearUserCuts() { check(SVOLfreeusercuts(svoEnv_, svoLp_)); }

bool KivSorvoI::hasCutsOrLazyConstraints() {
  return SVOLgetnumusercuts(svoEnv_, svoLp_) > 0 || SVOLgetnumlazyconstraints(svoEnv_, svoLp_) > 0;
}

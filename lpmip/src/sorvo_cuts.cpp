// Lazy constraints and user cuts: ranges handed to the library as rows of its lazy-constraint or
// user-cut pool rather than of the problem.
#include <algorithm>
#include <string>
#include <vector>

#include "kiv/lp_extractor_manager.h"
#include "kiv/modelling.h"
#include "kiv/scope_guard.h"
#include "kiv/sorvo.h"
#include "kiv/sorvo_index_set.h"
#include "sorvo/sorvo.h"

namespace {

// Rows in the library's compressed form.
struct CutRows {
  std::vector<double> rhs;
  std::vector<char> sense;
  std::vector<SVOSIZE> begin;
  std::vector<int> index;
  std::vector<double> value;
  std::vector<std::string> names;

  // One row: the entries [b, e) of the given arrays.
  void add(const std::vector<int>& ind, const std::vector<double>& val, size_t b, size_t e, char rowSense,
           double rowRhs, const std::string& name) {
    begin.push_back(static_cast<SVOSIZE>(index.size()));
    index.insert(index.end(), ind.begin() + static_cast<std::ptrdiff_t>(b),
                 ind.begin() + static_cast<std::ptrdiff_t>(e));
    value.insert(value.end(), val.begin() + static_cast<std::ptrdiff_t>(b),
                 val.begin() + static_cast<std::ptrdiff_t>(e));
    sense.push_back(rowSense);
    rhs.push_back(rowRhs);
    names.push_back(name);
  }
};

}  // namespace

void KivSorvoI::addCutRows(const KivExtractableArray& constraints, bool lazy) {
  refreshStatus(true);
  for (KivInt i = 0; i < constraints.getSize(); ++i) {
    KivExtractableI* constraint = constraints.getPointer(i);
    if (constraint != nullptr && manager_->isExtracted(constraint))
      throw KivSorvo::ExtractedConstraintException(constraint);
  }
  // The constraints are extracted by a solver of their own over this object's columns, in their
  // positions: a constraint that needs any other column (a variable not extracted here, or one
  // its own extraction makes) or that becomes a quadratic constraint is no cut.
  const KivInt n = getNcols();
  KivEnv env(env_);
  KivSorvo temp(env);
  KivAtScopeExit endTemp([&] { temp.end(); });
  KivModel model(env);
  KivAtScopeExit endModel([&] { model.end(); });
  std::vector<KivNumVar> stand;
  KivAtScopeExit endStand([&] {
    for (KivNumVar& v : stand) v.end();
  });
  for (KivInt j = 0; j < n; ++j) {
    KivExtractableI* column = columns_->getExtractable(j);
    if (auto* var = dynamic_cast<KivNumVarI*>(column)) {
      model.add(KivNumVar(var));
    } else {
      // A column this object made for something else keeps its place with a variable of its own.
      stand.push_back(KivNumVar(env, 0.0, 0.0));
      model.add(stand.back());
    }
  }
  model.add(constraints);
  temp.extract(model);
  KivSorvoI* t = temp.getImpl();
  SVOENV tenv = t->getSorvoEnv();
  SVOPROB tlp = t->getSorvoProblem();
  if (SVOLgetnumcols(tenv, tlp) != n || SVOLgetnumqconstrs(tenv, tlp) != 0)
    throw KivSorvo::InvalidCutException(nullptr);
  const int m = SVOLgetnumrows(tenv, tlp);
  if (m == 0) return;
  SVOSIZE got = 0, surplus = 0;
  std::vector<SVOSIZE> begin(static_cast<size_t>(m));
  int rc = SVOLgetrows(tenv, tlp, &got, begin.data(), nullptr, nullptr, 0, &surplus, 0, m - 1);
  if (rc != 0 && rc != SVOERR_NEGATIVE_SURPLUS) check(rc);
  const SVOSIZE nonzeros = -surplus;
  std::vector<int> index(static_cast<size_t>(std::max<SVOSIZE>(nonzeros, 1)));
  std::vector<double> value(index.size());
  check(SVOLgetrows(tenv, tlp, &got, begin.data(), index.data(), value.data(), nonzeros, &surplus, 0, m - 1));
  std::vector<char> sense(static_cast<size_t>(m));
  std::vector<double> rhs(static_cast<size_t>(m)), range(static_cast<size_t>(m));
  check(SVOLgetsense(tenv, tlp, sense.data(), 0, m - 1));
  check(SVOLgetrhs(tenv, tlp, rhs.data(), 0, m - 1));
  check(SVOLgetrngval(tenv, tlp, range.data(), 0, m - 1));
  // The pools take 'L', 'G' and 'E' rows: a ranged row is its two sides. Row i takes the name of
  // constraint i, or "id" and its id when it has none.
  CutRows rows;
  for (int i = 0; i < m; ++i) {
    KivExtractableI* constraint = i < constraints.getSize() ? constraints.getPointer(i) : nullptr;
    std::string name;
    if (constraint != nullptr)
      name = constraint->getName() != nullptr ? constraint->getName() : "id" + std::to_string(constraint->getId());
    const auto b = static_cast<size_t>(begin[static_cast<size_t>(i)]);
    const auto e = static_cast<size_t>(i + 1 < m ? begin[static_cast<size_t>(i) + 1] : nonzeros);
    const double r = rhs[static_cast<size_t>(i)], w = range[static_cast<size_t>(i)];
    if (sense[static_cast<size_t>(i)] == 'R') {
      rows.add(index, value, b, e, 'G', w >= 0 ? r : r + w, name);
      rows.add(index, value, b, e, 'L', w >= 0 ? r + w : r, name);
    } else {
      rows.add(index, value, b, e, sense[static_cast<size_t>(i)], r, name);
    }
  }
  std::vector<const char*> names;
  for (const std::string& name : rows.names) names.push_back(name.c_str());
  const int count = static_cast<int>(rows.rhs.size());
  const auto entries = static_cast<SVOSIZE>(rows.index.size());
  check(lazy ? SVOLaddlazyconstraints(svoEnv_, svoLp_, count, entries, rows.rhs.data(), rows.sense.data(),
                                      rows.begin.data(), rows.index.data(), rows.value.data(), names.data())
             : SVOLaddusercuts(svoEnv_, svoLp_, count, entries, rows.rhs.data(), rows.sense.data(), rows.begin.data(),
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

int KivSorvoI::clearLazyConstraints() { return SVOLfreelazyconstraints(svoEnv_, svoLp_); }

int KivSorvoI::clearUserCuts() { return SVOLfreeusercuts(svoEnv_, svoLp_); }

bool KivSorvoI::hasCutsOrLazyConstraints() {
  return SVOLgetnumusercuts(svoEnv_, svoLp_) > 0 || SVOLgetnumlazyconstraints(svoEnv_, svoLp_) > 0;
}

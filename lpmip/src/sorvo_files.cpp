// Files of the solver object: the problem, basis, MIP starts and branching order written or read
// through the library, and the import of a problem file as modelling objects.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/operators.h"
#include "kiv/quad_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/sorvo.h"
#include "kiv/sos.h"
#include "kiv/variables.h"
#include "sorvo/sorvo.h"

namespace {

constexpr double sorvoFilesInf = std::numeric_limits<double>::infinity();

// The library problem the import reads into, freed (and its environment closed when the import
// opened one) whatever happens.
class ImportProblem {
public:
  // With eager flushing, or when the solver has no environment yet, the import opens an
  // environment of its own and owned_ makes release() close it. Otherwise it borrows the solver's
  // environment, which must stay open afterwards.
  explicit ImportProblem(KivSorvoI* solver) : solver_(solver) {
    int status = 0;
    env_ = solver->getSorvoEnv();
    if (solver->isEagerFlush() || env_ == nullptr) {
      env_ = SVOLopenSORVO(&status);
      solver->check(status);
      owned_ = true;
    }
    lp_ = SVOLcreateprob(env_, &status, "read");
    if (status != 0) {
      release();  // the destructor does not run when the constructor raises
      solver->check(status);
    }
  }
  ~ImportProblem() { release(); }
  ImportProblem(const ImportProblem&) = delete;
  ImportProblem& operator=(const ImportProblem&) = delete;
  SVOENV env() const { return env_; }
  SVOPROB lp() const { return lp_; }
  void check(int status) const { solver_->check(status); }

private:
  // The problem is freed first because that call still needs its environment. A borrowed
  // environment is left open.
  void release() {
    if (lp_ != nullptr) SVOLfreeprob(env_, &lp_);
    if (owned_ && env_ != nullptr) SVOLcloseSORVO(&env_);
    owned_ = false;
  }

  KivSorvoI* solver_;
  SVOENV env_ = nullptr;
  SVOPROB lp_ = nullptr;
  bool owned_ = false;
};

// A caller's array handle, served by a working array while it is empty; the working array ends
// with the import and the handle is empty again.
class ResultArray {
public:
  // caller_ is a reference, so the assignment puts the working array into the caller's own handle
  // for the duration of the import. An array the caller did supply is kept, but its former
  // contents are cleared.
  ResultArray(KivExtractableArray& caller, KivEnvI* env) : caller_(caller) {
    if (caller_.isEmpty()) {
      caller_ = KivExtractableArray(KivEnv(env), 0);
      working_ = true;
    }
    caller_.clear();
  }
  ~ResultArray() {
    if (!working_) return;
    // The array must be ended before the handle is reset, since the reset drops the pointer needed
    // to end it.
    caller_.end();
    caller_ = KivExtractableArray();
  }
  ResultArray(const ResultArray&) = delete;
  ResultArray& operator=(const ResultArray&) = delete;
  KivExtractableArray& get() { return caller_; }

private:
  KivExtractableArray& caller_;
  bool working_ = false;
};

std::vector<char> nameBuffer() { return std::vector<char>(256); }

// The name the library gives an entity through a (name pointer, store, space, surplus, index,
// index) query; empty when the query fails.
template <class Query>
std::string entityName(Query query, int j) {
  std::vector<char> store = nameBuffer();
  char* name = nullptr;
  int surplus = 0;
  // Passing j as both first and last index limits the query to one entity. The result is a string
  // built from name before store is destroyed, so no pointer into the local buffer escapes. There
  // is no second try with more room.
  if (query(&name, store.data(), static_cast<int>(store.size()), &surplus, j, j) != 0 || name == nullptr) return {};
  return name;
}

}  // namespace

void KivSorvoI::exportModel(const char* filename) {
  // namer_ is optional and runs ahead of the write. The two other writers, for the basis and the
  // MIP starts, do the same; the readers do not call it.
  if (namer_) namer_();
  refreshStatus(true);
  setProblemType();
  check(SVOLwriteprob(svoEnv_, svoLp_, filename, nullptr));
}

void KivSorvoI::readBasis(const char* filename) {
  refreshStatus(true);
  setProblemType();
  check(SVOLreadcopybase(svoEnv_, svoLp_, filename));
}

void KivSorvoI::writeBasis(const char* filename) {
  if (namer_) namer_();
  refreshStatus(true);
  check(SVOLmbasewrite(svoEnv_, svoLp_, filename));
}

void KivSorvoI::readMIPStarts(const char* filename) {
  refreshStatus(true);
  setProblemType();
  check(SVOLreadcopymipstarts(svoEnv_, svoLp_, filename));
}

void KivSorvoI::writeMIPStarts(const char* filename, KivInt first, KivInt count) {
  if (namer_) namer_();
  // first is zero-based and last is inclusive: first 2 with count 3 gives last 4. If only 4 starts
  // exist, last is then cut to 3.
  KivInt last = first + count - 1;
  KivInt starts = getNMIPStarts();
  if (last > starts - 1) last = starts - 1;
  refreshStatus(true);
  check(SVOLwritemipstarts(svoEnv_, svoLp_, filename, ClampIndex(first), ClampIndex(last)));
}

void KivSorvoI::readOrder(const char* filename) {
  refreshStatus(true);
  setProblemType();
  check(SVOLreadcopyorder(svoEnv_, svoLp_, filename));
  // Reached only after a successful read, because check raises otherwise. The order now comes from
  // the file, so what this object holds about it has to be loaded again from the library.
  reloadOrder();
}

// Reads the file into a separate library problem, leaving this object's own svoLp_ alone, and
// rebuilds its contents as modelling objects. Columns come first because every later stage finds
// its variables by library index in column. In ranges, the indicator constraints precede the
// linear rows. Empty handles are accepted for variables, ranges, sos1 and sos2, whose contents
// still reach the model; objective is overwritten.
void KivSorvoI::importModel(KivModel& model, const char* filename, KivObjective& objective, KivNumVarArray& variables,
                            KivExtractableArray& ranges, KivExtractableArray& sos1, KivExtractableArray& sos2,
                            KivExtractableArray& lazy, KivExtractableArray& cuts) {
  // A model that already exists brings its own environment, and the new objects are created there
  // rather than in this object's environment.
  if (model.isEmpty()) model = KivModel(KivEnv(getEnv()));
  KivEnvI* env = model.getImpl()->getEnv();
  KivEnv envHandle(env);
  ResultArray vars(variables, env);
  ResultArray rangeArray(ranges, env);
  ResultArray sos1Array(sos1, env);
  ResultArray sos2Array(sos2, env);

  ImportProblem problem(this);
  SVOENV e = problem.env();
  SVOPROB p = problem.lp();
  problem.check(SVOLreadcopyprob(e, p, filename, nullptr));

  // n counts rows and m counts columns here, the reverse of addCutRows.
  int n = SVOLgetnumrows(e, p);
  int m = SVOLgetnumcols(e, p);
  int type = SVOLgetprobtype(e, p);
  bool mip = isMixedIntegerType(type);
  {
    std::vector<char> name = nameBuffer();
    int surplus = 0;
    // A failed name query is not an error: the model simply keeps the name it had.
    if (SVOLgetprobname(e, p, name.data(), static_cast<int>(name.size()), &surplus) == 0) model.setName(name.data());
  }
  SVOSIZE quadCount = 0;
  if (m > 0) {
    SVOSIZE surplus = 0;
    // A call with no space reports the room it lacks as a negative surplus, so a surplus of -6
    // means 6 quadratic entries. The status is left unread because only the surplus matters here;
    // without quadratic entries quadCount ends as 0.
    SVOLgetquad(e, p, &quadCount, nullptr, nullptr, nullptr, 0, &surplus, 0, m - 1);
    quadCount = -surplus;
  }

  // Variables by column.
  std::vector<KivNumVarI*> column(static_cast<std::size_t>(m), nullptr);
  // Declared outside the block below because the objective is built much later, after the rows.
  std::vector<double> obj(static_cast<std::size_t>(m));
  if (m > 0) {
    std::vector<double> lb(static_cast<std::size_t>(m));
    std::vector<double> ub(static_cast<std::size_t>(m));
    // Prefilled with 'C' so that a problem that is not mixed-integer gets continuous variables
    // without asking the library for column types.
    std::vector<char> ctype(static_cast<std::size_t>(m), 'C');
    problem.check(SVOLgetobj(e, p, obj.data(), 0, m - 1));
    problem.check(SVOLgetlb(e, p, lb.data(), 0, m - 1));
    problem.check(SVOLgetub(e, p, ub.data(), 0, m - 1));
    if (mip) problem.check(SVOLgetctype(e, p, ctype.data(), 0, m - 1));
    for (int j = 0; j < m; ++j) {
      auto at = static_cast<std::size_t>(j);
      // Bounds of 1e20 or more in size become true infinities: -1e20 turns into minus infinity,
      // while -1e19 stays a finite bound.
      double lo = lb[at] <= -1e20 ? -sorvoFilesInf : lb[at];
      double hi = ub[at] >= 1e20 ? sorvoFilesInf : ub[at];
      std::string name = entityName([&](char** out, char* store, int space, int* surplus, int b,
                                        int f) { return SVOLgetcolname(e, p, out, store, space, surplus, b, f); },
                                    j);
      const char* named = name.empty() ? nullptr : name.c_str();
      KivNumVarI* var;
      // The kind argument is 2 for 'C', 3 for 'B' and 1 in the default case. 'S' and 'N' build
      // semi-continuous variables instead, over kind 2 and kind 1 respectively.
      switch (ctype[at]) {
        case 'C':
          var = new (env) KivNumVarI(env, lo, hi, 2, named);
          break;
        case 'B':
          var = new (env) KivNumVarI(env, lo, hi, 3, named);
          break;
        case 'S':
        case 'N': {
          var = new (env) KivSemiContVarI(env, lo, hi, ctype[at] == 'S' ? 2 : 1, named);
          break;
        }
        default:
          var = new (env) KivNumVarI(env, lo, hi, 1, named);
          break;
      }
      column[at] = var;
      vars.get().addPointer(var);
    }
    model.add(vars.get());
  }
  // j must be a library column index from 0 to m - 1, as it is used directly to look up the
  // variable.
  auto term = [&](KivNumLinTermI* sum, int j, double a) {
    sum->appendTerm(env->newTermCell(column[static_cast<std::size_t>(j)], a));
  };

  // Indicator constraints: w, the row of the indicator, tied to its column's variable v by the
  // indicator's type (1: v = 1 forces w, 2: w forces v = 1, 3: both; complemented: v = 0 instead).
  const int indicators = SVOLgetnumindconstrs(e, p);
  if (indicators > 0) {
    KivExtractableArray made(envHandle, 0);
    std::vector<int> ind(16);
    std::vector<double> val(16);
    for (int i = 0; i < indicators; ++i) {
      int x = -1, complemented = 0, terms = 0, surplus = 0, kind = 0;
      double rhs = 0;
      char sense = 'L';
      // The first call passes no room for the terms and is made for the scalars, above all terms;
      // a negative surplus is therefore expected and not an error. The second call fetches the row
      // itself.
      int status =
          SVOEgetindicator(e, p, &x, &complemented, &terms, &rhs, &sense, nullptr, nullptr, 0, &surplus, &kind, i);
      if (status != 0 && status != SVOERR_NEGATIVE_SURPLUS) problem.check(status);
      // The library's indicators always have their column.
      if (x < 0 || x >= m) continue;
      // The buffers are shared by all the indicators and at least double when they grow: from 16,
      // a row of 20 terms gives 32 and a row of 50 gives 50.
      if (static_cast<std::size_t>(terms) > ind.size()) {
        ind.resize(std::max(static_cast<std::size_t>(terms), 2 * ind.size()));
        val.resize(ind.size());
      }
      problem.check(SVOEgetindicator(e, p, &x, &complemented, &terms, &rhs, &sense, ind.data(), val.data(),
                                     static_cast<int>(ind.size()), &surplus, &kind, i));
      auto* sum = new (env) KivNumLinTermI(env, 0.0);
      for (int k = 0; k < terms; ++k) term(sum, ind[static_cast<std::size_t>(k)], val[static_cast<std::size_t>(k)]);
      // w is not added to the model itself, which would enforce it unconditionally. It is reached
      // only through d, where it counts as 1 when it holds and 0 when it does not.
      auto* w = new (env) KivRangeI(env, sense == 'L' ? -sorvoFilesInf : rhs, sum, sense == 'G' ? sorvoFilesInf : rhs);
      KivNumExprArg v(column[static_cast<std::size_t>(x)]);
      // Not complemented: v - w <= 0, >= 0 or = 0 by type; complemented: v + w >= 1, <= 1 or = 1.
      KivNumExprArg tie = complemented ? v + KivNumExprArg(w) : v - KivNumExprArg(w);
      const double bound = complemented ? 1.0 : 0.0;
      // Kind 1, not complemented, gives v - w <= 0: v = 1 needs w = 1, while v = 0 leaves w free.
      // Kind 1, complemented, gives v + w >= 1, so v = 0 needs w = 1. Any kind other than 1 or 2
      // leaves both flags false, and both sides of d equal bound.
      const bool atMost = complemented ? kind == 2 : kind == 1;
      const bool atLeast = complemented ? kind == 1 : kind == 2;
      auto* d =
          new (env) KivRangeI(env, atMost ? -sorvoFilesInf : bound, tie.getImpl(), atLeast ? sorvoFilesInf : bound);
      status = SVOgetindconstrname(e, p, nullptr, 0, &surplus, i);
      if (status != 0 && status != SVOERR_NEGATIVE_SURPLUS) problem.check(status);
      // The size query leaves a negative surplus when there is a name to fetch; otherwise d stays
      // unnamed.
      if (surplus < 0) {
        std::vector<char> name(static_cast<std::size_t>(-surplus));
        problem.check(SVOgetindconstrname(e, p, name.data(), static_cast<int>(name.size()), &surplus, i));
        d->setName(name.data());
      }
      made.addPointer(d);
    }
    rangeArray.get().append(made);
    model.add(made);
    // Only the temporary array ends here, after its constraints have gone to both the caller's
    // array and the model.
    made.end();
  }

  // Linear rows.
  if (n > 0) {
    std::vector<double> rhs(static_cast<std::size_t>(n));
    std::vector<char> sense(static_cast<std::size_t>(n));
    problem.check(SVOLgetrhs(e, p, rhs.data(), 0, n - 1));
    problem.check(SVOLgetsense(e, p, sense.data(), 0, n - 1));
    SVOSIZE nz = SVOLgetnumnz(e, p);
    // The extra entry is set to the total count below, so that beg[i] to beg[i + 1] also delimits
    // the last row.
    std::vector<SVOSIZE> beg(static_cast<std::size_t>(n) + 1);
    // At least one element is allocated, so a problem with rows but no nonzeros still passes real
    // buffers.
    std::vector<int> ind(static_cast<std::size_t>(nz > 0 ? nz : 1));
    std::vector<double> val(static_cast<std::size_t>(nz > 0 ? nz : 1));
    SVOSIZE count = 0;
    SVOSIZE surplus = 0;
    problem.check(SVOLgetrows(e, p, &count, beg.data(), ind.data(), val.data(), nz, &surplus, 0, n - 1));
    beg[static_cast<std::size_t>(n)] = count;
    KivExtractableArray rows(envHandle, 0);
    for (int i = 0; i < n; ++i) {
      auto at = static_cast<std::size_t>(i);
      double lo = rhs[at];
      double hi = rhs[at];
      if (sense[at] == 'L') {
        lo = -sorvoFilesInf;
      } else if (sense[at] == 'G') {
        hi = sorvoFilesInf;
      } else if (sense[at] == 'R') {
        double r = 0;
        problem.check(SVOLgetrngval(e, p, &r, i, i));
        // The sign of r tells on which side of the right-hand side the range lies: with 10 as
        // right-hand side, r = 4 gives 10 to 14 and r = -4 gives 6 to 10.
        if (r >= 0)
          hi = rhs[at] + r;
        else
          lo = rhs[at] + r;
      }
      auto* sum = new (env) KivNumLinTermI(env, 0.0);
      for (SVOSIZE k = beg[at]; k < beg[at + 1]; ++k)
        term(sum, ind[static_cast<std::size_t>(k)], val[static_cast<std::size_t>(k)]);
      rows.addPointer(new (env) KivRangeI(env, lo, sum, hi));
    }
    for (int i = 0; i < n; ++i) {
      std::string name = entityName([&](char** out, char* store, int space, int* surplus, int b,
                                        int f) { return SVOLgetrowname(e, p, out, store, space, surplus, b, f); },
                                    i);
      // The first row without a name ends the naming, and the rows after it stay unnamed.
      if (name.empty()) break;
      rows.getPointer(i)->setName(name.c_str());
    }
    rangeArray.get().append(rows);
    model.add(rows);
    rows.end();
  }

  // Objective.
  double offset = 0;
  problem.check(SVOLgetobjoffset(e, p, &offset));
  auto* cost = new (env) KivNumLinTermI(env, offset);
  // Zero coefficients are left out of the cost; their variables are still in the model, which
  // received the whole array earlier.
  for (int j = 0; j < m; ++j)
    if (obj[static_cast<std::size_t>(j)] != 0.0) term(cost, j, obj[static_cast<std::size_t>(j)]);
  if (quadCount >= 1) {
    std::vector<SVOSIZE> qbeg(static_cast<std::size_t>(m) + 1);
    std::vector<int> qind(static_cast<std::size_t>(quadCount));
    std::vector<double> qval(static_cast<std::size_t>(quadCount));
    SVOSIZE count = 0;
    SVOSIZE surplus = 0;
    problem.check(SVOLgetquad(e, p, &count, qbeg.data(), qind.data(), qval.data(), quadCount, &surplus, 0, m - 1));
    qbeg[static_cast<std::size_t>(m)] = count;
    // The sum starts from the linear cost, so the offset and linear terms are carried into the
    // quadratic expression.
    KivNumExprArg total(cost);
    // Each stored entry counts half. Entries of 4 at both (0, 1) and (1, 0) add 2 + 2 = 4 times x0
    // * x1, and a diagonal entry of 6 adds 3 times x0 squared.
    for (int i = 0; i < m; ++i)
      for (SVOSIZE k = qbeg[static_cast<std::size_t>(i)]; k < qbeg[static_cast<std::size_t>(i) + 1]; ++k)
        total = total + (0.5 * qval[static_cast<std::size_t>(k)]) * KivNumExprArg(column[static_cast<std::size_t>(i)]) *
                            KivNumExprArg(column[static_cast<std::size_t>(qind[static_cast<std::size_t>(k)])]);
    cost = static_cast<KivNumLinTermI*>(total.getImpl()->makeLinTerm());
  }
  std::string objName;
  {
    int surplus = 0;
    int status = SVOLgetobjname(e, p, nullptr, 0, &surplus);
    // Status 1219 is accepted without raising: objName stays empty and the objective is created
    // with a null name.
    if (status != 1219) {
      if (status != 0 && status != SVOERR_NEGATIVE_SURPLUS) problem.check(status);
      if (surplus < 0) {
        std::vector<char> name(static_cast<std::size_t>(-surplus) + 1);
        problem.check(SVOLgetobjname(e, p, name.data(), static_cast<int>(name.size()), &surplus));
        objName = name.data();
      }
    }
  }
  // Any sense other than -1 becomes 1.
  auto* goal = new (env)
      KivObjectiveI(env, cost, SVOLgetobjsen(e, p) != -1 ? 1 : -1, objName.empty() ? nullptr : objName.c_str());
  model.add(KivExtractable(goal));
  objective = KivObjective(goal);

  // Special ordered sets.
  int numSos = SVOLgetnumsos(e, p);
  if (numSos > 0) {
    SVOSIZE members = 0;
    SVOSIZE surplus = 0;
    // Another size query: the negated surplus is the total number of members over all sets, which
    // sizes ind and wt for the real call.
    int status = SVOLgetsos(e, p, &members, nullptr, nullptr, nullptr, nullptr, 0, &surplus, 0, numSos - 1);
    if (status != 0 && status != SVOERR_NEGATIVE_SURPLUS) problem.check(status);
    members = -surplus;
    std::vector<char> types(static_cast<std::size_t>(numSos));
    std::vector<SVOSIZE> beg(static_cast<std::size_t>(numSos) + 1);
    std::vector<int> ind(static_cast<std::size_t>(members > 0 ? members : 1));
    std::vector<double> wt(static_cast<std::size_t>(members > 0 ? members : 1));
    SVOSIZE count = 0;
    problem.check(
        SVOLgetsos(e, p, &count, types.data(), beg.data(), ind.data(), wt.data(), members, &surplus, 0, numSos - 1));
    // Closes the last set, as for the rows: set s owns the members from beg[s] up to, but not
    // including, beg[s + 1].
    beg[static_cast<std::size_t>(numSos)] = count;
    KivExtractableArray ones(envHandle, 0);
    KivExtractableArray twos(envHandle, 0);
    for (int s = 0; s < numSos; ++s) {
      KivNumVarArray setVars(envHandle, 0);
      KivNumArray weights(envHandle, 0);
      for (SVOSIZE k = beg[static_cast<std::size_t>(s)]; k < beg[static_cast<std::size_t>(s) + 1]; ++k) {
        setVars.addPointer(column[static_cast<std::size_t>(ind[static_cast<std::size_t>(k)])]);
        weights.add(wt[static_cast<std::size_t>(k)]);
      }
      std::string name = entityName([&](char** out, char* store, int space, int* surplus2, int b,
                                        int f) { return SVOLgetsosname(e, p, out, store, space, surplus2, b, f); },
                                    s);
      const char* named = name.empty() ? nullptr : name.c_str();
      // Type '1' builds a KivSOS1 and anything else a KivSOS2. The same test picks the array
      // below, so the two must stay in step.
      KivConstraint set = types[static_cast<std::size_t>(s)] == '1' ? KivSOS1(envHandle, setVars, weights, named)
                                                                    : KivSOS2(envHandle, setVars, weights, named);
      (types[static_cast<std::size_t>(s)] == '1' ? ones : twos).add(set);
      setVars.end();
      weights.end();
    }
    // A kind without sets adds nothing to the model, but its local array still has to be ended.
    for (KivExtractableArray* sets : {&ones, &twos}) {
      if (sets->getSize() > 0) {
        model.add(*sets);
        (sets == &ones ? sos1Array : sos2Array).get().append(*sets);
      }
      sets->end();
    }
  }

  // Lazy constraints and user cuts, of mixed-integer problems only: rebuilt into the caller's
  // arrays, not added to the model; without an array they are dropped with a warning.
  if (mip) {
    using PoolGetter = int (*)(SVOENV, SVOPROB, int*, void*, SVOSIZE*, const double**, const char**, const void**,
                               const void**, const double**);
    using PoolNamer = int (*)(SVOENV, SVOPROB, char*, int, int*, int);
    // Both pools are read through functions of the same signature, so one loop serves them; an
    // entry differs only in its getters, target array and warning.
    const struct {
      PoolGetter rows;
      PoolNamer name;
      KivExtractableArray& into;
      const char* ignored;
    } pools[] = {
        {&SVOEgetlazyconstraints, &SVOEgetlazyconstraintname, lazy,
         "imported file contains lazy constraints which are ignored"},
        {&SVOEgetusercuts, &SVOEgetusercutname, cuts, "imported file contains user cuts which are ignored"},
    };
    for (const auto& pool : pools) {
      int format = 0;
      // Room for a row count of either width; read below as the format says.
      alignas(SVOSIZE) unsigned char rowCount[sizeof(SVOSIZE)] = {};
      SVOSIZE nonzeros = 0;
      const double* rhs = nullptr;
      const char* senses = nullptr;
      const void* begins = nullptr;
      const void* indexes = nullptr;
      const double* values = nullptr;
      // The arrays come back as pointers through the last five arguments. They are read in place
      // and not freed here.
      problem.check(pool.rows(e, p, &format, rowCount, &nonzeros, &rhs, &senses, &begins, &indexes, &values));
      // The format fixes the integer widths: 10 uses int throughout, 11 has wide count and indexes
      // but int begins, 14 has wide begins only, and 15 is wide in all three. Reading with the
      // wrong width would give wrong positions, so any other format is skipped.
      const bool wideCount = format == 11 || format == 15;
      const bool wideBegins = format == 14 || format == 15;
      const bool wideIndexes = wideCount;
      if (format != 10 && format != 11 && format != 14 && format != 15) continue;
      long long rows = 0;
      if (wideCount) {
        SVOSIZE wide = 0;
        std::memcpy(&wide, rowCount, sizeof wide);
        rows = wide;
      } else {
        int narrow = 0;
        std::memcpy(&narrow, rowCount, sizeof narrow);
        rows = narrow;
      }
      if (rows <= 0) continue;
      // Tested after the row count, so the warning appears only when there is something to ignore.
      if (pool.into.isEmpty()) {
        warning() << pool.ignored << std::endl;
        continue;
      }
      auto begin = [&](long long i) {
        return wideBegins ? static_cast<const SVOSIZE*>(begins)[i] : static_cast<const int*>(begins)[i];
      };
      // Hides the vector of the same name within this loop. term still uses the vector, which it
      // captured earlier, so the index returned here is turned into a variable there.
      auto column = [&](long long k) {
        return wideIndexes ? static_cast<int>(static_cast<const SVOSIZE*>(indexes)[k])
                           : static_cast<const int*>(indexes)[k];
      };
      pool.into.clear();
      for (long long i = 0; i < rows; ++i) {
        // begins is not read past its last row, whose end is nonzeros instead: with begins 0 and 3
        // and 5 nonzeros, row 0 takes entries 0 to 2 and row 1 takes 3 and 4.
        const long long end = i + 1 < rows ? begin(i + 1) : nonzeros;
        auto* sum = new (env) KivNumLinTermI(env, 0.0);
        for (long long k = begin(i); k < end; ++k) term(sum, column(k), values[k]);
        const char sense = senses[i];
        const double lo = sense == 'L' ? -sorvoFilesInf : rhs[i];
        const double hi = sense == 'G' ? sorvoFilesInf : rhs[i];
        pool.into.addPointer(new (env) KivRangeI(env, lo, sum, hi));
      }
      std::vector<char> name = nameBuffer();
      // The name getter takes an int index, hence the bound at INT_MAX. The first failing query
      // ends the naming for this pool, leaving its remaining rows unnamed.
      for (long long i = 0; i < rows && i <= INT_MAX; ++i) {
        int surplus = 0;
        if (pool.name(e, p, name.data(), static_cast<int>(name.size()), &surplus, static_cast<int>(i)) != 0) break;
        pool.into.getPointer(static_cast<KivInt>(i))->setName(name.data());
      }
    }
  }
}

// Variable and value choosers of search phases: ordered filters, each keeping the best candidates by
// one evaluator under a tolerance, count or fraction rule, behind a first filter that lists the
// unfixed variables; or a custom chooser object supplied from outside the engine.
#pragma once

#include <cstdint>

#include "zovp/search/search_goals.h"

class KivCPI;
class ZovChooserScoreIndexI;
class ZovDefaultSearch;

// Selection rules of a filter.
enum ZovSelectionKind : std::int32_t {
  ZovAbsoluteTolerance = 0,
  ZovRelativeTolerance = 1,
  ZovCount = 2,
  ZovFraction = 3
};

// Custom objects of the layer above the engine: a score per variable or value, a variable index, a
// value. The model variables are what the phase was given, passed through unchanged.
class ZovCustomVarEvalI {
public:
  virtual ~ZovCustomVarEvalI();
  virtual double eval(KivCPI* solver, const void* modelVars, std::int64_t index) = 0;
};
class ZovCustomValueEvalI {
public:
  virtual ~ZovCustomValueEvalI();
  virtual double eval(KivCPI* solver, const void* modelVars, std::int64_t index, std::int64_t value) = 0;
};
class ZovCustomVarChooserI {
public:
  virtual ~ZovCustomVarChooserI();
  virtual std::int64_t choose(KivCPI* solver, const void* modelVars) = 0;
};
class ZovCustomValueChooserI {
public:
  virtual ~ZovCustomValueChooserI();
  virtual std::int64_t choose(KivCPI* solver, const void* modelVars, std::int64_t index) = 0;
};

// Keeps the candidates c[0..m) whose scores s are best (smallest) by a rule; the kept ones come
// first and their number is returned. Shared by the variable and the value filters.
std::int64_t ZovSelectByRule(KivCPI* solver, std::int64_t* c, double* s, std::int64_t m, double number,
                             std::int32_t kind);
// The count selection: the k smallest scores of [lo, hi) move to its front (candidates with them).
std::int64_t ZovSelectCount(std::int64_t* c, double* s, std::int64_t lo, std::int64_t hi, std::int64_t k);

// The evaluator of a built-in filter, found by name in the evaluator table.
struct ZovVarEvaluatorRow {
  const char* name;
  double (*score)(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t parameter);
  bool needsImpacts;
};
struct ZovValueEvaluatorRow {
  const char* name;
  double (*score)(KivCPI* solver, ZovKSRIntVarI* x, std::int64_t v);
  bool needsImpacts;
};
const ZovVarEvaluatorRow* ZovFindVarEvaluator(const char* name);
const ZovValueEvaluatorRow* ZovFindValueEvaluator(const char* name);

class ZovVarChooserI;
class ZovValueChooserI;

class ZovKSRVarFilterI {
public:
  ZovKSRVarFilterI(KivCPI* solver, bool minimize, double number, std::int32_t kind, const char* name)
      : solver(solver), minimize(minimize ? 1 : 0), number(number), kind(kind), name(name) {}
  virtual ~ZovKSRVarFilterI();
  virtual double evaluate(ZovKSRIntVarI*) { return 0; }
  virtual std::int64_t filter(std::int64_t* c, std::int64_t m, ZovVarChooserI* chooser);
  virtual bool needsImpacts() const { return false; }

  KivCPI* solver;
  ZovCustomVarEvalI* evaluator = nullptr;
  std::int64_t minimize;
  double number;
  std::int32_t kind;
  const char* name;
  std::int64_t parameter = 0;
};

class ZovKSRValueFilterI {
public:
  ZovKSRValueFilterI(KivCPI* solver, bool minimize, double number, std::int32_t kind, const char* name)
      : solver(solver), minimize(minimize ? 1 : 0), number(number), kind(kind), name(name) {}
  virtual ~ZovKSRValueFilterI();
  virtual double evaluate(ZovKSRIntVarI*, std::int64_t) { return 0; }
  virtual std::int64_t filter(std::int64_t* c, std::int64_t m, ZovValueChooserI* chooser);
  virtual bool needsImpacts() const { return false; }
  // Whether the filter, first in a chooser, leaves the smallest of the listed values alone or
  // keeps none, without drawing a random number, for values of magnitude at most 2^52.
  virtual bool keepsSmallestAlone() const { return false; }

  KivCPI* solver;
  ZovCustomValueEvalI* evaluator = nullptr;
  std::int64_t minimize;
  double number;
  std::int32_t kind;
  double randomProportion = 0;
  const char* name;
};

// Makers of the built-in filters (null for a name the table does not hold), of the custom-evaluator
// filters and of the random filters; all on the solver's manager heap.
ZovKSRVarFilterI* ZovMakeVarFilter(KivCPI* solver, const char* name, bool minimize, double number, std::int32_t kind,
                                   std::int64_t parameter = 0);
ZovKSRValueFilterI* ZovMakeValueFilter(KivCPI* solver, const char* name, bool minimize, double number,
                                       std::int32_t kind);
ZovKSRVarFilterI* ZovMakeCustomVarFilter(KivCPI* solver, ZovCustomVarEvalI* eval, bool minimize, double number,
                                         std::int32_t kind);
ZovKSRValueFilterI* ZovMakeCustomValueFilter(KivCPI* solver, ZovCustomValueEvalI* eval, bool minimize, double number,
                                             std::int32_t kind);
ZovKSRVarFilterI* ZovMakeRandomVarFilter(KivCPI* solver);
ZovKSRValueFilterI* ZovMakeRandomValueFilter(KivCPI* solver);

// Lists the candidate variables of a choice into the chooser's buffer.
class ZovVarFirstFilterI {
public:
  virtual ~ZovVarFirstFilterI();
  virtual std::int64_t firstCandidates(std::int64_t* out) = 0;
  virtual void reset() {}
  // Whether the candidates it lists are all unfixed.
  virtual bool listsOpenOnly() const { return false; }
};
// The unfixed variables, kept at the front of a permutation with a reversible count.
ZovVarFirstFilterI* ZovMakeFixedFirstFilter(KivCPI* solver, ZovIntVarPtrArray vars);

// A growable list of filters on the manager heap.
template <class F>
struct ZovFilterList {
  F** items = nullptr;
  std::int64_t size = 0;
  std::int64_t capacity = 0;
  void append(ZovManagerI* m, F* f);
};

class ZovVarChooserI {
public:
  ZovVarChooserI(KivCPI* solver, const void* modelVars, ZovIntVarPtrArray vars, ZovCustomVarChooserI* custom);
  ZovVarChooserI(KivCPI* solver, const void* modelVars, ZovIntVarPtrArray vars, ZovVarFirstFilterI* first,
                 const ZovFilterList<ZovKSRVarFilterI>& filters);
  virtual void reset(std::int64_t);
  virtual ~ZovVarChooserI();
  // The index of the variable to instantiate, -1 when none.
  virtual std::int64_t choose();
  bool isCustom() const;
  bool needsImpacts() const;
  // Keeps the score index when the filters allow one (a chooser that a depth-first search uses).
  void keepScoreIndex();

  KivCPI* solver;
  const void* modelVars;
  ZovIntVarPtrArray vars;
  ZovCustomVarChooserI* custom = nullptr;
  ZovVarFirstFilterI* first = nullptr;
  ZovFilterList<ZovKSRVarFilterI> filters;
  std::int64_t* candidates = nullptr;
  // Whether every variable is a 0-1 variable: their tests need no type check then; and whether
  // the candidates the filters get are open 0-1 variables besides.
  bool binaryOnly = false;
  bool openBinaryCandidates = false;
  // Whether the filters keep every open 0-1 candidate and draw one at random: the choice is then
  // drawn from the first filter's list without copying it out.
  bool drawsAmongOpen = false;
  // Kept over many variables when the one filter scores by the domain alone: the choice is then
  // read from it instead of scoring every candidate.
  ZovChooserScoreIndexI* scoreIndex = nullptr;
};

class ZovValueChooserI {
public:
  ZovValueChooserI(KivCPI* solver, const void* modelVars, ZovIntVarPtrArray vars, ZovCustomValueChooserI* custom);
  ZovValueChooserI(KivCPI* solver, const void* modelVars, ZovIntVarPtrArray vars,
                   const ZovFilterList<ZovKSRValueFilterI>& filters);
  virtual ~ZovValueChooserI();
  virtual std::int64_t chooseValue(std::int64_t index);
  // The value and the decision kind: 1 tries the value, anything else splits the domain at it.
  virtual std::int64_t chooseDecision(std::int64_t index, std::int64_t& kind) {
    kind = 1;
    return chooseValue(index);
  }
  bool isCustom() const;
  bool needsImpacts() const;

  KivCPI* solver;
  const void* modelVars;
  ZovIntVarPtrArray vars;
  ZovCustomValueChooserI* custom = nullptr;
  ZovFilterList<ZovKSRValueFilterI> filters;
};

// Draws a value of the variable's sample uniformly.
class ZovRandomValueChooser : public ZovValueChooserI {
public:
  ZovRandomValueChooser(KivCPI* solver, ZovIntVarPtrArray vars);
  std::int64_t chooseValue(std::int64_t index) override;
};

// The presolve passes over the La model.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "zovp/la/la_containers.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/la/la_value_spans.h"
#include "zovp/presolve/topological.h"
#include "zovp/presolve/transformer.h"

class ZovLaCPConverter;

// The number of paths from the top-level objects down to every object, into the statistics'
// value table by object index; the model is left as it is.
class ZovLaDegreeCalculator : public ZovLaModelTransformer {
public:
  explicit ZovLaDegreeCalculator(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaDegreeCalculator") {}
  void transform(ZovLaModel& model) override;
};

// The first pass over scheduling models: numbered diagnostics about interval and integer variables
// and the expressions and constraints over intervals. The model is not changed.
class ZovLaSchedulingChecker : public ZovLaModelTransformer {
public:
  explicit ZovLaSchedulingChecker(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaSchedulingChecker") {}
  void transform(ZovLaModel& model) override;
};

// Top-level comparisons over the numeric expressions of intervals: one expression becomes bounds
// of its interval, two start or end expressions a precedence, two presences a presence relation.
class ZovLaSchedNumExprTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaSchedNumExprTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaSchedNumExprTransformer") {}
  void transform(ZovLaModel& model) override;
};

// The last pass: whether a top-level constraint is over integer expressions (result 1, and the
// integer-constraints flag of the statistics set) or the model holds scheduling constraints only
// (result 0). The model is not changed.
class ZovLaSetTimesChecker : public ZovLaModelTransformer {
public:
  explicit ZovLaSetTimesChecker(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaSetTimesChecker") {}
  void transform(ZovLaModel& model) override;
  std::int64_t getResult() const { return result_; }

private:
  std::int64_t result_ = 1;
};

// Aggregates over empty arrays become their neutral value: the minimum the largest value, the
// maximum the smallest, the sum and the scalar product 0.
class ZovLaNeutralElementTransformer : public ZovLaTopologicalModelTransformer<ZovLaNeutralElementTransformer> {
public:
  explicit ZovLaNeutralElementTransformer(ZovLaModelPresolver* presolver)
      : ZovLaTopologicalModelTransformer(presolver, "ZovLaNeutralElementTransformer") {}
  void transform(ZovLaModel& model) override { traverse(model); }
  void visit(ZovLaObject* object);
};

// The minimum or maximum of ten or more 0-1 terms becomes a 0-1 variable tied to the sum of the
// terms by two linear constraints.
class ZovLaBooleanTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaBooleanTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaBooleanTransformer") {}
  void transform(ZovLaModel& model) override;
};

// Top-level comparisons with a constant, memberships, tables, elements and distributes narrow the
// domains of their variables; the constraints that the domains now express leave the model.
class ZovLaBoundReductionTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaBoundReductionTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "domainReductionTransformer") {}
  void transform(ZovLaModel& model) override;
  // a op b with one side a constant and the other a variable: the bound goes into the variable's
  // domain; true when the domain now says all the comparison says.
  static bool applyBound(ZovLaObject* a, int op, ZovLaObject* b);
};

// Top-level equalities between two integer variables: the users of one variable use the other.
class ZovLaEqualityConcentrator : public ZovLaModelTransformer {
public:
  explicit ZovLaEqualityConcentrator(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "EqualityConcentrator") {}
  void transform(ZovLaModel& model) override;
};

// Every comparison and range is brought into one linear side against a constant: equal terms
// merged, zero terms dropped, constraints decided by constants or variable bounds removed or made
// False, one-variable top-level constraints turned into domain reductions; then the shared linear
// sub-expressions are rebuilt the same way.
class ZovLaLinearConstraintNormalizer : public ZovLaModelTransformer {
public:
  explicit ZovLaLinearConstraintNormalizer(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;

  // The terms and the constant of one expansion.
  struct Term {
    double coefficient;
    ZovLaObject* object;
  };
  // Expands e into terms and total.
  void flatten(ZovLaObject* e);
  // The object to use instead of a comparison or range: a new constraint, a False, or null when
  // it always holds or became domain reductions; the object itself for any other op code.
  ZovLaObject* normalizeConstraint(ZovLaObject* k);
  // The sum of the terms plus s.
  ZovLaObject* buildLinear(double s);
  ZovLaObject* buildComparison(ZovLaObject* left, int op, ZovLaObject* right);
  const ZovLaArray<Term>& getTerms() const { return terms_; }
  double getTotal() const { return total_; }

private:
  void push(double d, ZovLaObject* x);
  void addTerm(double d, ZovLaObject* x);
  void expand();
  // Expansion of a·1 + b·(-1) + c (b may be null).
  void flattenDifference(ZovLaObject* a, ZovLaObject* b, double c);
  bool bounds(double& low, double& high) const;
  // Whether the term plus s, rebuilt, stays within the engine's integers wherever its variables
  // may be.
  bool staysInside(const Term& term, double s) const;
  // The values the sum of c·x over the terms [first, last) may take, from its variables' bounds
  // (the spans computed so far kept in `spans`).
  ZovLaValueSpan termsSpan(const Term* first, const Term* last, ZovLaValueSpans& spans) const;
  // Whether every part buildLinear computes on its own (each term, each sum of three or more terms
  // of one coefficient, the sum of the terms without the constant) stays within the engine's
  // integers wherever its variables may be.
  bool partsStayInside() const;
  ZovLaObject* normalizeZero(ZovLaObject* k, int op);
  // The distance within which the expansion counts as equal to 0: the engine's precision (relative
  // to the size of its constants from 1 on) when integer-typed terms have float coefficients or
  // constants, else 0 (integers are exact).
  double precisionOfExpansion(double extra) const;
  ZovLaObject* decide(int op, double t, double within);
  ZovLaObject* twoSided(int op);
  ZovLaObject* pseudoBoolean();
  bool boundRule(int op, double within);
  ZovLaObject* normalizeRange(ZovLaObject* k);
  ZovLaObject* scaled(double c, ZovLaObject* x);
  ZovLaObject* constant(double v);
  ZovLaObject* linearOfTwo(const Term& a, const Term& b);
  // A scalar product of the terms' coefficients (integers or floats) over the elements.
  ZovLaObject* scalarProductOver(ZovLaObject* elements, bool integral);
  // The comparison being normalised when it already is the one its rebuilding would make (the
  // same operator over the same operands in the maker's order, without a name or a location of
  // its own), else null.
  ZovLaObject* unchangedOriginal(int op, ZovLaObject* left, ZovLaObject* right) const;

  ZovLaModel* model_ = nullptr;
  // The top-level comparison being normalised (null between two).
  ZovLaObject* original_ = nullptr;
  ZovLaArray<Term> stack_;
  ZovLaArray<std::int64_t> termIndex_;
  ZovLaArray<Term> terms_;
  ZovLaArray<std::int64_t> intScratch_;
  ZovLaArray<double> floatScratch_;
  ZovLaPtrArray objectScratch_;
  double total_ = 0;
  // The sum of the magnitudes of the constants folded into total_, and whether a constant or a
  // coefficient was not an integer.
  double scale_ = 0;
  bool fractional_ = false;
  // Whether a product or a sum of integers folded into total_ or into a coefficient was rounded
  // (beyond 2^53): the expansion no longer has the expression's value, and it is not rebuilt.
  bool rounded_ = false;
  // Whether any product, quotient or sum folded into total_ or into a coefficient was rounded.
  bool inexact_ = false;
  // v = a·b or v = a + b, noting in rounded_ where integers a and b give a rounded v, and in
  // inexact_ where any a and b do.
  double exactProduct(double a, double b);
  double exactSum(double a, double b);
  // Whether the expansion lost the expression's value: a rounded fold of integers, or any rounded
  // fold where a term is no integer expression (integer-typed terms compare within the engine's
  // precision, floats are compared exactly with outward rounding).
  bool lostValue() const;
};

// Table constraints used inside expressions become a 0-1 variable tied to the table by two
// top-level table constraints over extended tuple sets.
class ZovLaTableCtReifier : public ZovLaModelTransformer {
public:
  explicit ZovLaTableCtReifier(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;
  // Posts what forces the expressions X into T when b is 1.
  void postImplied(ZovLaModel& model, ZovLaObject* x, ZovLaObject* t, ZovLaObject* b);
  // Posts what forces b to 1 when X lies in T.
  void postImplying(ZovLaModel& model, ZovLaObject* x, ZovLaObject* t, ZovLaObject* b);

private:
  // One column of a tuple set's escape encoding: its escape value and its values (with the
  // escape) sorted, at [start, start + count) of the value store.
  struct Column {
    std::int64_t escape;
    std::int64_t count;
    std::int64_t start;
  };
  // The escape encoding of a tuple set: T1 (the tuples followed by 1, then the escapes followed by
  // 0) and its columns at [first, first + arity) of the column store.
  struct Encoding {
    ZovLaObject* extended;
    std::int64_t first;
  };
  std::int64_t slotOf(const ZovLaObject* tupleSet);
  const Encoding& encodingOf(ZovLaModel& model, ZovLaObject* tupleSet);
  ZovLaObject* forbidSetOf(ZovLaModel& model, ZovLaObject* tupleSet);
  std::int64_t drawEscape(std::int64_t lo, std::int64_t hi, const std::int64_t* values, std::int64_t n);

  ZovLaArray<std::int64_t> valueScratch_;
  ZovLaPtrArray objectScratch_;
  ZovLaPtrArray elementScratch_;
  ZovLaArray<std::int64_t> tupleSetSlot_;
  ZovLaPtrArray forbidSets_;
  std::int64_t slotCount_ = 0;
  ZovLaArray<Encoding> encodings_;
  ZovLaArray<Column> columns_;
  ZovLaArray<std::int64_t> values_;
};

// Walks the model bottom-up with the values each object is known to take: decided comparisons
// become True or False, constants fold, top-level comparisons and equalities with a constant
// narrow their variables, logic and min/max lose what cannot matter, linear forms are rebuilt,
// and memberships, ranges and elements take simpler forms. A second walk follows when the first
// fixed a variable that is still in use.
class ZovLaSimplifier : public ZovLaTopologicalModelTransformer<ZovLaSimplifier> {
public:
  struct Bounds {
    double low;
    double high;
  };
  struct Rules;

  explicit ZovLaSimplifier(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;
  void visit(ZovLaObject* object);
  // The model being simplified (null outside transform).
  ZovLaModel* getModel() const { return model_; }

  // The recorded values of an object, or those its type allows: [0, 1] for a Boolean expression,
  // plus or minus 2^53 - 1 for an integer expression, unbounded otherwise.
  Bounds knownBounds(const ZovLaObject* o) const;
  bool isRecorded(const ZovLaObject* o) const;
  // Recorded as exactly one value (written to `value`).
  bool isFixed(const ZovLaObject* o, double& value) const;
  bool isFixedTo(const ZovLaObject* o, double value) const;
  bool isKnownTrue(const ZovLaObject* o) const { return isFixedTo(o, 1); }
  bool isKnownFalse(const ZovLaObject* o) const { return isFixedTo(o, 0); }
  void setBounds(const ZovLaObject* x, double low, double high);
  // Replaces x by the constant when low equals high (true), else records the pair.
  bool setBoundsOrFix(ZovLaObject* x, double low, double high);

  // The model's replacement, with the walk kept right.
  void replaceBy(ZovLaObject* oldObject, ZovLaObject* newObject);
  void replaceByTrue(ZovLaObject* oldObject);
  void replaceByFalse(ZovLaObject* oldObject);
  void replaceByConstant(ZovLaObject* oldObject, double value);
  // Takes c off the model when it is added and unused, else replaces it by True.
  void removeOrTrue(ZovLaObject* c);
  // The walk's tables grown to objects made or added since, and the users of a replaced object
  // (and the arrays among the users of its replacement) counted again.
  void tellTraversal() { getWalkState().grow(); }
  void markArrayVisited(ZovLaObject* array) { getWalkState().markVisited(array); }
  void notifyReplacedUsers(ZovLaObject* oldObject, ZovLaObject* newObject);
  // Whether a list of terms has a coefficient that a sum cannot express: two or more terms, not
  // two of which one has coefficient 1 or -1, and a first coefficient other than 1 and -1 or a
  // later one that differs from it.
  static bool hasNonUnitCoefficient(const ZovLaLinearExpr& terms);
  // The first element of a La array that occurs in it a second time (the element met again), or
  // null; the elements' scratch marks are clear again on return.
  static ZovLaObject* findRepeated(const ZovLaObject* array);

private:
  void replaceByTruth(ZovLaObject* oldObject, bool value);
  void replaceByNew(ZovLaObject* oldObject, ZovLaObject* constant, double value);

  ZovLaModel* model_ = nullptr;
  ZovLaArray<Bounds> bounds_;
  ZovLaPtrArray candidates_;
  ZovLaArray<std::int64_t> values_;
  ZovLaLinearExpr linear_;
};

// Local rewrites from the top-level objects down: comparisons of 0-1 expressions with 0 or 1
// become the expression or its negation, negations move into what they negate, nested minima and
// maxima are flattened, bounds on the absolute value of a difference become distance constraints,
// and comparisons of a sum of Booleans with 0 or 1 inside expressions become a maximum.
class ZovLaSimpleRewriter : public ZovLaModelTransformer {
public:
  explicit ZovLaSimpleRewriter(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;
  void rewrite(ZovLaObject* object);
  void replaceBy(ZovLaObject* oldObject, ZovLaObject* newObject);
  void replaceWhereAccepted(ZovLaObject* oldObject, ZovLaObject* newObject);

private:
  struct Rules;
  ZovLaModel* model_ = nullptr;
  ZovLaPtrArray replacements_;
  ZovLaPtrArray list_;
};

// Every count expression becomes a cardinality variable; the counts over one set of expressions
// are tied to it by one distribute constraint.
class ZovLaCountAggregator : public ZovLaModelTransformer {
public:
  explicit ZovLaCountAggregator(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;
  // A new variable in [0, n] for a count over n elements, named "ksr_card_<k>".
  ZovLaIntVar* makeCardinality(ZovLaObject* count);

private:
  // A count, its value and its elements sorted by index (at [start, start + size) of elements_).
  struct Record {
    ZovLaObject* count;
    std::int64_t value;
    std::int64_t start;
    std::int64_t size;
  };
  int compareLists(const Record& a, const Record& b) const;
  void postDistribute(ZovLaModel& model, const Record& last);

  std::int64_t nextCardinality_ = 0;
  ZovLaArray<Record> records_;
  ZovLaPtrArray elements_;
  ZovLaPtrArray cards_;
  ZovLaArray<std::int64_t> values_;
};

// Groups of three or more expressions that are pairwise different by top-level difference
// constraints become one all-different constraint each; the differences it implies leave the
// model.
class ZovLaDiffAggregator : public ZovLaModelTransformer {
public:
  explicit ZovLaDiffAggregator(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;

  // One edge of the difference graph as one of its end nodes holds it.
  struct Edge {
    std::int64_t neighbour;
    std::int64_t weight;
    ZovLaObject* constraint;
    std::int32_t covered;
  };

private:
  struct Node {
    ZovLaObject* object;
    std::int64_t degree;  // entries before merging
    std::int64_t first;   // its edges at [first, first + count) of edges_
    std::int64_t count;
  };
  struct Seed {
    std::int64_t node;
    std::int64_t edge;
    std::int64_t weight;
    std::int64_t degrees;
  };
  // An edge as read from a constraint: the end that holds it, the other end.
  struct Entry {
    ZovLaObject* owner;
    ZovLaObject* other;
    ZovLaObject* constraint;
  };
  void buildGraph(ZovLaModel& model);
  // Grows cliques from the seeds; false when the time limit abandoned them.
  bool growCliques();
  // The smallest node adjacent with weight at least w to every clique member past its cursor.
  std::int64_t nextCandidate(std::int64_t w);
  bool firstEntry(std::int64_t member, std::int64_t w, std::int64_t below, std::int64_t& neighbour);
  Edge* findEdge(std::int64_t node, std::int64_t neighbour);
  void abandon();

  ZovLaArray<Node> nodes_;
  ZovLaArray<std::int64_t> position_;
  ZovLaArray<Edge> edges_;
  ZovLaArray<Entry> entries_;
  ZovLaArray<std::int64_t> fill_;
  ZovLaArray<Seed> seeds_;
  ZovLaArray<std::int64_t> clique_;
  ZovLaArray<std::int64_t> cursors_;
  ZovLaArray<std::int64_t> output_;
  std::int64_t generatedCount_ = 0;
};

// Equal sub-expressions become one object; the expressions still used in several places get an
// auxiliary variable tied to them by a top-level equality, and the engine's propagation of those
// equalities narrows the integer auxiliaries.
class ZovLaCommonSubExpressionFactorizer : public ZovLaModelTransformer {
public:
  explicit ZovLaCommonSubExpressionFactorizer(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;

  // The hash and order of a call's structure: code, sub-kind, operands and own data.
  static std::uint64_t hashObject(const ZovLaObject* o) { return o->hash(); }
  static int compareObjects(const ZovLaObject* a, const ZovLaObject* b) { return a->compare(*b); }
  // Merges o into the equal object met before, or records it.
  void hashCons(ZovLaObject* o);
  void introduceVariable(ZovLaObject* o);
  // An expression that is a variable under a chain of arithmetic or comparisons with constants.
  static bool isSimpleChain(const ZovLaObject* x);
  // The propagation step of the goal: converts the definitions, propagates them and narrows the
  // integer auxiliaries; false when the conversion failed (a False was then added).
  bool propagateDefinitions(ZovLaModel& model);

  const ZovLaPtrArray& getAuxVariables() const { return auxVariables_; }
  const ZovLaPtrArray& getDefinitions() const { return definitions_; }
  std::int64_t getBucketCount() const { return bucketCount_; }

  class Traverser;

private:
  // A chain node of the hash table: the object, the next node (-1 ends the chain) and the object's
  // hash, so that a lookup touches only the objects whose hash is the one looked for (equal objects
  // hash alike).
  struct Chain {
    ZovLaObject* object;
    std::int64_t next;
    std::uint64_t hash;
  };
  std::int64_t bucketOf(std::uint64_t hash) const;
  void resize(std::int64_t buckets);
  // v takes o's place, and v == o joins the model and the definitions.
  void define(ZovLaObject* o, ZovLaObject* v);

  ZovLaModel* model_ = nullptr;
  ZovLaArray<std::int64_t> visited_;
  ZovLaPtrArray auxVariables_;
  ZovLaPtrArray definitions_;
  std::int64_t bucketCount_ = 1024;
  ZovLaArray<std::int64_t> buckets_;
  ZovLaArray<Chain> chains_;
  std::int64_t entryCount_ = 0;
  double maximumLoad_ = 1.0;
};

// The model converted and propagated once by the engine; what propagation learned goes back into
// it: integer variable bounds, small or sparse domains with holes, and constants for the variables
// it fixed. Infeasibility found by propagation adds a False.
class ZovLaPropagationBasedTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaPropagationBasedTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "propagationBasedTransformer") {}
  void transform(ZovLaModel& model) override;
  void readBack(ZovLaModel& model, ZovLaCPConverter& converter);
};

// Groups of integer variables annotated as strong (and, at the extended presolve level, the
// variables of every top-level table) are enumerated by the engine under propagation of the whole
// model; the constraints over a group alone give way to one equivalent constraint: a domain, a
// functional relation of two variables, or a table of the assignments found.
class ZovLaStrongTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaStrongTransformer(ZovLaModelPresolver* presolver);
  ~ZovLaStrongTransformer() override;
  void transform(ZovLaModel& model) override;

  // The objects an object reaches below it all belong to the set (the walk stops at members).
  class InclusionTraverser : public ZovLaTraverser {
  public:
    InclusionTraverser(ZovLaModel* model, const ZovLaObjectSet& set) : ZovLaTraverser(model), set_(set) {}
    bool visit(ZovLaObject* object, ZovLaObject* parent) override;
    void process(ZovLaObject* object) override;
    bool isIncluded() const { return included_ != 0; }

  private:
    const ZovLaObjectSet& set_;
    std::int64_t included_ = 1;
  };

  // The strengthening, run by the pass's goal inside an engine search.
  void strengthen(ZovLaModel& model);
  // Whether the whole model was converted and propagated without failure in the last run.
  bool wasPropagated() const { return propagated_; }
  void setPropagated(bool on) { propagated_ = on; }

private:
  struct Column;
  enum class Outcome { Accepted, Rejected, NoSolution };
  Outcome enumerate(ZovLaModel& model, ZovLaCPConverter& converter);
  void apply(ZovLaModel& model);
  void postReplacement(ZovLaModel& model);
  bool postRelation(ZovLaModel& model);
  // The column's variable keeps only the values recorded for it.
  void restrictToValues(const Column& column);
  void releaseColumns();

  ZovLaPtrArray annotations_;
  ZovLaPtrArray group_;
  ZovLaPtrArray work_;
  // The group's columns first, then the expressions outside the group that every assignment fixed.
  std::vector<Column> columns_;
  std::int64_t tupleCount_ = 0;
  std::int64_t newEqualities_ = 0;
  bool propagated_ = false;
};

// Precedences that let two intervals overlap become end-before-start (added beside them, or in
// their place when that says all they say) where other constraints prove the intervals disjoint.
class ZovLaPrecedenceStrengthener : public ZovLaModelTransformer {
public:
  explicit ZovLaPrecedenceStrengthener(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;

private:
  void prepareTables(ZovLaModel& model);
  void releaseTables();
  void resetMet();
  void commonUsers(ZovLaObject* x, ZovLaObject* y, int opCode);
  bool cannotOverlap(ZovLaModel& model, ZovLaObject* x, ZovLaObject* y);
  bool shareNoOverlap(ZovLaObject* x, ZovLaObject* y);
  bool exceedCapacity(ZovLaObject* x, ZovLaObject* y);
  // The level a cumul function never exceeds (cached): -2 when unknown.
  std::int64_t capacityOf(ZovLaObject* f);
  bool excludeByAlwaysIn(ZovLaObject* x, ZovLaObject* y);
  bool haveNoOverlapLength(ZovLaObject* x, ZovLaObject* y);
  bool excludeByStates(ZovLaObject* x, ZovLaObject* y);

  // Per object index: the two values of a test, the capacity cache and a mark.
  ZovLaArray<std::int64_t> low_;
  ZovLaArray<std::int64_t> high_;
  ZovLaArray<std::int64_t> capacity_;
  ZovLaArray<std::uint8_t> mark_;
  ZovLaPtrArray met_;
  ZovLaPtrArray list_;
};

// The no-overlaps of one sequence become one; with transition matrices, one over the entry-wise
// maxima of the direct and of the indirect matrices.
// The state conditions on one state function over one extent merge into one; trivial ones go.
class ZovLaStateConditionsAggregator : public ZovLaModelTransformer {
public:
  explicit ZovLaStateConditionsAggregator(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaStateConditionsAggregator") {}
  void transform(ZovLaModel& model) override;
};

class ZovLaNoOverlapTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaNoOverlapTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaNoOverlapTransformer") {}
  void transform(ZovLaModel& model) override;
};

// Cumul expressions of sums and differences of atoms become cumul functions: fixed-height atoms
// on one interval merge, fixed parts of cumul heights become constants, empty always-in ranges
// are decided, and an atom used by several functions is copied into all but the first.
class ZovLaCumulFunctionAggregator : public ZovLaModelTransformer {
public:
  explicit ZovLaCumulFunctionAggregator(ZovLaModelPresolver* presolver);
  void transform(ZovLaModel& model) override;

private:
  // An atom or expression with its sign: 0 positive, 1 negative.
  struct Signed {
    ZovLaObject* object;
    std::int64_t sign;
  };
  void offer(ZovLaObject* o, std::int64_t sign);
  // The atoms of a cumul expression, appended to the atom list; false when it holds something
  // other than sums, differences, atoms and cumul functions.
  bool flatten(ZovLaObject* e);
  // e replaced by one cumul function over its atoms.
  void aggregate(ZovLaModel& model, ZovLaObject* e);
  void accumulate(int form, std::int64_t h, std::int64_t index, std::int64_t times);
  void mergeFixedAtoms(ZovLaModel& model);
  void decideEmptyRange(ZovLaModel& model, ZovLaCumulAlwaysIn* k);
  void foldHeight(ZovLaModel& model, ZovLaCumulHeight* h);
  void separateAtoms(ZovLaModel& model);

  ZovLaArray<Signed> stack_;
  ZovLaArray<Signed> atoms_;
  // Per interval index: what its fixed atoms add during it and from its end on.
  ZovLaArray<std::int64_t> during_;
  ZovLaArray<std::int64_t> after_;
  ZovLaPtrArray intervals_;
};

class ZovsStepFunctionI;

// Interval variables with consistent start, end, size and length bounds.
class ZovLaIntervalVarDomainUpdater : public ZovLaModelTransformer {
public:
  explicit ZovLaIntervalVarDomainUpdater(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaIntervalVarDomainUpdater") {}
  void transform(ZovLaModel& model) override;
};

// Forbidden times over step functions become lists of the windows where the function is 0;
// several lists of one kind on one interval become one over their union.
class ZovLaForbidTimesTransformer : public ZovLaModelTransformer {
public:
  using Windows = std::vector<std::pair<std::int64_t, std::int64_t>>;
  explicit ZovLaForbidTimesTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaForbidTimesTransformer") {}
  void transform(ZovLaModel& model) override;
  // The (start, end) windows of the zero steps; the last step ends at the horizon.
  static Windows zeroSteps(const ZovsStepFunctionI& f);
  // The union, by increasing start: windows that meet or touch become one.
  static Windows merge(Windows windows);
};

// Top-level logic between two presences becomes a presence relation; a top-level presence (or its
// negation) fixes the interval.
class ZovLaLogNetAggregator : public ZovLaModelTransformer {
public:
  explicit ZovLaLogNetAggregator(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaLogNetAggregator") {}
  void transform(ZovLaModel& model) override;
};

// The forbidden times of a master reach those of its alternatives that have none of the kind,
// through nested alternatives from the top.
class ZovLaAlternativeWithForbidTransformer : public ZovLaModelTransformer {
public:
  explicit ZovLaAlternativeWithForbidTransformer(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaAlternativeWithForbidTransformer") {}
  void transform(ZovLaModel& model) override;
};

// In linear expressions, the weighted presences of the members of one alternative of cardinality
// 1 become one alternative expression.
class ZovLaAlternativeExprSeeker : public ZovLaModelTransformer {
public:
  explicit ZovLaAlternativeExprSeeker(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaAlternativeExprSeeker") {}
  void transform(ZovLaModel& model) override;
};

// The presolve passes over the La model.
#pragma once

#include "zovp/presolve/topological.h"
#include "zovp/presolve/transformer.h"

// The number of paths from the top-level objects down to every object, into the statistics'
// value table by object index; the model is left as it is.
class ZovLaDegreeCalculator : public ZovLaModelTransformer {
public:
  explicit ZovLaDegreeCalculator(ZovLaModelPresolver* presolver)
      : ZovLaModelTransformer(presolver, "ZovLaDegreeCalculator") {}
  void transform(ZovLaModel& model) override;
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
  ZovLaObject* normalizeZero(ZovLaObject* k, int op);
  ZovLaObject* decide(int op, double t);
  ZovLaObject* twoSided(int op);
  ZovLaObject* pseudoBoolean();
  bool boundRule(int op);
  ZovLaObject* normalizeRange(ZovLaObject* k);
  ZovLaObject* scaled(double c, ZovLaObject* x);
  ZovLaObject* constant(double v);
  ZovLaObject* linearOfTwo(const Term& a, const Term& b);
  // A scalar product of the terms' coefficients (integers or floats) over the elements.
  ZovLaObject* scalarProductOver(ZovLaObject* elements, bool integral);

  ZovLaModel* model_ = nullptr;
  ZovLaArray<Term> stack_;
  ZovLaArray<std::int64_t> termIndex_;
  ZovLaArray<Term> terms_;
  ZovLaArray<std::int64_t> intScratch_;
  ZovLaArray<double> floatScratch_;
  ZovLaPtrArray objectScratch_;
  double total_ = 0;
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

// The linear form of La expressions: a constant and a list of (coefficient, La object) terms,
// collected by model extraction and presolve, and turned back into the cheapest equivalent La
// expression by makeExpr.
#pragma once

#include <cstdint>
#include <vector>

class ZovLaModel;
class ZovLaObject;

class ZovLaLinearExpr {
public:
  struct Term {
    double coefficient;
    ZovLaObject* object;
  };

  double getConstant() const { return constant_; }
  void setConstant(double constant) {
    clearConstant();
    addToConstant(1, constant);
  }
  // An integer constant, kept exactly also where a double does not hold it (beyond 2^53).
  void setIntegerConstant(std::int64_t constant);
  void addConstant(double value) { addToConstant(1, value); }
  std::int64_t getTermCount() const { return static_cast<std::int64_t>(terms_.size()); }
  const Term& getTerm(std::int64_t i) const { return terms_[i]; }
  // Appends a term as it is, without expanding it.
  void appendRawTerm(double coefficient, ZovLaObject* object) { terms_.push_back({coefficient, object}); }
  // Empties the form (constant 0, no term); the scratch arrays keep their room.
  void clear();
  // Whether the coefficients and the constant are those of the expression as written: no product
  // or quotient of a coefficient by a constant, and no sum of constants, rounded on the way
  // (x / 49 gives x the coefficient 0.020408163265306121, below 1/49).
  bool heldExactly() const { return !coefficientRounded_ && constantError_ == 0; }

  // Adds coefficient × expression: sums, differences, negations, products and quotients by a
  // constant, negations of Booleans, constants and scalar products are expanded, anything else
  // becomes a term. Terms come in the order of the expression's operands.
  void add(double coefficient, ZovLaObject* expression);
  // Expands one pending (coefficient, expression) pair: its parts go on the work list, or it
  // becomes a term, or it adds to the constant.
  void addTerm(double coefficient, ZovLaObject* expression);

  // Drops the terms with coefficient 0 and moves the constant terms into the constant (with
  // rounding to nearest, what it rounds away kept beside it). True when a zero coefficient was
  // met or when the constant now has at least two sources and more than the constants makeExpr
  // builds it from (a non-zero constant before the call is one source, each folded term another).
  bool foldConstants();

  // Whether makeExpr builds a sum or a scalar product also of one or two terms: where the constant
  // is built from parts (an integer beyond the engine's integers beside integer terms), or where
  // a part of the shorter forms (c x alone, or the constant plus the first of two terms over
  // variables) may take a value beyond them although the whole may not (such a part has no value
  // there in the engine).
  bool buildsOneObject() const;
  // A La expression whose value is the sum of the terms plus the constant, built in the model;
  // null only when an allocation gave nothing.
  ZovLaObject* makeExpr(ZovLaModel* model);
  // base + coefficient_i × term_i as a Plus (non-negative coefficient) or base - |coefficient_i|
  // × term_i as a Minus, the product being the term itself for a coefficient of absolute value 1.
  static ZovLaObject* appendTerm(ZovLaObject* base, const Term& term);
  ZovLaObject* appendTerm(ZovLaObject* base, std::int64_t i) const { return appendTerm(base, terms_[i]); }

private:
  void clearConstant() {
    constant_ = 0;
    constantError_ = 0;
    exactConstant_ = 0;
    exact_ = true;
  }
  // Adds coefficient × value to the constant, exactly while both are integers of 62 bits; else
  // what the double rounds away joins constantError_.
  void addToConstant(double coefficient, double value);
  // Whether every term is an integer expression with an integral coefficient.
  bool hasIntegerTerms() const;
  // Whether a part of the shorter forms of one or two terms may leave the engine's integers (see
  // buildsOneObject).
  bool shortcutMayLeave() const;
  // The values of the constants the built expression adds (none for 0): the constant itself, or
  // where it is an integer beyond the engine's integers beside integer terms, parts of it that
  // each stay within them (-(2^53 + 2) as -(2^53 - 2) and -4), so that the expression stays one of
  // integers and its value exact; a fractional constant folded with rounding is followed by what
  // the rounding took away, so that the engine's outward sum holds the constant as written
  // (0.3333333333333333 × 2 + 1.850371707708594e-17 × 2 is no double).
  void constantParts(std::vector<double>& parts) const;
  // The term objects into the object scratch array, then a new constant for each part; false when
  // a constant could not be made.
  bool collectTerms(ZovLaModel* model, const std::vector<double>& parts);
  ZovLaObject* makeSum(ZovLaModel* model, const std::vector<double>& parts);
  ZovLaObject* makeScalProd(ZovLaModel* model, const std::vector<double>& parts);

  // The constant rounded to a double, and exactly while exact_; otherwise the constant as written
  // is constant_ + constantError_ (to first order in the roundings).
  double constant_ = 0;
  double constantError_ = 0;
  __int128 exactConstant_ = 0;
  bool exact_ = true;
  // Set where expanding a product or quotient by a constant rounded a coefficient.
  bool coefficientRounded_ = false;
  std::vector<Term> terms_;
  std::vector<Term> pending_;
  // Reused by makeExpr from call to call.
  std::vector<std::int64_t> intScratch_;
  std::vector<double> floatScratch_;
  std::vector<double> partScratch_;
  std::vector<ZovLaObject*> objectScratch_;
};

// Operators of the language and the predefined operator objects, compared by address.
#pragma once

// Each operator object carries its spelling and can turn it, together with a signature, into a
// function id built in storage that the caller supplies. The base class holds the text and that
// construction, and the derived class types the shared constants declared at the end. Spellings
// are not unique among those constants, so code that must know which operator it has compares
// addresses, not texts.
class KivQelFunctionId;
class KivQelSignature;

class KivQelOperator {
public:
  // Keeps the pointer without copying the characters, so the text must outlive the operator, as a
  // string literal does.
  explicit KivQelOperator(const char* text) : text_(text) {}
  // A copy would have the same text but another address, and so would compare as a different
  // operator.
  KivQelOperator(const KivQelOperator&) = delete;
  KivQelOperator& operator=(const KivQelOperator&) = delete;

  // Constructs in the raw storage `out` the function id "operator" + text with the signature.
  virtual KivQelFunctionId* getFunctionId(void* out, const KivQelSignature& signature) const;
  virtual ~KivQelOperator();

  // The bare spelling, without the prefix of the function id: "+" here, "operator+" there.
  const char* getText() const { return text_; }

private:
  const char* text_;
};

// Inherits the constructor and leaves getFunctionId as it is in the base.
class KivQelPredefinedOperator : public KivQelOperator {
public:
  using KivQelOperator::KivQelOperator;
  ~KivQelPredefinedOperator() override;
};

// Without extern, a namespace-scope const would be a separate object in each source file, and the
// address comparisons would fail between files.
extern const KivQelPredefinedOperator KivQelOpPlus;         // "+"
extern const KivQelPredefinedOperator KivQelOpMinus;        // "-" subtraction
// Shares its text with subtraction, so both give the name "operator-" and only the signature can
// tell their function ids apart.
extern const KivQelPredefinedOperator KivQelOpNegate;       // "-" negation
extern const KivQelPredefinedOperator KivQelOpTimes;        // "*"
extern const KivQelPredefinedOperator KivQelOpDivide;       // "/"
extern const KivQelPredefinedOperator KivQelOpDiv;          // "DIV"
extern const KivQelPredefinedOperator KivQelOpMod;          // "MOD"
extern const KivQelPredefinedOperator KivQelOpPercent;      // "%"
extern const KivQelPredefinedOperator KivQelOpPower;        // "^"
extern const KivQelPredefinedOperator KivQelOpEq;           // "=="
extern const KivQelPredefinedOperator KivQelOpNe;           // "!="
extern const KivQelPredefinedOperator KivQelOpLe;           // "<="
extern const KivQelPredefinedOperator KivQelOpLt;           // "<"
extern const KivQelPredefinedOperator KivQelOpGe;           // ">="
extern const KivQelPredefinedOperator KivQelOpGt;           // ">"
extern const KivQelPredefinedOperator KivQelOpAnd;          // "&&"
extern const KivQelPredefinedOperator KivQelOpOr;           // "||"
extern const KivQelPredefinedOperator KivQelOpNot;          // "!"
extern const KivQelPredefinedOperator KivQelOpImply;        // "=>"
extern const KivQelPredefinedOperator KivQelOpConditional;  // "?:"
extern const KivQelPredefinedOperator KivQelOpIn;           // "IN"
extern const KivQelPredefinedOperator KivQelOpNotIn;        // "NOTIN"
extern const KivQelPredefinedOperator KivQelOpUnion;        // "UNION"
extern const KivQelPredefinedOperator KivQelOpInter;        // "INTER"
extern const KivQelPredefinedOperator KivQelOpDiff;         // "DIFF"
extern const KivQelPredefinedOperator KivQelOpSymDiff;      // "SYMDIFF"
extern const KivQelPredefinedOperator KivQelOpSum;          // "SUM"
extern const KivQelPredefinedOperator KivQelOpProd;         // "PROD"
extern const KivQelPredefinedOperator KivQelOpMin;          // "MIN"
extern const KivQelPredefinedOperator KivQelOpMax;          // "MAX"
// Distinct from KivQelOpAnd in address and text: "operatorAND" against "operator&&".
extern const KivQelPredefinedOperator KivQelOpAggAnd;       // "AND"
extern const KivQelPredefinedOperator KivQelOpAggOr;        // "OR"
extern const KivQelPredefinedOperator KivQelOpForall;       // "FORALL"
extern const KivQelPredefinedOperator KivQelOpAll;          // "ALL"
// A range operator's text is its two comparisons joined by a dot, so Le then Lt gives "<=.<". Both
// comparisons point the same way.
extern const KivQelPredefinedOperator KivQelOpRangeLeLe;    // "<=.<="
extern const KivQelPredefinedOperator KivQelOpRangeLeLt;    // "<=.<"
extern const KivQelPredefinedOperator KivQelOpRangeLtLe;    // "<.<="
extern const KivQelPredefinedOperator KivQelOpRangeLtLt;    // "<.<"
extern const KivQelPredefinedOperator KivQelOpRangeGeGe;    // ">=.>="
extern const KivQelPredefinedOperator KivQelOpRangeGeGt;    // ">=.>"
extern const KivQelPredefinedOperator KivQelOpRangeGtGe;    // ">.>="
extern const KivQelPredefinedOperator KivQelOpRangeGtGt;    // ">.>"
// A real object, not a null pointer, so its text and address can be used like any other
// operator's.
extern const KivQelPredefinedOperator KivQelOpNoRange;      // "NO-RANGE-OP"

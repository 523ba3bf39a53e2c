// Linear expressions: sums of coefficient x variable term cells, a constant and, when the sum
// holds anything that is not a term, a list of such non-linear parts (among them at most one
// quadratic part). A constant expression is a linear expression without terms and parts.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/change.h"
#include "kiv/env.h"
#include "kiv/expr.h"
#include "kiv/extractable_visitor.h"
#include "kiv/types.h"

class KivIntQuadExprI;
class KivNumQuadExprI;
class KivNumVar;
class KivNumVarI;

// Node of the list of non-linear parts; holds one reference on its expression.
struct KivLinTermPart {
  KivNumExprI* expr;
  KivLinTermPart* next;
};

// The rarely used parts of a linear expression, in a block made on first use: the constant (when
// it is not +0), the rounding of a numeric constant and of coefficients, the list of non-linear
// parts, the quadratic part and the quadratic expressions absorbed into it.
struct KivLinTermExtras {
  union {
    KivNum num;
    KivInt integer;
  } constant;
  // What folding numbers into the numeric constant rounded away: the constant as written is
  // constant.num + constantError (to the error's own rounding). 0 for an integer expression.
  KivNum constantError;
  // What folding numbers into coefficients rounded away, as cells of their own (variable, error),
  // summed where a variable has several: the expression as written is its terms plus these (to
  // their own rounding). None in an integer expression.
  KivTermCell* firstError;
  KivTermCell* lastError;
  // The same for the quadratic part's coefficients, as cells (first, second, error): the quadratic
  // part as written is its cells plus these.
  KivQuadTermCell* firstQuadError;
  KivQuadTermCell* lastQuadError;
  KivNumExprI* quad;
  KivLinTermPart* firstPart;
  KivLinTermPart* lastPart;
  KivArrayI* absorbed;
};

// The lists shared by both kinds of linear expression: term cells, and the block of the rest. A
// linear expression of terms alone holds the two cell links and one word (the block's address and
// the normalized flag), so that it takes the smallest cell its size allows.
class KivLinTermLists {
public:
  KivTermCell* first = nullptr;
  KivTermCell* last = nullptr;

  KivLinTermLists() = default;
  KivLinTermLists(const KivLinTermLists&) = delete;
  KivLinTermLists& operator=(const KivLinTermLists&) = delete;

  KivNumExprI* quad() const { return extras() ? extras()->quad : nullptr; }
  KivLinTermPart* firstPart() const { return extras() ? extras()->firstPart : nullptr; }
  // Makes q the quadratic part (the block is made when missing and q is not null).
  void setQuad(KivEnvI* env, KivNumExprI* q);
  KivNum numConstant() const {
    if (const KivLinTermExtras* block = extras()) return block->constant.num;
    return (word_ & NegativeZeroBit) != 0 ? -0.0 : 0.0;
  }
  KivNum numConstantError() const { return extras() ? extras()->constantError : 0.0; }
  KivInt intConstant() const { return extras() ? extras()->constant.integer : 0; }
  // The constants; the block is only made for a constant other than +0 and -0 (kept as a flag) or
  // a numeric constant with a rounding error.
  void setNumConstant(KivEnvI* env, KivNum constant, KivNum error = 0.0);
  void setIntConstant(KivEnvI* env, KivInt constant);
  // The coefficients' errors (see KivLinTermExtras).
  KivTermCell* firstError() const { return extras() ? extras()->firstError : nullptr; }
  KivQuadTermCell* firstQuadError() const { return extras() ? extras()->firstQuadError : nullptr; }
  // Adds error to var's (nothing for 0 or a value that is not finite).
  void addError(KivEnvI* env, KivNumVarI* var, KivNum error);
  // Adds error to the product a·b's (nothing for 0 or a value that is not finite).
  void addQuadError(KivEnvI* env, KivNumVarI* a, KivNumVarI* b, KivNum error);
  // Moves the errors (of the terms and of the quadratic part) of other to the end of these lists.
  void moveErrors(KivEnvI* env, KivLinTermLists& other);
  // Sums the errors of each variable into one cell and drops the zero ones.
  void mergeErrors(KivEnvI* env);
  // Multiplies every error (of the terms and of the quadratic part) by x.
  void scaleErrors(KivEnvI* env, KivNum x);
  // Drops var's errors (its coefficient is now the one given).
  void dropErrors(KivEnvI* env, const KivNumVarI* var);
  bool isNormalized() const { return (word_ & NormalizedBit) != 0; }
  void setNormalized(bool on) { setFlag(NormalizedBit, on); }

  void appendTerm(KivTermCell* cell);
  void prependTerm(KivTermCell* cell);
  // Appends a part node (the caller has taken the reference).
  void appendPart(KivEnvI* env, KivNumExprI* expr);
  // Takes the quadratic part's node out of the list (the count is not lowered).
  void unlinkQuadNode(KivEnvI* env);
  // Keeps one more reference on a quadratic expression whose cells were copied.
  void keepAbsorbed(KivEnvI* env, KivNumExprI* expr);
  // Moves the part nodes of other to the end of the list of parts.
  void moveParts(KivEnvI* env, KivLinTermLists& other);
  // Replaces the list of parts by the one from first to last (both null for none).
  void setParts(KivEnvI* env, KivLinTermPart* first, KivLinTermPart* last);
  // Releases parts and absorbed expressions, returns every cell and the block (destruction); the
  // constant becomes 0, the normalized flag stays.
  void destroy(KivEnvI* env);
  // Drops parts, cells (and the quadratic part's cells) of removed variables and expressions.
  void purgeRemoved(KivEnvI* env);
  // Takes over cells, parts and quadratic part of other (this holds none; constants stay).
  void adopt(KivEnvI* env, KivLinTermLists& other);
  bool hasParts() const { return firstPart() != nullptr; }
  bool hasTerms() const { return first != nullptr; }
  // Only the quadratic part in the list of parts (or no part at all).
  bool onlyQuadPart() const;
  KivInt getTermCount() const;

private:
  static constexpr std::uintptr_t NormalizedBit = 1;
  // Without a block: the numeric constant is -0.
  static constexpr std::uintptr_t NegativeZeroBit = 2;
  static constexpr std::uintptr_t FlagBits = NormalizedBit | NegativeZeroBit;
  KivLinTermExtras* extras() const { return reinterpret_cast<KivLinTermExtras*>(word_ & ~FlagBits); }
  void setFlag(std::uintptr_t bit, bool on) { word_ = on ? word_ | bit : word_ & ~bit; }
  // The block, made when missing.
  KivLinTermExtras& extrasMade(KivEnvI* env);
  // Gives the block back when it holds nothing.
  void dropEmptyExtras(KivEnvI* env);

  std::uintptr_t word_ = 0;
};

class KivNumLinTermI : public KivNumExprI {
  KIV_RTTI_DECLARE(KivNumLinTermI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // An empty expression with that constant.
  KivNumLinTermI(KivEnvI* env, KivNum constant);
  // An expression whose only term is the cell (on the cell's variable's environment).
  explicit KivNumLinTermI(KivTermCell* cell);
  ~KivNumLinTermI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // Normalizes first; see displayTerm.
  void display(std::ostream& os) const override;
  bool hasDecisionVar() override;
  KivNumExprI* copyForUpdate() override;
  KivNumLinTermI* makeLinTerm() override;
  bool isIntegerValued() const override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivNum getConstant() const override { return lists_.numConstant(); }
  // What the constant's folds rounded away: the constant as written is getConstant() plus this.
  KivNum getConstantError() const { return lists_.numConstantError(); }
  // Nothing for a zero coefficient (false); else the coefficient and " * " unless it is 1, then
  // the variable's name and a blank, or its display (true).
  virtual bool displayTerm(std::ostream& os, const KivTermCell* cell) const;

  void appendTerm(KivTermCell* cell) { lists_.appendTerm(cell); }
  void prependTerm(KivTermCell* cell) { lists_.prependTerm(cell); }
  // Adds a non-linear part (a quadratic expression joins the quadratic part), then normalizes.
  void addExpr(KivNumExprI* expr);
  // Moves all of another unshared numeric linear expression into this one and ends it.
  void absorb(KivNumLinTermI* other);
  // Merges repeated variables (the merged term stands where the variable last occurred) and
  // drops zero terms; returns the number of cells merged away.
  KivInt normalize();
  // Sets one variable's coefficient (notifying the change); returns the old coefficient.
  KivNum setLinearCoef(KivNumVarI* var, KivNum coef);
  // Replaces non-linear parts by the default evaluator's rewriting.
  void expandNonLinearParts();
  bool hasAggregate();
  // Multiplies in place (parts, terms and constant) by factor, exact up to factorError; the
  // errors of the constant and the coefficients are scaled and what the products round away (and
  // the factor's error times each) joins them, the quadratic part's too. A non-linear part keeps
  // the factor's error as a part of its own (the part times the error). A factor that is the
  // rounded inverse of a divisor exact as given (divisor not 0) gives the coefficients and the
  // constant the errors of their quotients by the divisor, exact wherever such a quotient is a
  // double.
  void scale(KivNum factor, KivNum factorError = 0.0, KivNum divisor = 0.0);
  // Adds one quadratic cell to the quadratic part (made on first use), without merging.
  void addQuadCell(KivQuadTermCell* cell);

  // A constant exact as given (no error), or one with the error a fold of it rounded away.
  void setConstant(KivNum constant, KivNum error = 0.0) { lists_.setNumConstant(env_, constant, error); }
  // Adds x (exact up to xError) to the constant, keeping what the sum rounds away in its error.
  void addToConstant(KivNum x, KivNum xError = 0.0);
  KivTermCell* getFirstTerm() const { return lists_.first; }
  KivTermCell* getLastTerm() const { return lists_.last; }
  // What folds rounded away from the coefficients: the expression as written is its terms plus
  // these cells (variable, error); a variable may have several, to be summed.
  KivTermCell* getFirstCoefficientError() const { return lists_.firstError(); }
  void addCoefficientError(KivNumVarI* var, KivNum error) { lists_.addError(env_, var, error); }
  // The same for the quadratic part: it is as written with these cells (first, second, error).
  KivQuadTermCell* getFirstQuadCoefficientError() const { return lists_.firstQuadError(); }
  KivLinTermPart* getFirstPart() const { return lists_.firstPart(); }
  KivNumQuadExprI* getQuadPart() const;
  bool hasTerms() const { return lists_.hasTerms(); }
  bool hasParts() const { return lists_.hasParts(); }
  // No terms and no non-linear parts.
  bool isConstant() const { return !lists_.hasTerms() && !lists_.hasParts(); }
  bool isNormalized() const { return lists_.isNormalized(); }
  KivLinTermLists& getLists() { return lists_; }

private:
  KivLinTermLists lists_;
};

class KivIntLinTermI : public KivIntExprI {
  KIV_RTTI_DECLARE(KivIntLinTermI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  KivIntLinTermI(KivEnvI* env, KivInt constant);
  explicit KivIntLinTermI(KivTermCell* cell);
  ~KivIntLinTermI() override;

  static void InitTypeIndex() { (void)GetTypeIndex(); }

  KivExtractableI* makeClone(KivEnvI* env) const override;
  void endIfUsingMarked() override;
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  void display(std::ostream& os) const override;
  bool hasDecisionVar() override;
  KivIntExprI* copyForUpdateInt() override;
  // Converts to a numeric linear expression (takes the lists over when unshared).
  KivNumLinTermI* makeLinTerm() override;
  KivIntLinTermI* makeIntLinTerm() override;
  KivNum eval(KivAlgorithmI* algorithm) override;
  KivNum getConstant() const override { return static_cast<KivNum>(lists_.intConstant()); }
  virtual bool displayTerm(std::ostream& os, const KivTermCell* cell) const;

  void appendTerm(KivTermCell* cell) { lists_.appendTerm(cell); }
  void prependTerm(KivTermCell* cell) { lists_.prependTerm(cell); }
  // Adds a non-linear part (only an integer quadratic expression joins the quadratic part).
  void addExpr(KivNumExprI* expr);
  // Moves all of another unshared integer linear expression into this one and ends it;
  // KivIntExpr::KivOverflowOccurred "overflow occurred in addition" when the constants overflow
  // (see storeExactConstant).
  void absorb(KivIntLinTermI* other);
  // Multiplies in place; "overflow occurred in multiplication" when a coefficient leaves
  // +-(2^53-1) or the constant overflows (see storeExactConstant).
  void scale(KivInt factor);
  void addQuadCell(KivQuadTermCell* cell);

  KivInt getIntConstant() const { return lists_.intConstant(); }
  void setConstant(KivInt constant) { lists_.setIntConstant(env_, constant); }
  KivTermCell* getFirstTerm() const { return lists_.first; }
  KivTermCell* getLastTerm() const { return lists_.last; }
  KivLinTermPart* getFirstPart() const { return lists_.firstPart(); }
  KivIntQuadExprI* getQuadPart() const;
  bool hasTerms() const { return lists_.hasTerms(); }
  bool hasParts() const { return lists_.hasParts(); }
  bool isConstant() const { return !lists_.hasTerms() && !lists_.hasParts(); }
  KivLinTermLists& getLists() { return lists_; }

private:
  // Stores an exactly computed constant: beyond +-(2^53-1) it overflows only when it is the whole
  // expression (no terms, no parts); with terms or parts it is kept while 64 bits hold it.
  void storeExactConstant(__int128 value, const char* message);

  KivLinTermLists lists_;
};

// Change records of linear expressions: the expression and the variable.
class KivLinTermVarChange : public KivChange {
public:
  KivLinTermVarChange(KivNumExprI* expr, KivNumVarI* var) : expr_(expr), var_(var) {}
  KivNumExprI* getExpr() const { return expr_; }
  KivNumVarI* getVar() const { return var_; }

protected:
  KivNumExprI* expr_;
  KivNumVarI* var_;
};

// A variable's term was added.
class KivNumLinTermAddVar : public KivLinTermVarChange {
  KIV_RTTI_DECLARE(KivNumLinTermAddVar)
  KIV_CHANGE_HOOK_DECLARE()
public:
  using KivLinTermVarChange::KivLinTermVarChange;
  ~KivNumLinTermAddVar() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
};

// A variable's existing term was changed or removed.
class KivNumLinTermRemoveVar : public KivLinTermVarChange {
  KIV_RTTI_DECLARE(KivNumLinTermRemoveVar)
  KIV_CHANGE_HOOK_DECLARE()
public:
  using KivLinTermVarChange::KivLinTermVarChange;
  ~KivNumLinTermRemoveVar() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
};

// A variable's term of an integer expression was removed.
class KivIntLinTermRemoveVar : public KivLinTermVarChange {
  KIV_RTTI_DECLARE(KivIntLinTermRemoveVar)
  KIV_CHANGE_HOOK_DECLARE()
public:
  using KivLinTermVarChange::KivLinTermVarChange;
  ~KivIntLinTermRemoveVar() override;
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;
};

// Finds an aggregate below an expression.
class KivFindAggregate : public KivExtractableVisitor {
public:
  void beginVisit(KivExtractableI* object) override;
  void visitArray(KivExtractableI* parent, const KivExtractableArray& array) override;
  void visitChild(KivExtractableI* parent, KivExtractableI* child) override;
  bool isDone() const override;
};

// One linear term (coefficient x variable) as a handle on its cell.
class KivNumLinExprTerm {
public:
  explicit KivNumLinExprTerm(KivTermCell* cell = nullptr) : cell_(cell) {}
  // A new cell (var, coef) from the variable's environment.
  KivNumLinExprTerm(const KivNumVar& var, KivNum coef);
  KivTermCell* getCell() const { return cell_; }
  KivNumVarI* getVar() const { return cell_ ? cell_->variable : nullptr; }
  KivNum getCoef() const { return cell_ ? cell_->coefficient : 0.0; }

private:
  KivTermCell* cell_;
};

// One quadratic term (coefficient x variable x variable) as a handle on its cell.
class KivNumQuadExprTerm {
public:
  explicit KivNumQuadExprTerm(KivQuadTermCell* cell = nullptr) : cell_(cell) {}
  KivQuadTermCell* getCell() const { return cell_; }

private:
  KivQuadTermCell* cell_;
};

// Reads the variable cells of a numeric linear expression.
class KivLinearCellIterator {
public:
  // On the first cell as the cells stand; past the end for null or an expression without terms.
  explicit KivLinearCellIterator(KivNumLinTermI* term) : cell_(term ? term->getFirstTerm() : nullptr) {}
  // Normalizes the expression first.
  static KivLinearCellIterator normalized(KivNumLinTermI* term);
  bool ok() const { return cell_ != nullptr; }
  void next() { cell_ = cell_->next; }
  KivNumVarI* getVar() const { return cell_->variable; }
  KivNum getCoef() const { return cell_->coefficient; }

private:
  KivTermCell* cell_;
};

// Whether x is a whole number within +-(2^53-1) (false for infinities and NaN).
bool KivIsExactInteger(KivNum x);
// The rounding errors of s = a + b and p = a * b, exact as doubles: a + b - s and a * b - p (0 where
// the result or an operand is not finite).
KivNum KivSumError(KivNum a, KivNum b, KivNum s);
KivNum KivProductError(KivNum a, KivNum b, KivNum p);
// What folding the constant of a numeric linear expression rounded away (0 for any other
// expression).
KivNum KivConstantErrorOf(const KivNumExprI* e);
// Whether e is an integer linear expression whose constant lies beyond +-(2^53-1), which a float
// does not hold exactly.
bool KivHasWideIntConstant(const KivNumExprI* e);
// Whether e is a constant integer linear expression beyond +-(2^53-1).
bool KivIsWideIntConstant(const KivNumExprI* e);
// Raises KivIntExpr::KivOverflowOccurred with the message when x leaves +-(2^53-1).
void KivCheckIntRange(KivNum x, const char* message);

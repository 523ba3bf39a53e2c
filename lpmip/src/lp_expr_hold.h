// Scope guards of the extractors for the expressions they work on.
#pragma once

#include "kiv/comparison.h"
#include "kiv/expr.h"
#include "kiv/expr_parser.h"
#include "kiv/linear_expr.h"

// One reference on an expression for the length of a scope (the expression ends when that was
// the last one).
class KivExprHold {
public:
  explicit KivExprHold(KivNumExprI* expr) : expr_(expr) {
    if (expr_ != nullptr) expr_->incrementReferenceCount();
  }
  ~KivExprHold() {
    if (expr_ != nullptr) expr_->release();
  }
  KivExprHold(const KivExprHold&) = delete;
  KivExprHold& operator=(const KivExprHold&) = delete;

private:
  KivNumExprI* expr_;
};

// An operand taken as a linear expression (its own when it is one) with one reference held; a
// linear expression made for the purpose ends with the scope.
class KivLinTermHold {
public:
  explicit KivLinTermHold(KivNumExprI* operand) : operand_(operand) {
    if (operand_ == nullptr) return;
    term_ = operand_->makeLinTerm();
    term_->incrementReferenceCount();
  }
  ~KivLinTermHold() {
    if (term_ == nullptr) return;
    if (term_ == operand_)
      term_->decrementReferenceCount();
    else
      term_->end();
  }
  KivLinTermHold(const KivLinTermHold&) = delete;
  KivLinTermHold& operator=(const KivLinTermHold&) = delete;
  KivNumLinTermI* get() const { return term_; }

private:
  KivNumExprI* operand_;
  KivNumLinTermI* term_ = nullptr;
};

// Ends an object made in a scope unless it was handed over.
class KivEndOnFailure {
public:
  explicit KivEndOnFailure(KivExtractableI* object) : object_(object) {}
  ~KivEndOnFailure() {
    if (object_ != nullptr) object_->end();
  }
  KivEndOnFailure(const KivEndOnFailure&) = delete;
  KivEndOnFailure& operator=(const KivEndOnFailure&) = delete;
  void release() { object_ = nullptr; }

private:
  KivExtractableI* object_;
};

// Parses left - right of a comparison: an operand marked for conversion as its linear terms, the
// other as its column.
inline void KivParseComparisonSides(KivExprParser* parser, KivBinaryNumConstraintI* comparison) {
  KivInt flags = comparison->getConversionFlags();
  KivLinTermHold left((flags & 1) != 0 ? comparison->getLeft() : nullptr);
  KivLinTermHold right((flags & 2) != 0 ? comparison->getRight() : nullptr);
  parser->parse(left.get(), right.get());
  if ((flags & 1) == 0) parser->appendLinear(1.0, parser->getColumn(comparison->getLeft()));
  if ((flags & 2) == 0) parser->appendLinear(-1.0, parser->getColumn(comparison->getRight()));
}

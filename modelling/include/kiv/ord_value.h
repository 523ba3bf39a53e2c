// Positions in constant sets: the constraint that one element comes before another in a constant
// set (KivOrdered over a set handle), and the position of a constant value (KivOrdValue) with the
// error raised when the value is not an element.
#pragma once

#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

#include "kiv/any_expr.h"
#include "kiv/constraint.h"
#include "kiv/exception.h"
#include "kiv/index_expr.h"

class KivAnyCollection;
class KivIntCollection;
class KivIntSet;
class KivNumCollection;
class KivNumSet;
class KivSymbolI;
class KivSymbolSet;
class KivTuple;
class KivTupleI;
class KivTupleSet;

// A value that ord() did not find: the integer, float, symbol or tuple named by the value kind
// (0, 1, 2, 3).
class KivOrdValueNotFoundException : public KivException {
public:
  explicit KivOrdValueNotFoundException(KivInt value);
  explicit KivOrdValueNotFoundException(KivNum value);
  explicit KivOrdValueNotFoundException(KivSymbolI* value);
  explicit KivOrdValueNotFoundException(KivTupleI* value);
  KivOrdValueNotFoundException(const KivOrdValueNotFoundException&) = default;
  KivOrdValueNotFoundException& operator=(const KivOrdValueNotFoundException&) = default;
  ~KivOrdValueNotFoundException() override;

  // The base message when one is set; otherwise the printed text, in a new character array at each
  // call (the arrays live as long as the exception and its copies).
  const char* getMessage() const override;
  // "Value not found using ord() : " and the value.
  void print(std::ostream& os) const override;

  KivInt getIntValue() const { return intValue_; }
  KivNum getNumValue() const { return numValue_; }
  KivSymbolI* getSymbol() const { return symbolValue_; }
  KivTuple getTuple() const;
  KivInt getValueKind() const { return valueKind_; }

private:
  KivInt intValue_ = 0;
  KivNum numValue_ = 0;
  KivSymbolI* symbolValue_ = nullptr;
  KivTupleI* tupleValue_ = nullptr;
  KivInt valueKind_ = -1;
  std::shared_ptr<std::deque<std::string>> messages_ = std::make_shared<std::deque<std::string>>();
};

// The constraint that a comes before b in the set: ord(c, a) < ord(c, b) over a constant wrapping
// the set (not owning it), in a's environment. KivWrongUsage "Using empty handle" and "KivOrdered:
// mixing env".
KivConstraint KivOrdered(const KivIntSet& set, const KivIntExprArg& a, const KivIntExprArg& b);
KivConstraint KivOrdered(const KivNumSet& set, const KivNumExprArg& a, const KivNumExprArg& b);
KivConstraint KivOrdered(const KivSymbolSet& set, const KivSymbolExprArg& a, const KivSymbolExprArg& b);
KivConstraint KivOrdered(const KivTupleSet& set, const KivTupleExprArg& a, const KivTupleExprArg& b);

// The 0-based position of the value in the set; KivOrdValueNotFoundException when absent.
KivInt KivOrdValue(const KivIntCollection& set, KivInt value);
KivInt KivOrdValue(const KivNumCollection& set, KivNum value);
KivInt KivOrdValue(const KivSymbolSet& set, KivSymbolI* value);
KivInt KivOrdValue(const KivTupleSet& set, const KivTuple& value);

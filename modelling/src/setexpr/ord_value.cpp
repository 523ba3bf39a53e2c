/*
 * Covers positions in ordered sets in two ways. KivOrdered builds a constraint on expressions
 * whose values are not yet known, by comparing two ord expressions over a constant made from the
 * set. KivOrdValue looks up a known value at once and returns its position, or throws
 * KivOrdValueNotFoundException. That exception keeps the missing value in its own type and formats
 * it only when a message is asked for.
 */
#include "kiv/ord_value.h"

#include <ostream>
#include <sstream>

#include "kiv/collection_handles.h"
#include "kiv/collection_operators.h"
#include "kiv/comparison.h"
#include "kiv/ordered_set.h"
#include "kiv/symbol_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple.h"
#include "kiv/tuple_collection.h"
#include "kiv/tuple_set_const.h"
#include "kiv/tuple_set_operators.h"

// valueKind_ records which value field was set: 0 integer, 1 number, 2 symbol, 3 tuple. print()
// reads only the field it names, so a new constructor needs a new number and a matching case
// there.
KivOrdValueNotFoundException::KivOrdValueNotFoundException(KivInt value) : intValue_(value), valueKind_(0) {}
KivOrdValueNotFoundException::KivOrdValueNotFoundException(KivNum value) : numValue_(value), valueKind_(1) {}
KivOrdValueNotFoundException::KivOrdValueNotFoundException(KivSymbolI* value) : symbolValue_(value), valueKind_(2) {}
KivOrdValueNotFoundException::KivOrdValueNotFoundException(KivTupleI* value) : tupleValue_(value), valueKind_(3) {}
KivOrdValueNotFoundException::~KivOrdValueNotFoundException() = default;

const char* KivOrdValueNotFoundException::getMessage() const {
  // A message that is already set wins over the generated text.
  if (message_ != nullptr) return message_;
  std::ostringstream text;
  print(text);
  // The text is moved out of the local stream into messages_, because the returned pointer must
  // stay usable after this function ends.
  messages_->push_back(text.str());
  return messages_->back().c_str();
}

void KivOrdValueNotFoundException::print(std::ostream& os) const {
  os << "Value not found using ord() : ";
  switch (valueKind_) {
    case 0:
      os << intValue_;
      break;
    case 1:
      os << numValue_;
      break;
    case 2:
      // A symbol or tuple exception can be built around a null pointer; the error then appears
      // here, when the text is produced, and not at construction.
      if (symbolValue_ == nullptr) throw KivWrongUsage("ASSERT FAILED: accessing KivSymbol through 0 handle");
      os << symbolValue_->getText();
      break;
    case 3:
      if (tupleValue_ == nullptr) throw KivWrongUsage("ASSERT FAILED: Use empty handle.");
      KivDisplayTuple(os, tupleValue_);
      break;
    default:
      break;
  }
}

KivTuple KivOrdValueNotFoundException::getTuple() const { return KivTuple(tupleValue_); }

namespace {

// Checks the handles and environments, wraps the set in a constant of a's environment and states
// ord(constant, a) < ord(constant, b).
template <class Constant, class Value, class Data, class SetHandle, class ValueHandle, class Ord>
KivConstraint orderedIn(const SetHandle& set, const ValueHandle& a, const ValueHandle& b, Ord ord) {
  Data* data = set.getImpl() ? static_cast<Data*>(set.getImpl()) : nullptr;
  // Emptiness is tested before the environments are compared, since that comparison dereferences
  // both value handles.
  if (data == nullptr || a.isEmpty() || b.isEmpty()) throw KivWrongUsage("Using empty handle");
  if (a.getImpl()->getEnv() != b.getImpl()->getEnv()) throw KivWrongUsage("KivOrdered: mixing env");
  KivEnvI* env = a.getImpl()->getEnv();
  auto* constant = new (env) Constant(env, data, 0);
  // Both ord expressions share the one constant, so the positions refer to the same set. The
  // comparison is strict: positions 1 and 3 satisfy it, while 2 and 2 do not, so a and b cannot be
  // the same element.
  KivIntExprArg p = ord(constant, a);
  KivIntExprArg q = ord(constant, b);
  return KivConstraint(static_cast<KivConstraintI*>((p < q).getImpl()));
}

// Position -1 is the lookup's sign for "absent" and never reaches the caller. The type T of the
// value selects the exception constructor, and with it the way the value is printed.
template <class Exception, class T>
KivInt foundOrRaise(KivInt position, T value) {
  if (position == -1) throw Exception(value);
  return position;
}

}  // namespace

KivConstraint KivOrdered(const KivIntSet& set, const KivIntExprArg& a, const KivIntExprArg& b) {
  return orderedIn<KivIntCollectionConstI, KivIntExprI, KivIntCollectionI>(
      set, a, b,
      [](KivIntCollectionConstI* c, const KivIntExprArg& v) { return KivOrd(KivIntCollectionExprArg(c), v); });
}

// The lambda wraps the constant in the handle type that selects the numeric overload of KivOrd;
// the other overloads do the same for their own kind.
KivConstraint KivOrdered(const KivNumSet& set, const KivNumExprArg& a, const KivNumExprArg& b) {
  return orderedIn<KivNumCollectionConstI, KivNumExprI, KivNumCollectionI>(
      set, a, b,
      [](KivNumCollectionConstI* c, const KivNumExprArg& v) { return KivOrd(KivNumCollectionExprArg(c), v); });
}

KivConstraint KivOrdered(const KivSymbolSet& set, const KivSymbolExprArg& a, const KivSymbolExprArg& b) {
  return orderedIn<KivSymbolCollectionConstI, KivSymbolExprI, KivAnyCollectionI>(
      set, a, b,
      [](KivSymbolCollectionConstI* c, const KivSymbolExprArg& v) { return KivOrd(KivSymbolCollectionExprArg(c), v); });
}

KivConstraint KivOrdered(const KivTupleSet& set, const KivTupleExprArg& a, const KivTupleExprArg& b) {
  return orderedIn<KivTupleSetConstI, KivTupleExprI, KivTupleSetI>(
      set, a, b, [](KivTupleSetConstI* c, const KivTupleExprArg& v) { return KivOrd(KivTupleSetExprArg(c), v); });
}

KivInt KivOrdValue(const KivIntCollection& set, KivInt value) {
  return foundOrRaise<KivOrdValueNotFoundException>(set.getIndex(value), value);
}

KivInt KivOrdValue(const KivNumCollection& set, KivNum value) {
  return foundOrRaise<KivOrdValueNotFoundException>(set.getIndex(value), value);
}

// The lookup takes a KivAny, but the uncast pointer is what goes to foundOrRaise, so that a
// failure is reported as a symbol.
KivInt KivOrdValue(const KivSymbolSet& set, KivSymbolI* value) {
  return foundOrRaise<KivOrdValueNotFoundException>(set.getIndex(static_cast<KivAny>(value)), value);
}

// The set handle must not be empty, as its implementation is dereferenced directly. The tuple's
// implementation pointer is passed on both for the lookup and for the exception.
KivInt KivOrdValue(const KivTupleSet& set, const KivTuple& value) {
  return foundOrRaise<KivOrdValueNotFoundException>(set.getImpl()->getIndexOfTuple(value.getImpl()), value.getImpl());
}

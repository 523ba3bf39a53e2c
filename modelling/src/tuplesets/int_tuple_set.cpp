// Integer tuple sets in chained hash buckets, and the table constraints over them.
#include "kiv/int_tuple_set.h"

#include <ostream>
#include <string>
#include <vector>

#include "kiv/array.h"
#include "kiv/checked_array_copy.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr_node.h"
#include "kiv/extractable_visitor.h"
#include "kiv/owned.h"
#include "kiv/variables.h"

KIV_RTTI_DEFINE(KivIntTupleSetI, KivExtractableI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTupleSetI)
KIV_RTTI_DEFINE(KivIntTableSetConstraintI, KivConstraintI)
KIV_EXTRACTABLE_HOOKS_DEFINE(KivIntTableSetConstraintI)

namespace {

// Must be a power of two: find, add and rehash pick a bucket with hash & (size - 1), and growth
// only doubles the count, giving 16, 32 and so on.
constexpr KivInt InitialBuckets = 8;

}  // namespace

// ---- tuple sets -------------------------------------------------------------------------------------

KivIntTupleSetI::KivIntTupleSetI(KivEnvI* env, KivInt arity, const char* name)
    : KivExtractableI(env, name),
      arity_(arity),
      values_(KivEnv(env), 0),
      next_(KivEnv(env), 0),
      heads_(KivEnv(env), InitialBuckets) {
  // -1 marks an empty chain. Entry numbers start at 0, so a walk along a chain stops at the first
  // negative value.
  for (KivInt b = 0; b < heads_.getSize(); ++b) heads_[b] = -1;
}

KivIntTupleSetI::~KivIntTupleSetI() {
  values_.end();
  next_.end();
  heads_.end();
}

namespace {

// Folds one value into the running hash. The final shift brings high bits down, which matters
// because buckets are chosen from the low bits alone.
std::uint64_t mix(std::uint64_t h, KivInt v) {
  h ^= static_cast<std::uint64_t>(v);
  h *= 1099511628211ull;
  return h ^ (h >> 29);
}

}  // namespace

// Must agree with hashOfEntry for equal tuples, with the same seed and the same mixing order.
// Otherwise rehash would file entries in buckets where find does not look.
std::uint64_t KivIntTupleSetI::hashOf(const KivInt* values) const {
  std::uint64_t h = 1469598103934665603ull;
  for (KivInt k = 0; k < arity_; ++k) h = mix(h, values[k]);
  return h;
}

std::uint64_t KivIntTupleSetI::hashOfEntry(KivInt e) const {
  std::uint64_t h = 1469598103934665603ull;
  for (KivInt k = 0; k < arity_; ++k) h = mix(h, getValue(e, k));
  return h;
}

// Returns the entry number, or -1 if the tuple is absent. It walks the single chain that the hash
// selects and compares the values in full, since different tuples can share a bucket. The hash
// must come from hashOf on the same values.
std::int64_t KivIntTupleSetI::find(const KivInt* values, std::uint64_t hash) const {
  const auto mask = static_cast<std::uint64_t>(heads_.getSize() - 1);
  for (KivInt e = heads_[static_cast<KivInt>(hash & mask)]; e >= 0; e = next_[e]) {
    KivInt k = 0;
    while (k < arity_ && getValue(e, k) == values[k]) ++k;
    if (k == arity_) return e;
  }
  return -1;
}

// Rebuilds the chains from the stored values, as the hashes themselves are not kept. Old links in
// next_ are overwritten, so they need not be valid on entry. Entries go in at the head of their
// chain, so the order seen by an iterator can change when the table grows.
void KivIntTupleSetI::rehash(KivInt buckets) {
  heads_.setSize(buckets);
  for (KivInt b = 0; b < buckets; ++b) heads_[b] = -1;
  const auto mask = static_cast<std::uint64_t>(buckets - 1);
  for (KivInt e = 0; e < next_.getSize(); ++e) {
    const auto b = static_cast<KivInt>(hashOfEntry(e) & mask);
    next_[e] = heads_[b];
    heads_[b] = e;
  }
}

// Returns false and changes nothing if the tuple is already present. Values are appended arity_ at
// a time, so with arity 3 entry 2 occupies positions 6 to 8 of values_.
bool KivIntTupleSetI::add(const KivInt* values) {
  if (find(values, hashOf(values)) >= 0) return false;
  for (KivInt k = 0; k < arity_; ++k) values_.add(values[k]);
  const KivInt e = next_.add(-1);
  // Growth starts once chains would average more than two entries: with 8 buckets, the 17th tuple
  // brings 16 buckets. rehash walks the whole of next_ and so links the new entry as well; only
  // the other branch has to link it by hand.
  if (next_.getSize() > 2 * heads_.getSize()) {
    rehash(2 * heads_.getSize());
  } else {
    const auto b = static_cast<KivInt>(hashOf(values) & static_cast<std::uint64_t>(heads_.getSize() - 1));
    next_[e] = heads_[b];
    heads_[b] = e;
  }
  return true;
}

bool KivIntTupleSetI::contains(const KivInt* values) const { return find(values, hashOf(values)) >= 0; }

// The walk reads the live chains of the set, so the set must not grow while it runs: a rehash
// relinks the entries and could make the walk skip or repeat tuples.
KivIntTupleSetI::Iterator::Iterator(const KivIntTupleSetI* set) : set_(set) { settle(); }

// When the current chain has run out, moves to the head of the next non-empty bucket. bucket_ is
// already one past the chain being walked. If no bucket is left, entry_ stays negative and the
// walk is over.
void KivIntTupleSetI::Iterator::settle() {
  while (entry_ < 0 && bucket_ < set_->heads_.getSize()) entry_ = set_->heads_[bucket_++];
}

// Needs a current entry, because entry_ is used as an index before anything is tested.
KivIntTupleSetI::Iterator& KivIntTupleSetI::Iterator::operator++() {
  entry_ = set_->next_[entry_];
  settle();
  return *this;
}

KivIntTupleSetIteratorI::KivIntTupleSetIteratorI(KivEnvI* env, const KivIntTupleSetI* set)
    : KivEnvObjectI(env), set_(set), walk_(set), tuple_(static_cast<std::size_t>(set->getArity())) {
  // The first tuple is loaded at once, so it can be read before any call to next.
  load();
}

KivIntTupleSetIteratorI::~KivIntTupleSetIteratorI() = default;

KivIntTupleSetIteratorI* KivIntTupleSetIteratorI::make(KivEnvI* env, const KivIntTupleSetI* set) {
  return new (env) KivIntTupleSetIteratorI(env, set);
}

void KivIntTupleSetIteratorI::next() {
  ++walk_;
  load();
}

void KivIntTupleSetIteratorI::load() {
  // Past the last entry there is nothing to read, and the buffer keeps the previous tuple.
  if (!walk_.ok()) return;
  for (KivInt k = 0; k < set_->getArity(); ++k) tuple_[static_cast<std::size_t>(k)] = set_->getValue(*walk_, k);
}

// Adds the tuples one by one to an empty set in the target environment, which builds its own
// chains. Entries are numbered in the walk order of the source, so they may differ from the
// source's numbers.
KivExtractableI* KivIntTupleSetI::makeClone(KivEnvI* env) const {
  KivOwned<KivIntTupleSetI> copy(new (env) KivIntTupleSetI(env, arity_, getName()));
  std::vector<KivInt> tuple(static_cast<std::size_t>(arity_));
  for (Iterator it(this); it.ok(); ++it) {
    for (KivInt k = 0; k < arity_; ++k) tuple[static_cast<std::size_t>(k)] = getValue(*it, k);
    copy->add(tuple.data());
  }
  return copy.release();
}

void KivIntTupleSetI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->endVisit(this);
}

// A set of arity 2 may print as KivIntTupleSet(2) {<3, 4>, <1, 2>}: tuples come out in bucket
// order, not in the order they were added.
void KivIntTupleSetI::display(std::ostream& os) const {
  os << "KivIntTupleSet(" << arity_ << ") {";
  const char* separator = "";
  for (Iterator it(this); it.ok(); ++it) {
    os << separator << "<";
    for (KivInt k = 0; k < arity_; ++k) os << (k ? ", " : "") << getValue(*it, k);
    os << ">";
    separator = ", ";
  }
  os << "}";
}

KivIntTupleSet::KivIntTupleSet(const KivEnv& env, KivInt arity, const char* name) : KivExtractable(nullptr) {
  if (env.getImpl() == nullptr) throw KivEmptyHandleException();
  // With arity 0, find would match the first entry it met, so the set could never hold more than
  // one tuple.
  if (arity < 1) throw KivWrongUsage("KivIntTupleSet: arity must be positive");
  impl_ = new (env.getImpl()) KivIntTupleSetI(env.getImpl(), arity, name);
}

namespace {

KivIntTupleSetI* checkedSet(const KivIntTupleSet& set) {
  if (set.getImpl() == nullptr) throw KivEmptyHandleException();
  return set.getImpl();
}

// The tuple's values, which must be as many as the set's arity.
std::vector<KivInt> tupleValues(KivIntTupleSetI* set, const KivIntArray& tuple, const char* message) {
  if (tuple.isEmpty()) throw KivEmptyHandleException();
  // The set reads arity_ values through a bare pointer, so a shorter tuple would be read past its
  // end.
  if (tuple.getSize() != set->getArity()) throw KivWrongUsage(message);
  std::vector<KivInt> values;
  for (KivInt k = 0; k < tuple.getSize(); ++k) values.push_back(tuple[k]);
  return values;
}

}  // namespace

void KivIntTupleSet::add(const KivIntArray& tuple) const {
  KivIntTupleSetI* set = checkedSet(*this);
  // The temporary vector lives until the end of the full expression, so the pointer stays valid
  // throughout the call.
  set->add(tupleValues(set, tuple, "KivIntTupleSet::add: tuple size differs from the arity").data());
}

bool KivIntTupleSet::isIn(const KivIntArray& tuple) const {
  KivIntTupleSetI* set = checkedSet(*this);
  return set->contains(tupleValues(set, tuple, "KivIntTupleSet::isIn: tuple size differs from the arity").data());
}

KivInt KivIntTupleSet::getArity() const { return checkedSet(*this)->getArity(); }

KivInt KivIntTupleSet::getCardinality() const { return checkedSet(*this)->getCardinality(); }

// ---- table constraints ------------------------------------------------------------------------------

KivIntTableSetConstraintI::KivIntTableSetConstraintI(KivEnvI* env, KivArrayI* vars, KivIntTupleSetI* tuples,
                                                     bool compatible)
    : KivConstraintI(env), vars_(vars), tuples_(tuples), compatible_(compatible) {
  // The operand array is taken here and released in the destructor. The tuple set is merely
  // referenced, so tuples added to it later count in eval.
  KivTakeOperandArray(vars_);
}

KivIntTableSetConstraintI::~KivIntTableSetConstraintI() {
  KivReleaseOperandArray(env_, vars_);
  vars_ = nullptr;
}

KivExtractableI* KivIntTableSetConstraintI::makeClone(KivEnvI* env) const {
  // The guard lets go of the array only once the node exists, because from then on the node's
  // destructor releases it.
  KivOperandArrayCopy vars(env, vars_);
  auto* tuples = static_cast<KivIntTupleSetI*>(KivGetCopy(env, tuples_));
  KivExtractableI* node = new (env) KivIntTableSetConstraintI(env, vars.get(), tuples, compatible_);
  (void)vars.release();
  return node;
}

void KivIntTableSetConstraintI::visitSubExtractables(KivExtractableVisitor* visitor) {
  visitor->beginVisit(this);
  visitor->visitArray(this, KivExtractableArray(vars_));
  visitor->visitChild(this, tuples_);
  visitor->endVisit(this);
}

void KivIntTableSetConstraintI::display(std::ostream& os) const {
  os << (compatible_ ? "KivAllowedAssignments( " : "KivForbiddenAssignments( ");
  KivPrintArray(os, KivHandleArray<KivNumExprArg>(vars_));
  os << ", ";
  if (tuples_->getName())
    os << tuples_->getName();
  else
    os << "KivIntTupleSet" << tuples_->getId();
  os << ") ";
}

// Gives 1.0 when membership agrees with the kind of constraint. If the set holds just <1, 2>, the
// values 1 and 2 give 1.0 for an allowed table and 0.0 for a forbidden one.
KivNum KivIntTableSetConstraintI::eval(KivAlgorithmI* algorithm) {
  std::vector<KivInt> values;
  for (KivInt i = 0; i < vars_->getSize(); ++i)
    values.push_back(static_cast<KivInt>(vars_->get<KivNumExprI*>(i)->eval(algorithm)));
  // The size test comes first because contains reads as many values as the arity. A mismatch
  // counts as not in the set, which satisfies a forbidden table.
  const bool in = static_cast<KivInt>(values.size()) == tuples_->getArity() && tuples_->contains(values.data());
  return in == compatible_ ? 1.0 : 0.0;
}

namespace {

KivConstraint makeTable(const KivEnv& env, const KivArrayI* vars, const KivIntTupleSet& tuples, bool compatible,
                        const char* name) {
  const char* handle = compatible ? "KivAllowedAssignments" : "KivForbiddenAssignments";
  KivEnvI* e = env.getImpl();
  if (e == nullptr || vars == nullptr) throw KivEmptyHandleException();
  KivIntTupleSetI* set = checkedSet(tuples);
  // Copying comes before the size test, so an empty handle in the array is reported ahead of a
  // wrong number of variables.
  KivOwned<KivArrayI> copy(KivCopyCheckedArray(e, vars, (std::string(handle) + ": empty handle in array").c_str()));
  if (vars->getSize() != set->getArity())
    throw KivWrongUsage((std::string(handle) + ": number of variables differs from the arity").c_str(), 1);
  // copy keeps the array until the node is built; releasing it sooner would leave the array
  // without an owner if the construction threw.
  auto* node = new (e) KivIntTableSetConstraintI(e, copy.get(), set, compatible);
  (void)copy.release();
  if (name) node->setName(name);
  return KivConstraint(node);
}

}  // namespace

KivConstraint KivAllowedAssignments(const KivEnv& env, const KivIntExprArray& vars, const KivIntTupleSet& tuples,
                                    const char* name) {
  return makeTable(env, vars.getImpl(), tuples, true, name);
}

KivConstraint KivAllowedAssignments(const KivEnv& env, const KivIntVarArray& vars, const KivIntTupleSet& tuples,
                                    const char* name) {
  return makeTable(env, vars.getImpl(), tuples, true, name);
}

KivConstraint KivForbiddenAssignments(const KivEnv& env, const KivIntExprArray& vars, const KivIntTupleSet& tuples,
                                      const char* name) {
  return makeTable(env, vars.getImpl(), tuples, false, name);
}

KivConstraint KivForbiddenAssignments(const KivEnv& env, const KivIntVarArray& vars, const KivIntTupleSet& tuples,
                                      const char* name) {
  return makeTable(env, vars.getImpl(), tuples, false, name);
}

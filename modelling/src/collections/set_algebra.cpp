// Union, intersection, difference and symmetric difference of integer, float and symbol
// collections in the three sort kinds, the sorted-array merge kernel and collection equality.
#include "kiv/set_algebra.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "kiv/collection_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/ordered_set.h"
#include "kiv/owned.h"
#include "kiv/sort_kind.h"
#include "kiv/symbol_set.h"
#include "kiv/symbol_table.h"
#include "kiv/tuple_cell.h"

namespace {

// ---- element kinds -------------------------------------------------------------------------------
// Each kind names its set classes and element order (a negative, zero or positive double; NaN for
// floats that cannot be ordered) and builds the plain results of the four operations.

struct IntKind {
  using Elem = KivInt;
  using Set = KivIntSetI;
  using Array = KivIntArray;
  static constexpr const char* emptyText = "Using empty KivIntSet handle.";
  // The sign is built from two comparisons because a - b could overflow for integers far apart.
  // For 3 and 7 it is 0 - 1 = -1.
  static double compare(KivInt a, KivInt b) { return static_cast<double>((a > b) - (a < b)); }
  static KivInt at(const KivDiscreteDataCollectionI* c, KivInt i) { return c->getIntValue(i); }
  static bool isSet(const KivDiscreteDataCollectionI* c) { return c->isType(KivIntSetI::GetTypeInfo()); }
  static Set* newPlain(KivEnvI* env) { return new (env) KivIntSetI(env, true); }
  // The handle serves just to construct the set. The callers put the returned pointer under a
  // KivOwned while they fill it, so that an exception does not leak it.
  static Set* newSorted(KivEnvI* env, std::int32_t k) { return KivIntSet(KivEnv(env), k).getImpl(); }
};

// Floats compare by their difference. If either operand is NaN the result is NaN, which is neither
// below, above nor equal to zero; the merges therefore ask mergeable() first.
struct NumKind {
  using Elem = KivNum;
  using Set = KivNumSetI;
  using Array = KivNumArray;
  static constexpr const char* emptyText = "Using empty KivNumSet handle.";
  static double compare(KivNum a, KivNum b) { return a - b; }
  static KivNum at(const KivDiscreteDataCollectionI* c, KivInt i) { return c->getNumValue(i); }
  static bool isSet(const KivDiscreteDataCollectionI* c) { return c->isType(KivNumSetI::GetTypeInfo()); }
  static Set* newPlain(KivEnvI* env) { return new (env) KivNumSetI(env, true); }
  static Set* newSorted(KivEnvI* env, std::int32_t k) { return KivNumSet(KivEnv(env), k).getImpl(); }
};

struct SymbolKind {
  using Elem = KivAny;
  using Set = KivAnySetI;
  using Array = KivAnyArray;
  static constexpr const char* emptyText = "Using empty KivSymbolSet handle.";
  // A null symbol gets a text too, because strcoll must not be given a null pointer.
  static const char* text(KivAny a) { return a ? static_cast<const KivSymbolI*>(a)->getText() : ""; }
  // Identity is tested first, which spares the text comparison. strcoll follows the current locale
  // and may return 0 for two different symbols, so a result of zero does not prove that they are
  // the same element.
  static double compare(KivAny a, KivAny b) { return a == b ? 0.0 : std::strcoll(text(a), text(b)); }
  static KivAny at(const KivDiscreteDataCollectionI* c, KivInt i) { return c->getAnyValue(i); }
  static bool isSet(const KivDiscreteDataCollectionI* c) { return c->isType(KivAnySetI::GetTypeInfo()); }
  // Built through the symbol handle, unlike the other kinds, so that the new set is marked as a
  // set of symbols.
  static Set* newPlain(KivEnvI* env) { return KivSymbolSet(KivEnv(env), true).getImpl(); }
  static Set* newSorted(KivEnvI* env, std::int32_t k) { return KivSymbolSet(KivEnv(env), k).getImpl(); }
};

// An operand as a set of its kind: the collection itself, or a plain set holding its elements
// (owned by the guard) when the collection is no set (a range, a data column).
template <class Kind>
typename Kind::Set* asSet(KivDiscreteDataCollectionI* c, KivOwned<typename Kind::Set>& temporary) {
  // Null is rejected here with the text of the kind, so the callers can use the returned pointer
  // directly.
  if (!c) throw KivEmptyHandleException(Kind::emptyText);
  // This is the caller's own collection and not a copy, so the operations must not change it. They
  // build their results in other sets.
  if (Kind::isSet(c)) return static_cast<typename Kind::Set*>(c);
  temporary.reset(Kind::newPlain(c->getEnv()));
  // The pointer returned below is valid just as long as the guard, which must therefore be
  // declared in the caller and outlive each use of the set.
  for (KivInt i = 0, n = c->getSize(); i < n; ++i) temporary->add(Kind::at(c, i));
  return temporary.get();
}

// The element order of a sort kind (11 ascending, any other value descending).
template <class Kind>
double compareIn(std::int32_t k, typename Kind::Elem a, typename Kind::Elem b) {
  double c = Kind::compare(a, b);
  // Negation turns the order round and leaves zero as it is, so equal elements stay equal in both
  // directions. A NaN stays a NaN.
  return k == KivSortKindAscending ? c : -c;
}

// ---- plain algorithms ----------------------------------------------------------------------------

template <class Kind>
struct Plain {
  using Set = typename Kind::Set;

  // The guards live until the return, which keeps the temporary sets made from ranges or columns
  // alive while makeDifference() reads them.
  static Set* exclude(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
    KivOwned<Set> tl, tr;
    Set* left = asSet<Kind>(l, tl);
    Set* right = asSet<Kind>(r, tr);
    return left->makeDifference(left, right);
  }
  static Set* inter(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
    KivOwned<Set> tl, tr;
    Set* left = asSet<Kind>(l, tl);
    Set* right = asSet<Kind>(r, tr);
    // The left elements go into a new set that is then cut down by the right one, because
    // intersecting the left operand in place would change the caller's set. For 1, 2, 3 and 2, 3,
    // 4 the result first holds 1, 2, 3 and then 2, 3. The guard frees it if a step throws.
    KivOwned<Set> result(Kind::newPlain(left->getEnv()));
    result->addAll(left);
    result->setIntersection(right);
    return result.release();
  }
  static Set* unite(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
    KivOwned<Set> tl, tr;
    Set* left = asSet<Kind>(l, tl);
    Set* right = asSet<Kind>(r, tr);
    return left->makeUnion(right);
  }
};

// Symbols: the operands are taken as symbol sets (which marks them so); the results are marked.
template <>
struct Plain<SymbolKind> {
  using Set = KivAnySetI;

  static Set* exclude(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
    KivOwned<Set> tl, tr;
    KivSymbolSet left(asSet<SymbolKind>(l, tl));
    KivSymbolSet right(asSet<SymbolKind>(r, tr));
    // The difference comes back as a general set; wrapping it in a symbol handle marks it before
    // the pointer is returned.
    return KivSymbolSet(left.getImpl()->makeDifference(left.getImpl(), right.getImpl())).getImpl();
  }
  static Set* inter(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
    KivOwned<Set> tl, tr;
    KivSymbolSet left(asSet<SymbolKind>(l, tl));
    KivSymbolSet right(asSet<SymbolKind>(r, tr));
    KivOwned<Set> result(KivSymbolSet(KivEnv(left.getImpl()->getEnv()), true).getImpl());
    KivSymbolSet(result.get()).add(left);
    KivSymbolSet(result.get()).intersect(right);
    return result.release();
  }
  static Set* unite(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
    KivOwned<Set> tl, tr;
    KivSymbolSet left(asSet<SymbolKind>(l, tl));
    KivSymbolSet right(asSet<SymbolKind>(r, tr));
    // The result starts from the left operand and takes in the right one, so neither operand is
    // modified.
    KivOwned<Set> result(KivSymbolSet(KivEnv(left.getImpl()->getEnv()), left).getImpl());
    KivSymbolSet(result.get()).add(right);
    return result.release();
  }
};

// The union of the two one-sided differences. For 1, 2, 3 and 3, 4 the first difference is 1, 2,
// the second is 4, and the result is 1, 2, 4. Both are intermediate sets, held by guards and freed
// once the union is built.
template <class Kind>
typename Kind::Set* plainSymExclude(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
  if (!l || !r) throw KivEmptyHandleException(Kind::emptyText);
  KivOwned<typename Kind::Set> d1(Plain<Kind>::exclude(l, r));
  KivOwned<typename Kind::Set> d2(Plain<Kind>::exclude(r, l));
  return Plain<Kind>::unite(d1.get(), d2.get());
}

template <class Kind>
typename Kind::Set* plainExclude(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r) {
  if (!l || !r) throw KivEmptyHandleException(Kind::emptyText);
  return Plain<Kind>::exclude(l, r);
}

// ---- sorted algorithms ---------------------------------------------------------------------------

// A plain result put into a new sorted set of order k and sorted once.
template <class Kind>
typename Kind::Set* sortedFrom(typename Kind::Set* plainResult, std::int32_t k) {
  // Takes over the plain result, which is freed on return. The environment of the new set is read
  // from it, so it has to stay alive until the elements are copied.
  KivOwned<typename Kind::Set> plain(plainResult);
  KivOwned<typename Kind::Set> result(Kind::newSorted(plain->getEnv(), k));
  // Elements are appended without regard to order. Each series of appendElement() calls must be
  // completed, here by sort(true) and after merges, which append in order, by buildIndexHash().
  for (KivInt i = 0, n = plain->getSize(); i < n; ++i) result->appendElement(plain->getValue(i));
  result->sort(true);
  return result.release();
}

// The least and greatest elements of a sorted collection, in ascending element order.
template <class Kind>
typename Kind::Elem least(const KivDiscreteDataCollectionI* c) {
  // The collection must be sorted and not empty: anything not ascending is taken as descending,
  // and an empty one would be read at index 0 or -1. sortedInter() checks both before calling.
  return c->isAscSorted() ? Kind::at(c, 0) : Kind::at(c, c->getSize() - 1);
}
// Mirror image of least(), with the same preconditions. For 9, 5, 2 stored descending, the
// greatest is at index 0 and the least at index 2.
template <class Kind>
typename Kind::Elem greatest(const KivDiscreteDataCollectionI* c) {
  return c->isAscSorted() ? Kind::at(c, c->getSize() - 1) : Kind::at(c, 0);
}

bool isSorted(const KivDiscreteDataCollectionI* c) { return c->isAscSorted() || c->isDescSorted(); }
// Any k other than ascending is taken as descending, so the plain kind has to be handled before
// this point.
bool isSortedIn(const KivDiscreteDataCollectionI* c, std::int32_t k) {
  return k == KivSortKindAscending ? c->isAscSorted() : c->isDescSorted();
}

// The operations over operands in order k, as merges: each operand's elements are read in order k
// (forwards or backwards when it is sorted either way, sorted once otherwise) and one pass over both
// gives the result, so that no operation costs more than sorting its operands.
enum class MergeOp { Union, Inter, Exclude, SymExclude };

// Copies the elements into a vector, so the operand keeps its own order. For 9, 5, 2 stored
// descending and k ascending, reading backwards gives 2, 5, 9 without sorting.
template <class Kind>
std::vector<typename Kind::Elem> inOrder(const KivDiscreteDataCollectionI* c, std::int32_t k) {
  const KivInt n = c->getSize();
  std::vector<typename Kind::Elem> elements;
  elements.reserve(static_cast<std::size_t>(n));
  if (isSorted(c) && !isSortedIn(c, k)) {
    for (KivInt i = n - 1; i >= 0; --i) elements.push_back(Kind::at(c, i));
    return elements;
  }
  for (KivInt i = 0; i < n; ++i) elements.push_back(Kind::at(c, i));
  // std::sort needs a strict weak ordering, and a NaN would break that. Each path to this function
  // is taken after mergeable() has accepted the operands.
  if (!isSorted(c))
    std::sort(elements.begin(), elements.end(),
              [k](typename Kind::Elem a, typename Kind::Elem b) { return compareIn<Kind>(k, a, b) < 0; });
  return elements;
}

// Appends the result of the operation on a and b (both in order k, each element once) in order k.
// Elements of equal order on both sides (for symbols, texts that collate alike) are matched by
// identity within their run.
template <class Kind>
void appendMerged(typename Kind::Set* target, const std::vector<typename Kind::Elem>& a,
                  const std::vector<typename Kind::Elem>& b, std::int32_t k, MergeOp op) {
  // The flags say which elements survive: those just in a, just in b, or in both. For a = 1, 3, 5
  // and b = 3, 4 the union is 1, 3, 4, 5, the intersection 3, the difference 1, 5 and the
  // symmetric difference 1, 4, 5.
  const bool keepLeft = op != MergeOp::Inter;
  const bool keepRight = op == MergeOp::Union || op == MergeOp::SymExclude;
  const bool keepCommon = op == MergeOp::Union || op == MergeOp::Inter;
  const std::size_t na = a.size(), nb = b.size();
  std::size_t i = 0, j = 0;
  while (i < na && j < nb) {
    const double c = compareIn<Kind>(k, a[i], b[j]);
    // An element of a that comes before b[j] cannot occur later in b, as b is in the same order,
    // so its fate is decided here.
    if (c < 0) {
      if (keepLeft) target->appendElement(a[i]);
      ++i;
      continue;
    }
    if (c > 0) {
      if (keepRight) target->appendElement(b[j]);
      ++j;
      continue;
    }
    // Both runs are measured against a[i]. With distinct integers each run has length one; for
    // symbols several texts may collate alike, and their order within a run can differ between the
    // operands.
    std::size_t ie = i + 1, je = j + 1;
    while (ie < na && compareIn<Kind>(k, a[ie], a[i]) == 0) ++ie;
    while (je < nb && compareIn<Kind>(k, b[je], a[i]) == 0) ++je;
    const auto inRun = [](const std::vector<typename Kind::Elem>& v, std::size_t from, std::size_t to,
                          typename Kind::Elem x) {
      return std::find(v.begin() + from, v.begin() + to, x) != v.begin() + to;
    };
    // The left run goes first, then those of the right run that have no partner. With a run x, y
    // on the left and y, z on the right, the union appends x, y, z, the intersection y, the
    // difference x and the symmetric difference x, z.
    for (std::size_t p = i; p < ie; ++p)
      if (inRun(b, j, je, a[p]) ? keepCommon : keepLeft) target->appendElement(a[p]);
    for (std::size_t q = j; q < je; ++q)
      if (keepRight && !inRun(a, i, ie, b[q])) target->appendElement(b[q]);
    // Both runs are skipped as a whole, since all their elements have been decided.
    i = ie;
    j = je;
  }
  // At most one side still has elements, and none of them has a partner. An intersection drops
  // them; a difference keeps just the left ones.
  if (keepLeft)
    for (; i < na; ++i) target->appendElement(a[i]);
  if (keepRight)
    for (; j < nb; ++j) target->appendElement(b[j]);
}

// Whether a float collection holds a NaN, which has no place in an order.
bool holdsNaN(const KivDiscreteDataCollectionI* c) {
  for (KivInt i = 0, n = c->getSize(); i < n; ++i) {
    const KivNum v = c->getNumValue(i);
    // NaN is the one value that is not equal to itself. A compiler mode that assumes there are no
    // NaNs would remove this test.
    if (!(v == v)) return true;
  }
  return false;
}

// Whether the operands can be merged: floats holding a NaN cannot.
template <class Kind>
bool mergeable(const KivDiscreteDataCollectionI* l, const KivDiscreteDataCollectionI* r) {
  // The full scan of both operands is paid for floats alone; integers and symbols are accepted
  // without looking at an element.
  if constexpr (std::is_same_v<Kind, NumKind>) return !holdsNaN(l) && !holdsNaN(r);
  return true;
}

// Symbol operands that are sets are marked as sets of symbols.
template <class Kind>
void markSymbols(KivDiscreteDataCollectionI* c) {
  if constexpr (std::is_same_v<Kind, SymbolKind>) {
    // The variable is not read afterwards: constructing the handle is what marks the set, so the
    // declaration must stay. Ranges and columns are passed over, because the cast is valid just
    // for sets.
    if (Kind::isSet(c)) KivSymbolSet mark(static_cast<typename Kind::Set*>(c));
  }
}

// Expects operands that are not null and that mergeable() has accepted. As the elements arrive in
// order k, no sort is needed and building the index is enough.
template <class Kind>
typename Kind::Set* sortedMerge(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, std::int32_t k,
                                MergeOp op) {
  KivOwned<typename Kind::Set> result(Kind::newSorted(l->getEnv(), k));
  appendMerged<Kind>(result.get(), inOrder<Kind>(l, k), inOrder<Kind>(r, k), k, op);
  result->buildIndexHash();
  return result.release();
}

template <class Kind>
typename Kind::Set* sortedInter(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, std::int32_t k) {
  using Set = typename Kind::Set;
  KivOwned<Set> tl, tr;
  Set* left = asSet<Kind>(l, tl);
  Set* right = asSet<Kind>(r, tr);
  if constexpr (std::is_same_v<Kind, SymbolKind>) {
    KivSymbolSet markLeft(left), markRight(right);
  }
  // From here s is the smaller set and g the larger; with equal sizes s is the left one. Swapping
  // is allowed because an intersection does not depend on the order of its operands.
  Set* s = right->getSize() < left->getSize() ? right : left;
  Set* g = s == left ? right : left;
  KivOwned<Set> result(Kind::newSorted(left->getEnv(), k));
  // Must come before the bounds test, which reads the first and last elements of both sets.
  if (s->getSize() == 0 || g->getSize() == 0) return result.release();
  if (isSorted(s) && isSorted(g)) {
    bool bothInK = isSortedIn(s, k) && isSortedIn(g, k);
    bool bothAgainstK = !isSortedIn(s, k) && !isSortedIn(g, k);
    // If the greatest element of s lies below the least of g, nothing can be common. For 1, 2 and
    // 5, 6, 7 the test is 2 < 5 and the empty result is returned. The comparison is in ascending
    // element order whatever k is.
    if ((bothInK || bothAgainstK) && Kind::compare(greatest<Kind>(s), least<Kind>(g)) < 0) return result.release();
    // The array kernel reads both arrays forwards, so it is used when both sets already have order
    // k. Other combinations go through inOrder().
    if (bothInK) {
      typename Kind::Array common =
          intersectSortedArrays(left->getEnv(), s->getArray(), g->getArray(), k != KivSortKindAscending);
      if (!common.isEmpty()) {
        // The kernel hands over ownership of its array, so this guard frees it after copying or if
        // an append throws. An empty handle means that nothing was common, and the result stays
        // empty.
        KivOwned<KivArrayI> guard(common.getImpl());
        for (KivInt i = 0, n = common.getSize(); i < n; ++i) result->appendElement(common[i]);
        result->buildIndexHash();
      }
      return result.release();
    }
  }
  if (mergeable<Kind>(s, g)) {
    appendMerged<Kind>(result.get(), inOrder<Kind>(s, k), inOrder<Kind>(g, k), k, MergeOp::Inter);
    result->buildIndexHash();
    return result.release();
  }
  // Reached by floats holding a NaN. The smaller set is copied and then reduced by the larger,
  // which keeps the copy short, and the outcome is sorted once.
  result->addAll(s);
  result->setIntersection(g);
  result->sort(true);
  return result.release();
}

// Keeps the order of the source and checks nothing. sortedUnion() makes sure that the sources are
// in order k and do not overlap.
template <class Kind>
void appendAll(typename Kind::Set* target, const KivDiscreteDataCollectionI* source) {
  for (KivInt i = 0, n = source->getSize(); i < n; ++i) target->appendElement(Kind::at(source, i));
}

template <class Kind>
typename Kind::Set* sortedUnion(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, std::int32_t k) {
  using Set = typename Kind::Set;
  if (!l || !r) throw KivEmptyHandleException(Kind::emptyText);
  markSymbols<Kind>(l);
  markSymbols<Kind>(r);
  // The shortcut below reads the ends of both operands as their extremes in order k, which holds
  // just when both already have that order.
  const bool bothInK = getSortKind(l) == k && getSortKind(r) == k;
  if (bothInK) {
    const KivDiscreteDataCollectionI* first = nullptr;
    const KivDiscreteDataCollectionI* second = nullptr;
    KivInt nl = l->getSize(), nr = r->getSize();
    // If one operand is empty, the other alone is the result; if both are, an empty r is copied.
    // This also protects the reads of the first and last elements in the next branches.
    if (nl == 0)
      first = r;
    else if (nr == 0)
      first = l;
    else if (compareIn<Kind>(k, Kind::at(l, nl - 1), Kind::at(r, 0)) < 0) {
      // All of l comes before r, so the union is a plain concatenation. For ascending 1, 2 and 5,
      // 6 the test is 2 against 5. It is strict: with a shared end element, as in 1, 2 and 2, 3,
      // the merge must remove the duplicate.
      first = l;
      second = r;
    } else if (compareIn<Kind>(k, Kind::at(l, 0), Kind::at(r, nr - 1)) > 0) {
      first = r;
      second = l;
    }
    // first stays null when the operands overlap, and the general path below takes over.
    if (first) {
      KivOwned<Set> result(Kind::newSorted(l->getEnv(), k));
      appendAll<Kind>(result.get(), first);
      if (second) appendAll<Kind>(result.get(), second);
      result->buildIndexHash();
      return result.release();
    }
  }
  // With equal sizes r counts as the larger. Copying the larger operand leaves fewer elements to
  // add one side to the other in the fallback below.
  KivDiscreteDataCollectionI* larger = r->getSize() < l->getSize() ? l : r;
  KivDiscreteDataCollectionI* other = larger == l ? r : l;
  // The larger operand is copied into the result's order: only sets can be, unless both operands
  // already have that order.
  if (!bothInK && !Kind::isSet(larger)) throw KivWrongUsage("Mixing sets and arrays in tuples.");
  if (mergeable<Kind>(l, r)) return sortedMerge<Kind>(l, r, k, MergeOp::Union);
  // Reached by floats holding a NaN, which have no place in a merge. The copy receives the other
  // operand and is sorted once at the end. The temporary has to outlive addAll(), which reads from
  // it when the other operand is no set.
  KivOwned<Set> copy(static_cast<Set*>(copyWithOrder(larger, k)));
  KivOwned<Set> temporary;
  copy->addAll(asSet<Kind>(other, temporary));
  copy->sort(true);
  return copy.release();
}

// The sorted difference and symmetric difference: merges, or the plain result sorted once when the
// operands cannot be merged.
template <class Kind>
typename Kind::Set* sortedExclusion(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, std::int32_t k,
                                    MergeOp op) {
  // The null test comes first because mergeable() reads the elements of both operands.
  if (!l || !r) throw KivEmptyHandleException(Kind::emptyText);
  // The fallback works without any order on the elements and leaves the sorting to sortedFrom(),
  // which also takes ownership of the plain result.
  if (!mergeable<Kind>(l, r))
    return sortedFrom<Kind>(op == MergeOp::Exclude ? plainExclude<Kind>(l, r) : plainSymExclude<Kind>(l, r), k);
  markSymbols<Kind>(l);
  markSymbols<Kind>(r);
  return sortedMerge<Kind>(l, r, k, op);
}

// Folds every kind but ascending into descending. The callers in Algebra deal with the plain kind
// first, as it would otherwise come out as descending.
std::int32_t sortedKind(int sortKind) {
  return sortKind == KivSortKindAscending ? KivSortKindAscending : KivSortKindDescending;
}

// The four operations of one element kind, dispatched on the sort kind.
template <class Kind>
struct Algebra {
  using Set = typename Kind::Set;
  // The null test is left to the function that is called; inter() and unite() below do it
  // themselves before they choose. The plain kind is split off before sortedKind() is applied.
  static KivDiscreteDataCollectionI* exclude(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, int k) {
    if (k == KivSortKindPlain) return plainExclude<Kind>(l, r);
    return sortedExclusion<Kind>(l, r, sortedKind(k), MergeOp::Exclude);
  }
  static KivDiscreteDataCollectionI* symExclude(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, int k) {
    if (k == KivSortKindPlain) return plainSymExclude<Kind>(l, r);
    return sortedExclusion<Kind>(l, r, sortedKind(k), MergeOp::SymExclude);
  }
  static KivDiscreteDataCollectionI* inter(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, int k) {
    if (!l || !r) throw KivEmptyHandleException(Kind::emptyText);
    if (k == KivSortKindPlain) return Plain<Kind>::inter(l, r);
    return sortedInter<Kind>(l, r, sortedKind(k));
  }
  static KivDiscreteDataCollectionI* unite(KivDiscreteDataCollectionI* l, KivDiscreteDataCollectionI* r, int k) {
    if (!l || !r) throw KivEmptyHandleException(Kind::emptyText);
    if (k == KivSortKindPlain) return Plain<Kind>::unite(l, r);
    return sortedUnion<Kind>(l, r, sortedKind(k));
  }
};

// ---- merge kernel --------------------------------------------------------------------------------

template <class Kind>
typename Kind::Array intersectSorted(KivEnvI* env, typename Kind::Array a, typename Kind::Array b, bool descending) {
  using Array = typename Kind::Array;
  // An empty handle, not an array of size zero, is what the caller gets when nothing is common.
  // Callers have to test isEmpty() before using the result.
  Array none;
  if (a.isEmpty() || b.isEmpty()) return none;
  // Makes a the longer array, which the search below depends on. The handles are passed by value,
  // so the caller's variables are not exchanged.
  if (b.getSize() > a.getSize()) std::swap(a, b);
  KivInt n = a.getSize(), m = b.getSize();
  if (n == 0 || m == 0) return none;
  auto cmp = [descending](typename Kind::Elem x, typename Kind::Elem y) {
    double c = Kind::compare(x, y);
    return descending ? -c : c;
  };
  // If either array starts after the other one ends, there is no overlap. The comparison already
  // includes the direction, so the test holds for descending arrays too.
  if (cmp(a[0], b[m - 1]) > 0 || cmp(b[0], a[n - 1]) > 0) return none;
  KivInt i = 0;
  // When a is over a hundred times longer and starts earlier, a binary search skips most of its
  // head. An index is taken into i just if its element does not come after b[0], so no match is
  // jumped over. With a[x] = x, n = 1000, m = 5 and b[0] = 700, the search tries 500, 750, 625 and
  // so on, and the scan starts at 698.
  if (cmp(a[0], b[0]) < 0 && n > 100 * m && n > m) {
    KivInt lo = 0, hi = n;
    do {
      KivInt mid = lo + (hi - lo) / 2;
      double c = cmp(a[mid], b[0]);
      if (c > 0) {
        hi = mid;
      } else {
        i = mid;
        lo = mid;
        if (c == 0) break;
      }
    } while (hi - lo > m);
  }
  Array result;
  KivOwned<KivArrayI> guard;
  KivInt j = 0;
  // The side whose element comes first moves on, and the loop ends as soon as one array is used
  // up. For 1, 3, 5, 7 and 3, 7 it skips 1, takes 3, skips 5, takes 7 and stops.
  for (;;) {
    double c = cmp(a[i], b[j]);
    if (c == 0) {
      if (result.isEmpty()) {
        // The array is created at the first match, so a pass without matches allocates nothing.
        // The guard holds it while add() may throw.
        result = Array(KivEnv(env), 0);
        guard.reset(result.getImpl());
      }
      result.add(a[i]);
      if (++i == n || ++j == m) break;
    } else if (c > 0) {
      if (++j == m) break;
    } else if (++i == n) {
      break;
    }
  }
  // Gives up the guard's ownership so that the array survives the return; from then on the caller
  // is responsible for it.
  static_cast<void>(guard.release());
  return result;
}

}  // namespace

// ==== the operations ==============================================================================

KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeIntExclude(KivDiscreteDataCollectionI* right, int k) {
  // The collection itself is the left operand and the argument the right one. This matters for the
  // difference: 1, 2 without 2, 3 gives 1, while the exchanged call gives 3.
  return Algebra<IntKind>::exclude(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeIntInter(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<IntKind>::inter(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeIntSymExclude(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<IntKind>::symExclude(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeIntUnion(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<IntKind>::unite(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeNumExclude(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<NumKind>::exclude(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeNumInter(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<NumKind>::inter(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeNumSymExclude(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<NumKind>::symExclude(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeNumUnion(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<NumKind>::unite(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeSymbolExclude(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<SymbolKind>::exclude(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeSymbolInter(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<SymbolKind>::inter(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeSymbolSymExclude(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<SymbolKind>::symExclude(this, right, k);
}
KivDiscreteDataCollectionI* KivDiscreteDataCollectionI::makeSymbolUnion(KivDiscreteDataCollectionI* right, int k) {
  return Algebra<SymbolKind>::unite(this, right, k);
}

// Both arrays must already be sorted in the direction given by descending, as the kernel does not
// check it.
KivIntArray intersectSortedArrays(KivEnvI* env, KivIntArray a, KivIntArray b, bool descending) {
  return intersectSorted<IntKind>(env, a, b, descending);
}
KivNumArray intersectSortedArrays(KivEnvI* env, KivNumArray a, KivNumArray b, bool descending) {
  return intersectSorted<NumKind>(env, a, b, descending);
}
KivAnyArray intersectSortedArrays(KivEnvI* env, KivAnyArray a, KivAnyArray b, bool descending) {
  return intersectSorted<SymbolKind>(env, a, b, descending);
}

// ==== equality ====================================================================================

bool KivCollectionsEqual(const KivDiscreteDataCollection& a, const KivDiscreteDataCollection& b) {
  const KivDiscreteDataCollectionI* x = a.getImpl();
  const KivDiscreteDataCollectionI* y = b.getImpl();
  // Covers the same object on both sides and also two empty handles, which count as equal.
  if (x == y) return true;
  if (!x || !y || x->getSize() != y->getSize()) return false;
  // A range on the left stands for its bounds: any integer collection with the same least and
  // greatest element equals it.
  if (x->isIntCollection() && y->isIntCollection() && x->isIntRange()) {
    auto* range = static_cast<const KivIntAbstractSetI*>(x);
    KivInt n = y->getSize();
    // The sizes are known to match, so the range is empty as well. Two empty collections are equal
    // whatever bounds the range was given.
    if (n == 0) return true;
    KivInt least = y->getIntValue(0), greatest = least;
    // y need not be sorted, so its extremes are found by a full pass. For the range 1 to 3 and the
    // elements 3, 1, 2 the pass ends with 1 and 3, and the two are equal.
    for (KivInt i = 1; i < n; ++i) {
      KivInt v = y->getIntValue(i);
      least = v < least ? v : least;
      greatest = v > greatest ? v : greatest;
    }
    return least == range->getMin() && greatest == range->getMax();
  }
  // Takes the remaining pairs, including those with a range just on the right side.
  return KivEqualCollections(x, y);
}

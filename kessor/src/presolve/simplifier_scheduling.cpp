// The simplifier's rules for scheduling objects: presences and times of decided intervals become
// constants, precedences and implications between intervals that their domains already decide
// disappear (or decide presences), and conditions over nothing hold.
#include <algorithm>
#include <array>
#include <cstdint>

#include "pass_support.h"
#include "simplifier_rules.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

using Rule = void (*)(ZovLaSimplifier&, ZovLaObject*);

ZovLaObject* arg(ZovLaObject* o, std::int64_t i) { return o->getArgument(i); }

// Checks the op code before the static cast, so an object of another kind gives null. The rules
// below test for null and then leave their object as it stands.
ZovLaIntervalVar* simplifierSchedulingIntervalOf(ZovLaObject* o) {
  return isOp(o, ZovLaOp_IntervalVar) ? static_cast<ZovLaIntervalVar*>(o) : nullptr;
}

// A false answer does not prove presence: it also covers optional intervals and objects that are
// not interval variables.
bool isAbsent(ZovLaObject* o) {
  const ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(o);
  return v && v->isAbsent();
}

// The range of an attribute (start, end, length, size by sub-kind) of an interval.
struct Range {
  std::int64_t min;
  std::int64_t max;
};

Range attributeOf(const ZovLaIntervalVar* v, int kind) {
  switch (kind) {
    case ZovLaIntervalExpr::Start:
      return {v->getStartMin(), v->getStartMax()};
    case ZovLaIntervalExpr::End:
      return {v->getEndMin(), v->getEndMax()};
    case ZovLaIntervalExpr::Length:
      return {v->getLengthMin(), v->getLengthMax()};
    default:
      return {v->getSizeMin(), v->getSizeMax()};
  }
}

// The values of a delay or bound operand: a constant's truncated value, an integer variable's
// range, anything else `otherwise`.
Range valuesOf(const ZovLaObject* o, Range otherwise) {
  if (const ZovLaConstant* c = asConstant(o)) {
    // Minimum and maximum are the same here, so the range tests of the callers treat a constant as
    // a fixed value.
    const std::int64_t v = ZovLaTruncate(c->getValue());
    return {v, v};
  }
  if (isOp(o, ZovLaOp_IntVar)) {
    const auto* x = static_cast<const ZovLaIntVar*>(o);
    return {x->getMin(), x->getMax()};
  }
  // Both kinds of caller pass a very wide range, so that an operand of another kind can prove
  // nothing by itself.
  return otherwise;
}

std::int64_t clampM(std::int64_t v) { return std::clamp<std::int64_t>(v, -IntMax, IntMax); }

void presence(ZovLaSimplifier& s, ZovLaObject* o) {
  const ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(arg(o, 0));
  // While the interval is optional both answers are still open, so the expression stays.
  if (!v || v->isOptional()) return;
  if (v->isPresent())
    s.replaceByTrue(o);
  else
    s.replaceByFalse(o);
}

void intervalExpr(ZovLaSimplifier& s, ZovLaObject* o) {
  const ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(arg(o, 0));
  if (!v) return;
  const auto z = static_cast<ZovLaIntervalExpr*>(o)->getAbsentValue();
  // Absence is settled before the domain is read, because an absent interval gives z whatever its
  // bounds say.
  if (v->isAbsent()) return s.replaceByConstant(o, static_cast<double>(z));
  const Range r = attributeOf(v, o->getSubKind());
  // A fixed attribute is the result only if absence cannot change it. With the start fixed at 5,
  // an optional interval gives the constant 5 when z is also 5, and the expression stays when z is
  // 0.
  if (r.min == r.max && (v->isPresent() || z == r.min)) s.replaceByConstant(o, static_cast<double>(r.min));
}

// x % c of a time whose smallest value is not negative becomes the interval's modulo expression.
void modulo(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaObject* x = arg(o, 0);
  const ZovLaConstant* c = asConstant(arg(o, 1));
  if (!isOp(x, ZovLaOp_IntervalExpr) || !c || c->getValue() <= 1) return;
  const ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(arg(x, 0));
  if (!v) return;
  const int kind = x->getSubKind();
  // Only starts and ends can be negative; lengths and sizes need no look at the domain and count
  // as 0 here.
  const std::int64_t smallest = kind == ZovLaIntervalExpr::Start ? v->getStartMin()
                                : kind == ZovLaIntervalExpr::End ? v->getEndMin()
                                                                 : 0;
  if (smallest < 0) return;
  const std::int64_t m = ZovLaTruncate(c->getValue());
  // The remainder in C++ takes the sign of the dividend, so a negative absent value is shifted
  // into 0 to m - 1. With m = 7, an absent value of -1 gives -1 and then 6.
  std::int64_t z = static_cast<ZovLaIntervalExpr*>(x)->getAbsentValue() % m;
  if (z < 0) z += m;
  s.replaceBy(o, ZovLaIntervalModuloExpr::make(s.getModel(), kind, arg(x, 0), m, z));
}

// The interval side of an overlap: an interval's domain, or a fixed window (always there).
struct Side {
  Range start, end, length;
  bool present;
};

Side sideOf(const ZovLaIntervalVar* v) {
  return {{v->getStartMin(), v->getStartMax()},
          {v->getEndMin(), v->getEndMax()},
          {v->getLengthMin(), v->getLengthMax()},
          v->isPresent()};
}

// The first of the candidates, lowered by the next ones, stopping at 0 or below; 0 when not
// positive.
std::int64_t positivePartOfLeast(std::initializer_list<std::int64_t> candidates) {
  std::int64_t least = 0;
  bool first = true;
  for (std::int64_t c : candidates) {
    least = first ? c : std::min(least, c);
    first = false;
    // Further candidates can only lower the value, so the answer is known. {6, 20, 10} gives 6,
    // while {4, -2, 9} stops at the second and gives 0.
    if (least <= 0) return 0;
  }
  return least;
}

// Bounds the overlap from both sides and replaces it by a constant when the bounds agree. The
// overlap is the least of end A - start B, end B - start A and the two lengths; latest ends with
// earliest starts give the upper bound, earliest ends with latest starts the lower one.
void overlap(ZovLaSimplifier& s, ZovLaObject* o) {
  auto* e = static_cast<ZovLaOverlapLength*>(o);
  const std::int64_t z = e->getAbsentValue();
  const bool twoIntervals = o->getArgumentCount() > 1;
  ZovLaIntervalVar* a = simplifierSchedulingIntervalOf(arg(o, 0));
  ZovLaIntervalVar* b = twoIntervals ? simplifierSchedulingIntervalOf(arg(o, 1)) : nullptr;
  // A second argument that is not an interval variable must stop the rule here, since a null b is
  // read as the fixed window further down.
  if (!a || (twoIntervals && !b)) return;
  if (a->isAbsent() || (b && b->isAbsent())) return s.replaceByConstant(o, static_cast<double>(z));
  // An interval overlaps itself by its length. This has to come before the bounds, which treat the
  // two sides as independent and would lose that link.
  if (a == b) return s.replaceBy(o, ZovLaIntervalExpr::make(s.getModel(), ZovLaIntervalExpr::Length, a, z));
  const Side A = sideOf(a);
  const Side B = b ? sideOf(b)
                   : Side{{e->getStart(), e->getStart()},
                          {e->getEnd(), e->getEnd()},
                          {e->getEnd() - e->getStart(), e->getEnd() - e->getStart()},
                          true};
  // For an interval fixed at 0 to 10 and the window 4 to 20 the candidates are 10 - 4 = 6, 20 - 0
  // = 20 and min(10, 16) = 10. Upper and lower bound are both 6, so the overlap is the constant 6.
  const std::int64_t upper =
      positivePartOfLeast({A.end.max - B.start.min, B.end.max - A.start.min, std::min(A.length.max, B.length.max)});
  const std::int64_t lower = upper > 0 ? positivePartOfLeast({A.end.min - B.start.max, B.end.min - A.start.max,
                                                              std::min(A.length.min, B.length.min)})
                                       : 0;
  // If a side may still be absent the result could turn into z, so the constant is right only when
  // z equals it.
  if (lower == upper && ((A.present && B.present) || z == upper)) s.replaceByConstant(o, static_cast<double>(upper));
}

void intervalEval(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(arg(o, 0));
  if (!v) return;
  const double z = static_cast<ZovLaIntervalEval*>(o)->getAbsentValue();
  if (v->isAbsent()) return s.replaceByConstant(o, z);
  // Without intensity the size is the length.
  if (o->getSubKind() == ZovLaIntervalExpr::Size && !v->getIntensity())
    s.replaceBy(o, ZovLaIntervalEval::make(s.getModel(), ZovLaIntervalExpr::Length, v, arg(o, 1), z));
}

// An expression over an interval that takes its absent value (the numeric parameter of that
// position) when the interval is absent.
template <int IntervalArgument, int AbsentParameter>
void absentGivesItsValue(ZovLaSimplifier& s, ZovLaObject* o) {
  if (isAbsent(arg(o, IntervalArgument))) s.replaceByConstant(o, static_cast<double>(o->getPlainInt(AbsentParameter)));
}

// A constraint on an interval holds when the interval is absent.
void absentHolds(ZovLaSimplifier& s, ZovLaObject* o) {
  if (isAbsent(arg(o, 0))) s.replaceByTrue(o);
}

void sameDomain(ZovLaSimplifier& s, ZovLaObject* o) {
  if (isAbsent(arg(o, 0)) || isAbsent(arg(o, 1)) || arg(o, 0) == arg(o, 1)) s.replaceByTrue(o);
}

void sameSequence(ZovLaSimplifier& s, ZovLaObject* o) {
  // Only the two-argument form is settled by the sequences being the same; with further arguments
  // the constraint stays.
  if (arg(o, 0) == arg(o, 1) && o->getArgumentCount() == 2) s.replaceByTrue(o);
}

// Moves the whole constraint into the domains: the master is tied to each interval that is not
// absent through sameDomainAs, after which nothing is left to check and o becomes true. An absent
// master ties nothing.
void synchronize(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* m = simplifierSchedulingIntervalOf(arg(o, 0));
  if (!m) return;
  if (!m->isAbsent()) {
    ZovLaObject* synchronized = arg(o, 1);
    for (std::int64_t i = 0; i < synchronized->getArgumentCount(); ++i)
      if (ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(synchronized->getArgument(i)); v && !v->isAbsent())
        m->sameDomainAs(v, false, false, o);
    s.tellTraversal();
  }
  s.replaceByTrue(o);
}

// Does not replace the constraint; it only narrows the index variable to what the master's status
// allows. With n = 3 and z = -1, an absent master gives -1 to -1, a present one 0 to 3, and an
// optional one -1 to 3, which covers both cases.
void choice(ZovLaSimplifier&, ZovLaObject* o) {
  const ZovLaIntervalVar* m = simplifierSchedulingIntervalOf(arg(o, 0));
  ZovLaIntVar* x = asIntVar(arg(o, 1));
  if (!m || !x) return;
  const std::int64_t z = o->getPlainInt(0);
  const std::int64_t n = arg(o, 2)->getArgumentCount();
  const Range r = m->isAbsent()    ? Range{z, z}
                  : m->isPresent() ? Range{0, n}
                                   : Range{std::min<std::int64_t>(z, 0), std::max(n, z)};
  domainOf(x).setMin(r.min);
  domainOf(x).setMax(r.max);
}

// The point of a precedence's first (bit 0: start) and second (bit 2: start) interval; bit 1 for
// the "at" forms.
Range pointOf(const ZovLaIntervalVar* v, bool start) {
  return start ? Range{v->getStartMin(), v->getStartMax()} : Range{v->getEndMin(), v->getEndMax()};
}

void precedence(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* a = simplifierSchedulingIntervalOf(arg(o, 0));
  ZovLaIntervalVar* b = simplifierSchedulingIntervalOf(arg(o, 1));
  if (!a || !b) return;
  if (a->isAbsent() || b->isAbsent()) return s.replaceByTrue(o);
  const int kind = o->getSubKind();
  // Kind 4, for example, compares the end of the first interval with the start of the second, and
  // kind 7 fixes start to start.
  const bool aStart = (kind & 1) != 0;
  const bool at = (kind & 2) != 0;
  const bool bStart = (kind & 4) != 0;
  ZovLaObject* delay = static_cast<ZovLaPrecedence*>(o)->getDelay();
  // The same point stands on both sides and cancels out, so only a condition on the delay is left:
  // equal to 0 for the "at" forms, at most 0 for the others.
  if (a == b && aStart == bStart) {
    if (!delay) return s.replaceByTrue(o);
    // The delay applies only while the interval is there.
    ZovLaModel* model = s.getModel();
    ZovLaObject* term = ZovLaTimes::make(model, delay, ZovLaIntervalPresence::make(model, a));
    ZovLaObject* zero = ZovLaConstant::make(model, 0);
    return s.replaceBy(o, at ? static_cast<ZovLaObject*>(ZovLaEqual::make(model, term, zero))
                             : static_cast<ZovLaObject*>(ZovLaLessOrEqual::make(model, term, zero)));
  }
  const Range d = valuesOf(delay, {-IntMax, IntMax});
  const Range pa = pointOf(a, aStart);
  const Range pb = pointOf(b, bStart);
  // The first point may be at most the second point minus the delay. f is the smallest value of
  // that limit and g the largest, so f decides whether the relation must hold and g whether it can
  // hold.
  const std::int64_t f = clampM(pb.min - d.max);
  const std::int64_t g = clampM(pb.max - d.min);
  // With the first point in 10 to 12, a constant delay of 3 and the second point in 4 to 9, g is
  // 6, below 10, so no choice of times fits. The "at" forms also fail when the first point ends
  // before f.
  const bool never = at ? (pa.max < f || g < pa.min) : g < pa.min;
  if (never) {
    // The times can never fit, but the constraint binds only while both intervals are present. It
    // is therefore turned into an exclusion between them instead of an inconsistent model.
    a->exclude(b, o);
    s.tellTraversal();
    return s.replaceByTrue(o);
  }
  // With the first point in 10 to 12, delay 3 and the second point in 20 to 25, f is 17, at least
  // 12, so the precedence adds nothing. An "at" form needs all values to coincide, which means
  // both points and the delay leave one value only.
  const bool always = at ? (pa.min >= g && f >= pa.max) : f >= pa.max;
  if (always) s.replaceByTrue(o);
}

void implication(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* a = simplifierSchedulingIntervalOf(arg(o, 0));
  ZovLaIntervalVar* b = simplifierSchedulingIntervalOf(arg(o, 1));
  if (!a || !b) return;
  using D = ZovLaItvImplication::Decision;
  // The decision depends on the two statuses and on whether both sides are the same interval. A
  // decision to fix a status is carried out on the interval itself, and that replaces the
  // constraint.
  switch (ZovLaItvImplication::decide(o->getSubKind(), a->getStatus(), b->getStatus(), a == b)) {
    case D::Keep:
      return;
    case D::Never:
      return s.replaceByFalse(o);
    case D::Holds:
      break;
    case D::MakeFirstPresent:
      a->setPresent(o);
      break;
    case D::MakeFirstAbsent:
      a->setAbsent(o);
      break;
    case D::MakeSecondPresent:
      b->setPresent(o);
      break;
    case D::MakeSecondAbsent:
      b->setAbsent(o);
      break;
  }
  s.tellTraversal();
  s.replaceByTrue(o);
}

// The intervals of a sequence variable (its first argument).
const ZovLaObject* intervalsOfSequence(const ZovLaObject* sequence) {
  return sequence && sequence->getArgumentCount() > 0 ? sequence->getArgument(0) : nullptr;
}

// Whether at most the first interval of the sequence can be present, or the sequence has none.
bool atMostFirst(const ZovLaObject* sequence, bool& empty) {
  const ZovLaObject* intervals = intervalsOfSequence(sequence);
  // Set on both outcomes. A missing array reports empty while the function returns false, so
  // callers for which an empty sequence settles the matter test the flag as well.
  empty = !intervals || intervals->getArgumentCount() == 0;
  bool none = false;
  return intervals && ZovLaObjectArray::onlyFirstMayBePresent(intervals, none);
}

void sequenceExpr(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* a = simplifierSchedulingIntervalOf(arg(o, 1));
  if (!a) return;
  const std::int64_t w = o->getPlainInt(0);
  const std::int64_t z = o->getPlainInt(1);
  if (a->isAbsent()) return s.replaceByConstant(o, static_cast<double>(z));
  bool empty = false;
  // With at most the first interval present, a has no neighbour, so the expression gives w if a is
  // there and z if it is not. It becomes a constant only when that choice is made or makes no
  // difference.
  if (atMostFirst(arg(o, 0), empty)) {
    if (a->isPresent() || w == z) s.replaceByConstant(o, static_cast<double>(w));
    return;
  }
  // The type of the neighbour: one of the sequence's types (-1 without), or the last value.
  if (o->getSubKind() != 0 && o->getSubKind() != 5) return;
  const ZovLaObject* sequence = arg(o, 0);
  const ZovLaObject* types = sequence->getArgumentCount() > 1 ? sequence->getArgument(1) : nullptr;
  Range t{-1, -1};
  if (isOp(types, ZovLaOp_IntArray)) {
    const auto* values = static_cast<const ZovLaIntArray*>(types);
    for (std::int64_t i = 0; i < values->getCount(); ++i) {
      t.min = i == 0 ? values->getValue(i) : std::min(t.min, values->getValue(i));
      t.max = i == 0 ? values->getValue(i) : std::max(t.max, values->getValue(i));
    }
  }
  if (a->isOptional()) t = {std::min(t.min, z), std::max(t.max, z)};
  // The value w is always possible at the end of the sequence, so it widens the range too. Types
  // {2, 5, 3} give 2 to 5; an optional interval with z = 0 makes that 0 to 5, and w = -1 makes it
  // -1 to 5.
  s.setBounds(o, static_cast<double>(std::min(t.min, w)), static_cast<double>(std::max(t.max, w)));
}

void firstLast(ZovLaSimplifier& s, ZovLaObject* o) {
  bool empty = false;
  // The order of the tests matters: atMostFirst() fills in `empty`, which is read only after it.
  if (isAbsent(arg(o, 1)) || atMostFirst(arg(o, 0), empty) || empty) s.replaceByTrue(o);
}

void sequencePrec(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* a = simplifierSchedulingIntervalOf(arg(o, 1));
  ZovLaObject* b = arg(o, 2);
  if (!a) return;
  // An interval cannot come before itself, so it has to be absent. The test a == b is repeated
  // below so that the constraint goes whatever status the call leaves.
  if (a == b) {
    a->setAbsent(o);
    s.tellTraversal();
  }
  bool empty = false;
  if (a->isAbsent() || isAbsent(b) || a == b || atMostFirst(arg(o, 0), empty)) s.replaceByTrue(o);
}

void noOverlap(ZovLaSimplifier& s, ZovLaObject* o) {
  bool empty = false;
  if (atMostFirst(arg(o, 0), empty) || empty) s.replaceByTrue(o);
}

// Objects that are not interval variables are skipped. `except` lets alternative() spare a master
// that stands in its own list.
void makeAllAbsent(ZovLaObject* array, ZovLaObject* culprit, const ZovLaObject* except = nullptr) {
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    if (ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(array->getArgument(i)); v && v != except)
      v->setAbsent(culprit);
}

// The non-absent and the present intervals of an array, stopping once `enough` present ones are
// met.
struct Count {
  std::int64_t possible = 0;
  std::int64_t present = 0;
  bool holds = false;  // `of` is one of them
};

Count countOf(const ZovLaObject* array, const ZovLaObject* of, std::int64_t enough) {
  Count c;
  // An early stop leaves `possible` and `holds` covering only the part walked. A caller that needs
  // them for the whole array passes INT64_MAX, as alternative() does.
  for (std::int64_t i = 0; i < array->getArgumentCount() && c.present < enough; ++i) {
    const ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(array->getArgument(i));
    if (!v || v->isAbsent()) continue;
    ++c.possible;
    if (v->isPresent()) ++c.present;
    if (v == of) c.holds = true;
  }
  return c;
}

// Every rule that makes the master absent goes round again: the next round ends on the absent
// master, so three rounds always suffice.
constexpr int Rounds = 3;

// Passes statuses between the master and its alternatives until nothing follows any more. Without
// k exactly one alternative goes with a present master; k, when given, is the number of
// alternatives taken. Each `continue` follows a setAbsent on the master, so that the next round
// clears the alternatives and removes the constraint.
void alternative(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* m = simplifierSchedulingIntervalOf(arg(o, 0));
  ZovLaObject* alternatives = arg(o, 1);
  if (!m) return;
  ZovLaObject* k = o->getArgumentCount() > 2 ? arg(o, 2) : nullptr;
  ZovLaModel* model = s.getModel();
  // A status that cannot be taken ends the walk on an inconsistent model.
  for (int round = 0; round < Rounds && model->isConsistent(); ++round) {
    if (m->isAbsent()) {
      makeAllAbsent(alternatives, o);
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    // Without k the limit is INT64_MAX, which sends the plain form into the counting branch and
    // not into the one that strips k.
    const std::int64_t most = k ? o->thirdArgumentMax() : INT64_MAX;
    if (most > 1) {
      const Count c = countOf(alternatives, m, INT64_MAX);
      if (c.possible == 0) {
        m->setAbsent(o);
        continue;
      }
      if (c.present > 0) m->setPresent(o);
      s.tellTraversal();
      // With a count, several present alternatives are allowed, so the rules below do not apply.
      // With a single possible alternative the constraint still has to tie it to the master.
      if (k || c.possible == 1) return;
      // The master is one of its own alternatives, so it already is the one chosen and all others
      // must be absent.
      if (c.holds) {
        makeAllAbsent(alternatives, o, m);
        s.tellTraversal();
        return s.replaceByTrue(o);
      }
      // Two present alternatives contradict the plain form. The master was made present just
      // above, so asking for its absence clashes and the consistency test ends the loop.
      if (c.present < 2) return;
      m->setAbsent(o);
      continue;
    }
    if (most == 1) {
      // At most one alternative makes this a plain alternative, but dropping k would lose its
      // value. A variable k is first tied to the master's presence, or to 1 if the master is
      // certain; a constant needs no tie.
      if (!asConstant(k)) {
        ZovLaObject* one = m->isOptional() ? static_cast<ZovLaObject*>(ZovLaIntervalPresence::make(model, m))
                                           : static_cast<ZovLaObject*>(ZovLaConstant::make(model, 1));
        if (ZovLaObject* tie = ZovLaEqual::make(model, k, one)) model->addObject(tie);
        s.tellTraversal();
      }
      return s.replaceBy(o, ZovLaAlternative::make(model, m, alternatives, nullptr, model->getName(*o)));
    }
    // Reached when k can be at most 0: no alternative may be taken, so the master cannot be
    // present either.
    m->setAbsent(o);
  }
}

void span(ZovLaSimplifier& s, ZovLaObject* o) {
  ZovLaIntervalVar* m = simplifierSchedulingIntervalOf(arg(o, 0));
  ZovLaObject* spanned = arg(o, 1);
  if (!m) return;
  for (int round = 0; round < Rounds && s.getModel()->isConsistent(); ++round) {
    if (m->isAbsent()) {
      makeAllAbsent(spanned, o);
      s.tellTraversal();
      return s.replaceByTrue(o);
    }
    // Two present intervals are enough to know that the master is present and that more than one
    // interval is possible, so the walk may stop there.
    const Count c = countOf(spanned, nullptr, 2);
    if (c.possible == 0) {
      m->setAbsent(o);
      continue;
    }
    if (c.present > 0) m->setPresent(o);
    s.tellTraversal();
    // Spanning a single possible interval means coinciding with it, which is what a plain
    // alternative over the same array says.
    if (c.possible == 1) s.replaceBy(o, ZovLaAlternative::make(s.getModel(), m, spanned, nullptr));
    return;
  }
}

// Two variable atoms that are one: their height ranges meet, or the first one's interval cannot be
// there.
void sameCumulAtom(ZovLaSimplifier& s, ZovLaObject* o) {
  if (!isOp(arg(o, 0), ZovLaOp_VarCumulAtom) || !isOp(arg(o, 1), ZovLaOp_VarCumulAtom)) return;
  auto* first = static_cast<ZovLaVarCumulAtom*>(arg(o, 0));
  auto* second = static_cast<ZovLaVarCumulAtom*>(arg(o, 1));
  // Both atoms must have the same height, so each keeps the common part: 2 to 5 and 4 to 9 leave 4
  // to 5. If that is one value, both are fixed to it and the constraint has nothing left to say.
  const std::int64_t lo = std::max(first->getHeightMin(), second->getHeightMin());
  const std::int64_t hi = std::min(first->getHeightMax(), second->getHeightMax());
  if (hi < lo) {
    if (ZovLaIntervalVar* v = simplifierSchedulingIntervalOf(arg(first, 0))) v->setAbsent(o);
    s.tellTraversal();
    return s.replaceByTrue(o);
  }
  first->setHeightRange(lo, hi);
  second->setHeightRange(lo, hi);
  if (lo == hi) s.replaceByTrue(o);
}

void cumulAlwaysIn(ZovLaSimplifier&, ZovLaObject* o) { static_cast<ZovLaCumulAlwaysIn*>(o)->normalize(); }

// Kind 0 has both bounds, kind 1 only the upper one, and other kinds only the lower one. A bound
// that is not there gets the neutral value, 0 below or ZovLaIntervalMax above, so one set of tests
// serves all kinds.
void cumulRange(ZovLaSimplifier& s, ZovLaObject* o) {
  const int kind = o->getSubKind();
  const Range anything{ZovLaIntervalMin, ZovLaIntervalMax};
  ZovLaObject* low = kind == 1 ? nullptr : arg(o, 1);
  ZovLaObject* high = kind == 0 ? arg(o, 2) : kind == 1 ? arg(o, 1) : nullptr;
  const Range b = low ? valuesOf(low, anything) : Range{0, 0};
  const Range h = high ? valuesOf(high, anything) : Range{ZovLaIntervalMax, ZovLaIntervalMax};
  // Even the most generous choice of bounds leaves no height between 0 and ZovLaIntervalMax.
  if (h.max < 0 || b.min > ZovLaIntervalMax || h.max < b.min) {
    s.getModel()->setInconsistent(o);
    return s.replaceByTrue(o);
  }
  if (b.max <= 0 && h.min >= ZovLaIntervalMax) return s.replaceByTrue(o);
  // Each variable bound is limited by the best value of the other. A lower bound in 2 to 9 with a
  // constant upper bound of 6 is cut to 2 to 6.
  if (ZovLaIntVar* x = asIntVar(low)) domainOf(x).setMax(std::min(h.max, ZovLaIntervalMax));
  if (ZovLaIntVar* x = asIntVar(high)) domainOf(x).setMin(std::max<std::int64_t>(b.min, 0));
}

void stateCondition(ZovLaSimplifier& s, ZovLaObject* o) {
  auto* c = static_cast<ZovLaStateCondition*>(o);
  c->normalize();
  ZovLaIntervalVar* interval = o->getArgumentCount() > 1 ? simplifierSchedulingIntervalOf(arg(o, 1)) : nullptr;
  // A condition over an absent or zero-length interval, or over a window with start not before
  // end, covers nothing and falls through to the removal.
  const bool extent = interval ? !interval->isAbsent() && interval->getLengthMax() > 0 : c->getStart() < c->getEnd();
  if (extent) {
    constexpr std::int64_t impossible = ZovLaStateCondition::NoState | ZovLaStateCondition::Constant;
    // Both flags together ask for no state and for a constant state at once, which only an empty
    // extent can satisfy. One flag alone can be met, so the condition stays.
    if ((c->getFlags() & impossible) != impossible) return;
    if (!interval) {
      s.getModel()->setInconsistent(o);
    } else {
      // An interval can escape the contradiction by having no length, so its longest length
      // becomes 0 and normalize() carries that through its domain. A fixed window has no such way
      // out.
      interval->domain().lengthMax = 0;
      interval->normalize(o);
      s.tellTraversal();
    }
  }
  s.removeOrTrue(o);
}

}  // namespace

// Fills one slot per op code and overwrites what a slot held before. The Mod slot is shared with
// ordinary arithmetic, so modulo() leaves every operand that is not an interval expression alone.
void zov_presolve::addSchedulingSimplifierRules(SimplifierRuleTable& t) {
  t[ZovLaOp_Mod] = modulo;
  t[ZovLaOp_IntervalPresence] = presence;
  t[ZovLaOp_IntervalExpr] = intervalExpr;
  t[ZovLaOp_OverlapLength] = overlap;
  t[ZovLaOp_IntervalEval] = intervalEval;
  t[ZovLaOp_SequenceExpr] = sequenceExpr;
  t[ZovLaOp_SequenceFirstLast] = firstLast;
  t[ZovLaOp_SequencePrec] = sequencePrec;
  t[ZovLaOp_NoOverlap] = noOverlap;
  t[ZovLaOp_Alternative] = alternative;
  t[ZovLaOp_Span] = span;
  // The interval is argument 0 and its absent value is the numeric parameter 0.
  t[ZovLaOp_CumulHeight] = absentGivesItsValue<0, 0>;
  t[ZovLaOp_Synchronize] = synchronize;
  t[ZovLaOp_Choice] = choice;
  t[ZovLaOp_Precedence] = precedence;
  t[ZovLaOp_ItvImplication] = implication;
  t[ZovLaOp_SameItvDomain] = sameDomain;
  t[ZovLaOp_ForbidTimes] = absentHolds;
  t[ZovLaOp_SameSequence] = sameSequence;
  t[ZovLaOp_SameCumulAtom] = sameCumulAtom;
  t[ZovLaOp_CumulAlwaysIn] = cumulAlwaysIn;
  t[ZovLaOp_CumulRange] = cumulRange;
  t[ZovLaOp_StateCondition] = stateCondition;
  t[ZovLaOp_IntervalMapConstraint] = simplifyIntervalMap;
}

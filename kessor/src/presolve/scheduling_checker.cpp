// The first presolve pass over scheduling models: numbered diagnostics about the interval, sequence
// and integer variables, cumul atoms, state functions and the expressions and constraints over
// them. The model is not changed, except that the windows of constant cumul atoms and of overlaps
// with a window are clamped to the interval range, and the heights of variable cumul atoms to
// 0 .. IntervalMax.
#include <algorithm>
#include <array>

#include "pass_support.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"
#include "zovp/sched/functions.h"

using namespace zov_presolve;

namespace {

// Walks the objects of a model once and hands each to the check that a table holds for its op
// code, if there is one. The checks are methods of one struct that carries the message manager and
// two settings but nothing learned from earlier objects. Small helpers answer their questions on
// presence, length and membership. Several checks return right after a finding, so the order of
// tests inside a method decides which messages appear together.
constexpr std::int64_t schedulingCheckerMax = ZovLaIntervalMax;
constexpr std::int64_t Min = ZovLaIntervalMin;
// This and the next constant are parameter numbers for getParameterValue, unrelated to the message
// numbers given to report, though 90 occurs as both.
constexpr std::int64_t StateFunctionTriangularInequalityCheck = 51;
constexpr std::int64_t WarningLevel = 90;

using Name = ZovLaObjectNameFormatter;

// The op code test is what makes the downcast valid; callers must handle null for any other kind
// of object.
const ZovLaIntervalVar* asInterval(const ZovLaObject* o) {
  return isOp(o, ZovLaOp_IntervalVar) ? static_cast<const ZovLaIntervalVar*>(o) : nullptr;
}

// False for an object that is not an interval variable, so such an element still counts as a
// candidate below.
bool absent(const ZovLaObject* interval) {
  const ZovLaIntervalVar* v = asInterval(interval);
  return v && v->isAbsent();
}

// Not the opposite of absent: an optional interval gives false for both.
bool present(const ZovLaObject* interval) {
  const ZovLaIntervalVar* v = asInterval(interval);
  return v && v->isPresent();
}

// A non-interval gets the largest length, so the zero-length tests never fire on it.
std::int64_t lengthMax(const ZovLaObject* interval) {
  const ZovLaIntervalVar* v = asInterval(interval);
  return v ? v->getLengthMax() : schedulingCheckerMax;
}

// The intervals of an array that are not absent: how many, and the last one met.
struct Candidates {
  std::int64_t count = 0;
  const ZovLaObject* last = nullptr;
};

// The last interval identifies the sole candidate only when the count is 1, and callers name it
// only then. With the first and third of three intervals absent, the count is 1 and last is the
// second; with all absent, last stays null.
Candidates candidatesOf(const ZovLaObject* array) {
  Candidates c;
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    if (!absent(array->getArgument(i))) {
      ++c.count;
      c.last = array->getArgument(i);
    }
  return c;
}

// Counts positions, not distinct intervals: one present interval listed twice counts as 2.
std::int64_t presentCount(const ZovLaObject* array) {
  std::int64_t n = 0;
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i) n += present(array->getArgument(i)) ? 1 : 0;
  return n;
}

// Elements are compared by identity, so two separate objects with equal content are different.
bool holds(const ZovLaObject* array, const ZovLaObject* element) {
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    if (array->getArgument(i) == element) return true;
  return false;
}

// Every element of `array` is among the elements of `set`.
bool within(const ZovLaObject* array, const ZovLaObject* set) {
  // An empty array passes, and repeats in the array go unnoticed; arrayOfSequence rules repeats
  // out before it calls this.
  for (std::int64_t i = 0; i < array->getArgumentCount(); ++i)
    if (!holds(set, array->getArgument(i))) return false;
  return true;
}

// Null covers both a null sequence and one without arguments; callers test for it before using the
// array.
const ZovLaObject* intervalsOf(const ZovLaObject* sequence) {
  return sequence && sequence->getArgumentCount() > 0 ? sequence->getArgument(0) : nullptr;
}

// Absent intervals count too: this is the length of the array, not the number of candidates.
std::int64_t sizeOf(const ZovLaObject* sequence) {
  const ZovLaObject* intervals = intervalsOf(sequence);
  return intervals ? intervals->getArgumentCount() : 0;
}

// A bound operand of a cumul range: a constant's truncated value, an integer variable's minimum
// (low) or maximum (high), anything else `otherwise`.
std::int64_t boundOf(const ZovLaObject* o, bool low, std::int64_t otherwise) {
  if (const ZovLaConstant* c = asConstant(o)) return ZovLaTruncate(c->getValue());
  if (isOp(o, ZovLaOp_IntVar)) {
    const auto* x = static_cast<const ZovLaIntVar*>(o);
    // The loosest end of the domain is taken, so cumulRange complains only when no value of the
    // variable could give a consistent range.
    return low ? x->getMin() : x->getMax();
  }
  return otherwise;
}

// The methods entered in the dispatch table share one signature, a mutable object reference and no
// result, which lets a single array of member pointers reach them. The reference is mutable
// because three checks clamp the object they visit.
struct Checker {
  ZovMessageManager& d;
  bool triangleCheck;
  double warningLevel;

  // Turns a missing name into an empty string, so that a message argument is never a null pointer.
  static const char* functionName(const ZovLaObject& o) {
    const char* name = o.getFunctionName();
    return name ? name : "";
  }

  void intVar(ZovLaObject& v) {
    if (v.getUserCount() == 0)
      d.report<244>(ZovLaObjectSubject(v), Name(v));
    else if (v.getUserCount() == 1)
      d.report<245>(ZovLaObjectSubject(v), Name(v));
  }

  // An attribute out of range or an unusable intensity ends the visit. The status and user-count
  // reports at the end are independent of each other, so an absent interval without users gets
  // both 56 and 246.
  void intervalVar(ZovLaObject& o) {
    const auto& v = static_cast<const ZovLaIntervalVar&>(o);
    struct Attribute {
      const char* name;
      std::int64_t value, lo, hi;
    };
    // Starts and ends may go down to Min, lengths and sizes only to 0; both limits are inclusive.
    const Attribute attributes[] = {
        {"startMin", v.getStartMin(), Min, schedulingCheckerMax},
        {"startMax", v.getStartMax(), Min, schedulingCheckerMax},
        {"endMin", v.getEndMin(), Min, schedulingCheckerMax},
        {"endMax", v.getEndMax(), Min, schedulingCheckerMax},
        {"lengthMin", v.getLengthMin(), 0, schedulingCheckerMax},
        {"lengthMax", v.getLengthMax(), 0, schedulingCheckerMax},
        {"sizeMin", v.getSizeMin(), 0, schedulingCheckerMax},
        {"sizeMax", v.getSizeMax(), 0, schedulingCheckerMax},
    };
    ZovLaObjectSubject subject(v);
    for (const Attribute& a : attributes)
      if (a.value < a.lo || a.value > a.hi) {
        // Only the first bad attribute in table order is reported: with startMin and sizeMax both
        // out of range, the message names startMin.
        d.report<125>(subject, Name(v), a.name, a.value, a.lo, a.hi);
        return;
      }
    if (const ZovLaObject* f = v.getIntensity()) {
      const ZovsStepFunctionI* steps = static_cast<const ZovLaStepFunction*>(f)->getFunction();
      // The granularity must be at least 1 and no less than the largest step value. With g = 100,
      // steps from 50 to 100 pass silently; with g = 80 the same steps give message 55.
      std::int64_t g = v.getGranularity();
      if (g < 1) {
        d.report<54>(subject, g);
        return;
      }
      std::int64_t largest = steps->getLargest();
      std::int64_t smallest = steps->getSmallest();
      if (g < largest) {
        d.report<55>(subject, largest, g);
        return;
      }
      // From here on smallest <= largest <= g, so g == smallest means that the function has the
      // value g everywhere.
      if (largest == 0)
        d.report<59>(subject);
      else if (g == smallest)
        d.report<60>(subject);
    }
    // Absence is tested first, so an absent interval of zero length gets 56 and not 58 as well.
    if (v.isAbsent())
      d.report<56>(subject, Name(v));
    else if (v.getLengthMax() < 1)
      d.report<58>(subject, Name(v));
    if (v.getUserCount() == 0)
      d.report<246>(subject, Name(v));
    else if (v.getUserCount() == 1)
      d.report<247>(subject, Name(v));
  }

  void sequenceVar(ZovLaObject& s) {
    ZovLaObjectSubject subject(s);
    const ZovLaObject* intervals = s.getArgument(0);
    const std::int64_t n = intervals->getArgumentCount();
    // The types are optional: the argument may be left out or be null.
    if (s.getArgumentCount() > 1 && s.getArgument(1)) {
      const ZovLaObject* types = s.getArgument(1);
      const auto* values = isOp(types, ZovLaOp_IntArray) ? static_cast<const ZovLaIntArray*>(types) : nullptr;
      // An integer array keeps its own count, while other type arrays are measured by their
      // arguments.
      const std::int64_t count = values ? values->getCount() : types->getArgumentCount();
      if (count != n) {
        d.report<62>(subject, "Interval Sequence Variable", Name(*intervals), Name(*types));
        return;
      }
      // Without an integer array the loop condition is false at once, so only plain integer types
      // are tested for negative values. The first one found is reported with its value and
      // position and ends the visit.
      for (std::int64_t i = 0; values && i < count; ++i)
        if (values->getValue(i) < 0) {
          d.report<75>(subject, Name(s), values->getValue(i), i);
          return;
        }
    }
    if (n == 0) {
      d.report<94>(subject, Name(s));
    } else if (n == 1) {
      d.report<98>(subject, Name(s));
      // A single absent interval gives both 98 and 101.
      if (absent(intervals->getArgument(0))) d.report<101>(subject, Name(s));
    } else {
      // Repeats end the visit before candidates are counted, because candidatesOf counts
      // positions: for the array a, a it would find 2 candidates where there is one interval.
      if (const ZovLaObject* twice = ZovLaSimplifier::findRepeated(intervals)) {
        d.report<76>(subject, Name(s), Name(*twice));
        return;
      }
      const Candidates c = candidatesOf(intervals);
      if (c.count == 0)
        d.report<101>(subject, Name(s));
      else if (c.count == 1)
        d.report<71>(subject, Name(s), Name(*c.last));
    }
    // Reached for empty and one-interval sequences too, but not after a types error or a repeated
    // interval.
    if (s.getUserCount() == 0) d.report<248>(subject, Name(s));
  }

  void constCumulAtom(ZovLaObject& o) {
    auto& atom = static_cast<ZovLaConstCumulAtom&>(o);
    // Start and end are read before the clamp so that message 63 can show the window as it was
    // given, while the tests below use the clamped values.
    const std::int64_t start = atom.getStart();
    const std::int64_t end = atom.getEnd();
    atom.clampWindow();
    ZovLaObjectSubject subject(o);
    // Only sub-kind 1 has its window tested; for the others only the height matters.
    const bool pulse = o.getSubKind() == 1;
    if (pulse && atom.getEnd() < atom.getStart()) {
      d.report<63>(subject, "Constant Cumul Atom", ZovLaIntervalFormatter(start, end), "IntervalMin", "IntervalMax");
      return;
    }
    // One unsigned comparison catches both ends: a height of -1 becomes 2^64 - 1, which is above
    // the maximum, as is any height that is too large.
    if (static_cast<std::uint64_t>(atom.getHeight()) > static_cast<std::uint64_t>(schedulingCheckerMax)) {
      d.report<64>(subject, functionName(o), atom.getHeight(), "height", 0, schedulingCheckerMax);
      return;
    }
    // An empty window does not end the visit, so a pulse with start equal to end and height 0 gets
    // 154 and then 74.
    if (pulse && atom.getStart() == atom.getEnd()) d.report<154>(subject, atom.getStart(), atom.getEnd());
    // A zero height is reported unless the atom is a pulse over the whole interval range.
    if (atom.getHeight() == 0 && !(pulse && atom.getStart() == Min && atom.getEnd() == schedulingCheckerMax))
      d.report<74>(subject, functionName(o));
  }

  void varCumulAtom(ZovLaObject& o) {
    auto& atom = static_cast<ZovLaVarCumulAtom&>(o);
    // The original heights are kept for message 63; the comparison that triggers it uses the
    // clamped ones.
    const std::int64_t lo = atom.getHeightMin();
    const std::int64_t hi = atom.getHeightMax();
    atom.clampHeight();
    ZovLaObjectSubject subject(o);
    if (atom.getHeightMax() < atom.getHeightMin()) {
      d.report<63>(subject, "Variable Cumul Atom Height", ZovLaIntRangeFormatter(lo, hi), "0", "IntervalMax");
      return;
    }
    const ZovLaObject* interval = o.getArgument(0);
    if (absent(interval)) d.report<65>(subject, Name(*interval), functionName(o));
    // The length matters only for sub-kinds 0 and 1. The absence report above does not return, so
    // an absent interval whose maximal length is 0 gets both messages.
    if (o.getSubKind() <= 1 && lengthMax(interval) <= 0) d.report<89>(subject, Name(*interval));
    if (atom.getHeightMax() <= 0) d.report<74>(subject, functionName(o));
  }

  // The extent of a condition over an interval (absent, of no length) or over a window (ending
  // before it starts, printed by Window, or of no length); true when the visit ends there.
  template <class Window>
  bool extentEnds(const ZovLaObjectSubject& subject, const ZovLaObject& o, const ZovLaObject* interval,
                  std::int64_t start, std::int64_t end, const char* what) {
    // With an interval given, the window is ignored altogether, and the visit goes on only if the
    // interval may be present with a positive length.
    if (interval) {
      if (absent(interval)) {
        d.report<88>(subject, Name(*interval), functionName(o));
        return true;
      }
      if (lengthMax(interval) > 0) return false;
      d.report<66>(subject, functionName(o), Name(*interval));
      return true;
    }
    // For windows, 8 .. 5 gives message 63, 5 .. 5 gives 73, and 5 .. 8 lets the caller go on to
    // its own tests.
    if (end < start) {
      d.report<63>(subject, what, Window(start, end), "IntervalMin", "IntervalMax");
      return true;
    }
    if (start != end) return false;
    d.report<73>(subject, functionName(o), start, end);
    return true;
  }

  void cumulAlwaysIn(ZovLaObject& o) {
    const auto& c = static_cast<const ZovLaCumulAlwaysIn&>(o);
    ZovLaObjectSubject subject(o);
    // Null, whether the argument is missing or empty, means that the condition applies to the
    // fixed window.
    const ZovLaObject* interval = o.getArgumentCount() > 1 ? o.getArgument(1) : nullptr;
    if (extentEnds<ZovLaIntervalFormatter>(subject, o, interval, c.getStart(), c.getEnd(), "Cumul Always In")) return;
    // Equal heights are a valid range: 3 .. 3 passes and 5 .. 3 is reported.
    if (c.getHeightMax() >= c.getHeightMin()) return;
    if (interval)
      d.report<128>(subject, functionName(o), c.getHeightMin(), c.getHeightMax(), Name(*interval));
    else
      d.report<157>(subject, functionName(o), c.getHeightMin(), c.getHeightMax());
  }

  void cumulRange(ZovLaObject& o) {
    const int kind = o.getSubKind();
    // Kind 0 has both bounds, in arguments 1 and 2. Kind 1 has only an upper bound and kind 2 only
    // a lower one, each in argument 1, so the other side is filled in here.
    const std::int64_t low = kind == 1 ? 0 : boundOf(o.getArgument(1), true, Min);
    const std::int64_t high =
        kind == 2 ? schedulingCheckerMax : boundOf(o.getArgument(kind == 0 ? 2 : 1), false, schedulingCheckerMax);
    // A range fails when it lies wholly below 0, wholly above the maximum, or is reversed. For
    // kind 0, -5 .. 3 passes and -5 .. -1 fails; for kind 1, an upper bound of -2 gives 0 .. -2
    // and fails.
    const bool consistent = (kind == 2 || high >= 0) && low <= schedulingCheckerMax && high >= low;
    if (!consistent) d.report<85>(ZovLaObjectSubject(o), ZovLaIntRangeFormatter(low, high));
  }

  // Reported for each object of this kind without a condition, and with the source location of the
  // object as the subject.
  void cumulMinMax(ZovLaObject& o) { d.report<61>(o.getModel()->getLocation(o.getIndex()), functionName(o)); }

  // Only a settled presence is worth a message; an optional interval passes silently.
  void presence(ZovLaObject& o) {
    const ZovLaIntervalVar* v = asInterval(o.getArgument(0));
    if (!v) return;
    if (v->isPresent())
      d.report<67>(ZovLaObjectSubject(o), Name(*v));
    else if (v->isAbsent())
      d.report<91>(ZovLaObjectSubject(o), Name(*v));
  }

  // An expression over an absent interval (its first argument).
  void expression(ZovLaObject& o) {
    // Serves three op codes of the table; in each, argument 0 is the interval looked at.
    if (absent(o.getArgument(0))) d.report<65>(ZovLaObjectSubject(o), Name(*o.getArgument(0)), functionName(o));
  }

  // One interval of an overlap: absent, or of no length.
  void overlapSide(const ZovLaObjectSubject& subject, const ZovLaObject* interval) {
    // The two findings exclude each other, so each side gives at most one message.
    if (absent(interval))
      d.report<65>(subject, Name(*interval), "overlapLength");
    else if (lengthMax(interval) <= 0)
      d.report<90>(subject, Name(*interval));
  }

  void overlap(ZovLaObject& o) {
    auto& e = static_cast<ZovLaOverlapLength&>(o);
    ZovLaObjectSubject subject(o);
    // With a single argument the overlap is with a fixed window, otherwise with a second interval.
    const bool window = o.getArgumentCount() < 2;
    if (window) {
      // Kept as given for message 63, since the clamp below overwrites the window.
      const std::int64_t start = e.getStart();
      const std::int64_t end = e.getEnd();
      e.clampWindow();
      if (e.getEnd() < e.getStart()) {
        d.report<63>(subject, "Overlap Length Expression", ZovLaIntervalFormatter(start, end), "IntervalMin",
                     "IntervalMax");
        return;
      }
    }
    const ZovLaObject* a = o.getArgument(0);
    overlapSide(subject, a);
    // With the same interval on both sides, the second is not examined again, which would repeat
    // the message of the first.
    if (!window && o.getArgument(1) == a)
      d.report<81>(subject, functionName(o), Name(*a));
    else if (!window)
      overlapSide(subject, o.getArgument(1));
    else if (e.getStart() == e.getEnd())
      d.report<155>(subject, e.getStart(), e.getEnd());
  }

  // The start of an alternative or a span: an absent master, no member, or one member (then
  // whether it is absent); true when the visit ends there.
  template <std::int64_t Empty, std::int64_t One, std::int64_t NoneLeft>
  bool compositeStart(const ZovLaObjectSubject& subject, const ZovLaObject* master, const ZovLaObject* members,
                      const char* word) {
    // An absent master hides all findings about the members. The template arguments are message
    // numbers, because report takes its number as a template argument.
    if (absent(master)) {
      d.report<87>(subject, Name(*master), word);
      return true;
    }
    const std::int64_t n = members->getArgumentCount();
    if (n == 0) {
      d.report<Empty>(subject, Name(*master));
      return true;
    }
    if (n > 1) return false;
    // The callers stop after this too, so the count of candidates is not reported on top. An
    // alternative with one absent member gets 96 and then 99.
    d.report<One>(subject);
    if (absent(members->getArgument(0))) d.report<NoneLeft>(subject);
    return true;
  }

  // No member, or exactly one, that may be present.
  template <std::int64_t NoneLeft, std::int64_t OneLeft>
  void possibleMembers(const ZovLaObjectSubject& subject, const ZovLaObject* members) {
    // The last candidate is named only when it is the sole one, where it is well defined.
    const Candidates c = candidatesOf(members);
    if (c.count == 0)
      d.report<NoneLeft>(subject);
    else if (c.count == 1)
      d.report<OneLeft>(subject, Name(*c.last));
  }

  void alternative(ZovLaObject& o) {
    ZovLaObjectSubject subject(o);
    const ZovLaObject* master = o.getArgument(0);
    const ZovLaObject* alternatives = o.getArgument(1);
    if (compositeStart<92, 96, 99>(subject, master, alternatives, "alternative")) return;
    // Reported once for each position the master holds among its own alternatives, without ending
    // the visit.
    for (std::int64_t i = 0; i < alternatives->getArgumentCount(); ++i)
      if (alternatives->getArgument(i) == master) d.report<72>(subject, Name(*master));
    possibleMembers<99, 104>(subject, alternatives);
  }

  void span(ZovLaObject& o) {
    ZovLaObjectSubject subject(o);
    const ZovLaObject* master = o.getArgument(0);
    const ZovLaObject* spanned = o.getArgument(1);
    if (compositeStart<93, 97, 100>(subject, master, spanned, "span")) return;
    // compositeStart has already returned for an absent master, so this means that the master is
    // optional.
    const bool masterOptional = !present(master);
    for (std::int64_t i = 0; i < spanned->getArgumentCount(); ++i) {
      const ZovLaObject* s = spanned->getArgument(i);
      if (s == master) d.report<108>(subject, Name(*master));
      // Each present member under an optional master is reported. This cannot coincide with the
      // test above, since a member that is the master is not present when the master is optional.
      if (present(s) && masterOptional) d.report<80>(subject, Name(*master), Name(*s));
    }
    possibleMembers<100, 105>(subject, spanned);
  }

  void synchronize(ZovLaObject& o) {
    ZovLaObjectSubject subject(o);
    const ZovLaObject* master = o.getArgument(0);
    const ZovLaObject* synchronized = o.getArgument(1);
    // An absent master does not end the visit here, unlike in alternative and span, so the
    // findings about the synchronized intervals follow it.
    if (absent(master)) d.report<87>(subject, Name(*master), functionName(o));
    if (synchronized->getArgumentCount() == 0) {
      d.report<95>(subject);
      return;
    }
    for (std::int64_t i = 0; i < synchronized->getArgumentCount(); ++i)
      if (synchronized->getArgument(i) == master) d.report<109>(subject, Name(*master));
    // Only the loss of all intervals is reported; a single one left over passes silently.
    if (candidatesOf(synchronized).count == 0) d.report<111>(subject);
  }

  // A constraint over two intervals; absence is reported with 88 (precedences) or 87 (relations).
  template <std::int64_t AbsentId>
  void binary(ZovLaObject& o) {
    const ZovLaObject* a = o.getArgument(0);
    const ZovLaObject* b = o.getArgument(1);
    ZovLaObjectSubject subject(o);
    // When both arguments are one absent interval, this message appears once, followed by 81; the
    // else below keeps it from being repeated for b.
    if (absent(a)) d.report<AbsentId>(subject, Name(*a), functionName(o));
    if (a == b)
      d.report<81>(subject, functionName(o), Name(*a));
    else if (absent(b))
      d.report<AbsentId>(subject, Name(*b), functionName(o));
  }

  void forbidTimes(ZovLaObject& o) {
    if (absent(o.getArgument(0))) d.report<88>(ZovLaObjectSubject(o), Name(*o.getArgument(0)), functionName(o));
  }

  // One set of an isomorphism: empty, one interval, or none or one of them possible.
  template <std::int64_t Empty, std::int64_t One, std::int64_t NoneLeft, std::int64_t OneLeft>
  void isomorphismSet(const ZovLaObjectSubject& subject, const ZovLaObject* set) {
    const std::int64_t n = set->getArgumentCount();
    if (n == 0) {
      d.report<Empty>(subject);
      return;
    }
    // A set of one ends here, so it is not also reported as having one possible member.
    if (n == 1) {
      d.report<One>(subject);
      if (absent(set->getArgument(0))) d.report<NoneLeft>(subject);
      return;
    }
    possibleMembers<NoneLeft, OneLeft>(subject, set);
  }

  void isomorphism(ZovLaObject& o) {
    // Other sub-kinds are not examined at all.
    if (o.getSubKind() != 1) return;
    ZovLaObjectSubject subject(o);
    const ZovLaObject* first = o.getArgument(0);
    const ZovLaObject* second = o.getArgument(1);
    // The third argument is optional; when given, it must have as many elements as the second set,
    // and a mismatch ends the visit.
    if (o.getArgumentCount() > 2 && o.getArgument(2) &&
        o.getArgument(2)->getArgumentCount() != second->getArgumentCount()) {
      d.report<62>(subject, "Isomorphism Constraint", Name(*second), Name(*o.getArgument(2)));
      return;
    }
    isomorphismSet<68, 70, 103, 107>(subject, second);
    isomorphismSet<110, 69, 102, 106>(subject, first);
    // Every present interval of one set needs a possible partner in the other.
    const std::int64_t present1 = presentCount(first);
    const std::int64_t present2 = presentCount(second);
    // This is a count, so it proves failure but not success: 3 present intervals in one set
    // against 2 possible ones in the other give message 82, while equal counts do not prove a
    // match.
    if (present1 > candidatesOf(second).count || present2 > candidatesOf(first).count) d.report<82>(subject);
  }

  void stateCondition(ZovLaObject& o) {
    const auto& c = static_cast<const ZovLaStateCondition&>(o);
    ZovLaObjectSubject subject(o);
    const ZovLaObject* interval = o.getArgumentCount() > 1 ? o.getArgument(1) : nullptr;
    if (extentEnds<ZovLaIntRangeFormatter>(subject, o, interval, c.getStart(), c.getEnd(), functionName(o))) return;
    // The values are compared only if the condition is flagged as a value range; 4 .. 4 passes and
    // 4 .. 2 is reported.
    if ((c.getFlags() & ZovLaStateCondition::ValueRange) && c.getValueMax() < c.getValueMin())
      d.report<158>(subject, c.getValueMin(), c.getValueMax());
  }

  // An expression or constraint on an interval of a sequence (its first two arguments).
  template <std::int64_t AbsentId>
  void onSequence(ZovLaObject& o) {
    const ZovLaObject* sequence = o.getArgument(0);
    const ZovLaObject* interval = o.getArgument(1);
    ZovLaObjectSubject subject(o);
    const ZovLaObject* intervals = intervalsOf(sequence);
    // A sequence without an interval array is treated like one that does not hold the interval,
    // and the absence test is then skipped.
    if (!intervals || !holds(intervals, interval)) {
      d.report<78>(subject, functionName(o), Name(*interval), Name(*sequence));
      return;
    }
    if (absent(interval)) d.report<AbsentId>(subject, Name(*interval), functionName(o));
  }

  void sequencePrec(ZovLaObject& o) {
    const ZovLaObject* sequence = o.getArgument(0);
    const ZovLaObject* a = o.getArgument(1);
    const ZovLaObject* b = o.getArgument(2);
    const ZovLaObject* intervals = intervalsOf(sequence);
    ZovLaObjectSubject subject(o);
    // Membership is tested for a first, and one failure ends the visit: if neither interval
    // belongs to the sequence, only a is named.
    for (const ZovLaObject* x : {a, b})
      if (!intervals || !holds(intervals, x)) {
        d.report<78>(subject, functionName(o), Name(*x), Name(*sequence));
        return;
      }
    if (absent(a)) d.report<87>(subject, Name(*a), functionName(o));
    if (a == b)
      d.report<81>(subject, functionName(o), Name(*b));
    else if (absent(b))
      d.report<87>(subject, Name(*b), functionName(o));
  }

  // The first path j -> i -> k of the matrix that is shorter, by more than the threshold, than the
  // direct transition, when the matrix's triangle-inequality defect is at least 2.
  template <std::int64_t Id>
  void triangle(const ZovLaObject& o, const ZovLaObject* matrix, bool thresholdFromDefect) {
    // Other kinds of argument, and a matrix object without a function, are passed over silently.
    if (!isOp(matrix, ZovLaOp_TransitionMatrix)) return;
    ZovTransitionMatrixI* m = static_cast<const ZovLaTransitionMatrix*>(matrix)->getFunction();
    if (!m) return;
    m->expand();
    const std::int64_t defect = m->computeProperties();
    if (defect < 2) return;
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::int64_t via = 0;
    // The threshold picks which path is shown. With a defect of 5, noOverlap asks for a path
    // shorter by more than 4, which is one at the full defect, while stateFunction asks for more
    // than 1 and may show a smaller violation.
    if (m->findTriangleViolation(from, to, via, thresholdFromDefect ? defect - 1 : 1))
      d.report<Id>(ZovLaObjectSubject(o), from, via, to);
  }

  void noOverlap(ZovLaObject& o) {
    // Needs both the triangle parameter and a warning level of at least 3.
    if (!triangleCheck || warningLevel < 3 || o.getArgumentCount() < 2) return;
    const ZovLaObject* matrix = o.getArgument(1);
    // The matrix is argument 1, or argument 2 if the first of these is null.
    if (!matrix && o.getArgumentCount() > 2) matrix = o.getArgument(2);
    triangle<156>(o, matrix, true);
  }

  void stateFunction(ZovLaObject& o) {
    // Unlike noOverlap, this does not depend on the warning level.
    if (triangleCheck && o.getArgumentCount() > 0) triangle<115>(o, o.getArgument(0), false);
  }

  // The array holds no interval twice and only intervals of the sequence (all of them when
  // `exactly`).
  template <std::int64_t NotAmong>
  bool arrayOfSequence(const ZovLaObjectSubject& subject, const char* what, const ZovLaObject* array,
                       const ZovLaObject* sequence, bool exactly) {
    // Repeats must be excluded before the counts are compared. For a sequence over a and b, the
    // array a, a has the right length and only known intervals, yet misses b; without repeats,
    // equal length and membership do mean the same set.
    if (ZovLaSimplifier::findRepeated(array)) {
      d.report<153>(subject, what, Name(*array));
      return false;
    }
    const ZovLaObject* intervals = intervalsOf(sequence);
    const bool among = intervals && within(array, intervals);
    // A null interval array makes `among` false, so the length comparison that would dereference
    // it is not evaluated.
    if (!among || (exactly && array->getArgumentCount() != intervals->getArgumentCount())) {
      d.report<NotAmong>(subject, what, Name(*array), Name(*sequence));
      return false;
    }
    return true;
  }

  void sameSequence(ZovLaObject& o) {
    ZovLaObjectSubject subject(o);
    const ZovLaObject* first = o.getArgument(0);
    const ZovLaObject* second = o.getArgument(1);
    // The arrays count only when both are there; with any other number of arguments the sequences
    // are compared by size alone.
    const bool withArrays = o.getArgumentCount() == 4;
    if (o.getSubKind() == 1) {
      const char* what = "SameSequence constraint";
      // Different sizes do not end the visit, so the arrays are still checked and may add messages
      // of their own.
      if (sizeOf(first) != sizeOf(second)) d.report<150>(subject, what, Name(*first), Name(*second));
      if (!withArrays) return;
      arrayOfSequence<151>(subject, what, o.getArgument(2), first, true);
      // Run whatever the first call returned, so faults in both arrays are reported together.
      arrayOfSequence<151>(subject, what, o.getArgument(3), second, true);
      return;
    }
    const char* what = "SameCommonSubsequence constraint";
    if (!withArrays) {
      if (sizeOf(first) != sizeOf(second)) d.report<150>(subject, what, Name(*first), Name(*second));
      return;
    }
    // The sequences may differ in size when arrays are given: each array needs only to be part of
    // its sequence, and the arrays must agree in length with each other.
    arrayOfSequence<152>(subject, what, o.getArgument(2), first, false);
    arrayOfSequence<152>(subject, what, o.getArgument(3), second, false);
    if (o.getArgument(2)->getArgumentCount() != o.getArgument(3)->getArgumentCount())
      d.report<62>(subject, what, Name(*o.getArgument(2)), Name(*o.getArgument(3)));
  }
};

using Check = void (Checker::*)(ZovLaObject&);

// Indexed by op code. Value initialization leaves null at each entry not assigned below, and
// transform skips those objects; a new check takes effect only once it is entered here.
constexpr std::array<Check, ZovLaOpCodeCount> checks() {
  std::array<Check, ZovLaOpCodeCount> t{};
  t[ZovLaOp_IntVar] = &Checker::intVar;
  t[ZovLaOp_IntervalVar] = &Checker::intervalVar;
  t[ZovLaOp_SequenceVar] = &Checker::sequenceVar;
  t[ZovLaOp_ConstCumulAtom] = &Checker::constCumulAtom;
  t[ZovLaOp_VarCumulAtom] = &Checker::varCumulAtom;
  t[ZovLaOp_CumulAlwaysIn] = &Checker::cumulAlwaysIn;
  t[ZovLaOp_CumulRange] = &Checker::cumulRange;
  t[ZovLaOp_CumulHeight] = &Checker::expression;
  t[ZovLaOp_CumulMinMax] = &Checker::cumulMinMax;
  t[ZovLaOp_IntervalPresence] = &Checker::presence;
  t[ZovLaOp_IntervalExpr] = &Checker::expression;
  t[ZovLaOp_IntervalEval] = &Checker::expression;
  t[ZovLaOp_OverlapLength] = &Checker::overlap;
  t[ZovLaOp_Alternative] = &Checker::alternative;
  t[ZovLaOp_Span] = &Checker::span;
  t[ZovLaOp_Synchronize] = &Checker::synchronize;
  // The template argument is the message number for an absent interval, so one method serves
  // precedences with 88 and relations with 87.
  t[ZovLaOp_Precedence] = &Checker::binary<88>;
  t[ZovLaOp_SameItvDomain] = &Checker::binary<88>;
  t[ZovLaOp_ItvImplication] = &Checker::binary<87>;
  t[ZovLaOp_ForbidTimes] = &Checker::forbidTimes;
  t[ZovLaOp_IntervalMapConstraint] = &Checker::isomorphism;
  t[ZovLaOp_StateCondition] = &Checker::stateCondition;
  t[ZovLaOp_SequenceExpr] = &Checker::onSequence<65>;
  t[ZovLaOp_SequenceFirstLast] = &Checker::onSequence<87>;
  t[ZovLaOp_SequencePrec] = &Checker::sequencePrec;
  t[ZovLaOp_NoOverlap] = &Checker::noOverlap;
  t[ZovLaOp_SameSequence] = &Checker::sameSequence;
  t[ZovLaOp_StateFunction] = &Checker::stateFunction;
  return t;
}

// Evaluated at compile time, so an op code outside the array would stop the build.
constexpr std::array<Check, ZovLaOpCodeCount> Checks = checks();

}  // namespace

void ZovLaSchedulingChecker::transform(ZovLaModel& model) {
  // One object of any of these kinds makes the model a scheduling model. Cumul functions count
  // although the table has no check for them.
  const int kinds[] = {ZovLaOp_IntervalVar, ZovLaOp_SequenceVar, ZovLaOp_StateFunction, ZovLaOp_ConstCumulAtom,
                       ZovLaOp_CumulFunction};
  bool scheduling = false;
  for (int op : kinds) scheduling = scheduling || model.getOpCodeCount(op) > 0;
  ZovMessageManager* diagnostics = model.getDiagnostics();
  // Without a message manager the whole pass is skipped, and with it the clamping of windows and
  // heights.
  if (!scheduling || !diagnostics) return;
  // The triangle check is on only for a value of exactly 1, not for any nonzero value.
  Checker check{*diagnostics, getParameterValue(StateFunctionTriangularInequalityCheck, 0) == 1,
                getParameterValue(WarningLevel, 0)};
  // Diagnostics name the objects as the model writer would, with their source locations.
  ZovLaModel::WriterSession naming(model);
  // Visits all objects the iterator yields, without testing whether they are added, so the checks
  // must not rely on that.
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it)
    if (Check c = Checks[(*it)->getOpCode()]) (check.*c)(**it);
}

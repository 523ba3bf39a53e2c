/*
 * Creates and tightens the scheduling objects of a model: interval variables, sequences, functions
 * of time, cumul and state conditions, precedences and presence relations. Makers pass operands
 * and plain data to create, and some also register the result through adopt. Normalising steps cut
 * bounds to the horizon and to each other. An interval whose domain becomes empty turns absent,
 * and if it had to be present a false constraint is added to the model. Sub-kinds record which
 * form a constraint has, and the plainInt methods use the matching form in the data to decide
 * which values it exposes.
 */
#include "zovp/la/la_scheduling.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "kiv/scheduling/segmented_function.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_model.h"

namespace {
constexpr std::int64_t Horizon = ZovLaIntervalMax;
// This is 2^53 - 1. Up to this magnitude every integer has an exact double, so an integral double
// converts to int64 and back without loss.
constexpr double laSchedulingMaxIntegral = 9007199254740991.0;
constexpr std::int64_t IntegerMax = 9007199254740991LL;

// A null from create passes straight through, so a maker can wrap its create call directly and
// still report failure as null.
template <class V>
V* adopt(ZovLaModel* model, V* object) {
  if (!object) return nullptr;
  model->addObject(object);
  model->keepObject(object);
  return object;
}

// Each bound is cut on one side only, so an impossible range stays visible: -3..-1 becomes 0..-1,
// not 0..0.
std::int64_t clampHeightMin(std::int64_t h) { return std::max<std::int64_t>(h, 0); }
std::int64_t clampHeightMax(std::int64_t h) { return std::min(h, Horizon); }

// x clamped to the horizon.
std::int64_t clampTime(std::int64_t x) { return std::clamp(x, -Horizon, Horizon); }

// Records a contradiction in the model instead of throwing; the caller carries on with its objects
// intact.
void addFalse(ZovLaModel* model) {
  if (ZovLaFalse* f = ZovLaFalse::make(model)) model->addObject(f);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Interval variables

ZovLaIntervalVar* ZovLaIntervalVar::make(ZovLaModel* model, std::int64_t startMin, std::int64_t startMax,
                                         std::int64_t endMin, std::int64_t endMax, std::int64_t sizeMin,
                                         std::int64_t sizeMax, std::int64_t lengthMin, std::int64_t lengthMax,
                                         bool present, bool possible, ZovLaObject* intensity, std::int64_t granularity,
                                         const char* name) {
  // Present wins over possible, and an interval that is neither is created absent.
  std::int32_t status = present ? Present : possible ? Optional : Absent;
  ZovLaIntervalData data{status,  startMin, startMax,  endMin,    endMax,
                         sizeMin, sizeMax,  lengthMin, lengthMax, granularity};
  ZovLaIntervalVar* interval = intensity ? create(model, 0, {intensity}, data, name, ZovLaType_IntervalVar)
                                         : create(model, 0, {}, data, name, ZovLaType_IntervalVar);
  if (!interval) return nullptr;
  // A step function with non-integral content is only reported; the interval is created and
  // returned all the same.
  if (intensity && intensity->getOpCode() == ZovLaOp_StepFunction) {
    ZovsStepFunctionI* function = static_cast<ZovLaStepFunction*>(intensity)->getFunction();
    if (function && !function->checkIntegral())
      if (ZovMessageManager* diagnostics = model->getDiagnostics())
        diagnostics->report<86>(ZovLaObjectSubject(*intensity));
  }
  return adopt(model, interval);
}

// The widest domain: optional, with start and end anywhere within the horizon. The granularity is
// left alone, as is the intensity operand.
void ZovLaIntervalVar::initDomain() {
  data_.status = Optional;
  data_.startMin = data_.endMin = -Horizon;
  data_.startMax = data_.endMax = Horizon;
  data_.sizeMin = data_.lengthMin = 0;
  data_.sizeMax = data_.lengthMax = Horizon;
}

// Stores the bounds without checking them; normalize is what makes them consistent. With absent
// set, the present flag and all the bounds passed in are ignored.
void ZovLaIntervalVar::setDomain(bool present, bool absent, std::int64_t startMin, std::int64_t startMax,
                                 std::int64_t endMin, std::int64_t endMax, std::int64_t sizeMin, std::int64_t sizeMax,
                                 std::int64_t lengthMin, std::int64_t lengthMax) {
  if (absent) {
    data_.status = Absent;
    // Each range of an absent interval is deliberately inverted, so it reads as empty. -INT64_MAX
    // is used rather than INT64_MIN because it can be negated without overflow.
    data_.startMin = data_.endMin = data_.sizeMin = data_.lengthMin = INT64_MAX;
    data_.startMax = data_.endMax = -INT64_MAX;
    data_.sizeMax = data_.lengthMax = -1;
    return;
  }
  data_.status = present ? Present : Optional;
  data_.startMin = startMin;
  data_.startMax = startMax;
  data_.endMin = endMin;
  data_.endMax = endMax;
  data_.sizeMin = sizeMin;
  data_.sizeMax = sizeMax;
  data_.lengthMin = lengthMin;
  data_.lengthMax = lengthMax;
}

// Tightens the bounds against each other in one pass. Take no intensity, start 0..100, end 0..50,
// size at least 10 and the other bounds open: the minimum length becomes 10, the end 10..50, the
// start 0..40, and size and length both 10..50. The order matters, since later lines use the
// bounds tightened by earlier ones.
void ZovLaIntervalVar::normalize(ZovLaObject* culprit) {
  if (isAbsent()) return;
  auto plus = [](std::int64_t x) { return std::max<std::int64_t>(x, 0); };
  std::int64_t startMin = std::max(data_.startMin, -Horizon);
  std::int64_t endMin = std::max(data_.endMin, -Horizon);
  std::int64_t startMax = std::min(data_.startMax, Horizon);
  std::int64_t endMax = std::min(data_.endMax, Horizon);
  // The length is never shorter than the size, so the larger minimum holds for the length. The
  // reverse is not applied here, because with an intensity the length may exceed the size.
  std::int64_t lengthMin = std::max(plus(data_.sizeMin), plus(data_.lengthMin));
  endMin = std::max(endMin, startMin + lengthMin);
  startMax = std::min(startMax, endMax - lengthMin);
  // The gap between the earliest end and the latest start must be covered: with end at least 30
  // and start at most 12, the length is at least 18.
  lengthMin = std::max(lengthMin, endMin - startMax);
  std::int64_t lengthMax = std::min(clampTime(data_.lengthMax), endMax - startMin);
  std::int64_t sizeMax = std::min(clampTime(data_.sizeMax), lengthMax);
  std::int64_t sizeMin = plus(data_.sizeMin);
  // Without an intensity operand size and length are the same quantity, so both take the tighter
  // bound of the two.
  if (getArgumentCount() == 0) {
    lengthMax = sizeMax;
    sizeMin = lengthMin;
  }
  // One empty range is enough to rule the interval out. If it was present, setAbsent also makes
  // the model contradictory.
  if (startMax < startMin || endMax < endMin || lengthMax < lengthMin || sizeMax < sizeMin) {
    setAbsent(culprit);
    return;
  }
  setDomain(isPresent(), false, startMin, startMax, endMin, endMax, sizeMin, sizeMax, lengthMin, lengthMax);
}

// Does nothing on an absent interval, so a contradiction is not added twice. An optional interval
// just loses its domain, with a message if there is a culprit to name; a present one also loses
// its domain and adds the false constraint.
void ZovLaIntervalVar::setAbsent(ZovLaObject* culprit) {
  if (isAbsent()) return;
  // Must be read before setDomain overwrites the status.
  bool wasOptional = isOptional();
  setDomain(false, true, 0, 0, 0, 0, 0, 0, 0, 0);
  ZovLaModel* model = getModel();
  if (wasOptional) {
    if (ZovMessageManager* diagnostics = model->getDiagnostics(); diagnostics && culprit)
      diagnostics->report<83>(ZovLaObjectSubject(*culprit), ZovLaObjectNameFormatter(*this),
                              ZovLaObjectFormatter(*culprit));
  } else {
    addFalse(model);
  }
}

// An absent interval stays absent, since its bounds are already gone; only the false constraint
// records the conflict.
void ZovLaIntervalVar::setPresent(ZovLaObject* culprit) {
  if (isPresent()) return;
  ZovLaModel* model = getModel();
  if (isAbsent()) {
    addFalse(model);
    return;
  }
  data_.status = Present;
  if (ZovMessageManager* diagnostics = model->getDiagnostics(); diagnostics && culprit)
    diagnostics->report<84>(ZovLaObjectSubject(*culprit), ZovLaObjectNameFormatter(*this),
                            ZovLaObjectFormatter(*culprit));
}

// Enforces that the two intervals are not both present. If one is already absent there is nothing
// to do, and if one is present the other becomes absent. Two present intervals end in a false
// constraint through setAbsent.
void ZovLaIntervalVar::exclude(ZovLaIntervalVar* other, ZovLaObject* culprit) {
  if (isAbsent() || other->isAbsent()) return;
  ZovLaModel* model = getModel();
  if (isPresent()) {
    other->setAbsent(culprit);
  } else if (other->isOptional()) {
    // With both still optional the decision is left to a constraint. One is enough, because "first
    // implies not second" also excludes the first when the second is present.
    if (ZovLaItvImplication* c = ZovLaItvImplication::make(model, ZovLaItvImplication::ImpliesNot, this, other))
      model->addObject(c);
  } else {
    setAbsent(culprit);
  }
}

// Flag a asks that the presence of this interval implies that of the other, and b asks the
// reverse. Whatever the flags are, two different intervals also get a same-domain constraint at
// the end.
void ZovLaIntervalVar::sameDomainAs(ZovLaIntervalVar* other, bool a, bool b, ZovLaObject* culprit) {
  if (other == this) return;
  ZovLaModel* model = getModel();
  // Neither side is known to be present, so the implication cannot be applied yet and is added as
  // a constraint. With both flags set, one equivalence replaces two implications.
  if (!isPresent() && !other->isPresent()) {
    ZovLaItvImplication* c = nullptr;
    if (a && b)
      c = ZovLaItvImplication::make(model, ZovLaItvImplication::Equivalence, this, other);
    else if (a)
      c = ZovLaItvImplication::make(model, ZovLaItvImplication::Implies, this, other);
    else if (b)
      c = ZovLaItvImplication::make(model, ZovLaItvImplication::Implies, other, this);
    if (c) model->addObject(c);
  } else if (!isPresent()) {
    // Here the other interval is present, so a is already satisfied and only b has an effect.
    if (b) setPresent(culprit);
  } else if (a) {
    // Here this interval is present, so b is already satisfied. If the other one is absent,
    // setPresent adds the false constraint.
    other->setPresent(culprit);
  }
  if (ZovLaSameItvDomain* same = ZovLaSameItvDomain::makeInOrder(model, this, other)) model->addObject(same);
}

void ZovLaIntervalVar::setIntensity(ZovLaObject* function, std::int64_t granularity) {
  // Written before the early return, so that a new granularity takes effect even when the function
  // stays the same.
  data_.granularity = function ? granularity : 100;
  ZovLaObject* current = getIntensity();
  if (current == function) return;
  setOptionalArgument(function);
}

// ---------------------------------------------------------------------------------------------
// Sequences and state functions

ZovLaSequenceVar* ZovLaSequenceVar::make(ZovLaModel* model, ZovLaObject* intervals, ZovLaObject* types,
                                         std::uint64_t word, const char* name) {
  // A sequence without types has a single operand rather than a null second one, so readers must
  // check the operand count before asking for the types.
  ZovLaSequenceVar* sequence = types ? create(model, 0, {intervals, types}, {word}, name, ZovLaType_SequenceVar)
                                     : create(model, 0, {intervals}, {word}, name, ZovLaType_SequenceVar);
  return adopt(model, sequence);
}

ZovLaStateFunction* ZovLaStateFunction::make(ZovLaModel* model, ZovLaObject* matrix, const char* name) {
  ZovLaStateFunction* function = matrix ? create(model, 0, {matrix}, {}, name, ZovLaType_StateFunction)
                                        : create(model, 0, {}, {}, name, ZovLaType_StateFunction);
  return adopt(model, function);
}

// Wraps the intervals in a sequence without types first, because the no-overlap is built over a
// sequence. Null means that one of the two could not be created.
ZovLaNoOverlap* ZovLaModel::makeNoOverlapOfIntervals(ZovLaObject* intervals, const char* name) {
  ZovLaSequenceVar* sequence = ZovLaSequenceVar::make(this, intervals, nullptr, 0);
  if (!sequence) return nullptr;
  return ZovLaNoOverlap::make(this, sequence, nullptr, 0, name);
}

ZovLaSameCumulAtom* ZovLaModel::makeSameCumulAtom(ZovLaObject* left, ZovLaObject* right, const char* name) {
  if (!checkSameCumulAtom(left, right)) return nullptr;
  return ZovLaSameCumulAtom::makeInOrder(this, left, right, name);
}

// ---------------------------------------------------------------------------------------------
// Function objects

ZovsStepFunctionI* ZovLaEngineTraits<ZovsStepFunctionI>::construct(void* storage, ZovLaModel* model) {
  // Builds in storage supplied by the caller; the function's own contents come from the model's
  // function allocator. The matrix further down is given the model itself instead.
  return ::new (storage) ZovsStepFunctionI(&model->getFunctionAllocator());
}
ZovsSegmentedFunctionI* ZovLaEngineTraits<ZovsSegmentedFunctionI>::construct(void* storage, ZovLaModel* model) {
  return ::new (storage) ZovsSegmentedFunctionI(&model->getFunctionAllocator());
}
ZovsIntervalArrayI* ZovLaEngineTraits<ZovsIntervalArrayI>::construct(void* storage, ZovLaModel* model) {
  return ::new (storage) ZovsIntervalArrayI(&model->getFunctionAllocator());
}
ZovTransitionMatrixI* ZovLaEngineTraits<ZovTransitionMatrixI>::construct(void* storage, ZovLaModel* model) {
  return ::new (storage) ZovTransitionMatrixI(model);
}

// The callback receives an already constructed function. The contents are built in a local and
// then assigned, so an exception while building leaves that function as it was. With n = 0 the
// arrays may be null. The makers below that take data follow the same pattern.
ZovLaStepFunction* ZovLaStepFunction::make(ZovLaModel* model, std::int64_t n, const std::int64_t* points,
                                           const std::int64_t* values, const char* name) {
  return makeWith(
      model,
      [&](ZovsStepFunctionI* f) {
        ZovsStepFunctionI built(&model->getFunctionAllocator(), n, points, values);
        f->assign(built);
      },
      name);
}

// Turns a segmented function on doubles into an integer step function, in two passes: the first
// checks the segments and counts the points, the second fills the arrays. The value is 0 outside
// the function's own range. A value of 3 on 0..10 gives three points: 0 from -Horizon, 3 from 0
// and 0 from 10.
ZovLaStepFunction* ZovLaStepFunction::makeFromFunction(ZovLaModel* model, const KivSegmentedFunctionI* function,
                                                       const char* name) {
  const double xmin = function->getXMin();
  const double xmax = function->getXMax();
  const double hi = std::min(xmax, static_cast<double>(Horizon));
  const double lo = std::max(xmin, static_cast<double>(-Horizon));
  auto integralTime = [](double x) { return std::floor(x) == x && std::fabs(x) <= laSchedulingMaxIntegral; };
  // A function that cannot be converted yields an empty step function rather than null, and the
  // message is attached to that new object. The three callers differ only in the message.
  auto empty = [&](auto report) {
    ZovLaStepFunction* made = make(model, 0, nullptr, nullptr, name);
    if (made)
      if (ZovMessageManager* diagnostics = model->getDiagnostics()) report(diagnostics, ZovLaObjectSubject(*made));
    return made;
  };
  // One extra point covers the stretch from -Horizon to xmin, where the value is 0.
  std::int64_t k = xmin > -Horizon ? 1 : 0;
  for (const KivSegment* s = function->getFirstSegment(); !function->isTail(s); s = KivSegmentedFunctionI::Next(s)) {
    double start = s->key;
    if (!(start < hi)) break;
    double end = KivSegmentedFunctionI::GetEnd(s);
    // Infinite ends are accepted because they are cut to the window later. Any other end must be
    // an integer that a double holds exactly.
    if (!(start == -INFINITY || integralTime(start)) || !(end == INFINITY || integralTime(end)))
      return empty([](ZovMessageManager* d, const ZovLaObjectSubject& subject) { d->report<116>(subject); });
    // The condition is written as a negation so that a NaN value, for which each comparison is
    // false, is refused as well.
    if (!(s->value >= 0 && s->value <= laSchedulingMaxIntegral && std::floor(s->value) == s->value))
      return empty([](ZovMessageManager* d, const ZovLaObjectSubject& subject) { d->report<117>(subject); });
    if (s->slope != 0)
      return empty([](ZovMessageManager* d, const ZovLaObjectSubject& subject) { d->report<118>(subject); });
    // Segments wholly outside the window are checked but not counted. This test has to agree with
    // the one in the second pass, since the arrays have exactly k slots.
    if (std::max(start, lo) < std::min(end, hi)) ++k;
  }
  if (xmax < Horizon) ++k;
  if (k == 0) return make(model, 0, nullptr, nullptr, name);
  ZovLaArray<std::int64_t> points(model);
  ZovLaArray<std::int64_t> values(model);
  points.growTo(k, 0);
  values.growTo(k, 0);
  std::int64_t i = 0;
  if (xmin > -Horizon) {
    points[i] = -Horizon;
    values[i++] = 0;
  }
  for (const KivSegment* s = function->getFirstSegment(); !function->isTail(s); s = KivSegmentedFunctionI::Next(s)) {
    double start = s->key;
    if (!(start < hi)) break;
    // Cutting to lo comes before the cast, because a segment may start at -INFINITY, which has no
    // int64 value.
    double from = std::max(start, lo);
    if (!(from < std::min(KivSegmentedFunctionI::GetEnd(s), hi))) continue;
    points[i] = static_cast<std::int64_t>(from);
    values[i++] = static_cast<std::int64_t>(s->value);
  }
  // Closes the function with 0 from xmax on; the slot was counted under the same condition in the
  // first pass.
  if (xmax < Horizon) {
    points[i] = static_cast<std::int64_t>(xmax);
    values[i++] = 0;
  }
  return make(model, i, points.buffer, values.buffer, name);
}

ZovLaSegmentedFunction* ZovLaSegmentedFunction::make(ZovLaModel* model, const KivSegmentedFunctionI* function) {
  return makeWith(
      model,
      [&](ZovsSegmentedFunctionI* f) {
        ZovsSegmentedFunctionI built(&model->getFunctionAllocator(), function);
        f->assign(built);
      },
      function->getName());
}

ZovLaSegmentedFunction* ZovLaSegmentedFunction::makeFromArrays(ZovLaModel* model, std::int64_t n, double y0,
                                                               double slope0, const double* xs, const double* ys,
                                                               const double* slopes, const char* name) {
  return makeWith(
      model,
      [&](ZovsSegmentedFunctionI* f) {
        ZovsSegmentedFunctionI built(&model->getFunctionAllocator(), n, y0, slope0, xs, ys, slopes);
        f->assign(built);
      },
      name);
}

ZovLaIntervalArray* ZovLaIntervalArray::make(ZovLaModel* model, std::int64_t n, const std::int64_t* values,
                                             const char* name) {
  return makeWith(
      model,
      [&](ZovsIntervalArrayI* a) {
        ZovsIntervalArrayI built(&model->getFunctionAllocator(), n, values);
        a->assign(built);
      },
      name);
}

// The empty callback leaves the matrix exactly as its construction made it.
ZovLaTransitionMatrix* ZovLaTransitionMatrix::make(ZovLaModel* model, const char* name) {
  return makeWith(
      model, [](ZovTransitionMatrixI*) {}, name);
}

ZovLaTransitionMatrix* ZovLaTransitionMatrix::makeWithSize(ZovLaModel* model, std::int64_t n, const char* name) {
  return makeWith(
      model,
      [&](ZovTransitionMatrixI* m) {
        ZovTransitionMatrixI built(model, n);
        m->assign(built);
      },
      name);
}

namespace {
// The intervals of a sequence (or of the no-overlap over it) and their types, null when the
// sequence has none: the type of an interval is then its position.
struct LaSchedulingSequenceTypes {
  const ZovLaObject* intervals;
  const std::int64_t* types;
  std::int64_t count() const { return intervals->getArgumentCount(); }
  std::int64_t type(std::int64_t i) const { return types ? types[i] : i; }
};

LaSchedulingSequenceTypes laSchedulingTypesOf(const ZovLaObject* o) {
  const ZovLaObject* intervals = o->getArgument(0);
  // Operand 0 of a sequence is the interval array itself, but operand 0 of a no-overlap is the
  // sequence, so one more step leads to the intervals.
  if (intervals->getOpCode() == ZovLaOp_SequenceVar) intervals = intervals->getArgument(0);
  const std::int64_t* types = nullptr;
  if (o->getArgumentCount() > 1 && o->getArgument(1)->getOpCode() == ZovLaOp_IntArray)
    types = static_cast<const ZovLaIntArray*>(o->getArgument(1))->getValues();
  return {intervals, types};
}
}  // namespace

// Stops at the first unknown type. A sequence with no intervals gives true.
bool ZovLaTransitionMatrix::knowsTypesOf(const ZovLaObject* sequence) const {
  const LaSchedulingSequenceTypes s = laSchedulingTypesOf(sequence);
  for (std::int64_t i = 0; i < s.count(); ++i)
    if (!engine_->isKnownType(s.type(i))) return false;
  return true;
}

// Types are looked up as in knowsTypesOf, so a sequence of three intervals without types brings in
// 0, 1 and 2.
void ZovLaTransitionMatrix::addTypesOf(const ZovLaObject* sequence) {
  const LaSchedulingSequenceTypes s = laSchedulingTypesOf(sequence);
  for (std::int64_t i = 0; i < s.count(); ++i) engine_->getOrAddIndex(s.type(i));
}

// Collects one minimal length per interval, in sequence order, and hands them to the matrix
// together with the types. The elements are cast without a check, so the array must hold interval
// variables only. A null types pointer is passed on as it is.
void ZovLaTransitionMatrix::closeFor(const ZovLaObject* noOverlap) {
  const LaSchedulingSequenceTypes s = laSchedulingTypesOf(noOverlap);
  const ZovLaObject* intervals = s.intervals;
  const std::int64_t* types = s.types;
  std::int64_t n = s.count();
  ZovLaArray<std::int64_t> lengths(getModel());
  lengths.growTo(n, 0);
  for (std::int64_t i = 0; i < n; ++i) {
    auto* interval = static_cast<const ZovLaIntervalVar*>(intervals->getArgument(i));
    // The length is at least the size, so the larger of the two minima is a valid lower bound even
    // before the interval has been normalised.
    lengths[i] = std::max(interval->getSizeMin(), interval->getLengthMin());
  }
  engine_->applyMinimalLengths(n, types, lengths.buffer);
}

// ---------------------------------------------------------------------------------------------
// Expressions and cumul objects

void ZovLaOverlapLength::clampWindow() {
  // With a second operand the stored window is left untouched; only the form with its own start
  // and end is cut to the horizon.
  if (getArgumentCount() >= 2) return;
  data_.start = std::max(data_.start, -Horizon);
  data_.end = std::min(data_.end, Horizon);
}

void ZovLaConstCumulAtom::clampWindow() {
  data_.start = std::max(data_.start, -Horizon);
  data_.end = std::min(data_.end, Horizon);
}

ZovLaVarCumulAtom* ZovLaVarCumulAtom::make(ZovLaModel* model, int form, ZovLaObject* interval, std::int64_t heightMin,
                                           std::int64_t heightMax, const char* name) {
  bool single = heightMin == heightMax;
  // The sub-kind packs the form and whether the height is fixed: form 1 with height 4..4 gives 3,
  // and with 4..6 gives 2. The test uses the heights as passed, before clampHeight.
  return adopt(model, create(model, 2 * form + (single ? 1 : 0), {interval}, {heightMin, heightMax, single}, name));
}

void ZovLaVarCumulAtom::clampHeight() {
  data_.min = clampHeightMin(data_.min);
  data_.max = clampHeightMax(data_.max);
}

ZovLaCumulFunction* ZovLaCumulFunction::make(ZovLaModel* model, ZovLaObject* first, ZovLaObject* second,
                                             const char* name) {
  // The data word is the model's next index, read before create runs.
  return create(model, 0, {first, second}, {{model->getNextIndex()}}, name);
}

// Returns the k-th plain value that this form exposes. Forms 1 and 2 have only the upper bound, 3
// and 4 only the lower one, and a k past the last value gives 0.
std::int64_t ZovLaAlwaysInData::plainInt(std::int64_t k) const {
  switch (form) {
    case 5:  // the interval gives the window
      return k == 0 ? min : k == 1 ? max : 0;
    case 0:
      return k == 0 ? start : k == 1 ? end : k == 2 ? min : k == 3 ? max : 0;
    case 1:
    case 2:
      return k == 0 ? max : 0;
    default:
      return k == 0 ? min : 0;
  }
}

ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::make(ZovLaModel* model, ZovLaObject* cumul, ZovLaObject* interval,
                                             std::int64_t heightMin, std::int64_t heightMax, const char* name) {
  // The window is empty on purpose, since the interval operand supplies it. Form 5 in the data
  // separates this case from makeForRange, as the object's own sub-kind is 0 in both.
  ZovLaAlwaysInData data{INT64_MAX, -INT64_MAX, clampHeightMin(heightMin), clampHeightMax(heightMax), 5};
  return create(model, 0, {cumul, interval}, data, name);
}

// Picks the simplest form for the range. Over the whole horizon, heights 0..7 become the
// upper-bound form 1 with value 7, and 2..Horizon becomes the lower-bound form 4 with value 2,
// whereas 2..7 keeps the general form 0.
ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeForRange(ZovLaModel* model, ZovLaObject* cumul, std::int64_t start,
                                                     std::int64_t end, std::int64_t heightMin, std::int64_t heightMax,
                                                     const char* name) {
  start = std::max(start, -Horizon);
  end = std::min(end, Horizon);
  int subKind = 0;
  // Compared after the window has been cut, so a window reaching beyond the horizon on both sides
  // also counts as the whole horizon.
  if (start == -Horizon && end == Horizon) {
    if (heightMin <= 0)
      subKind = 1;
    else if (heightMax >= Horizon)
      subKind = 4;
  }
  ZovLaAlwaysInData data{start, end, clampHeightMin(heightMin), clampHeightMax(heightMax), subKind};
  return create(model, subKind, {cumul}, data, name);
}

// Keeps the window and heights exactly as given and never switches to a one-sided form; normalize
// can cut them later.
ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeForRangeAsIs(ZovLaModel* model, ZovLaObject* cumul, std::int64_t start,
                                                         std::int64_t end, std::int64_t heightMin,
                                                         std::int64_t heightMax, const char* name) {
  return create(model, 0, {cumul}, {start, end, heightMin, heightMax, 0}, name);
}

// Sub-kinds 1 and 2 bound the cumul from above, 3 and 4 from below, and each pair differs only in
// which side the value is written on. A value of 5 gives heights 0..5 in the first case and
// 5..Horizon in the second.
ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeOneSided(ZovLaModel* model, int subKind, ZovLaObject* cumul,
                                                     std::int64_t value) {
  bool upper = subKind == 1 || subKind == 2;
  std::int64_t min = upper ? 0 : clampHeightMin(value);
  std::int64_t max = upper ? clampHeightMax(value) : Horizon;
  return create(model, subKind, {cumul}, {-Horizon, Horizon, min, max, subKind}, nullptr);
}

ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeValueGreaterOrEqual(ZovLaModel* model, std::int64_t value,
                                                                ZovLaObject* cumul) {
  return makeOneSided(model, 1, cumul, value);
}
ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeLessOrEqual(ZovLaModel* model, ZovLaObject* cumul, std::int64_t value) {
  return makeOneSided(model, 2, cumul, value);
}
ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeGreaterOrEqual(ZovLaModel* model, ZovLaObject* cumul, std::int64_t value) {
  return makeOneSided(model, 3, cumul, value);
}
ZovLaCumulAlwaysIn* ZovLaCumulAlwaysIn::makeValueLessOrEqual(ZovLaModel* model, std::int64_t value,
                                                             ZovLaObject* cumul) {
  return makeOneSided(model, 4, cumul, value);
}

// Returns the minimum height as it was before the cut, so the caller can tell that it changed: -4
// is returned while 0 is stored.
std::int64_t ZovLaCumulAlwaysIn::normalize() {
  if (getArgumentCount() < 2) {
    data_.start = std::max(data_.start, -Horizon);
    data_.end = std::min(data_.end, Horizon);
  }
  std::int64_t before = data_.min;
  data_.min = clampHeightMin(data_.min);
  data_.max = clampHeightMax(data_.max);
  return before;
}

// The sub-kind tells which bounds are among the operands: 0 for both, 1 for the upper only, 2 for
// the lower only. Operand 1 is therefore the upper bound in sub-kind 1 but the lower one
// otherwise. At least one bound must be given.
ZovLaCumulRange* ZovLaCumulRange::make(ZovLaModel* model, ZovLaObject* cumul, ZovLaObject* lower, ZovLaObject* upper,
                                       const char* name) {
  if (lower && upper) return create(model, 0, {cumul, lower, upper}, {}, name);
  if (!lower) return create(model, 1, {cumul, upper}, {}, name);
  return create(model, 2, {cumul, lower}, {}, name);
}

// ---------------------------------------------------------------------------------------------
// State conditions

std::int64_t ZovLaStateConditionData::plainInt(std::int64_t k) const {
  // The signature's plain parameters after the window of the time-range forms.
  std::int64_t window = timeRange ? 2 : 0;
  // Forms over a time range expose start and end first, which shifts the other values by two. In
  // sub-kind 3, k = 0 and 1 give the window, and k = 2 and 3 give min and max.
  if (timeRange && k == 0) return start;
  if (timeRange && k == 1) return end;
  std::int64_t j = k - window;
  auto bit = [&](std::int64_t mask) -> std::int64_t { return (flags & mask) != 0 ? 1 : 0; };
  switch (subKind) {
    case 2:
    case 3:
      return j == 0 ? min : j == 1 ? max : 0;
    case 4:
    case 5:
      return j == 0 ? bit(8) : j == 1 ? bit(16) : 0;
    case 6:
    case 7:
      return j == 0 ? min : j == 1 ? bit(8) : j == 2 ? bit(16) : 0;
    case 8:
    case 9: {
      const std::int64_t values[] = {bit(2), bit(4), min, max, bit(8), bit(16)};
      // The range check also catches a negative j, so the array is never read outside its six
      // values.
      return j >= 0 && j < 6 ? values[j] : 0;
    }
    default:
      return 0;
  }
}

namespace {
// Both makers add their first condition through addCondition, so a new object follows the same
// rules as one that is extended later. A null from create is passed on.
ZovLaStateCondition* finishCondition(ZovLaStateCondition* condition, bool valueGiven, bool constant,
                                     std::int64_t valueMin, std::int64_t valueMax, bool startAligned, bool endAligned) {
  if (condition) condition->addCondition(valueGiven, constant, valueMin, valueMax, startAligned, endAligned);
  return condition;
}
}  // namespace

ZovLaStateCondition* ZovLaStateCondition::make(ZovLaModel* model, ZovLaObject* function, ZovLaObject* interval,
                                               bool valueGiven, bool constant, std::int64_t valueMin,
                                               std::int64_t valueMax, bool startAligned, bool endAligned,
                                               const char* name) {
  // Starts with no flags and the full value range, which the first condition then narrows. The
  // window is inverted because the interval operand gives it. The sub-kind and the unknown type
  // are provisional, and addCondition replaces both.
  ZovLaStateConditionData data{0, Horizon, -Horizon, 0, Horizon, 0, false};
  return finishCondition(create(model, 0, {function, interval}, data, name, ZovLaType_Unknown), valueGiven, constant,
                         valueMin, valueMax, startAligned, endAligned);
}

ZovLaStateCondition* ZovLaStateCondition::makeForState(ZovLaModel* model, ZovLaObject* function, std::int64_t start,
                                                       std::int64_t end, bool valueGiven, bool constant,
                                                       std::int64_t valueMin, std::int64_t valueMax, bool startAligned,
                                                       bool endAligned, const char* name) {
  ZovLaStateConditionData data{0, start, end, 0, Horizon, 1, true};
  return finishCondition(create(model, 1, {function}, data, name, ZovLaType_Unknown), valueGiven, constant, valueMin,
                         valueMax, startAligned, endAligned);
}

// Merges one more condition into the object. Value ranges are intersected and flags only
// accumulate: 2..8 followed by 5..10 leaves 5..8. An empty intersection is not detected here but
// in normalize. The result is false when the merged flags ask both for no state and for a constant
// one.
bool ZovLaStateCondition::addCondition(bool valueGiven, bool constant, std::int64_t valueMin, std::int64_t valueMax,
                                       bool startAligned, bool endAligned) {
  std::int64_t bits = data_.flags;
  if (valueGiven) {
    data_.min = std::max(data_.min, valueMin);
    data_.max = std::min(data_.max, valueMax);
    bits |= ValueRange;
  }
  // Alignment counts only for a constant state; without constant the two alignment arguments are
  // ignored. A condition with neither a value nor constant means that no state is allowed.
  if (constant) {
    bits |= Constant;
    if (startAligned) bits |= StartAligned;
    if (endAligned) bits |= EndAligned;
  } else if (!valueGiven) {
    bits |= NoState;
  }
  data_.flags = bits;
  updateSubKind();
  // Runs after updateSubKind, so that the type is resolved for the form the object now has.
  resolveType();
  return !((bits & NoState) && (bits & Constant));
}

// Derives the sub-kind from the flags: an even number with an interval operand, the next odd one
// for a time range. NoState outranks the other flags. A constant state with range 4..4 gives 6 or
// 7, and with range 2..8 it gives 8 or 9.
void ZovLaStateCondition::updateSubKind() {
  bool withInterval = getArgumentCount() > 1;
  std::int64_t bits = data_.flags;
  int even;
  if (bits & NoState)
    even = 0;
  else if ((bits & ValueRange) && (bits & Constant) && data_.min == data_.max)
    even = 6;
  else if ((bits & Constant) && !(bits & ValueRange))
    even = 4;
  else if (!(bits & Constant) && (bits & ValueRange))
    even = 2;
  else
    even = 8;
  int subKind = withInterval ? even : even + 1;
  // Kept in two places that must agree: plainInt reads the copy in the data, while the object
  // carries its own.
  data_.subKind = subKind;
  setSubKind(subKind);
}

// Cuts the window and the value range, then derives the sub-kind again, because the cut can change
// the form: 3..9 with a horizon above 9 keeps it, but an empty range does not.
void ZovLaStateCondition::normalize() {
  if (getArgumentCount() < 2) {
    data_.start = std::max(data_.start, -Horizon);
    data_.end = std::min(data_.end, Horizon);
  }
  if (data_.flags & ValueRange) {
    data_.min = std::max<std::int64_t>(data_.min, 0);
    data_.max = std::min(data_.max, Horizon);
    // No value can satisfy an empty range, so the condition becomes NoState. For example, -5..-2
    // is cut to 0..-2 and ends up here.
    if (data_.max < data_.min) data_.flags = (data_.flags & ~ValueRange) | NoState;
  }
  updateSubKind();
}

// ---------------------------------------------------------------------------------------------
// Precedences

std::int64_t ZovLaPrecedence::delayMin() const {
  // Smallest possible delay: 0 without a delay operand, the truncated value of a constant, or the
  // lower bound of an integer variable. For any other expression nothing is known, so the result
  // is the widest bound.
  const ZovLaObject* delay = getDelay();
  if (!delay) return 0;
  if (delay->getOpCode() == ZovLaOp_Constant)
    return ZovLaTruncate(static_cast<const ZovLaConstant*>(delay)->getValue());
  if (delay->getOpCode() == ZovLaOp_IntVar) return static_cast<const ZovLaIntVar*>(delay)->getMin();
  return -IntegerMax;
}

// Mirror of delayMin with the upper bound. The two agree when the delay is constant or not given.
std::int64_t ZovLaPrecedence::delayMax() const {
  const ZovLaObject* delay = getDelay();
  if (!delay) return 0;
  if (delay->getOpCode() == ZovLaOp_Constant)
    return ZovLaTruncate(static_cast<const ZovLaConstant*>(delay)->getValue());
  if (delay->getOpCode() == ZovLaOp_IntVar) return static_cast<const ZovLaIntVar*>(delay)->getMax();
  return IntegerMax;
}

// Rewrites the precedence as a delay from the end of the first interval to the start of the
// second, and tells whether that delay can never be positive. The largest delay and the shortest
// lengths give the worst case: start before end with delay 12 and minimal lengths 5 and 8 gives 12
// - 5 - 8 = -1, so the answer is true.
bool ZovLaPrecedence::isDelayNonPositive() const {
  auto* a = static_cast<const ZovLaIntervalVar*>(getArgument(0));
  auto* b = static_cast<const ZovLaIntervalVar*>(getArgument(1));
  std::int64_t d = delayMax();
  switch (getSubKind()) {
    case StartBeforeEnd:
      d = d - a->getLengthMin() - b->getLengthMin();
      break;
    case StartBeforeStart:
      d -= a->getLengthMin();
      break;
    case EndBeforeEnd:
      d -= b->getLengthMin();
      break;
    default:
      break;
  }
  if (d > 0) return false;
  const ZovLaObject* delay = getDelay();
  // A delay given by a variable or expression gives false even when its bound passes the test.
  return !delay || delay->getOpCode() == ZovLaOp_Constant;
}

// True when the precedence forces the first interval to start before the second ends, yet with the
// longest lengths still lets the second start no later than the first ends. For start before start
// with delay 2, a second interval of at least 3 and a first of at most 6, c = 5 is positive and 2
// - 6 = -4, so the result is true. A delay of 7 gives 7 - 6 = 1 and false.
bool ZovLaPrecedence::isLengthBoundViolated() const {
  int k = getSubKind();
  auto* a = static_cast<const ZovLaIntervalVar*>(getArgument(0));
  auto* b = static_cast<const ZovLaIntervalVar*>(getArgument(1));
  std::int64_t d = delayMin();
  // A non-negative delay from end to start already keeps the intervals apart, and an interval
  // compared with itself is left out.
  if ((k == EndBeforeStart && d >= 0) || a == b) return false;
  // c is the same delay measured from the start of the first interval to the end of the second,
  // using the shortest lengths. If it is not positive, no order is forced.
  std::int64_t c = d;
  if (k == EndBeforeEnd || k == EndBeforeStart) c += a->getLengthMin();
  if (k == EndBeforeStart || k == StartBeforeStart) c += b->getLengthMin();
  if (c <= 0) return false;
  // Now the delay is measured from the end of the first to the start of the second, using the
  // longest lengths, hence the subtractions.
  switch (k) {
    case EndBeforeEnd:
      return d - b->getLengthMax() <= 0;
    case StartBeforeStart:
      return d - a->getLengthMax() <= 0;
    case StartBeforeEnd:
      return d - a->getLengthMax() - b->getLengthMax() <= 0;
    default:
      return d <= 0;
  }
}

// ---------------------------------------------------------------------------------------------
// Presence relations between two intervals

namespace {
using D = ZovLaItvImplication::Decision;

// [sub-kind][status of the first][status of the second], statuses 0 present, 1 optional, 2 absent.
constexpr D Decisions[5][3][3] = {
    // implies
    {{D::MakeSecondPresent, D::MakeSecondPresent, D::MakeSecondPresent},
     {D::Holds, D::Keep, D::MakeFirstAbsent},
     {D::Holds, D::Holds, D::Holds}},
    // implies-not
    {{D::MakeSecondAbsent, D::MakeSecondAbsent, D::MakeSecondAbsent},
     {D::MakeFirstAbsent, D::Keep, D::Holds},
     {D::MakeFirstAbsent, D::Holds, D::Holds}},
    // equivalence
    {{D::MakeSecondPresent, D::MakeSecondPresent, D::MakeSecondPresent},
     {D::MakeFirstPresent, D::Keep, D::MakeFirstAbsent},
     {D::MakeFirstPresent, D::MakeSecondAbsent, D::MakeFirstAbsent}},
    // opposite
    {{D::MakeSecondAbsent, D::MakeSecondAbsent, D::MakeSecondAbsent},
     {D::MakeFirstAbsent, D::Keep, D::MakeFirstPresent},
     {D::MakeFirstAbsent, D::MakeSecondPresent, D::MakeFirstPresent}},
    // or
    {{D::Holds, D::Holds, D::Holds},
     {D::Holds, D::Keep, D::MakeFirstPresent},
     {D::MakeSecondPresent, D::MakeSecondPresent, D::MakeSecondPresent}},
};

// One interval on both sides, by sub-kind.
constexpr D SelfDecisions[5] = {D::Holds, D::MakeFirstAbsent, D::Holds, D::Never, D::MakeFirstPresent};
}  // namespace

// Tells what a presence relation requires for the given statuses without changing either interval.
// An unknown sub-kind counts as satisfied, and an unknown status keeps the constraint.
ZovLaItvImplication::Decision ZovLaItvImplication::decide(int subKind, std::int32_t first, std::int32_t second,
                                                          bool same) {
  if (subKind < Implies || subKind > Or) return D::Holds;
  // One interval on both sides needs its own table, because the general one treats the statuses as
  // independent: an optional interval opposite to itself would give Keep there, but it can never
  // hold.
  if (same) return SelfDecisions[subKind];
  if (first < 0 || first > 2 || second < 0 || second > 2) return D::Keep;
  // Conflicts have no separate value here. For "or" with both intervals absent the table gives
  // MakeSecondPresent, and setPresent on an absent interval is what adds the false constraint.
  return Decisions[subKind][first][second];
}

// ---------------------------------------------------------------------------------------------
// Queries of the scheduling rules

std::int64_t ZovLaObject::thirdArgumentMax() const {
  // Upper bound of an optional third operand. INT64_MAX stands for no known bound, both when the
  // operand is missing and when it is neither a constant nor an integer variable.
  const ZovLaObject* third = getArgumentCount() > 2 ? getArgument(2) : nullptr;
  if (third && third->getOpCode() == ZovLaOp_Constant)
    return ZovLaTruncate(static_cast<const ZovLaConstant*>(third)->getValue());
  if (third && third->getOpCode() == ZovLaOp_IntVar) return static_cast<const ZovLaIntVar*>(third)->getMax();
  return INT64_MAX;
}

// True when each element after the first is an absent interval variable. The first is not
// examined, so an array of one element gives true. An empty array gives false and sets the flag,
// which lets the caller tell it from a real failure.
bool ZovLaObjectArray::onlyFirstMayBePresent(const ZovLaObject* array, bool& empty) {
  const std::int64_t n = array->getArgumentCount();
  empty = n == 0;
  if (empty) return false;
  for (std::int64_t i = 1; i < n; ++i) {
    const ZovLaObject* e = array->getArgument(i);
    // An element that is not an interval variable counts as possibly present, and the opcode test
    // also protects the cast.
    if (e->getOpCode() != ZovLaOp_IntervalVar || !static_cast<const ZovLaIntervalVar*>(e)->isAbsent()) return false;
  }
  return true;
}

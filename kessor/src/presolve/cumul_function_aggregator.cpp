// Every cumul expression of sums and differences of atoms becomes one cumul function (positive and
// negative atoms); fixed-height atoms on one interval merge, fixed parts of cumul heights fold
// into constants, empty always-in ranges are decided, and every atom ends in one function only.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "pass_support.h"
#include "zovp/la/la_linear.h"
#include "zovp/la/la_scheduling.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

namespace {

// Rewrites cumul expressions into functions holding a list of positive and a list of negative
// atoms, and simplifies the constraints and heights that read them. The flattener fills atoms_
// with signed atoms, where sign 0 adds and 1 subtracts; aggregation merges them and builds the
// function, while the height pass folds them into a linear expression. These lists and the sums
// indexed by interval are shared scratch of the pass, so each step must leave them cleared for the
// next. Atoms are separated last, once the functions are final.
constexpr std::int64_t HeightCeiling = 4503599627370494LL;  // 2^52 - 2
constexpr int HeightAtStart = 1;

bool isCumulType(const ZovLaObject* o) {
  const int t = o->getTypeCode();
  return t == ZovLaType_CumulAtom || t == ZovLaType_CumulFunction || t == ZovLaType_CumulExpr;
}

ZovLaVarCumulAtom* asVarAtom(ZovLaObject* o) {
  return isOp(o, ZovLaOp_VarCumulAtom) ? static_cast<ZovLaVarCumulAtom*>(o) : nullptr;
}
bool isFixedHeight(const ZovLaVarCumulAtom* a) { return a->getHeightMin() == a->getHeightMax(); }
ZovLaIntervalVar* intervalOf(ZovLaObject* o) {
  return isOp(o, ZovLaOp_IntervalVar) ? static_cast<ZovLaIntervalVar*>(o) : nullptr;
}

}  // namespace

ZovLaCumulFunctionAggregator::ZovLaCumulFunctionAggregator(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "ZovLaCumulFunctionAggregator"),
      stack_(&getAllocator()),
      atoms_(&getAllocator()),
      during_(&getAllocator()),
      after_(&getAllocator()),
      intervals_(&getAllocator()) {}

void ZovLaCumulFunctionAggregator::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_ConstCumulAtom) == 0 && model.getOpCodeCount(ZovLaOp_VarCumulAtom) == 0 &&
      model.getOpCodeCount(ZovLaOp_CumulFunction) == 0)
    return;
  struct Release {
    ZovLaCumulFunctionAggregator* pass;
    ~Release() {
      pass->stack_.release();
      pass->atoms_.release();
      pass->during_.release();
      pass->after_.release();
      pass->intervals_.release();
    }
  } release{this};
  stack_.reserve(128);
  atoms_.reserve(128);
  for (ZovLaModel::ObjectIterator it(model); it.ok() && model.isConsistent(); ++it) {
    ZovLaObject* o = *it;
    switch (o->getOpCode()) {
      case ZovLaOp_CumulAlwaysIn:
        aggregate(model, o->getArgument(0));
        decideEmptyRange(model, static_cast<ZovLaCumulAlwaysIn*>(o));
        break;
      case ZovLaOp_CumulMinMax:
      case ZovLaOp_CumulRange:
        aggregate(model, o->getArgument(0));
        break;
      default:
        // A cumul expression that merely stands in the model constrains nothing through its level
        // and is dropped. Variable atoms are spared, because mergeFixedAtoms adds the ones it
        // takes out of a function on purpose.
        if (o->isAdded() && isCumulType(o) && o->getOpCode() != ZovLaOp_VarCumulAtom) model.removeObject(o);
        break;
    }
  }
  for (ZovLaModel::ObjectIterator it(model, ZovLaOp_CumulHeight); it.ok(); ++it) {
    ZovLaObject* h = *it;
    // A height that an earlier fold replaced is gone from its users.
    if (h->getUserCount() == 0 && !h->isAdded()) continue;
    atoms_.clear();
    if (flatten(h->getArgument(1))) foldHeight(model, static_cast<ZovLaCumulHeight*>(h));
    atoms_.clear();
  }
  // Expressions and arrays left behind by the rewriting go first, so that separateAtoms does not
  // take them for further users of an atom.
  model.collectGarbage();
  if (model.isConsistent()) separateAtoms(model);
}

// Sorts a term by kind: atoms go straight to the result, those that can only have height zero are
// dropped, and anything else waits on the stack to be taken apart.
void ZovLaCumulFunctionAggregator::offer(ZovLaObject* o, std::int64_t sign) {
  if (isOp(o, ZovLaOp_ConstCumulAtom)) {
    if (static_cast<ZovLaConstCumulAtom*>(o)->getHeight() != 0) atoms_.push({o, sign});
  } else if (ZovLaVarCumulAtom* a = asVarAtom(o)) {
    if (a->getHeightMax() != 0) atoms_.push({o, sign});
  } else {
    stack_.push({o, sign});
  }
}

// The walk keeps its own stack and needs no recursion. In a - (b - c), a gets sign 0, the bracket
// gets 1, b inherits 1 and c flips back to 0. After a false result atoms_ may hold part of the
// expression, so the caller must clear it.
bool ZovLaCumulFunctionAggregator::flatten(ZovLaObject* e) {
  stack_.clear();
  offer(e, 0);
  while (!stack_.empty()) {
    // The entry is copied, since the offers below push onto the same stack and may overwrite its
    // slot or move its storage.
    const Signed top = stack_[stack_.size - 1];
    --stack_.size;
    ZovLaObject* x = top.object;
    const std::int64_t other = 1 - top.sign;
    switch (x->getOpCode()) {
      case ZovLaOp_UnaryMinus:
        offer(x->getArgument(0), other);
        break;
      case ZovLaOp_Plus:
        offer(x->getArgument(0), top.sign);
        offer(x->getArgument(1), top.sign);
        break;
      case ZovLaOp_Minus:
        offer(x->getArgument(0), top.sign);
        offer(x->getArgument(1), other);
        break;
      default: {
        // A cumul function: its positive and its negative atoms. Anything else is not a cumul
        // expression this pass knows: the expression is then left as it is.
        if (x->getOpCode() != ZovLaOp_CumulFunction || x->getArgumentCount() < 2) {
          stack_.clear();
          return false;
        }
        const ZovLaObject* positive = x->getArgument(0);
        const ZovLaObject* negative = x->getArgument(1);
        for (std::int64_t i = 0; i < positive->getArgumentCount(); ++i)
          atoms_.push({positive->getArgument(i), top.sign});
        for (std::int64_t i = 0; i < negative->getArgumentCount(); ++i) atoms_.push({negative->getArgument(i), other});
        break;
      }
    }
  }
  return true;
}

void ZovLaCumulFunctionAggregator::aggregate(ZovLaModel& model, ZovLaObject* e) {
  if (isOp(e, ZovLaOp_CumulFunction)) return;
  atoms_.clear();
  if (!flatten(e)) {
    atoms_.clear();
    return;
  }
  mergeFixedAtoms(model);
  ZovLaPtrArray positive(&getAllocator());
  ZovLaPtrArray negative(&getAllocator());
  for (const Signed& s : atoms_) (s.sign == 0 ? positive : negative).push(s.object);
  ZovLaObject* up = model.makeCumulAtomArray(positive.size, positive.buffer);
  ZovLaObject* down = model.makeCumulAtomArray(negative.size, negative.buffer);
  ZovLaCumulFunction* f = ZovLaCumulFunction::make(&model, up, down, model.getName(*e));
  f->setOwnIndex(e->getIndex());
  // The function stands for the expression of the model: its engine function answers the
  // expression's solution values, so its conversion record outlives the conversion.
  model.keepObject(f);
  model.replaceWhereAccepted(e, f, nullptr);
  atoms_.clear();
}

// The contribution of a fixed atom to its interval's two sums.
void ZovLaCumulFunctionAggregator::accumulate(int form, std::int64_t h, std::int64_t index, std::int64_t times) {
  // during_ is the level added while the interval runs and after_ the level left once it has
  // ended. A pulse of 3 adds to the first alone, a step at the end to the second alone and a step
  // at the start to both. With times = -1 an atom is taken out again.
  if (form != ZovLaVarCumulAtom::StepAtEnd) during_[index] += times * h;
  if (form != ZovLaVarCumulAtom::Pulse) after_[index] += times * h;
}

// Replaces the fixed atoms of each interval by the fewest that give the same two sums, reusing an
// atom that already fits. Both arrays must hold only zeros between calls, because growTo fills
// just the new slots; this is why each entry used is reset.
void ZovLaCumulFunctionAggregator::mergeFixedAtoms(ZovLaModel& model) {
  const std::int64_t n = std::max(model.getTableSize(), model.getNextIndex());
  during_.growTo(n, 0);
  after_.growTo(n, 0);
  // Merging is worth it when some interval carries two fixed atoms.
  bool twice = false;
  intervals_.clear();
  for (const Signed& s : atoms_) {
    ZovLaVarCumulAtom* a = asVarAtom(s.object);
    if (!a || !isFixedHeight(a)) continue;
    ZovLaObject* i = a->getArgument(0);
    if (after_[i->getIndex()] != 0) twice = true;  // used as a count here
    after_[i->getIndex()] += 1;
  }
  // The counts have to be wiped before the same slots serve as sums.
  for (const Signed& s : atoms_) {
    ZovLaVarCumulAtom* a = asVarAtom(s.object);
    if (a && isFixedHeight(a)) after_[a->getArgument(0)->getIndex()] = 0;
  }
  if (!twice) return;
  for (const Signed& s : atoms_) {
    ZovLaVarCumulAtom* a = asVarAtom(s.object);
    if (!a || !isFixedHeight(a)) continue;
    ZovLaObject* i = a->getArgument(0);
    // Membership is looked up in the list because a zero sum does not mean a new interval: two
    // atoms may have cancelled out.
    if (std::find(intervals_.begin(), intervals_.end(), i) == intervals_.end()) intervals_.push(i);
    accumulate(a->getForm(), s.sign ? -a->getHeightMin() : a->getHeightMin(), i->getIndex(), 1);
  }
  for (std::int64_t k = 0; k < atoms_.size;) {
    ZovLaVarCumulAtom* a = asVarAtom(atoms_[k].object);
    if (!a || !isFixedHeight(a)) {
      ++k;
      continue;
    }
    const std::int64_t at = a->getArgument(0)->getIndex();
    const std::int64_t h = atoms_[k].sign ? -a->getHeightMin() : a->getHeightMin();
    const int form = a->getForm();
    const std::int64_t d = during_[at];
    const std::int64_t e = after_[at];
    bool wanted = false;
    // An atom is wanted if it equals one that would be built from the sums still open. For a pulse
    // of 4 and a step at the end of 2, the sums are 4 and 2: the pulse stays and leaves 0 and 2,
    // then the step stays and leaves nothing to build.
    if (d == e && d != 0)
      wanted = form == ZovLaVarCumulAtom::StepAtStart && h == d;
    else if (d != 0 && e != 0)
      wanted = (form == ZovLaVarCumulAtom::Pulse && h == d) || (form == ZovLaVarCumulAtom::StepAtEnd && h == e);
    else if (d != 0)
      wanted = form == ZovLaVarCumulAtom::Pulse && h == d;
    else if (e != 0)
      wanted = form == ZovLaVarCumulAtom::StepAtEnd && h == e;
    if (wanted) {
      accumulate(form, h, at, -1);
      ++k;
      continue;
    }
    // It leaves the function but stays in the model.
    model.addObject(a);
    // The last atom fills the gap, so k stays where it is and that atom is examined next.
    atoms_[k] = atoms_[atoms_.size - 1];
    --atoms_.size;
  }
  for (ZovLaObject* i : intervals_) {
    const std::int64_t at = i->getIndex();
    const std::int64_t d = during_[at];
    const std::int64_t e = after_[at];
    auto make = [&](int form, std::int64_t h) {
      // Heights are built without a sign, which moves to the list entry: a sum of -3 becomes an
      // atom of height 3 with sign 1.
      ZovLaObject* atom = ZovLaVarCumulAtom::make(&model, form, i, std::llabs(h), std::llabs(h));
      atoms_.push({atom, h < 0 ? 1 : 0});
    };
    // Equal sums need one atom instead of two: 5 during and 5 after is a single step of 5 at the
    // start.
    if (d == e && d != 0) {
      make(ZovLaVarCumulAtom::StepAtStart, d);
    } else {
      if (d != 0) make(ZovLaVarCumulAtom::Pulse, d);
      if (e != 0) make(ZovLaVarCumulAtom::StepAtEnd, e);
    }
    during_[at] = 0;
    after_[at] = 0;
  }
  intervals_.clear();
}

void ZovLaCumulFunctionAggregator::decideEmptyRange(ZovLaModel& model, ZovLaCumulAlwaysIn* k) {
  // The allowed range is first cut to 0..HeightCeiling and the constraint is touched only if
  // nothing remains. Limits 5..3 and -4..-1 are empty, while 0..0 is not.
  if (std::min(k->getHeightMax(), HeightCeiling) >= std::max(k->getHeightMin(), std::int64_t{0})) return;
  if (k->getArgumentCount() > 1) {
    ZovLaIntervalVar* i = intervalOf(k->getArgument(1));
    if (i && !i->isAbsent() && i->getLengthMax() > 0) {
      // No level can satisfy the constraint while the interval covers any time, so the interval
      // may only have length zero.
      i->domain().lengthMax = 0;
      i->normalize(k);
    }
  } else if (k->getStart() < k->getEnd()) {
    model.replace(k, ZovLaFalse::make(&model));
  }
}

// Splits the height into a constant c, from the atoms whose effect at this end of the interval is
// known, and the heights of the atoms left over. The rewritten expression must also yield the
// absent value when the interval is not there. An interval argument that is no interval variable
// leaves the height as it is.
void ZovLaCumulFunctionAggregator::foldHeight(ZovLaModel& model, ZovLaCumulHeight* h) {
  ZovLaObject* interval = h->getArgument(0);
  const ZovLaIntervalVar* i = intervalOf(interval);
  if (!i) return;
  const bool atStart = h->getSubKind() == HeightAtStart;
  const std::int64_t absent = h->getPlainInt(0);
  const bool positive = i->getLengthMin() > 0 || i->getSizeMin() > 0;
  std::int64_t c = 0;
  std::int64_t kept = 0;
  for (const Signed& s : atoms_) {
    ZovLaVarCumulAtom* a = asVarAtom(s.object);
    if (!a || a->getArgument(0) != interval) continue;
    bool keep = true;
    bool sum = false;
    if (isFixedHeight(a)) {
      const int form = a->getForm();
      const bool pulse = form == ZovLaVarCumulAtom::Pulse;
      // With a positive length, pulses and steps at the start already count at the start, while a
      // step at the end does not yet. A pulse of 3, a subtracted step at the start of 1 and a step
      // at the end of 2 give c = 3 - 1 = 2.
      if (positive && atStart) {
        sum = form != ZovLaVarCumulAtom::StepAtEnd;
        keep = false;
      } else if (positive || i->getLengthMax() == 0) {
        sum = !pulse;
        keep = false;
      } else if (!atStart) {
        sum = !pulse;
        keep = pulse;
      }
      if (sum) c += s.sign ? -a->getHeightMin() : a->getHeightMin();
    }
    // Compacts the list in place; kept never runs ahead of the entry being read, so no unread atom
    // is overwritten.
    if (keep) atoms_[kept++] = s;
  }
  atoms_.size = kept;
  // A height over one atom that folds nothing is as simple as it gets.
  if (c == 0 && atoms_.size == 1 && atoms_[0].object == h->getArgument(1) && atoms_[0].sign == 0 && !i->isAbsent())
    return;
  if (i->isAbsent()) {
    model.replaceByConstant(h, static_cast<double>(absent));
    return;
  }
  ZovLaLinearExpr linear;
  bool first = true;
  for (const Signed& s : atoms_) {
    const double sign = s.sign ? -1.0 : 1.0;
    // When the interval is absent each height gives its own z, so only the first term may carry
    // the absent value. Its sign is applied in advance: for a subtracted atom -1 times -absent
    // gives absent again.
    const std::int64_t z = first ? (s.sign ? -absent : absent) : 0;
    first = false;
    linear.appendRawTerm(sign, ZovLaCumulHeight::make(&model, h->getSubKind(), interval, s.object, z));
  }
  // Without atoms the constant has to supply the absent value. With absent = 7 and c = 3 the
  // result is 7 - 4 * presence, which is 3 if present and 7 if not. With atoms d is 0, and c is
  // added only when the interval is present.
  const std::int64_t d = atoms_.empty() ? absent : 0;
  if (c != d) linear.appendRawTerm(static_cast<double>(c - d), ZovLaIntervalPresence::make(&model, interval));
  linear.setConstant(static_cast<double>(d));
  ZovLaObject* e = linear.makeExpr(&model);
  if (!e) ZovLaThrowNoMemory();
  if (const char* name = model.getName(*h)) model.setName(e, name);
  model.replace(h, e);
}

// Gives each atom array its own atom. The first array keeps the original and the others get
// copies, so an atom used by one array is left untouched.
void ZovLaCumulFunctionAggregator::separateAtoms(ZovLaModel& model) {
  ZovLaPtrArray arrays(&getAllocator());
  for (ZovLaModel::ObjectIterator it(model); it.ok(); ++it) {
    ZovLaObject* atom = *it;
    const int op = atom->getOpCode();
    if (op != ZovLaOp_ConstCumulAtom && op != ZovLaOp_VarCumulAtom) continue;
    arrays.clear();
    // The arrays are gathered before any argument is replaced, since replacing one changes the
    // user list being walked.
    for (std::int64_t u = 0; u < atom->getUserCount(); ++u) {
      ZovLaObject* user = atom->getUser(u);
      if (user && isOp(user, ZovLaOp_ObjectArray) && std::find(arrays.begin(), arrays.end(), user) == arrays.end())
        arrays.push(user);
    }
    const char* name = model.getName(*atom);
    for (std::int64_t k = 1; k < arrays.size; ++k) {
      ZovLaObject* copy = nullptr;
      if (ZovLaVarCumulAtom* a = asVarAtom(atom)) {
        copy = ZovLaVarCumulAtom::make(&model, a->getForm(), a->getArgument(0), a->getHeightMin(), a->getHeightMax(),
                                       name);
        // Copies with an open height could settle on different values, so a constraint ties each
        // one to the original. Fixed heights agree already.
        if (!isFixedHeight(a))
          if (ZovLaObject* same = model.makeSameCumulAtom(atom, copy)) model.addObject(same);
      } else {
        auto* c = static_cast<ZovLaConstCumulAtom*>(atom);
        // Sub-kind 0 is rebuilt from a start and a height alone; the other form also needs its
        // end.
        copy = c->getSubKind() == 0
                   ? ZovLaConstCumulAtom::makeWithTwoValues(&model, c->getStart(), c->getHeight(), name)
                   : ZovLaConstCumulAtom::make(&model, c->getStart(), c->getEnd(), c->getHeight(), name);
      }
      model.replaceArgument(arrays[k], atom, copy);
    }
  }
}

/*
 * Bounds how many variables in each window of a given width take a listed value, between lo and
 * hi, while cards count each listed value over the entire sequence. For each shift from 0 to width
 * - 1 the sequence is cut into consecutive runs, and one distribute constraint counts the
 * variables outside the list in every run together with the shared cards. Level 3 also links runs
 * that differ by moving one variable on, through demons on the difference of their counts. Runs
 * must be built before the level is installed, as the links read them.
 */
#include "zovp/constraints/cardinality/sequence.h"

#include <algorithm>
#include <memory>
#include <ostream>

#include "zovp/constraints/arith/abstraction.h"
#include "zovp/constraints/cardinality/distribute.h"
#include "zovp/kernel/cp_exceptions.h"
#include "zovp/kernel/manager.h"
#include "zovp/vars/int_handles.h"

namespace {

// What the demons linking two runs shifted by one see: diff = count(A) - count(B); first is A's
// first variable with A's abstract value a, last is B's last variable with B's abstract value b.
struct ZovSequenceLink {
  // The runs share all variables but first and last, so diff is 1 if first takes a, minus 1 if
  // last takes b. Its sign therefore tells which end is abstracted.
  ZovKSRIntVarI* diff;
  ZovKSRIntVarI* first;
  std::int64_t a;
  ZovKSRIntVarI* last;
  std::int64_t b;
};

bool lacks(const ZovKSRIntVarI* x, std::int64_t v) { return !x->isInDomain(v); }

// With diff = 0, whether first is abstracted decides whether last is.
void followFirst(const ZovSequenceLink& l) {
  if (lacks(l.first, l.a))
    l.last->removeValue(l.b);
  else if (l.first->isFixed())
    l.last->setValue(l.b);
}

void followLast(const ZovSequenceLink& l) {
  if (lacks(l.last, l.b))
    l.first->removeValue(l.a);
  else if (l.last->isFixed())
    l.first->setValue(l.a);
}

void ruleAlphaAB(const ZovSequenceLink& l) {
  // At -1 only last is abstracted, at 1 only first. The range set in link() leaves 0 as the
  // remaining case, where the two ends must agree, so each one informs the other.
  switch (l.diff->getValue()) {
    case -1:
      l.first->removeValue(l.a);
      l.last->setValue(l.b);
      break;
    case 1:
      l.first->setValue(l.a);
      l.last->removeValue(l.b);
      break;
    default:
      followFirst(l);
      followLast(l);
  }
}

void ruleAlphaA(const ZovSequenceLink& l) {
  // Used where B only gains last: diff is -1 if last is abstracted and 0 otherwise.
  if (l.diff->getValue() == -1)
    l.last->setValue(l.b);
  else
    l.last->removeValue(l.b);
}

void ruleAlphaB(const ZovSequenceLink& l) {
  // Used where B only loses first: diff is 1 if first is abstracted and 0 otherwise.
  if (l.diff->getValue() == 1)
    l.first->setValue(l.a);
  else
    l.first->removeValue(l.a);
}

void ruleVarFX(const ZovSequenceLink& l) {
  // If first cannot be abstracted, diff is 0 or -1; if it surely is, diff is 0 or 1.
  if (lacks(l.first, l.a))
    l.diff->removeValue(1);
  else if (l.first->isFixed())
    l.diff->removeValue(-1);
  // The rule on diff runs when diff becomes fixed, possibly before first is decided. Later changes
  // of first must then be carried over to last from here.
  if (l.diff->isFixed() && l.diff->getValue() == 0) followFirst(l);
}

void ruleVarLY(const ZovSequenceLink& l) {
  if (lacks(l.last, l.b))
    l.diff->removeValue(-1);
  else if (l.last->isFixed())
    l.diff->removeValue(1);
  if (l.diff->isFixed() && l.diff->getValue() == 0) followLast(l);
}

// The variable watched is first, its abstract value a.
void ruleVar(const ZovSequenceLink& l) {
  // Serves both one-sided links: their range holds 0 and a single other value, so removing 0
  // settles diff at -1 or 1 as the case may be.
  if (lacks(l.first, l.a))
    l.diff->setValue(0);
  else if (l.first->isFixed())
    l.diff->removeValue(0);
}

template <void (*Rule)(const ZovSequenceLink&)>
class ZovSequenceLinkDemonT final : public ZovKSRDemonI {
public:
  ZovSequenceLinkDemonT(ZovKSRConstraintI* owner, const ZovSequenceLink& link, const char* text)
      : ZovKSRDemonI(owner->getManager(), owner), link_(link), text_(text) {}
  void propagate() override { Rule(link_); }
  void display(std::ostream& os) const override { os << (getName() ? getName() : text_); }

private:
  // Held by value, because link() builds the link as a local variable that is gone when the demon
  // runs.
  ZovSequenceLink link_;
  const char* text_;
};

template <void (*Rule)(const ZovSequenceLink&)>
ZovKSRDemonI* makeLinkDemon(ZovKSRConstraintI* owner, const ZovSequenceLink& link, const char* text) {
  return owner->getManager()->make<ZovSequenceLinkDemonT<Rule>>(owner, link, text);
}

}  // namespace

ZovKSRIntVarArray ZovKSRExtractVars(ZovKSRIntVarArray vars, std::int64_t start, std::int64_t count) {
  if (start < 0) throw ZovCPExceptions::WrongUsage(-1, "Bad index when extracting an ZovIntVarArray");
  if (count < 0 || start + count > vars.getSize())
    throw ZovCPExceptions::WrongUsage(-1, "Bad index/size when extracting an ZovIntVarArray");
  ZovKSRIntVarArray part(vars.getManager(), count);
  std::copy(vars.begin() + start, vars.begin() + start + count, part.begin());
  return part;
}

ZovKSRSequenceConstraintI::ZovKSRSequenceConstraintI(std::int64_t lo, std::int64_t hi, std::int64_t width,
                                                     ZovKSRIntVarArray vars, ZovKSRIntArray values,
                                                     ZovKSRIntVarArray cards)
    : ZovKSRConstraintWithFilterI(vars.getManager(), SequenceKind),
      lo_(lo),
      hi_(hi),
      width_(width),
      vars_(vars),
      values_(values),
      cards_(cards),
      chunks_(nullptr) {}

ZovKSRSequenceConstraintI::Chunk ZovKSRSequenceConstraintI::makeChunk(std::int64_t start, std::int64_t length,
                                                                      std::int64_t value, std::int64_t countMin) {
  Chunk c;
  c.vars = ZovKSRMakeAbstractVars(ZovKSRExtractVars(vars_, start, length), values_, value);
  // The count covers variables outside the list, so the limits are reversed: width 5 with 1 to 3
  // listed values means 2 to 4 others. A shorter run lies within a window when the sequence is
  // that long, so width - lo still holds as its upper limit.
  c.count = ZovKSRIntVar(manager_, countMin, width_ - lo_).getImpl();
  c.value = value;
  c.start = start;
  c.length = length;
  return c;
}

void ZovKSRSequenceConstraintI::buildPhase(std::int64_t p, std::int64_t top) {
  std::int64_t n = vars_.getSize(), w = width_;
  Chunk* chunks = chunks_[p];
  std::int64_t k = 0;
  // Shift p opens with a short run [0, p). For 10 variables, width 4 and p = 1, the runs are
  // [0,1), [1,5), [5,9) and [9,10). A sequence shorter than p cannot be cut this way and throws.
  if (p > 0) {
    if (n < p) throw ZovCPExceptions::WrongUsage(-1, "Bad index/size when extracting an ZovIntVarArray");
    chunks[k] = makeChunk(0, p, top + 1 + k, std::max<std::int64_t>(0, p - hi_));
    ++k;
  }
  for (std::int64_t f = 0; f < (n - p) / w; ++f, ++k) chunks[k] = makeChunk(p + w * f, w, top + 1 + k, w - hi_);
  std::int64_t r = (n - p) % w;
  if (r != 0) {
    // At most hi of these r variables can be listed, so at least r - hi are not; the limit is held
    // at 0 when r is below hi.
    chunks[k] = makeChunk(n - r, r, top + 1 + k, std::max<std::int64_t>(0, r - hi_));
    ++k;
  }
  // One distribute per shift over the n abstracted variables: the runs' counts, then the list's.
  std::int64_t m = values_.getSize();
  ZovKSRIntVarArray abstracted(manager_, n);
  ZovKSRIntVarArray counts(manager_, k + m);
  ZovKSRIntArray countedValues(manager_, k + m, std::int64_t{0});
  std::int64_t position = 0;
  for (std::int64_t i = 0; i < k; ++i) {
    // The runs of one shift cover each variable exactly once and in order, so position ends at n.
    // The cards are the same variables for every shift, which lets the shifts pass on what they
    // learn.
    for (ZovKSRIntExpI* y : chunks[i].vars) abstracted[position++] = y;
    counts[i] = chunks[i].count;
    countedValues[i] = chunks[i].value;
  }
  for (std::int64_t j = 0; j < m; ++j) {
    counts[k + j] = cards_[j];
    countedValues[k + j] = values_[j];
  }
  if (k + m == 0) return;
  addFilterConstraint(static_cast<ZovKSRConstraintWithFilterI*>(
      ZovKSRDistribute(counts, countedValues, abstracted, getInferenceLevel())));
}

void ZovKSRSequenceConstraintI::post() {
  std::int64_t level = getInferenceLevel();
  if (level < 0 || level > 3) throw ZovCPExceptions::WrongUsage(-1, "Bad inference level on constraint");
  std::int64_t n = vars_.getSize(), w = width_;
  chunkCounts_ = ZovKSRIntArray(manager_, w, std::int64_t{0});
  chunks_ = static_cast<Chunk**>(manager_->alloc(static_cast<std::uint64_t>(w) * sizeof(Chunk*)));
  for (std::int64_t p = 0; p < w; ++p) {
    // Must match the number of runs buildPhase() writes: full runs, the leading one for p > 0, and
    // a remainder if any.
    std::int64_t count = (n - p) / w + (p > 0 ? 1 : 0) + ((n - p) % w != 0 ? 1 : 0);
    chunkCounts_[p] = count;
    chunks_[p] = static_cast<Chunk*>(manager_->alloc(static_cast<std::uint64_t>(count) * sizeof(Chunk)));
    // The memory is raw, so each Chunk is constructed here before buildPhase() assigns to it.
    std::uninitialized_fill(chunks_[p], chunks_[p] + count, Chunk{ZovKSRIntVarArray(), nullptr, 0, 0, 0});
  }
  // Abstract values start above every variable's maximum and every listed value, so they cannot
  // collide with a real one. Each run of a shift gets its own, letting one constraint count the
  // runs separately.
  std::int64_t top = INT64_MIN / 2;
  for (ZovKSRIntExpI* x : vars_) top = std::max(top, x->getMax());
  for (std::int64_t v : values_) top = std::max(top, v);
  for (std::int64_t p = 0; p < w; ++p) buildPhase(p, top);
  installInferenceLevel();
}

bool ZovKSRSequenceConstraintI::useInferenceLevel(std::int32_t level) {
  if (level < 0 || level > 3) return false;
  if (level == 3) {
    setSubConstraintLevels(3);
    linkWindows();
  }
  return true;
}

void ZovKSRSequenceConstraintI::linkWindows() {
  std::int64_t w = width_;
  if (w < 2) return;
  // Run i of shift 0 starts at i * width, and its successor is run i + 1 of shift 1, because index
  // 0 there is the leading run. For later shifts the indices agree, and the last shift wraps round
  // to shift 0. The number of runs does not grow from shift 1 on, so the count of p + 1 is valid
  // for both sides.
  for (std::int64_t i = 0; i + 1 < chunkCounts_[1]; ++i) link(chunks_[0][i], chunks_[1][i + 1]);
  for (std::int64_t p = 1; p + 1 < w; ++p)
    for (std::int64_t j = 0; j < chunkCounts_[p + 1]; ++j) link(chunks_[p][j], chunks_[p + 1][j]);
  for (std::int64_t i = 0; i < chunkCounts_[0]; ++i) link(chunks_[w - 1][i], chunks_[0][i]);
}

// Links A and B when B is A moved on by one variable: same length, or A the leading run [0, p)
// and B [0, p + 1), or A a run [s, n) and B the remainder [s + 1, n). Runs of equal length that
// cover the same variables (a sequence one shorter than the width) are not such a pair.
void ZovKSRSequenceConstraintI::link(const Chunk& a, const Chunk& b) {
  enum { None, Leading, Shifted, Trailing } kind = None;
  if (b.length == a.length + 1 && b.start == a.start)
    kind = Leading;
  else if (a.length == b.length && b.start == a.start + 1)
    kind = Shifted;
  else if (a.length == b.length + 1 && b.start == a.start + 1)
    kind = Trailing;
  if (kind == None) return;
  ZovKSRIntVarI* diff = ZovKSRIntExp::minus(a.count, b.count)->getIntVar();
  ZovSequenceLink l{diff, a.vars[0]->getIntVar(), a.value, b.vars[b.length - 1]->getIntVar(), b.value};
  if (kind == Leading) {
    diff->setRange(-1, 0);
    diff->whenValue(makeLinkDemon<ruleAlphaA>(this, l, "ZovKSRSequenceConstraintIAlphaAPropagation"));
    // Here the variable to watch is last, so it takes the place of first. The null pointer is not
    // touched, since ruleVar() reads only diff, first and a.
    ZovSequenceLink watched{diff, l.last, l.b, nullptr, 0};
    l.last->whenDomain(makeLinkDemon<ruleVar>(this, watched, "ZovKSRSequenceConstraintIVarPropagation"));
  } else if (kind == Shifted) {
    diff->setRange(-1, 1);
    diff->whenValue(makeLinkDemon<ruleAlphaAB>(this, l, "ZovKSRSequenceConstraintIAlphaABPropagation"));
    l.first->whenDomain(makeLinkDemon<ruleVarFX>(this, l, "ZovKSRSequenceConstraintIVarFXPropagation"));
    l.last->whenDomain(makeLinkDemon<ruleVarLY>(this, l, "ZovKSRSequenceConstraintIVarLYPropagation"));
  } else {
    diff->setRange(0, 1);
    diff->whenValue(makeLinkDemon<ruleAlphaB>(this, l, "ZovKSRSequenceConstraintIAlphaBPropagation"));
    l.first->whenDomain(makeLinkDemon<ruleVar>(this, l, "ZovKSRSequenceConstraintIVarPropagation"));
  }
}

ZovKSRConstraintI* ZovKSRMakeSequence(std::int64_t lo, std::int64_t hi, std::int64_t width, ZovKSRIntVarArray vars,
                                      ZovKSRIntArray values, ZovKSRIntVarArray cards, std::int64_t level) {
  // The width is a divisor and the number of shifts, so zero or less is rejected before anything
  // is built.
  if (width <= 0) throw ZovCPExceptions::WrongUsage(-1, "Bad window width on ZovSequence");
  ZovManagerI* m = vars.getManager();
  if (cards.getSize() != values.getSize())
    m->getErrorReporter()->reportInt(5, "ZovSequence", "bad array size", cards.getSize());
  auto* c = m->make<ZovKSRSequenceConstraintI>(lo, hi, width, vars, values, cards);
  c->setInferenceLevel(level);
  return c;
}

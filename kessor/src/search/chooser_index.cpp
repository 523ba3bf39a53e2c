#include "zovp/search/chooser_index.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "zovp/kernel/manager.h"
#include "zovp/search/choosers.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr double chooserIndexInfinity = std::numeric_limits<double>::infinity();

// Tells the index that its variable's domain changed; the variable's index rides in the demon's
// data word. The demons of one index are one array after a word that holds the index, the demon
// of variable i at place i, so that a demon finds its owner without a field of its own.
class ScoreDemonI final : public ZovKSRDemonI {
public:
  ScoreDemonI(ZovManagerI* m, std::int64_t index)
      : ZovKSRDemonI(m, reinterpret_cast<void*>(static_cast<std::intptr_t>(index))) {}
  void propagate() override {
    const auto index = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(getData()));
    const void* array = this - index;
    ZovChooserScoreIndexI* owner;
    std::memcpy(&owner, static_cast<const char*>(array) - sizeof owner, sizeof owner);
    owner->touched(index);
  }
};
static_assert(sizeof(ScoreDemonI) == 5 * sizeof(void*));
}  // namespace

ZovChooserScoreIndexI::ZovChooserScoreIndexI(KivCPI* solver, ZovIntVarPtrArray vars, Score score,
                                             std::int64_t parameter, bool range, bool binary, bool minimize,
                                             double number, std::int32_t kind, FixedListener listener, void* context)
    : ZovKSRConstraintI(solver->getManager()),
      solver_(solver),
      vars_(vars),
      n_(ZovArraySize(vars)),
      blocks_((n_ + Block - 1) / Block),
      width_(1),
      score_(score),
      parameter_(parameter),
      range_(range),
      binary_(binary),
      minimize_(minimize),
      number_(number),
      kind_(kind),
      listener_(listener),
      context_(context),
      markedCount_(0) {
  while (width_ < blocks_) width_ *= 2;
  ZovManagerI* m = solver->getManager();
  const auto nodes = static_cast<std::uint64_t>(2 * width_);
  low_ = static_cast<double*>(m->alloc(sizeof(double) * nodes));
  high_ = static_cast<double*>(m->alloc(sizeof(double) * nodes));
  std::fill(low_, low_ + 2 * width_, chooserIndexInfinity);
  std::fill(high_, high_ + 2 * width_, -chooserIndexInfinity);
  // Nodes firstCached() to 2 width - 1 (the root too when width is small), none scored yet: stamps
  // that no fail stamp equals before the posting scores every block.
  const std::int64_t cached = 2 * width_ - firstCached();
  scoredAt_ = static_cast<std::uint64_t*>(m->alloc(sizeof(std::uint64_t) * static_cast<std::uint64_t>(cached)));
  std::fill(scoredAt_, scoredAt_ + cached, ~std::uint64_t{0});
  marked_ = static_cast<std::int64_t*>(m->alloc(sizeof(std::int64_t) * static_cast<std::uint64_t>(blocks_ + 1)));
  isMarked_ = static_cast<unsigned char*>(m->alloc(static_cast<std::uint64_t>(blocks_ + 1)));
  std::memset(isMarked_, 0, static_cast<std::size_t>(blocks_ + 1));
  if (binary_) {
    // A count for every leaf, the empty ones past the last block included.
    open_ = static_cast<std::int32_t*>(m->alloc(sizeof(std::int32_t) * static_cast<std::uint64_t>(width_)));
    std::fill(open_, open_ + width_, 0);
  }
}

double ZovChooserScoreIndexI::leafScore(std::int64_t index) const {
  ZovKSRIntVarI* x = vars_[index];
  if (x->isFixed()) return chooserIndexInfinity;
  const double s = score_(solver_, x, parameter_);
  return minimize_ ? s : -s;
}

void ZovChooserScoreIndexI::post() {
  ZovManagerI* m = getManager();
  ScoreDemonI* demons = nullptr;
  if (n_ > 0) {
    char* block = static_cast<char*>(m->alloc(sizeof(void*) + static_cast<std::uint64_t>(n_) * sizeof(ScoreDemonI)));
    ZovChooserScoreIndexI* self = this;
    std::memcpy(block, &self, sizeof self);
    demons = reinterpret_cast<ScoreDemonI*>(block + sizeof(void*));
  }
  for (std::int64_t i = 0; i < n_; ++i) {
    ZovKSRIntVarI* x = vars_[i];
    if (x->isFixed()) {
      listener_(context_, i);
      continue;
    }
    ZovKSRDemonI* d = new (demons + i) ScoreDemonI(m, i);
    if (range_)
      x->whenRange(d);
    else
      x->whenDomain(d);
  }
  for (std::int64_t b = 0; b < blocks_; ++b) {
    isMarked_[b] = 1;
    marked_[markedCount_++] = b;
  }
  refresh();
}

void ZovChooserScoreIndexI::touched(std::int64_t index) {
  const std::int64_t b = index / Block;
  if (vars_[index]->isFixed()) {
    listener_(context_, index);
    // A 0-1 variable's one event fixes it; a leaf scored at an earlier stamp is counted again.
    if (binary_ && scoredAt_[width_ + b - firstCached()] == getManager()->getFailStamp()) --open_[b];
  }
  if (isMarked_[b]) return;
  isMarked_[b] = 1;
  marked_[markedCount_++] = b;
}

void ZovChooserScoreIndexI::scoreCached(std::int64_t k) {
  double lo = chooserIndexInfinity, hi = -chooserIndexInfinity;
  if (k >= width_ && binary_) {
    // Every unfixed 0-1 variable scores the same: the leaf needs their number alone.
    const std::int64_t b = k - width_;
    if (scoredAt_[k - firstCached()] != getManager()->getFailStamp()) {
      std::int32_t open = 0;
      for (std::int64_t i = b * Block, end = std::min(n_, i + Block); i < end; ++i) {
        if (vars_[i]->isFixed()) continue;
        if (open++ == 0) openScore_ = leafScore(i);
      }
      open_[b] = open;
    }
    if (open_[b] > 0) lo = hi = openScore_;
  } else if (k >= width_) {
    for (std::int64_t i = (k - width_) * Block, end = std::min(n_, i + Block); i < end; ++i) {
      const double s = leafScore(i);
      if (s == chooserIndexInfinity) continue;
      lo = std::min(lo, s);
      hi = std::max(hi, s);
    }
  } else {
    validate(2 * k);
    validate(2 * k + 1);
    lo = std::min(low_[2 * k], low_[2 * k + 1]);
    hi = std::max(high_[2 * k], high_[2 * k + 1]);
  }
  low_[k] = lo;
  high_[k] = hi;
  scoredAt_[k - firstCached()] = getManager()->getFailStamp();
}

void ZovChooserScoreIndexI::validate(std::int64_t k) {
  if (isCached(k) && scoredAt_[k - firstCached()] != getManager()->getFailStamp()) scoreCached(k);
}

void ZovChooserScoreIndexI::scoreBlock(std::int64_t b) {
  // The block and its parents of the lowest levels are scored from the variables and the
  // siblings; above them a node that keeps its scores ends the walk.
  std::int64_t k = width_ + b;
  for (; k >= 1 && isCached(k); k /= 2) scoreCached(k);
  ZovManagerI* m = getManager();
  for (; k >= 1; k /= 2) {
    validate(2 * k);
    validate(2 * k + 1);
    const double lo = std::min(low_[2 * k], low_[2 * k + 1]);
    const double hi = std::max(high_[2 * k], high_[2 * k + 1]);
    const bool low = low_[k] != lo, high = high_[k] != hi;
    if (!low && !high) return;
    if (low) m->setReversible(low_[k], lo);
    if (high) m->setReversible(high_[k], hi);
  }
}

void ZovChooserScoreIndexI::refresh() {
  for (std::int64_t j = 0; j < markedCount_; ++j) {
    const std::int64_t b = marked_[j];
    isMarked_[b] = 0;
    scoreBlock(b);
  }
  markedCount_ = 0;
}

double ZovChooserScoreIndexI::threshold() const {
  const double b = low_[1];
  if (kind_ == ZovRelativeTolerance) return b > 0 ? (1 + number_) * b : (1 - number_) * b;
  return b + number_;
}

void ZovChooserScoreIndexI::collect(std::int64_t k, double t, std::int64_t* out, std::int64_t& count,
                                    std::int64_t limit) {
  if (count > limit) return;
  validate(k);
  if (!(low_[k] <= t)) return;
  if (k < width_) {
    collect(2 * k, t, out, count, limit);
    collect(2 * k + 1, t, out, count, limit);
    return;
  }
  for (std::int64_t i = (k - width_) * Block, end = std::min(n_, i + Block); i < end && count <= limit; ++i)
    if (leafScore(i) <= t) out[count++] = i;
}

std::int64_t ZovChooserScoreIndexI::kept(std::int64_t* out, std::int64_t limit) {
  refresh();
  validate(1);
  if (low_[1] == chooserIndexInfinity) return 0;
  std::int64_t count = 0;
  collect(1, threshold(), out, count, limit);
  return count;
}

bool ZovChooserScoreIndexI::keepsAll() {
  refresh();
  validate(1);
  return low_[1] != chooserIndexInfinity && high_[1] <= threshold();
}

#include "zovp/search/chooser_index.h"

#include <algorithm>
#include <limits>

#include "zovp/kernel/manager.h"
#include "zovp/search/choosers.h"
#include "zovp/solver/solver.h"
#include "zovp/vars/int_var.h"

namespace {
constexpr double Fixed = std::numeric_limits<double>::infinity();

// Tells the index that its variable's domain changed; the variable's index rides in the demon's
// data word.
class ScoreDemonI final : public ZovKSRDemonI {
public:
  ScoreDemonI(ZovManagerI* m, ZovChooserScoreIndexI* owner, std::int64_t index)
      : ZovKSRDemonI(m, reinterpret_cast<void*>(static_cast<std::intptr_t>(index))), owner_(owner) {}
  void propagate() override { owner_->update(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(getData()))); }

private:
  ZovChooserScoreIndexI* owner_;
};
}  // namespace

ZovChooserScoreIndexI::ZovChooserScoreIndexI(KivCPI* solver, ZovIntVarPtrArray vars, Score score,
                                             std::int64_t parameter, bool range, bool minimize, double number,
                                             std::int32_t kind, FixedListener listener, void* context)
    : ZovKSRConstraintI(solver->getManager()),
      solver_(solver),
      vars_(vars),
      n_(ZovArraySize(vars)),
      width_(1),
      score_(score),
      parameter_(parameter),
      range_(range),
      minimize_(minimize),
      number_(number),
      kind_(kind),
      listener_(listener),
      context_(context) {
  while (width_ < n_) width_ *= 2;
  tree_ = static_cast<double*>(solver->getManager()->alloc(sizeof(double) * static_cast<std::uint64_t>(3 * width_)));
  std::fill(tree_, tree_ + 2 * width_, Fixed);
  top_ = tree_ + 2 * width_;
  std::fill(top_, top_ + width_, -Fixed);
}

double ZovChooserScoreIndexI::largest(std::int64_t k) const {
  if (k < width_) return top_[k];
  return tree_[k] == Fixed ? -Fixed : tree_[k];
}

double ZovChooserScoreIndexI::leafScore(std::int64_t index) const {
  ZovKSRIntVarI* x = vars_[index];
  if (x->isFixed()) return Fixed;
  const double s = score_(solver_, x, parameter_);
  return minimize_ ? s : -s;
}

void ZovChooserScoreIndexI::post() {
  ZovManagerI* m = getManager();
  for (std::int64_t i = 0; i < n_; ++i) {
    ZovKSRIntVarI* x = vars_[i];
    if (x->isFixed()) {
      listener_(context_, i);
    } else {
      ZovKSRDemonI* d = m->make<ScoreDemonI>(m, this, i);
      if (range_)
        x->whenRange(d);
      else
        x->whenDomain(d);
    }
    m->setReversible(tree_[width_ + i], leafScore(i));
  }
  for (std::int64_t k = width_ - 1; k >= 1; --k) {
    m->setReversible(tree_[k], std::min(tree_[2 * k], tree_[2 * k + 1]));
    m->setReversible(top_[k], std::max(largest(2 * k), largest(2 * k + 1)));
  }
}

void ZovChooserScoreIndexI::update(std::int64_t index) {
  ZovManagerI* m = getManager();
  std::int64_t k = width_ + index;
  const double s = leafScore(index);
  if (s == Fixed) listener_(context_, index);
  if (tree_[k] == s) return;
  m->setReversible(tree_[k], s);
  bool low = true, high = true;
  for (k /= 2; k >= 1 && (low || high); k /= 2) {
    const double v = std::min(tree_[2 * k], tree_[2 * k + 1]);
    const double w = std::max(largest(2 * k), largest(2 * k + 1));
    low = tree_[k] != v;
    high = top_[k] != w;
    if (low) m->setReversible(tree_[k], v);
    if (high) m->setReversible(top_[k], w);
  }
}

void ZovChooserScoreIndexI::collect(std::int64_t k, double t, std::int64_t* out, std::int64_t& count,
                                    std::int64_t limit) const {
  if (count > limit || !(tree_[k] <= t)) return;
  if (k >= width_) {
    out[count++] = k - width_;
    return;
  }
  collect(2 * k, t, out, count, limit);
  collect(2 * k + 1, t, out, count, limit);
}

double ZovChooserScoreIndexI::threshold() const {
  const double b = tree_[1];
  if (kind_ == ZovRelativeTolerance) return b > 0 ? (1 + number_) * b : (1 - number_) * b;
  return b + number_;
}

std::int64_t ZovChooserScoreIndexI::kept(std::int64_t* out, std::int64_t limit) const {
  if (tree_[1] == Fixed) return 0;
  std::int64_t count = 0;
  collect(1, threshold(), out, count, limit);
  return count;
}

bool ZovChooserScoreIndexI::keepsAll() const { return tree_[1] != Fixed && top_[1] <= threshold(); }

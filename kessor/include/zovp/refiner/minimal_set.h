// Minimal-set algorithms of the conflict refiner: each reduces a list of candidate elements that,
// together with a background set, forms a conflict, to the candidates that are necessary. They see
// element indices only and ask a subset checker whether a set is a conflict; the four variants
// differ in the order of their probes and so in the number of checks.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class ZovMinimalSetAlgo {
public:
  using Indices = std::vector<std::int64_t>;

  // Tells whether a set of element indices is a conflict. A limit or an abort sets the stop flag,
  // which every algorithm reads after each probe.
  class SubsetChecker {
  public:
    virtual ~SubsetChecker() = default;
    virtual bool isConflict(const Indices& subset) = 0;

    std::int64_t stop = 0;
  };

  virtual ~ZovMinimalSetAlgo() = default;

  // Appends the candidates of U found necessary to B, so that B ends a conflict in which every
  // appended element is needed given the others; B ∪ U must be a conflict and B alone not. When
  // the checker stops the run, the undecided candidates are appended to R. Returns the checks made.
  virtual std::int64_t run(Indices& candidates, SubsetChecker& checker, Indices& background, Indices& rest) = 0;

  std::int64_t getChecks() const { return checks_; }

protected:
  void begin(Indices& candidates, SubsetChecker& checker);
  // One check of B followed by u(k) ... u(n-1); true when that set is not a conflict.
  bool isSuffixFeasible(const Indices& background, std::int64_t k);
  bool isStopped() const { return checker_->stop != 0; }

  Indices* candidates_ = nullptr;
  SubsetChecker* checker_ = nullptr;
  std::int64_t n_ = 0;
  std::int64_t checks_ = 0;

private:
  Indices probe_;
};

// Dichotomy on prefixes of the reversed candidate list.
class ZovMinimalSetAlgoD : public ZovMinimalSetAlgo {
public:
  std::int64_t run(Indices& candidates, SubsetChecker& checker, Indices& background, Indices& rest) override;

private:
  // The smallest l such that B ∪ {w0 ... wl} is a conflict (the whole of W is one).
  std::int64_t findShortestPrefix(const Indices& background, const Indices& remaining);
};

// Transition search on suffixes, shared by AD, SAAD and LSAAD: the largest t from the current start
// such that B ∪ {u(t) ...} is a conflict and B ∪ {u(t+1) ...} is not makes u(t) necessary.
class ZovMinimalSetAlgoTransitions : public ZovMinimalSetAlgo {
public:
  std::int64_t run(Indices& candidates, SubsetChecker& checker, Indices& background, Indices& rest) override;

  // Explicit background checks still allowed (LSAAD only).
  std::int64_t getBudget() const { return budget_; }

protected:
  // adaptive: the step carries over from one transition to the next (the mean gap so far);
  // limited: the background is checked only floor(log2 n) + 1 times.
  ZovMinimalSetAlgoTransitions(bool adaptive, bool limited) : adaptive_(adaptive), limited_(limited) {}

private:
  bool adaptive_;
  bool limited_;
  std::int64_t budget_ = 0;
};

// Acceleration and dichotomy, the step reset to 1 after each transition.
class ZovMinimalSetAlgoAD : public ZovMinimalSetAlgoTransitions {
public:
  ZovMinimalSetAlgoAD() : ZovMinimalSetAlgoTransitions(false, false) {}
};

// Self-adaptive acceleration and dichotomy.
class ZovMinimalSetAlgoSAAD : public ZovMinimalSetAlgoTransitions {
public:
  ZovMinimalSetAlgoSAAD() : ZovMinimalSetAlgoTransitions(true, false) {}
};

// Self-adaptive acceleration and dichotomy with a logarithmic budget of background checks.
class ZovMinimalSetAlgoLSAAD : public ZovMinimalSetAlgoTransitions {
public:
  ZovMinimalSetAlgoLSAAD() : ZovMinimalSetAlgoTransitions(true, true) {}
};

// The algorithm of a value of the algorithm parameter: 0 D, 1 AD, 2 SAAD, 3 LSAAD; null otherwise.
std::unique_ptr<ZovMinimalSetAlgo> ZovMakeMinimalSetAlgo(std::int64_t kind);

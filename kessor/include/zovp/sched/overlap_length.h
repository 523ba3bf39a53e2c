// The length of the overlap of an interval variable with another interval variable or with a fixed
// range [start, end), and a value taken when one of the two is absent. The expression stores no
// domain: its bounds come from the intervals and narrowing it narrows their bounds and presence.
// When both are present the overlap is the smallest of four terms clipped at 0: the first length,
// the second length, the second end minus the first start, the first end minus the second start;
// the expression records which terms can still be the smallest (its cases).
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/vars/int_var.h"

class ZovKSRDemonI;
class ZovsIntervalVarI;
class ZovsTimeNetArcI;

// The cause code of the overlap expressions.
inline constexpr std::int32_t ZovsOverlapOrigin = 16;

class ZovsOverlapLengthExpI final : public ZovRealIntExpI {
public:
  enum Flags : std::uint64_t {
    SecondInterval = 0x1,
    BothPresent = 0x4,
    NoOverlap = 0x10,
    AbsentValued = 0x20,
    SecondImpliesFirst = 0x40,
    FirstImpliesSecond = 0x80,
    Initialized = 0x100
  };
  ZovsOverlapLengthExpI(ZovsIntervalVarI* a, ZovsIntervalVarI* b, std::int64_t absentValue);
  ZovsOverlapLengthExpI(ZovsIntervalVarI* a, std::int64_t start, std::int64_t end, std::int64_t absentValue);

  bool isActive() const override { return true; }
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void whenEvent(ZovKSRDemonI* watcher) override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsOverlapLengthExpI>(); }

  std::uint64_t getFlags() const { return flags_; }
  ZovsIntervalVarI* getFirst() const { return a_; }
  ZovsIntervalVarI* getSecond() const { return b_; }
  std::int64_t getAbsentValue() const { return v_; }
  // The fixed window [start, end) when the second operand is not an interval.
  std::int64_t getWindowStart() const { return rangeStart_; }
  std::int64_t getWindowEnd() const { return rangeEnd_; }
  // The bounds of term i (0 to 3); the lower bound of another index is the largest value.
  std::int64_t termUpperBound(int i) const;
  std::int64_t termLowerBound(int i) const;
  std::int64_t upperBoundActive() const { return boundActive(true); }
  std::int64_t lowerBoundActive() const { return boundActive(false); }
  std::int64_t lowerBoundAll() const;
  bool isCaseActive(int i) const;
  // -1 several cases remain, -2 none, 0 to 3 the one remaining.
  std::int64_t getSelector() const { return cases_ ? cases_[4] : -2; }

  // The demons' entries: the presence knowledge, then the cases; the watcher is woken at once.
  void updateStatus(ZovKSRDemonI* watcher);
  void updateCases(ZovKSRDemonI* watcher);

private:
  std::int64_t sbMin() const;
  std::int64_t sbMax() const;
  std::int64_t ebMin() const;
  std::int64_t ebMax() const;
  std::int64_t lbMin() const;
  std::int64_t lbMax() const;
  bool anyAbsent() const;
  std::int64_t boundActive(bool upper) const;
  bool bothKnownPresent() const;
  void makeCases();
  void setFlags(std::uint64_t flags);
  void setCase(int k, std::int64_t value);
  void removeCase(int i);
  void removeOthers(int keep);
  void setToAbsentValue(std::int64_t lo, std::int64_t hi);
  void forcePresent();
  void propagateMin(std::int64_t l, bool i40, bool i80);
  void propagateMax(std::int64_t u, bool i40, bool i80);
  bool filterCases(std::int64_t lo, std::int64_t hi, std::int64_t hiC, std::int64_t loC, std::int64_t& u);
  void bindLength(ZovsIntervalVarI* x, std::int64_t lo, std::int64_t hi);
  // An overlap of at least l makes each interval end at least l after the other starts: the two
  // precedences go to the time network, so that it sees a cycle they close with other precedences.
  void linkToNetwork(std::int64_t l);

  ZovsIntervalVarI* a_;
  ZovsIntervalVarI* b_;
  std::int64_t rangeStart_ = 0;
  std::int64_t rangeEnd_ = 0;
  std::int64_t v_;
  std::uint64_t flags_ = 0;
  std::int64_t* cases_ = nullptr;
  // The precedences given to the time network (b's start to a's end, a's start to b's end) and
  // their common delay, the largest lower limit posted so far; both trailed.
  ZovsTimeNetArcI* arcs_[2] = {nullptr, nullptr};
  std::int64_t arcDelay_ = 0;
};

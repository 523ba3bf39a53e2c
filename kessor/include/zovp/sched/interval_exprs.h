// Integer expressions over an interval variable (its start, end, length, size or presence, and the
// residues of the first four modulo a constant) and the constraints that make it present or absent.
// None stores a domain: bounds are read from the interval each time, narrowings narrow the interval.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/constraint.h"
#include "zovp/vars/int_var.h"

class ZovsIntervalVarI;

// The cause code of the expressions of intervals.
inline constexpr std::int32_t ZovsExprOrigin = 13;
inline constexpr std::int32_t ZovsModuloOrigin = 37;

class ZovsIntervalVarIntExpI : public ZovRealIntExpI {
public:
  explicit ZovsIntervalVarIntExpI(ZovsIntervalVarI* interval);
  ZovsIntervalVarI* getInterval() const { return interval_; }
  bool isActive() const override { return true; }
  void whenEvent(ZovKSRDemonI* demon) override;

protected:
  // The name or "ZovIntExp", "[", the label, then the interval's name or display and "]".
  void displayWith(std::ostream& os, const char* label, const std::int64_t* absentValue) const;
  ZovsIntervalVarI* interval_;
};

// One attribute of the interval with its value when the interval is absent. Subscribed to, it marks
// the interval's times as read (ZovsNoteTimesRead), but by the link to its own domain variable:
// that variable's readers mark them instead, so that a variable only the objective reads leaves
// them unmarked.
template <int Kind>
class ZovsIntervalAttributeExpI final : public ZovsIntervalVarIntExpI, private ZovReadWatchI {
public:
  ZovsIntervalAttributeExpI(ZovsIntervalVarI* interval, std::int64_t absentValue)
      : ZovsIntervalVarIntExpI(interval), absentValue_(absentValue) {}
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsIntervalAttributeExpI>(); }
  void whenEvent(ZovKSRDemonI* demon) override;
  ZovReadWatchI* getVarReadWatch() override { return this; }
  std::int64_t getAbsentValue() const { return absentValue_; }

private:
  void noteRead(const ZovKSRIntVarI* var) override;
  std::int64_t absentValue_;
};
using ZovsStartExpI = ZovsIntervalAttributeExpI<0>;
using ZovsEndExpI = ZovsIntervalAttributeExpI<1>;
using ZovsLengthExpI = ZovsIntervalAttributeExpI<2>;
using ZovsSizeExpI = ZovsIntervalAttributeExpI<3>;

// Presence as 0/1.
class ZovsExecutionStatusExpI final : public ZovsIntervalVarIntExpI {
public:
  explicit ZovsExecutionStatusExpI(ZovsIntervalVarI* interval) : ZovsIntervalVarIntExpI(interval) {}
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsExecutionStatusExpI>(); }
};

// The attribute of kind 0 (start) to 3 (size) taken modulo a positive constant.
template <int Kind>
class ZovsIntervalModuloExprI final : public ZovRealIntExpI {
public:
  ZovsIntervalModuloExprI(ZovsIntervalVarI* interval, std::int64_t modulus, std::int64_t absentValue);
  bool isActive() const override { return true; }
  std::int64_t getMin() const override;
  std::int64_t getMax() const override;
  void setRange(std::int64_t lo, std::int64_t hi) override;
  void whenEvent(ZovKSRDemonI* demon) override;
  void display(std::ostream& os) const override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsIntervalModuloExprI>(); }

private:
  ZovsIntervalVarI* interval_;
  std::int64_t modulus_;
  std::int64_t absentValue_;
};

// The modulo expression of a kind (0 to 3) on the interval's manager heap; null for another kind.
ZovRealIntExpI* ZovsMakeIntervalModuloExpr(int kind, ZovsIntervalVarI* interval, std::int64_t modulus,
                                           std::int64_t absentValue);

// Makes the interval present (Present true) or absent when executed.
template <bool Present>
class ZovsExecutionConstraintI final : public ZovKSRConstraintI {
public:
  explicit ZovsExecutionConstraintI(ZovsIntervalVarI* interval);
  void propagate() override;
  void display(std::ostream& os) const override;
  void post() override {}
  void metaPostDemon(ZovKSRDemonI* demon) override;
  ZovKSRConstraintI* makeOpposite() override;
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<ZovsExecutionConstraintI>(); }
  // Its truth as a meta-constraint reads it: false once the interval has the other status.
  bool isFalse() const override;
  ZovsIntervalVarI* getInterval() const { return interval_; }

private:
  ZovsIntervalVarI* interval_;
};
using ZovsExecuteI = ZovsExecutionConstraintI<true>;
using ZovsNotExecuteI = ZovsExecutionConstraintI<false>;

// The expressions and constraints above on the interval's manager heap.
ZovsIntervalVarIntExpI* ZovsMakeIntervalAttributeExpr(int kind, ZovsIntervalVarI* interval, std::int64_t absentValue);
ZovsExecutionStatusExpI* ZovsMakeExecutionStatusExpr(ZovsIntervalVarI* interval);
ZovKSRConstraintI* ZovsMakeExecute(ZovsIntervalVarI* interval, bool present);

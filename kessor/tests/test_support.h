// Test-only engine objects: a small integer variable over at most 64 values, a reporter that throws,
// and goals that record what the search does.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zovp/kessor.h"

// A report turned into an exception, as the solver object's reporter does.
struct ReportedError : std::runtime_error {
  int code;
  ReportedError(int c, const std::string& what) : std::runtime_error(what), code(c) {}
};

class ThrowingReporter : public ZovKSRErrorReporter {
public:
  void raise(int code) override { throw ReportedError(code, "report " + std::to_string(code)); }
};

// Integer variable over [base, base + 63] with holes; the domain word is trailed once per choice
// point and changes wake the range demons through an event handler.
class TestIntVar : public ZovKSRIntVarI {
public:
  TestIntVar(ZovManagerI* m, std::int64_t lo, std::int64_t hi)
      : ZovKSRIntVarI(m), base_(lo), mask_(0), stamp_(0), handler_(m, this) {
    if (hi - lo >= 64) throw std::invalid_argument("at most 64 values");
    for (std::int64_t v = lo; v <= hi; ++v) mask_ |= bit(v);
    demons_.init();
  }
  std::int64_t getTypeInfo() const override { return ZovTypeIndexOf<TestIntVar>(); }
  bool isFixed() const override { return (mask_ & (mask_ - 1)) == 0; }
  std::int64_t getValue() const override { return getMin(); }
  std::int64_t getSize() const override { return __builtin_popcountll(mask_); }
  std::int64_t getMin() const override { return base_ + __builtin_ctzll(mask_); }
  std::int64_t getMax() const override { return base_ + 63 - __builtin_clzll(mask_); }
  bool isInDomain(std::int64_t v) const override { return v >= base_ && v < base_ + 64 && (mask_ & bit(v)); }
  void setValue(std::int64_t v) override { change(isInDomain(v) ? bit(v) : 0); }
  void setMin(std::int64_t v) override { setRange(v, ZovIntMax); }
  void setMax(std::int64_t v) override { setRange(-ZovIntMax, v); }
  void setRange(std::int64_t lo, std::int64_t hi) override {
    std::uint64_t keep = 0;
    for (std::int64_t v = std::max(lo, base_); v <= std::min(hi, base_ + 63); ++v) keep |= bit(v);
    change(mask_ & keep);
  }
  void removeValue(std::int64_t v) override {
    if (isInDomain(v)) change(mask_ & ~bit(v));
  }
  void whenRange(ZovKSRDemonI* d) override { demons_.add(manager_, d); }
  void whenValue(ZovKSRDemonI* d) override { demons_.add(manager_, d); }
  void display(std::ostream& os) const override {
    if (getName()) os << getName();
    os << "[" << getMin() << ".." << getMax() << "]";
  }

private:
  struct Handler : ZovKSREventHandlerI {
    Handler(ZovManagerI* m, TestIntVar* v) : ZovKSREventHandlerI(m, v), var(v) {}
    void process() override {
      state_ = Processing | Touched;
      var->dirty_ = false;
      std::int64_t stamp = manager_->getQueue()->getStamp();
      for (std::int64_t i = 0; i < var->demons_.size(); ++i)
        var->demons_.begin()[i]->runForEvent(pushStamp_, stamp, nullptr);
      state_ &= Touched;
      if (var->dirty_) push();
    }
    TestIntVar* var;
  };
  std::uint64_t bit(std::int64_t v) const { return std::uint64_t{1} << (v - base_); }
  void change(std::uint64_t mask) {
    if (mask == 0) manager_->fail();
    if (mask == mask_) return;
    manager_->saveIfStampChanged(&mask_, &stamp_);
    mask_ = mask;
    if (demons_.empty()) return;
    if (handler_.isProcessing())
      dirty_ = true;
    else
      handler_.push();
  }
  std::int64_t base_;
  std::uint64_t mask_;
  std::uint64_t stamp_;
  Handler handler_;
  ZovDemonList demons_;
  bool dirty_ = false;
};

// A goal running a function; the function returns the next goal.
class FunctionGoal : public ZovKSRGoalI {
public:
  FunctionGoal(ZovManagerI* m, ZovKSRGoalI* (*f)(ZovManagerI*, void*), void* data)
      : ZovKSRGoalI(m), f_(f), data_(data) {}
  ZovKSRGoalI* execute() override { return f_(manager_, data_); }

private:
  ZovKSRGoalI* (*f_)(ZovManagerI*, void*);
  void* data_;
};

inline ZovKSRGoalI* makeGoal(ZovManagerI* m, ZovKSRGoalI* (*f)(ZovManagerI*, void*), void* data = nullptr) {
  return m->make<FunctionGoal>(m, f, data);
}

// Full binary tree of the given depth: each leaf is a solution.
struct TreeGoal : ZovKSRGoalI {
  TreeGoal(ZovManagerI* m, int depth) : ZovKSRGoalI(m), depth(depth) {}
  ZovKSRGoalI* execute() override {
    if (depth == 0) return nullptr;
    return ZovOrWithLabel(manager_->make<TreeGoal>(manager_, depth - 1), manager_->make<TreeGoal>(manager_, depth - 1),
                          nullptr);
  }
  int depth;
};

// Counts the solutions of a goal.
inline std::int64_t countSolutions(ZovManagerI& m, ZovKSRGoalI* goal) {
  ZovKSRSearchI* s = m.startNewSearch(goal);
  std::int64_t n = 0;
  while (s->next()) ++n;
  s->end();
  return n;
}

// Test-only helpers of the multi-point framework: a counting allocator and scripted strategies.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "kiv/env.h"
#include "kiv/memory.h"
#include "kiv/random.h"
#include "zovp/multipoint/base/comparators.h"
#include "zovp/multipoint/base/shared_objects.h"

// An allocator over the general heap that counts its calls and the bytes it holds.
class MpCountingAlloc : public KivGenAlloc {
public:
  ~MpCountingAlloc() override = default;
  void* alloc(std::size_t size) override {
    ++allocs;
    held += static_cast<long long>(size);
    return std::malloc(size ? size : 1);
  }
  void free(void* p, std::size_t size) override {
    ++frees;
    held -= static_cast<long long>(size);
    std::free(p);
  }
  const char* intern(const char* text) override { return text; }
  const char* getClassName() const override { return "MpCountingAlloc"; }
  long long allocs = 0;
  long long frees = 0;
  long long held = 0;
};

// An evaluator of integers by a function, counting its computations.
class MpFunctionEvaluator : public KivKSREvaluatorI<long long> {
public:
  MpFunctionEvaluator(KivGenAlloc* m, std::function<double(long long)> f)
      : KivKSREvaluatorI<long long>(m), f_(std::move(f)) {}
  using KivKSREvaluatorI<long long>::compute;
  double compute(const long long& x, void*, KivKSRCacheSet*) const override {
    ++computed;
    order.push_back(x);
    return f_(x);
  }
  mutable int computed = 0;
  mutable std::vector<long long> order;

private:
  std::function<double(long long)> f_;
};

// A comparator answering a fixed result, recording its calls and its clearCache answer.
class MpScriptedComparator : public KivKSRComparatorI<long long> {
public:
  MpScriptedComparator(KivGenAlloc* m, int result, bool clears = false)
      : KivKSRComparatorI<long long>(m), result_(result), clears_(clears) {}
  using KivKSRComparatorI<long long>::compare;
  int compare(const long long&, const long long&, void*, KivKSRCacheSet*) const override {
    ++calls;
    return result_;
  }
  bool clearCache(KivKSRCacheSet*, const void*) const override {
    ++clearCalls;
    return clears_;
  }
  mutable int calls = 0;
  mutable int clearCalls = 0;

private:
  int result_;
  bool clears_;
};

// An environment ended with the test.
struct MpEnv {
  KivEnv env;
  MpEnv() = default;
  MpEnv(const MpEnv&) = delete;
  MpEnv& operator=(const MpEnv&) = delete;
  ~MpEnv() { env.end(); }
  KivGenAlloc* alloc() const { return env.getImpl()->getAllocator(); }
};

// The maker of shared objects of one solver.
struct MpSolverMaker : KivSharedObjectMakerI {
  explicit MpSolverMaker(KivCPI* solver) : solver(solver) {}
  KivCPI* getSolver() const override { return solver; }
  KivCPI* solver;
};

// A generator giving the scripted numbers in turn, counting its draws.
class MpScriptedGenerator : public KivRandomBaseI {
public:
  explicit MpScriptedGenerator(std::vector<double> values) : values_(std::move(values)) {}
  KivNum nextDouble() override { return values_.at(draws++); }
  std::size_t draws = 0;

private:
  std::vector<double> values_;
};

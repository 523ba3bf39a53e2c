// The scheduling no-goods a worker receives from the others, through hand-made shared blocks: the
// processor copies each into the receiving scheduler's list, newest first; a solver without a
// scheduler ignores them; messages left untaken go with the solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "extraction/qel/qel_model_support.h"
#include "zovp/convert/converter.h"
#include "zovp/parallel/parallel_search.h"
#include "zovp/parallel/sched_no_goods.h"
#include "zovp/sched/scheduler.h"

namespace {

// A shared block in the exchange format: owner, next, run count, worker, n, then three words each.
std::vector<std::int64_t> schedNoGoodBlock(std::int64_t run, std::int64_t worker, std::int64_t n) {
  std::vector<std::int64_t> block = {0x1234, 0x5678, run, worker, n};
  for (std::int64_t i = 0; i < 3 * n; ++i) block.push_back(100 * run + i);
  return block;
}

class SchedNoGoodMessages : public QelModelTest {
protected:
  ZovsSchedulerI* scheduler() {
    ZovLaCPConverter* converter = solver().getImpl()->getConverter();
    return converter ? converter->getScheduler() : nullptr;
  }
  static std::vector<std::int64_t> words(const std::int64_t* node) {
    return std::vector<std::int64_t>(node + 2, node + 5 + 3 * node[4]);
  }
};

TEST_F(SchedNoGoodMessages, CopiedNewestFirstAndTakenWhole) {
  extract("using CP;\ndvar interval a size 3;\ndvar interval b size 2;\nsubject to {\n  endBeforeStart(a, b);\n}\n");
  if (HasFatalFailure()) return;
  ZovsSchedulerI* s = scheduler();
  ASSERT_NE(s, nullptr);
  const ZovsNoGoodMessageProcessorI processor(solver().getImpl());
  std::vector<std::vector<std::int64_t>> sent = {schedNoGoodBlock(1, 2, 0), schedNoGoodBlock(2, 3, 2),
                                                 schedNoGoodBlock(3, 1, 1)};
  for (const auto& block : sent) processor.process(block.data());
  // The messages are copies: changing what was sent changes nothing.
  for (auto& block : sent) block[5 < block.size() ? 5 : 2] = -1;
  const std::vector<std::vector<std::int64_t>> expected = {
      {3, 1, 1, 300, 301, 302}, {2, 3, 2, 200, 201, 202, 203, 204, 205}, {1, 2, 0}};
  std::int64_t* list = s->takeNoGoodMessages();
  EXPECT_EQ(s->takeNoGoodMessages(), nullptr);
  std::size_t k = 0;
  for (std::int64_t* node = list; node; ++k) {
    ASSERT_LT(k, expected.size());
    EXPECT_EQ(node[0], 0) << k;
    EXPECT_EQ(words(node), expected[k]) << k;
    std::int64_t* next = ZovsSchedulerI::nextNoGoodMessage(node);
    ZovsSchedulerI::freeNoGoodMessage(node);
    node = next;
  }
  EXPECT_EQ(k, expected.size());
  // Messages left on the list go with the solver (the leak check of the sanitizer run).
  processor.process(schedNoGoodBlock(4, 1, 3).data());
}

TEST_F(SchedNoGoodMessages, ASolverWithoutSchedulerIgnoresThem) {
  extract("using CP;\ndvar int x in 0..3;\nsubject to {\n  x >= 1;\n}\n");
  if (HasFatalFailure()) return;
  EXPECT_EQ(scheduler(), nullptr);
  const ZovsNoGoodMessageProcessorI processor(solver().getImpl());
  processor.process(schedNoGoodBlock(1, 1, 1).data());
  EXPECT_TRUE(solver().solve());
}

// An event of another kind reaching the processor is not traced (the list stays empty); a message
// event without a block leaves nothing either.
TEST_F(SchedNoGoodMessages, OtherEventsAreNotTraced) {
  struct SchedNoGoodsOtherEvent final : ZovParallelEventI {
    explicit SchedNoGoodsOtherEvent(std::int64_t kind) : ZovParallelEventI(nullptr, kind, nullptr) {}
    const char* getName() const override { return "other"; }

  protected:
    void destroy() override {}
  };
  extract("using CP;\ndvar interval a size 3;\nsubject to {\n  startOf(a) >= 1;\n}\n");
  if (HasFatalFailure()) return;
  ZovsSchedulerI* s = scheduler();
  ASSERT_NE(s, nullptr);
  ZovsNoGoodMessageProcessorI processor(solver().getImpl());
  for (std::int64_t kind : {ZovParallelEventI::Solution, ZovParallelEventI::SearchLog, ZovParallelEventI::Console}) {
    SchedNoGoodsOtherEvent other(kind);
    processor.process(&other);
  }
  processor.process(static_cast<ZovParallelEventI*>(nullptr));
  processor.process(static_cast<const std::int64_t*>(nullptr));
  EXPECT_EQ(s->takeNoGoodMessages(), nullptr);
}

// The master's thread adds messages while the worker takes them: none is lost or taken twice.
TEST_F(SchedNoGoodMessages, AddedWhileTaken) {
  extract("using CP;\ndvar interval a size 3;\nsubject to {\n  startOf(a) >= 1;\n}\n");
  if (HasFatalFailure()) return;
  ZovsSchedulerI* s = scheduler();
  ASSERT_NE(s, nullptr);
  const ZovsNoGoodMessageProcessorI processor(solver().getImpl());
  constexpr int PerThread = 200;
  std::vector<std::int64_t> seen(2 * PerThread, 0);
  auto drain = [&] {
    for (std::int64_t* node = s->takeNoGoodMessages(); node;) {
      ++seen[static_cast<std::size_t>(node[2])];
      std::int64_t* next = ZovsSchedulerI::nextNoGoodMessage(node);
      ZovsSchedulerI::freeNoGoodMessage(node);
      node = next;
    }
  };
  std::thread first([&] {
    for (int i = 0; i < PerThread; ++i) processor.process(schedNoGoodBlock(i, 1, 1).data());
  });
  std::thread second([&] {
    for (int i = PerThread; i < 2 * PerThread; ++i) processor.process(schedNoGoodBlock(i, 2, 0).data());
  });
  for (int i = 0; i < 50; ++i) drain();
  first.join();
  second.join();
  drain();
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << i;
}

}  // namespace

namespace {

// A strategy whose workers are made but not started: a no-good message of worker 1 dispatched by
// the master reaches the processors of the other workers only; a message left untaken goes with
// the receiving solver, the event's copy with the event.
TEST_F(SchedNoGoodMessages, AMessageOfOneWorkerReachesTheOthers) {
  solver().setParameterValue(ZovParamWorkers, 3);
  solver().setParameterValue(ZovParamSearchType, ZovValueAuto);
  extract("using CP;\ndvar interval a size 3;\ndvar interval b size 2;\nsubject to {\n  endBeforeStart(a, b);\n}\n");
  if (HasFatalFailure()) return;
  KivCPI* master = solver().getImpl();
  ZovParallelStrategy* strategy = ZovCreateParallelStrategy(master);
  strategy->createWorkers();
  auto schedulerOf = [](KivCPI* s) {
    ZovLaCPConverter* converter = s->getConverter();
    return converter ? converter->getScheduler() : nullptr;
  };
  std::vector<ZovsNoGoodMessageProcessorI*> processors;
  for (std::int64_t w = 1; w <= 3; ++w) {
    KivCPI* ws = strategy->getWorker(w)->getSolver();
    ASSERT_NE(schedulerOf(ws), nullptr) << w;
    auto* p = new ZovsNoGoodMessageProcessorI(ws);
    p->setRegistered(true);
    ws->registerEventProcessor(ZovParallelEventI::Engine, p);
    processors.push_back(p);
    EXPECT_EQ(ws->getEventProcessors().getCount(ZovParallelEventI::Engine), 1);
  }
  ZovParallelAllocator* shared = strategy->getSharedState();
  const std::uint64_t before = shared->getBytesInUse();
  const std::vector<std::int64_t> sent = schedNoGoodBlock(7, 1, 2);
  auto* block = static_cast<std::int64_t*>(shared->allocate(sent.size() * sizeof(std::int64_t)));
  std::copy(sent.begin(), sent.end(), block);
  auto* event = shared->make<ZovsNoGoodMessageI>(strategy, strategy->getWorker(1), block);
  EXPECT_STREQ(event->getName(), "FDS NoGood");
  EXPECT_EQ(event->kind, 4);
  {
    ZovEventRef hold(event);
    // Not from the master.
    EXPECT_THROW(master->sendEvent(event), KivNotImplemented);
    EXPECT_EQ(event->getRefCount(), 1);
    strategy->dispatchEvent(event);
  }
  EXPECT_EQ(shared->getBytesInUse(), before);
  EXPECT_EQ(schedulerOf(strategy->getWorker(1)->getSolver())->takeNoGoodMessages(), nullptr);
  EXPECT_EQ(schedulerOf(master)->takeNoGoodMessages(), nullptr);
  std::int64_t* got = schedulerOf(strategy->getWorker(2)->getSolver())->takeNoGoodMessages();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(words(got), std::vector<std::int64_t>(sent.begin() + 2, sent.end()));
  EXPECT_EQ(ZovsSchedulerI::nextNoGoodMessage(got), nullptr);
  ZovsSchedulerI::freeNoGoodMessage(got);
  // Worker 3 keeps its copy: it goes with the worker's solver. A destroyed processor leaves its
  // solver's table.
  delete processors[0];
  EXPECT_EQ(strategy->getWorker(1)->getSolver()->getEventProcessors().getCount(ZovParallelEventI::Engine), 0);
  delete processors[1];
  delete processors[2];
  master->destroyParallelStrategy();
}

}  // namespace

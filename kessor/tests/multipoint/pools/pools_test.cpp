/*
 * Tests the pools themselves, outside any search: removal, events, sorting, display, downcasts,
 * insertion into a Pareto front and the attached solution factories. Listeners that log what they
 * hear serve as the main probe, since the log shows both the order of changes and the absence of
 * an event. Pools hold pointers and do not own the elements, so the tests keep these alive and end
 * them on their own, except where endElements is the thing under test. A counting allocator checks
 * in some tests that all memory came back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "multipoint/base/multipoint_test_support.h"
#include "zovp/multipoint/pools/pools.h"

namespace {

// Records the class name and the element of every event it is given.
class PoolsTestRecorder : public KivKSRListenerI {
public:
  PoolsTestRecorder(KivGenAlloc* m, KivTypeToken wanted) : KivKSRListenerI(m), wanted_(wanted) {}
  void handleEvent(const KivKSREvent& event) override {
    void* element = nullptr;
    // The static_cast is valid only after isType has matched. A plain pool's additions and
    // removals both come through ModifyEvent, the solution pool's through their own two types, and
    // an event of another kind, such as an end, is logged with a null element.
    if (event.isType(KivKSRAnyPool::ModifyEvent::GetTypeInfo()))
      element = static_cast<const KivKSRAnyPool::ModifyEvent&>(event).getElement();
    else if (event.isType(KivKSRSolutionPool::AddedEvent::GetTypeInfo()))
      element = static_cast<const KivKSRSolutionPool::AddedEvent&>(event).getSolution();
    else if (event.isType(KivKSRSolutionPool::RemovedEvent::GetTypeInfo()))
      element = static_cast<const KivKSRSolutionPool::RemovedEvent&>(event).getSolution();
    log.emplace_back(event.getClassName(), element);
  }
  // The pool asks for this type when it picks the receivers, so the filtering happens there and
  // handleEvent logs whatever arrives.
  KivTypeToken getEventType(const KivKSRAnyPoolI*) const override { return wanted_; }
  std::vector<std::pair<std::string, void*>> log;

private:
  KivTypeToken wanted_;
};

using PoolsTestLog = std::vector<std::pair<std::string, void*>>;

TEST(MultipointPoolsTest, RemovalsOfRepeatedAndMissingElements) {
  MpCountingAlloc m;
  int a = 0, b = 0, c = 0;
  {
    KivKSRAnyPoolI pool(&m);
    PoolsTestRecorder all(&m, KivKSREvent::GetTypeInfo());
    pool.add(&a);
    pool.add(&b);
    pool.add(&a);
    // Attached after the three additions, so the log begins with the removals.
    pool.addListener(&all);
    EXPECT_EQ(pool.lastIndexOf(&a), 2);
    EXPECT_EQ(pool.lastIndexOf(&c), -1);
    // Drops every occurrence: a, b, a becomes b, with one event for each dropped place.
    pool.remove(&a);
    EXPECT_EQ(pool.getSize(), 1);
    EXPECT_EQ(all.log, (PoolsTestLog{{"KivKSRAnyPool::RemovedEvent", &a}, {"KivKSRAnyPool::RemovedEvent", &a}}));
    try {
      pool.remove(&a);
      FAIL();
    } catch (const KivKSRAnyPoolI::Exception& e) {
      EXPECT_STREQ(e.getMessage(), "KivKSRAnyPoolI::remove(KivAny) - not found");
    }
    // removeAll checks every element first.
    pool.add(&c);
    KivKSRAnyPoolI other(&m);
    other.add(&c);
    other.add(&a);
    // Forgets the AddedEvent of c, so that an empty log proves the failing removeAll sent nothing.
    all.log.clear();
    try {
      // The element c is present but a is not. As the check comes before the first removal, c
      // stays as well and the size remains 2.
      pool.removeAll(other);
      FAIL();
    } catch (const KivKSRAnyPoolI::Exception& e) {
      EXPECT_STREQ(e.getMessage(), "KivKSRAnyPoolI::removeAll(KivAnyPool) - not found");
    }
    EXPECT_EQ(pool.getSize(), 2);
    EXPECT_TRUE(all.log.empty());
    // With the pool itself: cleared, last element first.
    pool.add(&b);
    // The pool holds b, c, b here and is also the argument, so a plain walk over the argument
    // would shrink the list it walks.
    pool.removeAll(pool);
    EXPECT_EQ(pool.getSize(), 0);
    EXPECT_EQ(all.log, (PoolsTestLog{{"KivKSRAnyPool::AddedEvent", &b},
                                     {"KivKSRAnyPool::RemovedEvent", &b},
                                     {"KivKSRAnyPool::RemovedEvent", &c},
                                     {"KivKSRAnyPool::RemovedEvent", &b}}));
    EXPECT_THROW(pool.getDefaultComparator(), KivKSRAnyPoolI::Exception);
    pool.removeListener(&all);
    EXPECT_EQ(pool.getListenerCount(), 0);
  }
  // Checked outside the block, once the pools and the listener are destroyed.
  EXPECT_EQ(m.held, 0);
}

// Which listeners hear which events, and the sequence when a solution pool ends.
TEST(MultipointPoolsTest, ListenersHearTheEventsOfTheirTypeInOrder) {
  MpEnv guard;
  KivSolution s1(guard.env), s2(guard.env);
  // Made with new so that the delete below ends the pool while the listeners are still there to
  // record it.
  auto* pool = new (guard.alloc()) KivKSRSolutionPoolI(guard.alloc());
  PoolsTestRecorder all(guard.alloc(), KivKSREvent::GetTypeInfo());
  PoolsTestRecorder added(guard.alloc(), KivKSRSolutionPool::AddedEvent::GetTypeInfo());
  PoolsTestRecorder anyAdded(guard.alloc(), KivKSRAnyPool::AddedEvent::GetTypeInfo());
  PoolsTestRecorder anyEvent(guard.alloc(), KivKSRAnyPool::Event::GetTypeInfo());
  for (PoolsTestRecorder* r : {&all, &added, &anyAdded, &anyEvent}) pool->addListener(r);
  pool->add(s1);
  pool->add(s2);
  pool->add(s1);
  // The pool is s1, s2, s1, so index 1 is s2. The delete then reports the two remaining s1 and,
  // last of all, the end without an element.
  pool->removeAt(1);
  delete pool;
  void* p1 = s1.getImpl();
  void* p2 = s2.getImpl();
  PoolsTestLog expected = {{"KivKSRSolutionPool::AddedEvent", p1},   {"KivKSRSolutionPool::AddedEvent", p2},
                           {"KivKSRSolutionPool::AddedEvent", p1},   {"KivKSRSolutionPool::RemovedEvent", p2},
                           {"KivKSRSolutionPool::RemovedEvent", p1}, {"KivKSRSolutionPool::RemovedEvent", p1},
                           {"KivKSRSolutionPool::EndEvent", nullptr}};
  EXPECT_EQ(all.log, expected);
  EXPECT_EQ(anyEvent.log, expected);
  EXPECT_EQ(added.log, PoolsTestLog(expected.begin(), expected.begin() + 3));
  // The two AddedEvent types are separate: a solution pool's one does not count as a plain pool's,
  // although both count as KivKSRAnyPool::Event, which is why anyEvent heard everything.
  EXPECT_TRUE(anyAdded.log.empty());
  // A plain pool ends with its own event.
  auto* plain = new (guard.alloc()) KivKSRAnyPoolI(guard.alloc(), "plain");
  plain->addListener(&anyAdded);
  plain->addListener(&added);
  plain->add(p1);
  delete plain;
  EXPECT_EQ(anyAdded.log, (PoolsTestLog{{"KivKSRAnyPool::AddedEvent", p1}}));
  // Still the three entries from the solution pool; the plain pool's addition has another type.
  EXPECT_EQ(added.log.size(), 3u);
  s1.end();
  s2.end();
}

// A listener that detaches itself and attaches another while it is told.
class PoolsTestChanger : public KivKSRListenerI {
public:
  PoolsTestChanger(KivGenAlloc* m, KivKSRListenerI* late) : KivKSRListenerI(m), late_(late) {}
  void handleEvent(const KivKSREvent& event) override {
    ++calls;
    // The cast relies on hearing pool events only. The two calls after it change the listener list
    // while the pool is in the middle of delivering.
    auto* pool = static_cast<const KivKSRAnyPool::Event&>(event).getPool();
    pool->removeListener(this);
    pool->addListener(late_);
  }
  int calls = 0;

private:
  KivKSRListenerI* late_;
};

TEST(MultipointPoolsTest, ReceiversAreDecidedBeforeAnyListenerRuns) {
  MpCountingAlloc m;
  KivKSRAnyPoolI pool(&m);
  PoolsTestRecorder late(&m, KivKSREvent::GetTypeInfo());
  PoolsTestRecorder second(&m, KivKSREvent::GetTypeInfo());
  PoolsTestChanger changer(&m, &late);
  pool.addListener(&changer);
  pool.addListener(&second);
  int x = 0;
  // The receivers are changer and second. Although changer removes itself and attaches late during
  // the delivery, second still gets the event and late does not.
  pool.add(&x);
  EXPECT_EQ(changer.calls, 1);
  EXPECT_EQ(second.log.size(), 1u);
  EXPECT_TRUE(late.log.empty());
  // Now the list is second and late, so changer stays at one call.
  pool.add(&x);
  EXPECT_EQ(changer.calls, 1);
  EXPECT_EQ(late.log.size(), 1u);
  // The listeners are declared after the pool and so are destroyed before it; they are detached
  // here because the pool would otherwise still refer to them when it ends.
  pool.removeListener(&late);
  pool.removeListener(&second);
}

TEST(MultipointPoolsTest, EndElementsDeletesEachSolutionOnceAndDisplayListsThem) {
  MpEnv guard;
  KivSolution s1(guard.env), s2(guard.env);
  KivKSRSolutionPoolI pool(guard.alloc());
  pool.add(s1);
  pool.add(s2);
  std::ostringstream os;
  pool.display(os);
  std::ostringstream e1, e2;
  s1.getImpl()->display(e1);
  s2.getImpl()->display(e2);
  EXPECT_EQ(os.str(), "KivKSRSolutionPoolI (no name)\n    [0] " + e1.str() + "\n    [1] " + e2.str() + "\n");
  // Now s1 stands in the pool twice, and ending the elements place by place would delete it twice.
  pool.add(s1);
  pool.endElements();
  EXPECT_EQ(pool.getSize(), 0);
  KivKSRAnyPoolI named(guard.alloc(), "population");
  std::ostringstream n;
  named.display(n);
  EXPECT_EQ(n.str(), "population\n");
  // Downcasts.
  EXPECT_EQ(toSolutionPool(KivKSRAnyPool(&pool)).getImpl(), &pool);
  EXPECT_EQ(toSolutionPool(KivKSRAnyPool()).getImpl(), nullptr);
  try {
    toSolutionPool(KivKSRAnyPool(&named));
    FAIL();
  } catch (const KivException& e) {
    EXPECT_STREQ(e.getMessage(), "Illegal downcast from KivKSRAnyPool to KivKSRSolutionPool");
  }
  EXPECT_EQ(pool.getDefaultComparator(), &KivKSRDefaultSolutionComparator);
  // The default comparator is one static object, and its clone is that same object.
  EXPECT_EQ(KivKSRDefaultSolutionComparator.makeClone(guard.alloc()), &KivKSRDefaultSolutionComparator);
  EXPECT_STREQ(pool.getClassName(), "KivKSRSolutionPoolI");
}

// Orders pointers to integers by the integers, smaller first.
class PoolsTestByValue : public KivKSRComparatorI<const long long*> {
public:
  PoolsTestByValue() : KivKSRComparatorI<const long long*>(nullptr) {}
  using KivKSRComparatorI<const long long*>::compare;
  int compare(const long long* const& a, const long long* const& b, void*, KivKSRCacheSet*) const override {
    // Comparing instead of subtracting cannot overflow, whatever the two numbers are.
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
  }
};

TEST(MultipointPoolsTest, SortPutsBetterElementsFirst) {
  MpCountingAlloc m;
  PoolsTestByValue byValue;
  std::mt19937_64 rng(130);
  for (int size : {0, 1, 2, 7, 100, 1000}) {
    // A range of 1 makes all values equal, 3 gives many ties and 1000 few.
    for (int range : {1, 3, 1000}) {
      std::vector<long long> values(static_cast<std::size_t>(size));
      for (long long& v : values) v = static_cast<long long>(rng() % static_cast<unsigned>(range));
      KivKSRAnyPoolI pool(&m);
      // The pool gets addresses of the vector's elements, so the vector must not grow or be
      // reordered from here on.
      for (long long& v : values) pool.add(&v);
      pool.sort(&byValue, nullptr);
      ASSERT_EQ(pool.getSize(), size);
      std::vector<long long> sorted, addresses;
      std::vector<void*> seen;
      for (std::int64_t i = 0; i < pool.getSize(); ++i) {
        sorted.push_back(*static_cast<long long*>(pool.get(i)));
        seen.push_back(pool.get(i));
      }
      // Sorts a copy, because sorting values itself would change the numbers behind the pool's
      // pointers.
      std::vector<long long> expected = values;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sorted, expected) << size << " " << range;
      // Equal values cannot show that one element was doubled and another lost, so the pointers
      // are compared as well: no address may occur twice.
      std::sort(seen.begin(), seen.end());
      EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    }
  }
  EXPECT_EQ(m.held, 0);
}

// Scores per solution (lower is better, Pareto over two criteria) and the solutions' equality.
class PoolsTestScores : public KivKSRIsBetterThanComparatorI<KivSolution>, public KivKSRSolutionEqualityI {
public:
  PoolsTestScores() : KivKSRIsBetterThanComparatorI<KivSolution>(nullptr) {}
  using KivKSRIsBetterThanComparatorI<KivSolution>::isBetterThan;
  bool isBetterThan(const KivSolution& a, const KivSolution& b, void*, KivKSRCacheSet*) const override {
    auto x = scores.at(a.getImpl()), y = scores.at(b.getImpl());
    // No worse on both criteria and not the same, hence strictly better on at least one. So (5, 5)
    // beats (6, 6), while (5, 5) and (3, 7) do not beat each other.
    return x.first <= y.first && x.second <= y.second && x != y;
  }
  bool areEqual(const KivSolution& a, const KivSolution& b) const override {
    return scores.at(a.getImpl()) == scores.at(b.getImpl());
  }
  std::map<KivSolutionI*, std::pair<int, int>> scores;
};

TEST(MultipointPoolsTest, InsertNonDominatedKeepsTheFront) {
  MpEnv guard;
  PoolsTestScores scores;
  struct Step {
    std::pair<int, int> score;
    // In the steps below, 0 means rejected as dominated, 1 equal to a member, 2 added beside
    // others that stay, and 3 left alone in the pool. The score (4, 4) removes (5, 5) but not (3,
    // 7) or (7, 3), so it gives 2; (3, 3) removes all three and gives 3.
    int result;
    std::vector<std::pair<int, int>> front;  // the pool afterwards, in order
  } steps[] = {
      {{5, 5}, 3, {{5, 5}}},
      {{6, 6}, 0, {{5, 5}}},
      {{5, 5}, 1, {{5, 5}}},
      {{3, 7}, 2, {{5, 5}, {3, 7}}},
      {{7, 3}, 2, {{5, 5}, {3, 7}, {7, 3}}},
      {{4, 4}, 2, {{3, 7}, {7, 3}, {4, 4}}},
      {{3, 3}, 3, {{3, 3}}},
  };
  KivKSRSolutionPoolI pool(guard.alloc());
  std::vector<KivSolution> made;
  for (const Step& step : steps) {
    made.emplace_back(guard.env);
    // The score has to be in the map before the insertion, since both comparisons look it up with
    // at(), which throws for an unknown solution.
    scores.scores[made.back().getImpl()] = step.score;
    EXPECT_EQ(insertNonDominated(scores, made.back(), &pool, &scores), step.result);
    std::vector<std::pair<int, int>> front;
    for (std::int64_t i = 0; i < pool.getSize(); ++i) front.push_back(scores.scores.at(pool.getSolution(i).getImpl()));
    EXPECT_EQ(front, step.front);
  }
  // Empties the pool without ending the solutions; made still has them all, the rejected ones
  // included.
  pool.clear();
  for (KivSolution& s : made) s.end();
}

TEST(MultipointPoolsTest, DefaultVisitorAndSolutionFactories) {
  MpEnv guard;
  KivSolution s1(guard.env), s2(guard.env);
  KivKSRSolutionPool pool(guard.alloc(), "p");
  pool.getImpl()->add(s1);
  pool.getImpl()->add(s2);
  struct Collect : KivKSRAnyVisitorDriver {
    bool apply(void* e, void*, void*) override {
      // The visitor passes the address of a solution handle, not of the object behind it, hence
      // the cast to KivSolution*.
      seen.push_back(static_cast<KivSolution*>(e)->getImpl());
      return true;
    }
    bool needsMore() override { return true; }
    std::vector<KivSolutionI*> seen;
  } collect;
  getDefaultSolutionPoolVisitor()->visit(&collect, pool);
  EXPECT_EQ(collect.seen, (std::vector<KivSolutionI*>{s1.getImpl(), s2.getImpl()}));
  EXPECT_EQ(getDefaultSolutionPoolVisitor()->makeClone(guard.alloc()), getDefaultSolutionPoolVisitor());
  EXPECT_EQ(pool.getSize(), 2);
  EXPECT_EQ(pool[1].getImpl(), s2.getImpl());

  struct Factory : KivKSRSolutionFactoryI {
    KivSolution makeSolution(const KivSolution&, KivCPI*) override { return KivSolution(); }
  } factory;
  EXPECT_EQ(getSolutionFactory(s1), nullptr);
  setSolutionFactory(s1, &factory);
  EXPECT_EQ(getSolutionFactory(s1), &factory);
  EXPECT_EQ(getSolutionFactory(s2), nullptr);
  // The handle does not delete the pool it refers to.
  delete pool.getImpl();
  s1.end();
  s2.end();
}

}  // namespace

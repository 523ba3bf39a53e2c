// Interval sequence variables: their demands and types, the order requests that reach the
// precedence graph, the temporal arcs of first, last, previous and before, the transition times a
// no-overlap installs, and the refusal of meta-constraints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/sched_exceptions.h"
#include "zovp/sched/sequence.h"
#include "zovp/sched/transition_time.h"

namespace {

using V = std::vector<std::int64_t>;

struct SequenceTestFixture : SchedFixture {
  std::vector<ZovsIntervalVarI*> xs;
  ZovsSequenceI* seq = nullptr;
  // A sequence of intervals of length 5 with start in [0, 100]; types -1 stand for none; status 1
  // present, 0 optional, -1 absent.
  ZovsSequenceI* make(std::int64_t n, const V& types = {}, const V& status = {}) {
    seq = m.make<ZovsSequenceI>(s, n, false);
    for (std::int64_t i = 0; i < n; ++i) {
      std::int64_t st = status.empty() ? 1 : status[static_cast<std::size_t>(i)];
      auto* x = interval(0, 100, 5, 5, 5, 105, st == 1, st >= 0);
      xs.push_back(x);
      std::int64_t t = types.empty() ? -1 : types[static_cast<std::size_t>(i)];
      seq->setInterval(i, x, t, t);
    }
    return seq;
  }
  ZovsPrecGraphCtI* ct() { return static_cast<ZovsPrecGraphCtI*>(seq->getResource()->getPrecGraphCt(false)); }
  V typeDomain() {
    ZovsSequenceI::TypeDomain d = seq->getTypeDomain();
    return V(d.values, d.values + d.size);
  }
  // Closes the interval set and runs the first propagation.
  void go() {
    seq->closeIntervalSet();
    start();
  }
  bool fails(const std::function<void()>& f) {
    m.pushState();
    bool failed = false;
    try {
      f();
      propagate();
    } catch (const ZovKSRFailException&) {
      failed = true;
    }
    m.popState();
    return failed;
  }
};

ZovTransitionMatrixI* sequenceTestMatrix(ZovManagerI& m, std::int64_t n, std::int64_t base) {
  auto* t = m.make<ZovTransitionMatrixI>(ZovsPersistentAllocator(&m), n);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) t->setValue(i, j, i == j ? 0 : base + i + j);
  return t;
}

TEST(SchedSequence, TypesAndTheirDomain) {
  struct Row {
    V types;
    std::int64_t minType, maxType;
    V domain;
    bool typesArray;
  };
  const Row rows[] = {
      {{}, -1, -1, {-3, -2, -1}, false},
      {{5, 7, 5}, 5, 7, {3, 4, 5, 7}, true},
      {{0}, 0, 0, {-2, -1, 0}, true},
      {{9, 2, 4, 2}, 2, 9, {0, 1, 2, 4, 9}, true},
  };
  for (const Row& row : rows) {
    SequenceTestFixture f;
    std::int64_t n = row.types.empty() ? 3 : static_cast<std::int64_t>(row.types.size());
    f.make(n, row.types);
    EXPECT_EQ(f.seq->getMinType(), row.minType);
    EXPECT_EQ(f.seq->getMaxType(), row.maxType);
    EXPECT_EQ(f.typeDomain(), row.domain);
    EXPECT_EQ(f.seq->getTypes() != nullptr, row.typesArray);
    for (std::int64_t i = 0; i < n; ++i) {
      ZovsDemandI* d = f.seq->getNode(f.xs[static_cast<std::size_t>(i)]);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->getType(), row.types.empty() ? -1 : row.types[static_cast<std::size_t>(i)]);
      EXPECT_EQ(d->getResource(), f.seq->getResource());
      EXPECT_EQ(d->getValueMin(), 1);
      EXPECT_EQ(d->getValueMax(), 1);
    }
  }
}

TEST(SchedSequence, CreationSetsTheResourceUp) {
  SequenceTestFixture f;
  f.make(2);
  ZovsResourceI* r = f.seq->getResource();
  EXPECT_EQ(r->getSequence(), f.seq);
  EXPECT_NE(r->getAlgorithmsInUse() & 0x4, 0u);
  EXPECT_TRUE(f.ct()->isGraphOnly());
  EXPECT_EQ(f.s->getRegistry(ZovsSchedulerI::Sequences).size(), 1);
  EXPECT_FALSE(f.seq->isFixed());
  EXPECT_FALSE(f.seq->isInternal());
  f.seq->setName("machine");
  EXPECT_STREQ(f.seq->getName(), "machine");
  // Levels 2 and 3 ask for the stronger graph; others leave the request as it is.
  f.seq->setInferenceLevel(7);
  f.seq->setInferenceLevel(-1);
  EXPECT_EQ(r->getAlgorithmsInUse() & 0x8, 0u);
  f.seq->setInferenceLevel(2);
  EXPECT_NE(r->getAlgorithmsInUse() & 0x8, 0u);
  EXPECT_TRUE(f.ct()->isFullGraph());
}

TEST(SchedSequence, NodesOfManyIntervalsAndOfStrangers) {
  SequenceTestFixture f;
  f.make(60);
  for (std::size_t i = 0; i < f.xs.size(); ++i) {
    ZovsDemandI* d = f.seq->getNode(f.xs[i]);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getInterval(), f.xs[i]);
  }
  EXPECT_EQ(f.seq->getNode(f.interval(0, 10, 1, 1, 1, 11)), nullptr);
}

TEST(SchedSequence, FirstLastAndNeighboursFollowTheGraph) {
  SequenceTestFixture f;
  f.make(3);
  EXPECT_EQ(f.seq->getFirst(), nullptr);
  f.go();
  EXPECT_EQ(f.seq->getFirst(), nullptr);
  EXPECT_EQ(f.seq->getLast(), nullptr);
  f.m.add(ZovsMakeFirst(f.seq, f.xs[1]));
  f.m.add(ZovsMakePrevious(f.seq, f.xs[1], f.xs[2]));
  f.m.add(ZovsMakeLast(f.seq, f.xs[0]));
  f.propagate();
  EXPECT_EQ(f.seq->getFirst(), f.xs[1]);
  EXPECT_EQ(f.seq->getLast(), f.xs[0]);
  EXPECT_EQ(f.seq->getNext(f.xs[1]), f.xs[2]);
  EXPECT_EQ(f.seq->getPrev(f.xs[2]), f.xs[1]);
  EXPECT_EQ(f.seq->getNext(f.xs[0]), nullptr);
  EXPECT_EQ(f.seq->getPrev(f.xs[1]), nullptr);
  // The graph only orders: no temporal arc while it is graph-only.
  EXPECT_EQ(f.xs[2]->getStartMin(), 0);
}

TEST(SchedSequence, AnEmptySequenceHasNoFirst) {
  SequenceTestFixture f;
  f.make(0);
  f.m.add(f.m.make<ZovsNoOverlapI>(f.s, f.seq, nullptr, nullptr));
  f.go();
  EXPECT_EQ(f.seq->getFirst(), nullptr);
  EXPECT_EQ(f.seq->getLast(), nullptr);
  // No demand gives a type: only the two special values remain.
  EXPECT_EQ(f.typeDomain(), (V{-3, -2}));
}

TEST(SchedSequence, ConstraintsOnAnAbsentIntervalDoNothing) {
  SequenceTestFixture f;
  f.make(3, {}, {1, -1, 0});
  ASSERT_TRUE(f.xs[1]->isAbsent());
  f.m.add(ZovsMakeFirst(f.seq, f.xs[1]));
  f.m.add(ZovsMakeLast(f.seq, f.xs[1]));
  f.m.add(ZovsMakePrevious(f.seq, f.xs[0], f.xs[1]));
  f.m.add(ZovsMakeBefore(f.seq, f.xs[1], f.xs[2]));
  EXPECT_EQ(f.ct()->getJobCount(), 0);
  f.go();
  EXPECT_EQ(f.seq->getFirst(), nullptr);
  EXPECT_FALSE(f.xs[1]->isPresent());
}

// The temporal arcs, once the graph is no longer graph-only: first(a) pushes every other interval
// behind a, plus the any-successor distance when there is one; bit 2048 keeps the arcs back.
TEST(SchedSequence, TemporalArcsOfTheSequenceConstraints) {
  enum Kind { First, Last, Previous, Before };
  struct Row {
    Kind kind;
    bool matrix;
    std::uint64_t configuration;
    V startMins;
    V endMaxes;
  };
  // a = x0, b = x1; the matrix gives 10 + i + j between distinct positions i, j.
  const Row rows[] = {
      {First, false, 0, {0, 5, 5}, {100, 105, 105}},      {First, true, 0, {0, 16, 17}, {88, 105, 105}},
      {Last, false, 0, {5, 0, 0}, {105, 100, 100}},       {Last, true, 0, {17, 0, 0}, {105, 89, 88}},
      {Previous, false, 0, {0, 5, 0}, {100, 105, 105}},   {Previous, true, 0, {0, 16, 0}, {89, 105, 105}},
      {Previous, true, 2048, {0, 0, 0}, {105, 105, 105}}, {Before, true, 0, {0, 16, 0}, {89, 105, 105}},
      {Before, false, 2048, {0, 0, 0}, {105, 105, 105}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    SequenceTestFixture f;
    f.make(3);
    f.s->setSearchConfiguration(row.configuration);
    ZovTransitionMatrixI* t = row.matrix ? sequenceTestMatrix(f.m, 3, 10) : nullptr;
    f.m.add(f.m.make<ZovsNoOverlapI>(f.s, f.seq, t, t));
    f.go();
    f.ct()->setGraphOnly(false);
    ZovsIntervalVarI *a = f.xs[0], *b = f.xs[1];
    switch (row.kind) {
      case First:
        f.m.add(ZovsMakeFirst(f.seq, a));
        break;
      case Last:
        f.m.add(ZovsMakeLast(f.seq, a));
        break;
      case Previous:
        f.m.add(ZovsMakePrevious(f.seq, a, b));
        break;
      case Before:
        f.m.add(ZovsMakeBefore(f.seq, a, b));
        break;
    }
    f.propagate();
    // The arcs give these bounds; the unary reasoning of the resource (precedence-graph bounds,
    // edge finding) may tighten them further.
    // Without arcs (bit 2048) nothing moves.
    for (std::size_t i = 0; i < 3; ++i) {
      if (row.configuration) {
        EXPECT_EQ(f.xs[i]->getStartMin(), row.startMins[i]) << i;
        EXPECT_EQ(f.xs[i]->getEndMax(), row.endMaxes[i]) << i;
      } else {
        EXPECT_GE(f.xs[i]->getStartMin(), row.startMins[i]) << i;
        EXPECT_LE(f.xs[i]->getEndMax(), row.endMaxes[i]) << i;
      }
    }
    if (row.kind == Previous) {
      EXPECT_EQ(f.seq->getNext(a), b);
    }
  }
}

TEST(SchedSequence, ContradictoryOrdersFail) {
  SequenceTestFixture f;
  f.make(3);
  f.go();
  EXPECT_TRUE(f.fails([&] { f.m.add(ZovsMakePrevious(f.seq, f.xs[0], f.xs[0])); }));
  EXPECT_TRUE(f.fails([&] {
    f.m.add(ZovsMakeBefore(f.seq, f.xs[0], f.xs[1]));
    f.m.add(ZovsMakeBefore(f.seq, f.xs[1], f.xs[0]));
  }));
  EXPECT_FALSE(f.fails([&] { f.m.add(ZovsMakeBefore(f.seq, f.xs[0], f.xs[1])); }));
}

TEST(SchedSequence, NoOverlapTransitionTimes) {
  struct Row {
    std::int64_t count;
    int directMatrix;  // 0 none, 1 M, 2 N
    int anyMatrix;
    bool direct, any, shared;
  };
  const Row rows[] = {
      {0, 1, 1, false, false, false}, {3, 1, 1, true, true, true},   {3, 1, 2, true, true, false},
      {3, 1, 0, true, false, false},  {3, 0, 1, false, true, false}, {3, 0, 0, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    SequenceTestFixture f;
    f.make(row.count, row.count ? V{0, 1, 0} : V{});
    ZovTransitionMatrixI* ms[] = {nullptr, sequenceTestMatrix(f.m, 2, 1), sequenceTestMatrix(f.m, 2, 3)};
    ZovsNoOverlapI ct(f.s, f.seq, ms[row.directMatrix], ms[row.anyMatrix]);
    ZovsResourceI* r = f.seq->getResource();
    EXPECT_EQ(r->getDirectTransition() != nullptr, row.direct);
    EXPECT_EQ(r->getAnySuccessorTransition() != nullptr, row.any);
    if (row.direct && row.any) {
      EXPECT_EQ(r->getDirectTransition() == r->getAnySuccessorTransition(), row.shared);
    }
    EXPECT_NE(r->getFlags() & ZovsResourceI::Unary, 0u);
    EXPECT_NE(r->getFlags() & ZovsResourceI::HasActiveDemand, 0u);
    EXPECT_EQ(r->getLevelMax(), 1);
    EXPECT_EQ(r->getCapacity(), 1);
  }
}

// The type indices come from the transition time's rows; a demand whose row no other demand
// shares is marked.
TEST(SchedSequence, TypeIndicesAndUniqueTypes) {
  SequenceTestFixture f;
  f.make(4, {2, 0, 2, 1});
  ZovTransitionMatrixI* t = sequenceTestMatrix(f.m, 3, 1);
  f.m.add(f.m.make<ZovsNoOverlapI>(f.s, f.seq, t, t));
  f.go();
  const V rows = {2, 0, 2, 1};
  const std::vector<bool> unique = {false, true, false, true};
  for (std::size_t i = 0; i < 4; ++i) {
    ZovsDemandI* d = f.seq->getNode(f.xs[i]);
    EXPECT_EQ(static_cast<std::int64_t>(d->getRequirement().getMin()), rows[i]) << i;
    EXPECT_EQ((d->getFlags() & ZovsDemandFlags::UniqueType) != 0, unique[i]) << i;
  }
  auto* tt = static_cast<ZovsTransitionTimeI*>(f.seq->getResource()->getAnySuccessorTransition());
  EXPECT_EQ(tt->getDistance(f.seq->getNode(f.xs[0]), f.seq->getNode(f.xs[3])), 1 + 2 + 1);
}

TEST(SchedSequence, MarkFixedOnceTheOrderIsComplete) {
  for (bool internal : {false, true}) {
    SequenceTestFixture f;
    f.make(2);
    f.seq->setInternal(internal);
    f.go();
    // Only the sequences that are not internal are for the search to fix.
    f.s->countVariables();
    std::int64_t unfixed = f.s->getUnfixedSequenceCount();
    EXPECT_EQ(unfixed, internal ? 0 : 1);
    f.seq->markFixed();
    EXPECT_FALSE(f.seq->isFixed());
    f.m.pushState();
    // Ranking the first interval of two ranks the other one too.
    f.ct()->rankFirst(f.seq->getNode(f.xs[0]));
    f.propagate();
    // The fully ranked graph told the sequence; asking again changes nothing.
    EXPECT_EQ(f.seq->isFixed(), !internal);
    f.seq->markFixed();
    EXPECT_EQ(f.seq->isFixed(), !internal);
    EXPECT_EQ(f.s->getUnfixedSequenceCount(), internal ? unfixed : unfixed - 1);
    f.m.popState();
    EXPECT_FALSE(f.seq->isFixed());
    EXPECT_EQ(f.s->getUnfixedSequenceCount(), unfixed);
  }
}

TEST(SchedSequence, MetaConstraintsAreRefused) {
  SequenceTestFixture f;
  f.make(2);
  struct Row {
    ZovKSRConstraintI* ct;
    const char* metaPost;
    KivInt metaPostLine;
    const char* opposite;
    KivInt oppositeLine;
  };
  const Row rows[] = {
      {f.m.make<ZovsNoOverlapI>(f.s, f.seq, nullptr, nullptr), "ZovsNoOverlapI::metaPostDemon", 697,
       "ZovsNoOverlapI::makeOpposite", 701},
      {ZovsMakeBefore(f.seq, f.xs[0], f.xs[1]), "ZovsSequenceBeforeConstraintI::metaPostDemon", 616,
       "ZovsSequenceBeforeConstraintI::makeOpposite", 620},
      {ZovsMakeFirst(f.seq, f.xs[0]), "ZovsSequenceNextConstraintI::metaPostDemon", 577,
       "ZovsSequenceNextConstraintI::makeOpposite", 581},
  };
  const std::string message =
      "Except for 'KivPresenceOf', constraints on intervals and on interval sequence variables cannot be used in "
      "meta-constraints.";
  for (const Row& row : rows) {
    try {
      row.ct->metaPostDemon(nullptr);
      ADD_FAILURE();
    } catch (const KivsMetaConstraintNotAllowed& e) {
      EXPECT_EQ(e.getMessage(), message);
      EXPECT_STREQ(e.getFile(), "src/zovssequencei");
      EXPECT_STREQ(e.getMethod(), row.metaPost);
      EXPECT_EQ(e.getLine(), row.metaPostLine);
    }
    try {
      row.ct->makeOpposite();
      ADD_FAILURE();
    } catch (const KivExtractionException& e) {
      EXPECT_STREQ(e.getMethod(), row.opposite);
      EXPECT_EQ(e.getLine(), row.oppositeLine);
      EXPECT_THROW(e.raise(), KivsMetaConstraintNotAllowed);
    }
  }
}

}  // namespace

namespace {

// Types the no-overlap's matrix does not know: with a default row (the matrix's wildcard) they take
// it, and x0 made first puts each other interval past x0's end by the distance from type 0 to its
// row; without one the constraint is refused, naming the type, before the resource is changed (it
// read the row -1: the distances were read outside the matrix).
TEST(SchedSequence, TypesUnknownToTheMatrix) {
  struct Row {
    V types;  // empty: none, the positions are the types
    bool wildcard;
    std::int64_t refused;  // the type named, -1 for none
    V startMins;
  };
  // The matrix: 10 + i + j between distinct types 0..2, 7 from type 0 to the default row.
  const Row rows[] = {
      {{0, 1, 2}, false, -1, {0, 16, 17}}, {{0, 1, 5}, false, 5, {}},          {{}, false, 3, {}},
      {{0, 5, 1, 7}, false, 5, {}},        {{0, 1, 5}, true, -1, {0, 16, 12}}, {{}, true, -1, {0, 16, 17, 12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
    SequenceTestFixture f;
    const std::int64_t n = row.types.empty() ? 4 : static_cast<std::int64_t>(row.types.size());
    f.make(n, row.types);
    ZovTransitionMatrixI* t = sequenceTestMatrix(f.m, 3, 10);
    if (row.wildcard) {
      t->addWildcard();
      t->setValue(0, 3, 7);
    }
    ZovsNoOverlapI* ct = nullptr;
    try {
      ct = f.m.make<ZovsNoOverlapI>(f.s, f.seq, t, t);
      EXPECT_EQ(row.refused, -1);
    } catch (const KivsObjectValueException& e) {
      EXPECT_EQ(e.getValue(), row.refused);
      EXPECT_EQ(f.seq->getResource()->getAnySuccessorTransition(), nullptr);
      EXPECT_EQ(f.seq->getResource()->getFlags() & ZovsResourceI::Unary, 0u);
    }
    if (!ct) continue;
    f.m.add(ct);
    f.go();
    f.ct()->setGraphOnly(false);
    f.m.add(ZovsMakeFirst(f.seq, f.xs[0]));
    f.propagate();
    // The arcs give these bounds; the unary reasoning of the resource may tighten them further.
    for (std::size_t i = 0; i < f.xs.size(); ++i) EXPECT_GE(f.xs[i]->getStartMin(), row.startMins[i]) << i;
    EXPECT_EQ(f.xs[0]->getStartMin(), 0);
  }
}

}  // namespace

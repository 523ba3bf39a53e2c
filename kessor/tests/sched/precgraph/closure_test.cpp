// The dense relation against a Floyd-Warshall recomputation, the rows under backtracking, the
// dense edge cases, and random event scripts run on a sparse and a dense graph side by side.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "precgraph_support.h"

namespace {

using Row = ZovsPrecGraphRow;
using V = std::vector<std::int64_t>;

// The relation that the closure through present nodes must hold: the posted arcs, the start node
// before and the end node after every node that is not absent, closed through present nodes only.
std::vector<std::vector<char>> referenceClosure(std::int64_t total, const std::vector<std::pair<int, int>>& arcs,
                                                const std::vector<char>& present, const std::vector<char>& absent) {
  std::vector<std::vector<char>> r(total, std::vector<char>(total, 0));
  for (std::int64_t j = 2; j < total; ++j)
    if (!absent[j]) r[0][j] = r[j][1] = 1;
  r[0][1] = 1;
  for (auto [a, b] : arcs)
    if (!absent[a] && !absent[b]) r[a][b] = 1;
  for (std::int64_t k = 0; k < total; ++k) {
    if (!present[k]) continue;
    for (std::int64_t i = 0; i < total; ++i)
      if (r[i][k])
        for (std::int64_t j = 0; j < total; ++j)
          if (r[k][j]) r[i][j] = 1;
  }
  return r;
}

// Every entry word, list head, snapshot and flag of every row.
std::vector<std::uint64_t> rowWords(const ZovsPrecGraphI* g) {
  std::vector<std::uint64_t> out;
  std::int64_t total = g->getNodeCount() + 2;
  for (std::int64_t i = 0; i < total; ++i) {
    const Row* r = g->row(i);
    for (std::int64_t j = 0; j < total; ++j) out.push_back(r->entry(j));
    for (int l = 0; l < Row::ListKindCount; ++l) out.push_back(static_cast<std::uint64_t>(r->head(l)));
    for (int s = 0; s < 5; ++s) out.push_back(static_cast<std::uint64_t>(r->snapshot(s)));
    for (int f = 0; f < 4; ++f) out.push_back(r->flag(f));
    out.push_back(g->node(i)->status);
  }
  return out;
}

// Each list of each row holds exactly the columns whose entry names that list, never the row's own node.
void expectListsConsistent(const ZovsPrecGraphI* g) {
  std::int64_t total = g->getNodeCount() + 2;
  for (std::int64_t i = 0; i < total; ++i) {
    if (g->node(i)->isAbsent()) continue;
    const Row* r = g->row(i);
    std::vector<int> listed(total, -1);
    for (int l = 0; l < Row::ListKindCount; ++l)
      for (std::int64_t y = r->head(l); y != static_cast<std::int64_t>(Row::None); y = r->nextInList(y)) {
        ASSERT_EQ(listed[y], -1) << "row " << i << " column " << y << " on two lists";
        listed[y] = l;
      }
    EXPECT_EQ(listed[i], -1) << "row " << i << " holds itself";
    for (std::int64_t y = 0; y < total; ++y) {
      if (y == i || g->node(y)->isAbsent()) continue;
      EXPECT_EQ(listed[y], r->listOfColumn(y)) << "row " << i << " column " << y;
    }
  }
}

TEST(PrecGraphClosure, DenseRelationMatchesFloydWarshall) {
  std::mt19937 rng(121);
  for (int round = 0; round < 60; ++round) {
    GraphFixture f;
    std::int64_t n = 2 + static_cast<std::int64_t>(rng() % 9);
    std::int64_t total = n + 2;
    ZovsPrecGraphI* g = f.make(n, true, false, true);
    std::vector<int> order(n);
    for (std::int64_t i = 0; i < n; ++i) order[i] = static_cast<int>(i + 2);
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> rankOf(total, 0);
    for (std::int64_t i = 0; i < n; ++i) rankOf[order[i]] = static_cast<int>(i);
    std::vector<std::pair<int, int>> arcs;
    std::vector<char> present(total, 0), absent(total, 0);
    present[0] = present[1] = 1;
    struct Saved {
      std::vector<std::uint64_t> words;
      std::vector<std::pair<int, int>> arcs;
      std::vector<char> present, absent;
    };
    std::vector<Saved> saved;
    int density = 1 + static_cast<int>(rng() % 3);
    for (int step = 0; step < 25; ++step) {
      int what = static_cast<int>(rng() % 10);
      if (what == 0 && saved.size() < 3) {
        saved.push_back({rowWords(g), arcs, present, absent});
        f.m.pushState();
        continue;
      }
      if (what == 1 && !saved.empty()) {
        f.m.popState();
        EXPECT_EQ(rowWords(g), saved.back().words) << "round " << round << " step " << step;
        arcs = saved.back().arcs;
        present = saved.back().present;
        absent = saved.back().absent;
        saved.pop_back();
        continue;
      }
      int a = static_cast<int>(2 + rng() % n);
      if (what < 2 + density * 2) {
        int b = static_cast<int>(2 + rng() % n);
        if (a == b) continue;
        if (rankOf[a] > rankOf[b]) std::swap(a, b);
        ASSERT_TRUE(f.post(1, a, b));
        arcs.push_back({a, b});
      } else if (what < 9) {
        if (absent[a]) continue;
        ASSERT_TRUE(f.post(7, a));
        present[a] = 1;
      } else {
        if (present[a]) continue;
        ASSERT_TRUE(f.post(8, a));
        absent[a] = 1;
      }
      auto ref = referenceClosure(total, arcs, present, absent);
      for (std::int64_t i = 0; i < total; ++i) {
        if (absent[i]) {
          for (std::int64_t j = 0; j < total; ++j)
            if (j != i && !absent[j]) {
              EXPECT_FALSE(g->row(j)->isRelated(i)) << j << " knows absent " << i;
            }
          continue;
        }
        for (std::int64_t j = 0; j < total; ++j) {
          if (i == j || absent[j]) continue;
          EXPECT_EQ(g->row(i)->follows(j), ref[i][j] != 0)
              << "round " << round << " step " << step << " pair " << i << "," << j;
          EXPECT_EQ(g->row(j)->precedes(i), ref[i][j] != 0);
        }
      }
      expectListsConsistent(g);
    }
    while (!saved.empty()) {
      f.m.popState();
      EXPECT_EQ(rowWords(g), saved.back().words) << "round " << round;
      saved.pop_back();
    }
  }
}

TEST(PrecGraphDense, SwitchRelatesPresentNodesToTheSentinels) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(4);
  ASSERT_TRUE(f.post(7, 2));
  ASSERT_TRUE(f.post(8, 3));
  ASSERT_TRUE(f.post(1, 4, 5));
  g->switchToDense();
  EXPECT_TRUE(g->isDense());
  for (std::int64_t i = 0; i < 6; ++i) EXPECT_FALSE(g->row(i)->isRelated(3)) << i;
  EXPECT_EQ(g->row(3)->head(Row::Unrelated), static_cast<std::int64_t>(Row::None));
  EXPECT_EQ(g->row(0)->listOfColumn(2), Row::ExplicitSuccessors);
  EXPECT_EQ(g->row(1)->listOfColumn(2), Row::ExplicitPredecessors);
  EXPECT_EQ(g->row(0)->listOfColumn(1), Row::ImpliedSuccessors);  // through the present node 2
  EXPECT_TRUE(g->row(4)->follows(5));
  expectListsConsistent(g);
  // Backtracking above the switch brings the sparse form back.
  GraphFixture h;
  ZovsPrecGraphI* s = h.make(3);
  h.m.pushState();
  s->switchToDense();
  EXPECT_TRUE(s->isDense());
  h.m.popState();
  EXPECT_FALSE(s->isDense());
  ASSERT_TRUE(h.post(1, 2, 3));
  EXPECT_TRUE(s->node(2)->successors.contains(3));
}

TEST(PrecGraphDense, SwitchKeepsTheRankedChains) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(5);
  ASSERT_TRUE(f.post(2, 2, 0));
  ASSERT_TRUE(f.post(7, 3));
  ASSERT_TRUE(f.post(2, 3, 2));
  ASSERT_TRUE(f.post(3, 6, 1));
  g->switchToDense();
  EXPECT_EQ(g->row(2)->listOfColumn(3), Row::ExplicitSuccessors);
  EXPECT_EQ(g->row(2)->listOfColumn(4), Row::ImpliedSuccessors);  // through the present node 3
  EXPECT_EQ(g->row(3)->listOfColumn(4), Row::ExplicitSuccessors);
  EXPECT_TRUE(g->row(0)->follows(3));
  EXPECT_TRUE(g->row(4)->follows(6));
  EXPECT_TRUE(g->row(2)->follows(6));
  EXPECT_FALSE(g->row(4)->isRelated(5));
  expectListsConsistent(g);
}

TEST(PrecGraphDense, ReverseArcFailsPresentPairsAndRemovesAnOptionalOne) {
  for (bool yPresent : {true, false}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(3, true, false, true);
    ASSERT_TRUE(f.post(7, 2));
    if (yPresent) {
      ASSERT_TRUE(f.post(7, 3));
    }
    ASSERT_TRUE(f.post(1, 3, 2));
    f.m.pushState();
    bool ok = f.post(1, 2, 3);
    EXPECT_EQ(ok, !yPresent);
    if (ok) {
      EXPECT_TRUE(f.absent(3));
      EXPECT_FALSE(g->row(2)->isRelated(3));
    }
    f.m.popState();
  }
}

TEST(PrecGraphDense, ImpliedArcDemotesAnExplicitOne) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3, true, false, true);
  ASSERT_TRUE(f.post(1, 2, 4));
  EXPECT_EQ(g->row(2)->listOfColumn(4), Row::ExplicitSuccessors);
  ASSERT_TRUE(f.post(1, 2, 3));
  ASSERT_TRUE(f.post(1, 3, 4));
  EXPECT_EQ(g->row(2)->listOfColumn(4), Row::ExplicitSuccessors);  // 3 is not present yet
  ASSERT_TRUE(f.post(7, 3));
  EXPECT_EQ(g->row(2)->listOfColumn(4), Row::ImpliedSuccessors);
  EXPECT_EQ(g->row(4)->listOfColumn(2), Row::ImpliedPredecessors);
  expectListsConsistent(g);
}

TEST(PrecGraphDense, ArcFromANodeWithANextStartsAtTheEndOfItsChain) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(4, false, false, true);
  ASSERT_TRUE(f.post(6, 2, 3));
  EXPECT_EQ(g->node(2)->next.getValue(), 3);
  EXPECT_EQ(g->endOfNextChain(2), 3);
  ASSERT_TRUE(f.post(1, 2, 5));
  EXPECT_TRUE(g->row(3)->follows(5));
  EXPECT_TRUE(g->row(2)->follows(5));
  expectListsConsistent(g);
}

// A direct link asked after the order it is part of is ranked: the nodes already on the linked
// chain are not put after its end (first, last and next links, on a closed and an open graph).
TEST(PrecGraphDense, LinkToAChainRankedBeforeKeepsTheOrder) {
  for (bool closed : {false, true}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(3, true, closed, true);
    // A link asked while its nodes are optional; the nodes present from the last to the first of
    // the order 2, 4, 3, which is then ranked from the front and linked again from the start node.
    ASSERT_TRUE(f.post(6, 2, 4));
    for (std::int64_t x : {4, 3, 2}) ASSERT_TRUE(f.post(7, x));
    ASSERT_TRUE(f.post(2, 2, 0));
    ASSERT_TRUE(f.post(2, 4, 2));
    ASSERT_TRUE(f.post(2, 3, 4));
    for (auto [a, b] : {std::pair<std::int64_t, std::int64_t>{4, 3}, {2, 4}, {3, 1}, {0, 2}})
      ASSERT_TRUE(f.post(6, a, b)) << "link " << a << " " << b << " closed " << closed;
    for (std::int64_t x : {2, 3, 4}) EXPECT_TRUE(f.present(x));
    EXPECT_TRUE(g->row(2)->follows(4));
    EXPECT_TRUE(g->row(4)->follows(3));
    EXPECT_FALSE(g->row(3)->follows(2));
    expectListsConsistent(g);
  }
}

// A node ranked at an end while the other end of its chain of links is optional: the nodes ranked
// after it come after it, in the relation of the node itself and not only of the optional end, and
// the optional node's leaving keeps the others (both ends).
TEST(PrecGraphDense, RankingWithAnOptionalChainEndOrdersTheNodeItself) {
  for (bool front : {true, false}) {
    GraphFixture f;
    ZovsPrecGraphI* g = f.make(3, true, true, true);
    // Front: 2 (present) linked to the optional 4, ranked 2, 4 from the start; back: 4 (present)
    // linked from the optional 2, ranked 4, 2 from the end.
    const std::int64_t kept = front ? 2 : 4, optional = front ? 4 : 2;
    ASSERT_TRUE(f.post(7, kept));
    ASSERT_TRUE(f.post(6, 2, 4));
    std::int64_t end = front ? 0 : 1;
    for (std::int64_t x : {kept, optional}) {
      ASSERT_TRUE(f.post(front ? 2 : 3, x, end)) << x << " front " << front;
      end = x;
    }
    // The graph is closed: 3 is what is left, at the other end.
    EXPECT_TRUE(g->node(3)->isRanked()) << front;
    EXPECT_TRUE(front ? g->row(kept)->follows(3) : g->row(3)->follows(kept)) << front;
    EXPECT_FALSE(front ? g->row(3)->follows(kept) : g->row(kept)->follows(3)) << front;
    ASSERT_TRUE(f.post(7, 3)) << front;
    // The optional node leaves: its link binds nothing, the two others stay in their order.
    ASSERT_TRUE(f.post(8, optional)) << front;
    EXPECT_TRUE(f.present(kept));
    EXPECT_TRUE(f.present(3));
    EXPECT_TRUE(front ? g->row(kept)->follows(3) : g->row(3)->follows(kept)) << front;
    expectListsConsistent(g);
  }
}

// A direct link from a present node to an optional one (the first or the last of the sequence
// asked of an optional node) holds at the present node only once the other is present: when the
// optional node leaves, another node takes the end; when it comes, the link is made. Both
// representations, open and closed graphs, both ends.
TEST(PrecGraphDense, LinkToAnOptionalNodeWaitsForItsPresence) {
  for (bool dense : {false, true})
    for (bool closed : {false, true})
      for (bool front : {true, false})
        for (bool comes : {false, true}) {
          SCOPED_TRACE(testing::Message()
                       << "dense " << dense << " closed " << closed << " front " << front << " comes " << comes);
          GraphFixture f;
          ZovsPrecGraphI* g = f.make(3, true, closed, dense);
          const std::int64_t end = front ? 0 : 1;
          auto endLink = [&] { return front ? g->node(0)->next.getValue() : g->node(1)->prev.getValue(); };
          ASSERT_TRUE(front ? f.post(6, 0, 2) : f.post(6, 2, 1));
          EXPECT_EQ(endLink(), -1);
          if (comes) {
            ASSERT_TRUE(f.post(7, 2));
            EXPECT_EQ(endLink(), 2);
            EXPECT_FALSE(front ? g->isPossibleNext(0, 3) : g->isPossibleNext(3, 1));
            continue;
          }
          ASSERT_TRUE(f.post(8, 2));
          ASSERT_TRUE(f.post(7, 3));
          EXPECT_TRUE(front ? g->isPossibleNext(0, 3) : g->isPossibleNext(3, 1));
          ASSERT_TRUE(f.post(front ? 2 : 3, 3, g->getHead(front ? 0 : 5)));
          EXPECT_TRUE(g->node(3)->isRanked());
          EXPECT_FALSE(f.absent(end));
        }
}

TEST(PrecGraphDense, SnapshotsShowTheEntriesAddedSinceTheDemonsRan) {
  GraphFixture f;
  ZovsPrecGraphI* g = f.make(3, true, false, true);
  std::vector<V> seen;
  ZovsPrecGraphDemonI* d = nullptr;
  d = f.demon([&] {
    const Row* r = g->row(d->getGraphData());
    V added;
    for (std::int64_t y = r->head(Row::ExplicitSuccessors); y != r->snapshot(Row::SnapExplicitSucc);
         y = r->nextInList(y))
      added.push_back(y);
    seen.push_back(added);
  });
  g->getGlobalDemon()->addSuccessorDemon(&f.m, d);
  ASSERT_TRUE(f.post(1, 2, 3));
  ASSERT_TRUE(f.post(1, 2, 4));
  EXPECT_EQ(seen, (std::vector<V>{V{3}, V{4}}));
}

// --- sparse and dense side by side

struct Side {
  GraphFixture f;
  ZovsPrecGraphI* g;
  Side(std::int64_t n, bool closed, bool dense) { g = f.make(n, true, closed, dense); }
  std::string state() const {
    std::ostringstream os;
    for (std::int64_t i = 2; i < g->getNodeCount() + 2; ++i) {
      const ZovsPrecGraphNode* x = g->node(i);
      os << i << (x->isPresent() ? "P" : x->isAbsent() ? "A" : "?");
      if (!x->isAbsent()) os << x->signedRank();
      os << " ";
    }
    os << "| " << g->getRankCounter();
    return os.str();
  }
};

TEST(PrecGraphDifferential, SparseAndDenseAgreeOnRandomScripts) {
  std::mt19937 rng(7);
  for (int round = 0; round < 80; ++round) {
    std::int64_t n = 2 + static_cast<std::int64_t>(rng() % 7);
    bool closed = rng() % 2 == 0;
    Side sparse(n, closed, false);
    Side dense(n, closed, true);
    int depth = 0;
    for (int step = 0; step < 20; ++step) {
      int what = static_cast<int>(rng() % 12);
      std::int64_t x = static_cast<std::int64_t>(2 + rng() % n);
      if (what == 0) {
        sparse.f.m.pushState();
        dense.f.m.pushState();
        ++depth;
        continue;
      }
      if (what == 1 && depth > 0) {
        sparse.f.m.popState();
        dense.f.m.popState();
        --depth;
        EXPECT_EQ(sparse.state(), dense.state()) << "round " << round << " step " << step << " backtrack";
        continue;
      }
      // Presence, absence and rankings; the not-first and not-last marks are left out: the dense
      // form re-opens possible ends when a node leaves, the sparse one at the next ranking.
      std::int32_t kind;
      std::int64_t second = ZovsPrecGraphI::NoNode;
      if (what < 6) {
        kind = 7;
      } else if (what < 8) {
        kind = 8;
      } else if (what < 10) {
        kind = 2;
        second = sparse.g->getHead(0);
      } else {
        kind = 3;
        second = sparse.g->getHead(5);
      }
      std::string before = sparse.state();
      bool a = sparse.f.post(kind, x, second);
      bool b = dense.f.post(kind, x, second);
      ASSERT_EQ(a, b) << "round " << round << " step " << step << " event " << kind << " " << x << " on " << before;
      if (!a) {
        // Both failed: back to the last choice point, or stop the script.
        if (depth == 0) break;
        sparse.f.m.popState();
        dense.f.m.popState();
        --depth;
        continue;
      }
      ASSERT_EQ(sparse.state(), dense.state())
          << "round " << round << " step " << step << " event " << kind << " " << x << " on " << before;
    }
    while (depth-- > 0) {
      sparse.f.m.popState();
      dense.f.m.popState();
    }
  }
}

}  // namespace

namespace {

// Each event kind on a fresh open graph of three optional nodes, in both representations.
TEST(PrecGraphEventKinds, EachKindHasItsEffect) {
  using Check = std::function<bool(const ZovsPrecGraphI*)>;
  struct Case {
    std::int32_t kind;
    std::int64_t a, b;
    Check sparse, dense;
  };
  auto unchanged = [](const ZovsPrecGraphI* g) {
    for (std::int64_t i = 2; i < 5; ++i)
      if (g->node(i)->isPresent() || g->node(i)->isAbsent() || g->node(i)->isRanked()) return false;
    return g->getPossibleFirstCount() == 3 && g->getPossibleLastCount() == 3;
  };
  const std::int64_t none = ZovsPrecGraphI::NoNode;
  std::vector<Case> cases = {
      {0, none, none, unchanged, unchanged},
      {1, 2, 3, [](const ZovsPrecGraphI* g) { return g->node(2)->successors.contains(3); },
       [](const ZovsPrecGraphI* g) { return g->row(2)->isExplicitSuccessor(3); }},
      {2, 3, 0, [](const ZovsPrecGraphI* g) { return g->node(3)->signedRank() == 2; },
       [](const ZovsPrecGraphI* g) { return g->node(3)->signedRank() == 2; }},
      {3, 4, 1, [](const ZovsPrecGraphI* g) { return g->node(4)->signedRank() == -2; },
       [](const ZovsPrecGraphI* g) { return g->node(4)->signedRank() == -2; }},
      {4, 2, 0, [](const ZovsPrecGraphI* g) { return !g->node(2)->canBeFirst(); },
       [](const ZovsPrecGraphI* g) { return !g->node(2)->canBeFirst(); }},
      {5, 2, 1, [](const ZovsPrecGraphI* g) { return !g->node(2)->canBeLast(); },
       [](const ZovsPrecGraphI* g) { return !g->node(2)->canBeLast(); }},
      {6, 2, 3, [](const ZovsPrecGraphI* g) { return g->node(2)->declaredNexts.contains(3); },
       [](const ZovsPrecGraphI* g) { return g->row(2)->isDeclared(3) && g->row(2)->follows(3); }},
      {7, 2, none, [](const ZovsPrecGraphI* g) { return g->node(2)->isPresent(); },
       [](const ZovsPrecGraphI* g) { return g->node(2)->isPresent(); }},
      {8, 2, none, [](const ZovsPrecGraphI* g) { return g->node(2)->isAbsent(); },
       [](const ZovsPrecGraphI* g) { return g->node(2)->isAbsent() && !g->row(0)->isRelated(2); }},
      {9, 2, 3, unchanged, [](const ZovsPrecGraphI* g) { return g->row(2)->isNextForbidden(3); }},
      {10, 2, none, unchanged, [](const ZovsPrecGraphI* g) { return g->node(2)->isPresent(); }},
      {11, 2, none, unchanged, [](const ZovsPrecGraphI* g) { return g->node(2)->isAbsent(); }},
      {12, 2, 3, unchanged, [](const ZovsPrecGraphI* g) { return g->row(2)->isDeclared(3); }},
      {13, 2, 3, unchanged, [](const ZovsPrecGraphI* g) { return g->row(3)->precedes(2); }},
      {14, 2, 3, unchanged, [](const ZovsPrecGraphI* g) { return g->row(2)->isCyclePartner(3); }},
  };
  for (const Case& c : cases) {
    for (bool dense : {false, true}) {
      GraphFixture f;
      ZovsPrecGraphI* g = f.make(3, true, false, dense);
      ASSERT_TRUE(f.post(c.kind, c.a, c.b)) << "kind " << c.kind << " dense " << dense;
      EXPECT_TRUE((dense ? c.dense : c.sparse)(g)) << "kind " << c.kind << " dense " << dense;
    }
  }
}

}  // namespace

// Same-sequence and same-common-subsequence constraints against enumeration: on random small
// pairs of sequences (optional intervals, correspondence arrays in any order), a search over the
// presences and the rankings of both sequences reaches exactly the presences and orders that
// enumeration accepts, and the first propagation keeps every one of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "../sched_support.h"
#include "zovp/sched/precgraph.h"
#include "zovp/sched/precgraph_ct.h"
#include "zovp/sched/resource.h"
#include "zovp/sched/same_sequence.h"
#include "zovp/sched/sequence.h"

namespace {

// One same-sequence constraint between sequences a and b: corresponding positions (in a, in b)
// in the order the arrays give them.
struct SameSeqEnumLink {
  int a, b;
  std::vector<std::pair<int, int>> pairs;
  bool arrays = true;  // false: position i corresponds to position i
  bool strict = false;
};

// Status of an interval: 1 present, 0 optional, -1 absent; one row per sequence.
struct SameSeqEnumCase {
  std::vector<std::vector<int>> status;
  std::vector<SameSeqEnumLink> links;
  bool rankingsFirst = false;  // the search ranks before it decides the presences
  bool fromTheEnd = false;     // the search ranks the odd sequences last, from their ends
};

// Two sequences and one constraint.
SameSeqEnumCase sameSeqEnumTwo(std::vector<int> s1, std::vector<int> s2, std::vector<std::pair<int, int>> pairs,
                               bool arrays, bool strict, bool rankingsFirst) {
  return SameSeqEnumCase{{std::move(s1), std::move(s2)}, {{0, 1, std::move(pairs), arrays, strict}}, rankingsFirst};
}

std::string sameSeqEnumText(const SameSeqEnumCase& c) {
  std::ostringstream os;
  for (std::size_t t = 0; t < c.status.size(); ++t) {
    os << "status" << t;
    for (int s : c.status[t]) os << ' ' << s;
    os << "; ";
  }
  for (const SameSeqEnumLink& l : c.links) {
    os << (l.strict ? "sameSequence(" : "sameCommonSubsequence(") << l.a << ", " << l.b;
    if (l.arrays)
      for (auto [i, j] : l.pairs) os << " (" << i << ',' << j << ')';
    os << "); ";
  }
  os << (c.rankingsFirst ? "rankings first" : "presences first");
  if (c.fromTheEnd) os << ", odd sequences ranked from their ends";
  return os.str();
}

// A solution: the presence of every interval (sequence by sequence) and the order of the present
// intervals of each sequence, as their original positions.
using SameSeqEnumSolution = std::vector<std::vector<int>>;

std::vector<std::pair<int, int>> sameSeqEnumPairs(const SameSeqEnumCase& c, const SameSeqEnumLink& l) {
  if (l.arrays) return l.pairs;
  std::vector<std::pair<int, int>> p;
  const auto n =
      std::min(c.status[static_cast<std::size_t>(l.a)].size(), c.status[static_cast<std::size_t>(l.b)].size());
  for (int i = 0; i < static_cast<int>(n); ++i) p.emplace_back(i, i);
  return p;
}

// presence: per sequence; orders: per sequence.
bool sameSeqEnumAccepts(const SameSeqEnumCase& c, const std::vector<std::vector<int>>& presence,
                        const std::vector<std::vector<int>>& orders) {
  auto rank = [&](int t, int i) {
    const std::vector<int>& o = orders[static_cast<std::size_t>(t)];
    return static_cast<int>(std::find(o.begin(), o.end(), i) - o.begin());
  };
  for (const SameSeqEnumLink& l : c.links) {
    std::vector<std::pair<int, int>> common;
    for (auto [i, j] : sameSeqEnumPairs(c, l)) {
      if (i < 0 || j < 0) continue;  // an interval of no sequence of the link
      bool a = presence[static_cast<std::size_t>(l.a)][static_cast<std::size_t>(i)] != 0;
      bool b = presence[static_cast<std::size_t>(l.b)][static_cast<std::size_t>(j)] != 0;
      if (l.strict && a != b) return false;
      if (a && b) common.emplace_back(i, j);
    }
    for (auto [i, j] : common)
      for (auto [k, m] : common)
        if ((rank(l.a, i) < rank(l.a, k)) != (rank(l.b, j) < rank(l.b, m))) return false;
  }
  return true;
}

SameSeqEnumSolution sameSeqEnumFlatten(const std::vector<std::vector<int>>& presence,
                                       const std::vector<std::vector<int>>& orders) {
  SameSeqEnumSolution out;
  std::vector<int> all;
  for (const auto& p : presence) all.insert(all.end(), p.begin(), p.end());
  out.push_back(all);
  out.insert(out.end(), orders.begin(), orders.end());
  return out;
}

// Every presence allowed by the statuses, and every order of the present intervals of each
// sequence.
std::set<SameSeqEnumSolution> sameSeqEnumReference(const SameSeqEnumCase& c) {
  std::vector<std::pair<int, int>> cells;  // (sequence, position)
  for (std::size_t t = 0; t < c.status.size(); ++t)
    for (std::size_t i = 0; i < c.status[t].size(); ++i) cells.emplace_back(static_cast<int>(t), static_cast<int>(i));
  const int n = static_cast<int>(cells.size());
  std::set<SameSeqEnumSolution> out;
  for (int bits = 0; bits < (1 << n); ++bits) {
    std::vector<std::vector<int>> presence;
    for (const auto& row : c.status) presence.emplace_back(row.size(), 0);
    bool allowed = true;
    for (int k = 0; k < n; ++k) {
      auto [t, i] = cells[static_cast<std::size_t>(k)];
      int v = (bits >> k) & 1;
      presence[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)] = v;
      int s = c.status[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)];
      if ((s == 1 && !v) || (s == -1 && v)) allowed = false;
    }
    if (!allowed) continue;
    std::vector<std::vector<int>> orders(c.status.size());
    for (std::size_t t = 0; t < c.status.size(); ++t)
      for (std::size_t i = 0; i < c.status[t].size(); ++i)
        if (presence[t][i]) orders[t].push_back(static_cast<int>(i));
    // Every combination of permutations, the last sequence turning fastest.
    std::function<void(std::size_t)> walk = [&](std::size_t t) {
      if (t == orders.size()) {
        if (sameSeqEnumAccepts(c, presence, orders)) out.insert(sameSeqEnumFlatten(presence, orders));
        return;
      }
      std::sort(orders[t].begin(), orders[t].end());
      do {
        walk(t + 1);
      } while (std::next_permutation(orders[t].begin(), orders[t].end()));
    };
    walk(0);
  }
  return out;
}

struct SameSeqEnumModel : SchedFixture {
  std::vector<ZovsSequenceI*> seq;
  // The intervals by original position, sequence by sequence.
  std::vector<std::vector<ZovsIntervalVarI*>> items;
  bool failedAtStart = false;
  bool rankingsFirst = false;
  std::set<SameSeqEnumSolution> found;

  bool fromTheEnd = false;

  explicit SameSeqEnumModel(const SameSeqEnumCase& c) : rankingsFirst(c.rankingsFirst), fromTheEnd(c.fromTheEnd) {
    for (const std::vector<int>& row : c.status) {
      const auto n = static_cast<std::int64_t>(row.size());
      auto* q = m.make<ZovsSequenceI>(s, n, false);
      items.emplace_back();
      for (std::int64_t i = 0; i < n; ++i) {
        int st = row[static_cast<std::size_t>(i)];
        ZovsIntervalVarI* x = interval(0, 100, 5, 5, 5, 105, st == 1, st != -1);
        q->setInterval(i, x, -1, -1);
        items.back().push_back(x);
      }
      seq.push_back(q);
    }
    for (const SameSeqEnumLink& l : c.links) {
      ZovsSequenceI* a = seq[static_cast<std::size_t>(l.a)];
      ZovsSequenceI* b = seq[static_cast<std::size_t>(l.b)];
      if (!l.arrays) {
        m.make<ZovsSameSequenceI>(a, b, l.strict);
        continue;
      }
      const auto n = static_cast<std::int64_t>(l.pairs.size());
      auto* pairs = static_cast<ZovsIntervalVarI**>(m.alloc(static_cast<std::uint64_t>(2 * n + 1) * sizeof(void*)));
      for (std::int64_t k = 0; k < n; ++k) {
        auto [i, j] = l.pairs[static_cast<std::size_t>(k)];
        pairs[k] = i < 0 ? foreign() : items[static_cast<std::size_t>(l.a)][static_cast<std::size_t>(i)];
        pairs[n + k] = j < 0 ? foreign() : items[static_cast<std::size_t>(l.b)][static_cast<std::size_t>(j)];
      }
      m.make<ZovsSameSequenceI>(a, b, n, pairs, l.strict);
    }
    for (ZovsSequenceI* q : seq) q->closeIntervalSet();
    try {
      start();
    } catch (const ZovKSRFailException&) {
      failedAtStart = true;
    }
  }
  // An interval outside every sequence, as a pair array may name by mistake.
  ZovsIntervalVarI* foreign() { return interval(0, 100, 5, 5, 5, 105, true, true); }
  ZovsPrecGraphCtI* ct(std::size_t t) const { return ZovsPrecGraphCtOf(seq[t]->getResource()); }
  const ZovsPrecGraphNode* nodeOf(std::size_t t, std::size_t i) const {
    ZovsDemandI* d = seq[t]->getNode(items[t][i]);
    return ct(t)->getGraph()->node(d->getNodeIndex());
  }
  void branch(const std::function<void()>& decide) {
    m.pushState();
    bool ok = true;
    try {
      decide();
      propagate();
    } catch (const ZovKSRFailException&) {
      ok = false;
    }
    if (ok) search();
    m.popState();
  }
  bool decidePresence() {
    for (const auto& row : items)
      for (ZovsIntervalVarI* x : row) {
        if (x->isPresent() || x->isAbsent()) continue;
        for (bool v : {true, false}) branch([x, v] { x->setPresence(v, 10, 32); });
        return true;
      }
    return false;
  }
  bool decideRanking() {
    for (std::size_t t = 0; t < seq.size(); ++t) {
      std::vector<std::size_t> open;
      for (std::size_t i = 0; i < items[t].size(); ++i)
        if (!items[t][i]->isAbsent() && !nodeOf(t, i)->isRanked() && !nodeOf(t, i)->isAbsent()) open.push_back(i);
      if (open.empty()) continue;
      for (std::size_t i : open) {
        ZovsDemandI* d = seq[t]->getNode(items[t][i]);
        ZovsPrecGraphCtI* c = ct(t);
        if (fromTheEnd && t % 2 == 1)
          branch([c, d] { c->rankLastInDecision(d, c->nextFreeLastPosition(), 32); });
        else
          branch([c, d] { c->rankFirst(d); });
      }
      return true;
    }
    return false;
  }
  void search() {
    if (rankingsFirst ? (decideRanking() || decidePresence()) : (decidePresence() || decideRanking())) return;
    std::vector<std::vector<int>> presence, orders;
    for (std::size_t t = 0; t < seq.size(); ++t) {
      presence.emplace_back();
      std::vector<std::pair<std::int64_t, int>> keyed;
      for (std::size_t i = 0; i < items[t].size(); ++i) {
        presence.back().push_back(items[t][i]->isPresent() ? 1 : 0);
        if (!items[t][i]->isPresent()) continue;
        const ZovsPrecGraphNode* node = nodeOf(t, i);
        std::int64_t key = node->isRankedFirst() ? node->rank() : 1000000 - node->rank();
        keyed.emplace_back(key, static_cast<int>(i));
      }
      std::sort(keyed.begin(), keyed.end());
      orders.emplace_back();
      for (auto& [key, i] : keyed) orders.back().push_back(i);
    }
    found.insert(sameSeqEnumFlatten(presence, orders));
  }
};

void sameSeqEnumCheck(const SameSeqEnumCase& c) {
  SCOPED_TRACE(sameSeqEnumText(c));
  const std::set<SameSeqEnumSolution> expected = sameSeqEnumReference(c);
  SameSeqEnumModel model(c);
  if (model.failedAtStart) {
    EXPECT_TRUE(expected.empty());
    return;
  }
  // The first propagation keeps every enumerated solution.
  for (const SameSeqEnumSolution& sol : expected) {
    std::size_t k = 0;
    for (const auto& row : model.items)
      for (ZovsIntervalVarI* x : row) {
        if (sol[0][k]) {
          EXPECT_FALSE(x->isAbsent()) << "interval " << k;
        } else {
          EXPECT_FALSE(x->isPresent()) << "interval " << k;
        }
        ++k;
      }
  }
  model.search();
  EXPECT_EQ(model.found, expected);
}

// n intervals, mostly optional.
std::vector<int> sameSeqEnumStatuses(std::mt19937_64& rng, int n) {
  std::vector<int> s(static_cast<std::size_t>(n));
  for (int& v : s) {
    int r = static_cast<int>(rng() % 8);
    v = r < 4 ? 0 : r < 7 ? 1 : -1;
  }
  return s;
}

// A link between sequences a and b of n1 and n2 intervals: strict links are total, the others
// pair some positions; the pairs come in random order.
SameSeqEnumLink sameSeqEnumRandomLink(std::mt19937_64& rng, int a, int b, int n1, int n2, bool strict) {
  SameSeqEnumLink l{a, b, {}, rng() % 3 != 0 || n1 != n2, strict};
  if (!l.arrays) return l;
  std::vector<int> first(static_cast<std::size_t>(n1));
  std::vector<int> second(static_cast<std::size_t>(n2));
  for (int i = 0; i < n1; ++i) first[static_cast<std::size_t>(i)] = i;
  for (int j = 0; j < n2; ++j) second[static_cast<std::size_t>(j)] = j;
  std::shuffle(first.begin(), first.end(), rng);
  std::shuffle(second.begin(), second.end(), rng);
  int count = strict ? n1 : 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(std::min(n1, n2)));
  for (int k = 0; k < count; ++k)
    l.pairs.emplace_back(first[static_cast<std::size_t>(k)], second[static_cast<std::size_t>(k)]);
  return l;
}

SameSeqEnumCase sameSeqEnumRandom(std::mt19937_64& rng, bool strict) {
  int n1 = 2 + static_cast<int>(rng() % 2);
  int n2 = strict ? n1 : 2 + static_cast<int>(rng() % 2);
  SameSeqEnumCase c{{sameSeqEnumStatuses(rng, n1), sameSeqEnumStatuses(rng, n2)}, {}, rng() % 2 == 0};
  c.links.push_back(sameSeqEnumRandomLink(rng, 0, 1, n1, n2, strict));
  c.fromTheEnd = rng() % 2 == 0;
  return c;
}

TEST(SameSeqEnumeration, HandPickedCases) {
  const SameSeqEnumCase cases[] = {
      // Orders a, b against b, a.
      sameSeqEnumTwo({1, 1}, {1, 1}, {}, false, false, false),
      sameSeqEnumTwo({1, 1}, {0, 1}, {}, false, false, true),
      sameSeqEnumTwo({0, 0, 1}, {1, 0, 0}, {{0, 2}, {2, 0}, {1, 1}}, true, false, false),
      sameSeqEnumTwo({1, 1, 1}, {1, 1, 1}, {{2, 0}, {0, 1}, {1, 2}}, true, true, true),
      sameSeqEnumTwo({0, 0, 0}, {0, 0, 0}, {}, false, true, false),
      // A single pair orders nothing; different lengths.
      sameSeqEnumTwo({1, 1}, {1, 1, 1}, {{1, 2}}, true, false, false),
      sameSeqEnumTwo({1, 0, 1}, {0, 1}, {{2, 0}, {0, 1}}, true, false, true),
      sameSeqEnumTwo({1, 1, 1, 1}, {1, 1, 1, 1}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}, true, false, false),
      sameSeqEnumTwo({0, 1, 0, 1}, {1, 0, 1, 0}, {{0, 1}, {1, 0}, {2, 3}, {3, 2}}, true, true, true),
      // Pair arrays naming an interval of neither sequence: those pairs are left out.
      sameSeqEnumTwo({1, 0, 1}, {1, 0}, {{0, 1}, {-1, 0}, {2, -1}, {1, 0}}, true, false, false),
      sameSeqEnumTwo({0, 1, 1}, {1, 0, 0}, {{-1, 1}, {1, 2}, {2, 0}}, true, false, true),
      // sameSequence(A, B) twice, with agreeing and with disagreeing pairs.
      {{{0, 0}, {0, 0}}, {{0, 1, {}, false, true}, {0, 1, {{0, 0}, {1, 1}}, true, true}}, false},
      {{{0, 0}, {0, 0}}, {{0, 1, {}, false, true}, {0, 1, {{0, 1}, {1, 0}}, true, true}}, true},
      // A chain A - B - C, reversed pairs on the first link; with a common subsequence besides.
      {{{0, 0, 1}, {0, 0, 0}, {0, 0, 0}},
       {{0, 1, {{0, 2}, {1, 1}, {2, 0}}, true, true}, {1, 2, {}, false, true}},
       true},
      {{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}},
       {{1, 2, {{2, 1}, {0, 2}, {1, 0}}, true, true}, {0, 1, {}, false, true}},
       false},
      {{{1, 0}, {0, 0}, {0, 1, 0}},
       {{0, 1, {{0, 1}, {1, 0}}, true, true}, {1, 2, {{0, 2}, {1, 0}}, true, false}},
       true},
      // One sequence ranked at one end while its unranked intervals, common once present there,
      // may all be absent there: the other sequence may still place the ranked ones at that end.
      sameSeqEnumTwo({0, 1}, {1, 1, 0}, {{0, 0}, {1, 1}}, true, false, true),
      {{{0, 1}, {1, 1, 0}}, {{0, 1, {{0, 0}, {1, 1}}, true, false}}, true, true},
      {{{1, 0, 1}, {1, 1, 0}}, {{0, 1, {{0, 1}, {1, 0}, {2, 2}}, true, false}}, true, true},
      sameSeqEnumTwo({1, 0, 1}, {1, 1, 1}, {{0, 0}, {1, 1}, {2, 2}}, true, false, true),
      {{{1, 1, 0}, {1, 0, 1, 1}}, {{0, 1, {{0, 1}, {1, 2}, {2, 3}}, true, false}}, true, true},
      {{{1, 1, 1}, {1, 1, 1, 1}}, {{0, 1, {{0, 0}, {1, 1}, {2, 2}}, true, false}}, true, true},
  };
  for (const SameSeqEnumCase& c : cases) sameSeqEnumCheck(c);
}

TEST(SameSeqEnumeration, RandomCommonSubsequences) {
  std::mt19937_64 rng(1251);
  for (int round = 0; round < 40; ++round) sameSeqEnumCheck(sameSeqEnumRandom(rng, false));
}

// Longer sequences, ranked before their presences are decided, from both ends: the filters past
// the ranked chains meet unranked intervals whose presences are open.
TEST(SameSeqEnumeration, RandomCommonSubsequencesRankedFirst) {
  std::mt19937_64 rng(1254);
  for (int round = 0; round < 24; ++round) {
    const int n1 = 2 + static_cast<int>(rng() % 3);
    const int n2 = std::min(7 - n1, 2 + static_cast<int>(rng() % 3));
    SameSeqEnumCase c{{sameSeqEnumStatuses(rng, n1), sameSeqEnumStatuses(rng, n2)}, {}, true};
    c.links.push_back(sameSeqEnumRandomLink(rng, 0, 1, n1, n2, false));
    c.fromTheEnd = round % 2 == 1;
    sameSeqEnumCheck(c);
  }
}

TEST(SameSeqEnumeration, RandomSameSequences) {
  std::mt19937_64 rng(1252);
  for (int round = 0; round < 12; ++round) sameSeqEnumCheck(sameSeqEnumRandom(rng, true));
}

// Three sequences of 2 or 3 intervals: two or three links among them, strict or not, cycles
// included.
TEST(SameSeqEnumeration, RandomGroupsOfThree) {
  std::mt19937_64 rng(1253);
  for (int round = 0; round < 12; ++round) {
    SameSeqEnumCase c;
    const int n = 2 + static_cast<int>(rng() % 2);
    for (int t = 0; t < 3; ++t) c.status.push_back(sameSeqEnumStatuses(rng, n));
    const std::pair<int, int> ends[] = {{0, 1}, {1, 2}, {2, 0}};
    const int links = 2 + static_cast<int>(rng() % 2);
    for (int k = 0; k < links; ++k) {
      auto [a, b] = ends[k];
      if (rng() % 2) std::swap(a, b);
      c.links.push_back(sameSeqEnumRandomLink(rng, a, b, n, n, rng() % 3 != 0));
    }
    c.rankingsFirst = rng() % 2 == 0;
    c.fromTheEnd = rng() % 2 == 0;
    sameSeqEnumCheck(c);
  }
}

}  // namespace

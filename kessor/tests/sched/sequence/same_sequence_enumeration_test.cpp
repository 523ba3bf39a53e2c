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

// Status of an interval: 1 present, 0 optional, -1 absent.
struct SameSeqEnumCase {
  std::vector<int> status1, status2;
  // Corresponding positions (first, second), in the order the arrays give them.
  std::vector<std::pair<int, int>> pairs;
  bool arrays = true;  // false: position i corresponds to position i
  bool strict = false;
  bool rankingsFirst = false;  // the search ranks before it decides the presences
};

std::string sameSeqEnumText(const SameSeqEnumCase& c) {
  std::ostringstream os;
  os << (c.strict ? "sameSequence" : "sameCommonSubsequence") << " status1";
  for (int s : c.status1) os << ' ' << s;
  os << " status2";
  for (int s : c.status2) os << ' ' << s;
  if (c.arrays) {
    os << " pairs";
    for (auto [i, j] : c.pairs) os << " (" << i << ',' << j << ')';
  }
  os << (c.rankingsFirst ? " rankings first" : " presences first");
  return os.str();
}

// A solution: the presence of every interval (first sequence, then second) and the order of the
// present intervals of each sequence, as their original positions.
using SameSeqEnumSolution = std::vector<std::vector<int>>;

std::vector<std::pair<int, int>> sameSeqEnumPairs(const SameSeqEnumCase& c) {
  if (c.arrays) return c.pairs;
  std::vector<std::pair<int, int>> p;
  for (int i = 0; i < static_cast<int>(std::min(c.status1.size(), c.status2.size())); ++i) p.emplace_back(i, i);
  return p;
}

bool sameSeqEnumAccepts(const SameSeqEnumCase& c, const std::vector<int>& presence, const std::vector<int>& order1,
                        const std::vector<int>& order2) {
  const int n1 = static_cast<int>(c.status1.size());
  auto rank1 = [&](int i) { return static_cast<int>(std::find(order1.begin(), order1.end(), i) - order1.begin()); };
  auto rank2 = [&](int j) { return static_cast<int>(std::find(order2.begin(), order2.end(), j) - order2.begin()); };
  std::vector<std::pair<int, int>> common;
  for (auto [i, j] : sameSeqEnumPairs(c)) {
    bool a = presence[static_cast<std::size_t>(i)] != 0;
    bool b = presence[static_cast<std::size_t>(n1 + j)] != 0;
    if (c.strict && a != b) return false;
    if (a && b) common.emplace_back(i, j);
  }
  for (auto [i, j] : common)
    for (auto [k, l] : common)
      if ((rank1(i) < rank1(k)) != (rank2(j) < rank2(l))) return false;
  return true;
}

// Every presence allowed by the statuses, and every order of the present intervals of each side.
std::set<SameSeqEnumSolution> sameSeqEnumReference(const SameSeqEnumCase& c) {
  std::vector<int> status = c.status1;
  status.insert(status.end(), c.status2.begin(), c.status2.end());
  const int n1 = static_cast<int>(c.status1.size());
  const int n = static_cast<int>(status.size());
  std::set<SameSeqEnumSolution> out;
  for (int bits = 0; bits < (1 << n); ++bits) {
    std::vector<int> presence(static_cast<std::size_t>(n));
    bool allowed = true;
    for (int k = 0; k < n; ++k) {
      presence[static_cast<std::size_t>(k)] = (bits >> k) & 1;
      int s = status[static_cast<std::size_t>(k)];
      if ((s == 1 && !presence[static_cast<std::size_t>(k)]) || (s == -1 && presence[static_cast<std::size_t>(k)]))
        allowed = false;
    }
    if (!allowed) continue;
    std::vector<int> order1, order2;
    for (int k = 0; k < n; ++k)
      if (presence[static_cast<std::size_t>(k)]) (k < n1 ? order1 : order2).push_back(k < n1 ? k : k - n1);
    do {
      std::vector<int> o2 = order2;
      do {
        if (sameSeqEnumAccepts(c, presence, order1, o2)) out.insert({presence, order1, o2});
      } while (std::next_permutation(o2.begin(), o2.end()));
    } while (std::next_permutation(order1.begin(), order1.end()));
  }
  return out;
}

struct SameSeqEnumModel : SchedFixture {
  ZovsSequenceI* seq[2] = {nullptr, nullptr};
  // The intervals by original position, first sequence then second.
  std::vector<ZovsIntervalVarI*> items;
  std::vector<int> side;
  bool failedAtStart = false;

  explicit SameSeqEnumModel(const SameSeqEnumCase& c) {
    const std::vector<int>* statuses[2] = {&c.status1, &c.status2};
    for (int t = 0; t < 2; ++t) {
      const auto n = static_cast<std::int64_t>(statuses[t]->size());
      seq[t] = m.make<ZovsSequenceI>(s, n, false);
      for (std::int64_t i = 0; i < n; ++i) {
        int st = (*statuses[t])[static_cast<std::size_t>(i)];
        ZovsIntervalVarI* x = interval(0, 100, 5, 5, 5, 105, st == 1, st != -1);
        seq[t]->setInterval(i, x, -1, -1);
        items.push_back(x);
        side.push_back(t);
      }
    }
    if (c.arrays) {
      const auto n = static_cast<std::int64_t>(c.pairs.size());
      auto* pairs = static_cast<ZovsIntervalVarI**>(m.alloc(static_cast<std::uint64_t>(2 * n + 1) * sizeof(void*)));
      for (std::int64_t k = 0; k < n; ++k) {
        pairs[k] = items[static_cast<std::size_t>(c.pairs[static_cast<std::size_t>(k)].first)];
        pairs[n + k] = items[c.status1.size() + static_cast<std::size_t>(c.pairs[static_cast<std::size_t>(k)].second)];
      }
      m.make<ZovsSameSequenceI>(seq[0], seq[1], n, pairs, c.strict);
    } else {
      m.make<ZovsSameSequenceI>(seq[0], seq[1], c.strict);
    }
    for (ZovsSequenceI* q : seq) q->closeIntervalSet();
    try {
      start();
    } catch (const ZovKSRFailException&) {
      failedAtStart = true;
    }
  }
  ZovsPrecGraphCtI* ct(int t) const { return ZovsPrecGraphCtOf(seq[t]->getResource()); }
  const ZovsPrecGraphNode* nodeOf(std::size_t k) const {
    ZovsDemandI* d = seq[side[k]]->getNode(items[k]);
    return ct(side[k])->getGraph()->node(d->getNodeIndex());
  }
  bool branch(const std::function<void()>& decide) {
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
    return ok;
  }
  bool decidePresence() {
    for (ZovsIntervalVarI* x : items) {
      if (x->isPresent() || x->isAbsent()) continue;
      for (bool v : {true, false}) branch([x, v] { x->setPresence(v, 10, 32); });
      return true;
    }
    return false;
  }
  bool decideRanking() {
    for (int t = 0; t < 2; ++t) {
      std::vector<std::size_t> open;
      for (std::size_t k = 0; k < items.size(); ++k)
        if (side[k] == t && !items[k]->isAbsent() && !nodeOf(k)->isRanked() && !nodeOf(k)->isAbsent())
          open.push_back(k);
      if (open.empty()) continue;
      for (std::size_t k : open) {
        ZovsDemandI* d = seq[t]->getNode(items[k]);
        ZovsPrecGraphCtI* c = ct(t);
        branch([c, d] { c->rankFirst(d); });
      }
      return true;
    }
    return false;
  }
  void search() {
    if (rankingsFirst ? (decideRanking() || decidePresence()) : (decidePresence() || decideRanking())) return;
    std::vector<int> presence;
    for (ZovsIntervalVarI* x : items) presence.push_back(x->isPresent() ? 1 : 0);
    std::vector<int> orders[2];
    for (int t = 0; t < 2; ++t) {
      std::vector<std::pair<std::int64_t, int>> keyed;
      int position = 0;
      for (std::size_t k = 0; k < items.size(); ++k) {
        if (side[k] != t) continue;
        if (items[k]->isPresent()) {
          const ZovsPrecGraphNode* node = nodeOf(k);
          std::int64_t key = node->isRankedFirst() ? node->rank() : 1000000 - node->rank();
          keyed.emplace_back(key, position);
        }
        ++position;
      }
      std::sort(keyed.begin(), keyed.end());
      for (auto& [key, p] : keyed) orders[t].push_back(p);
    }
    found.insert({presence, orders[0], orders[1]});
  }
  bool rankingsFirst = false;
  std::set<SameSeqEnumSolution> found;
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
  for (const SameSeqEnumSolution& sol : expected)
    for (std::size_t k = 0; k < model.items.size(); ++k) {
      if (sol[0][k]) {
        EXPECT_FALSE(model.items[k]->isAbsent()) << "interval " << k;
      } else {
        EXPECT_FALSE(model.items[k]->isPresent()) << "interval " << k;
      }
    }
  model.rankingsFirst = c.rankingsFirst;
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

SameSeqEnumCase sameSeqEnumRandom(std::mt19937_64& rng, bool strict) {
  SameSeqEnumCase c;
  int n1 = 2 + static_cast<int>(rng() % 2);
  int n2 = strict ? n1 : 2 + static_cast<int>(rng() % 2);
  c.status1 = sameSeqEnumStatuses(rng, n1);
  c.status2 = sameSeqEnumStatuses(rng, n2);
  c.strict = strict;
  c.arrays = rng() % 3 != 0 || n1 != n2;
  c.rankingsFirst = rng() % 2 == 0;
  if (c.arrays) {
    std::vector<int> second(static_cast<std::size_t>(n2));
    for (int j = 0; j < n2; ++j) second[static_cast<std::size_t>(j)] = j;
    std::shuffle(second.begin(), second.end(), rng);
    int count = strict ? n1 : 1 + static_cast<int>(rng() % static_cast<std::uint64_t>(std::min(n1, n2)));
    std::vector<int> first(static_cast<std::size_t>(n1));
    for (int i = 0; i < n1; ++i) first[static_cast<std::size_t>(i)] = i;
    std::shuffle(first.begin(), first.end(), rng);
    for (int k = 0; k < count; ++k)
      c.pairs.emplace_back(first[static_cast<std::size_t>(k)], second[static_cast<std::size_t>(k)]);
  }
  return c;
}

TEST(SameSeqEnumeration, HandPickedCases) {
  const SameSeqEnumCase cases[] = {
      // Orders a, b against b, a.
      {{1, 1}, {1, 1}, {}, false, false, false},
      {{1, 1}, {0, 1}, {}, false, false, true},
      {{0, 0, 1}, {1, 0, 0}, {{0, 2}, {2, 0}, {1, 1}}, true, false, false},
      {{1, 1, 1}, {1, 1, 1}, {{2, 0}, {0, 1}, {1, 2}}, true, true, true},
      {{0, 0, 0}, {0, 0, 0}, {}, false, true, false},
      // A single pair orders nothing; different lengths.
      {{1, 1}, {1, 1, 1}, {{1, 2}}, true, false, false},
      {{1, 0, 1}, {0, 1}, {{2, 0}, {0, 1}}, true, false, true},
      {{1, 1, 1, 1}, {1, 1, 1, 1}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}, true, false, false},
  };
  for (const SameSeqEnumCase& c : cases) sameSeqEnumCheck(c);
}

TEST(SameSeqEnumeration, RandomCommonSubsequences) {
  std::mt19937_64 rng(1251);
  for (int round = 0; round < 16; ++round) sameSeqEnumCheck(sameSeqEnumRandom(rng, false));
}

TEST(SameSeqEnumeration, RandomSameSequences) {
  std::mt19937_64 rng(1252);
  for (int round = 0; round < 12; ++round) sameSeqEnumCheck(sameSeqEnumRandom(rng, true));
}

}  // namespace

// The difference aggregator: cliques of the graph of top-level difference constraints become
// all-different constraints.
#include <algorithm>
#include <cstdio>

#include "pass_support.h"
#include "zovp/presolve/passes.h"

using namespace zov_presolve;

ZovLaDiffAggregator::ZovLaDiffAggregator(ZovLaModelPresolver* presolver)
    : ZovLaModelTransformer(presolver, "DiffAggregator"),
      nodes_(&getAllocator()),
      position_(&getAllocator()),
      edges_(&getAllocator()),
      entries_(&getAllocator()),
      fill_(&getAllocator()),
      seeds_(&getAllocator()),
      clique_(&getAllocator()),
      cursors_(&getAllocator()),
      output_(&getAllocator()) {}

void ZovLaDiffAggregator::buildGraph(ZovLaModel& model) {
  auto nodeOf = [this](ZovLaObject* o) {
    position_.growTo(o->getIndex() + 1, -1);
    if (position_[o->getIndex()] < 0) {
      position_[o->getIndex()] = nodes_.size;
      nodes_.push(Node{o, 0, 0, 0});
    }
    return position_[o->getIndex()];
  };
  // Two entries a difference, held at once: a buffer grown by doubling would copy them and take
  // up to twice their room.
  entries_.reserveExact(2 * static_cast<std::int64_t>(model.getOpCodeCount(ZovLaOp_Diff)));
  for (ZovLaModel::AddedObjectIterator it(model, ZovLaOp_Diff); it.ok(); ++it) {
    ZovLaObject* d = *it;
    ZovLaObject* x = d->getArgument(0);
    ZovLaObject* y = d->getArgument(1);
    // x != x is no edge: no clique holds one expression twice.
    if (x == y) continue;
    ++nodes_[nodeOf(x)].degree;
    ++nodes_[nodeOf(y)].degree;
    entries_.push(Entry{x, y, d});
    entries_.push(Entry{y, x, d});
  }
  // Nodes by decreasing number of entries; the index map follows them.
  std::sort(nodes_.begin(), nodes_.end(), [](const Node& a, const Node& b) { return a.degree > b.degree; });
  std::int64_t total = 0;
  for (std::int64_t i = 0; i < nodes_.size; ++i) {
    position_[nodes_[i].object->getIndex()] = i;
    nodes_[i].first = total;
    total += nodes_[i].degree;
  }
  edges_.reserveExact(total);
  edges_.growTo(total, Edge{0, 0, nullptr, 0});
  fill_.growTo(nodes_.size, 0);
  for (const Entry& e : entries_) {
    std::int64_t owner = position_[e.owner->getIndex()];
    edges_[nodes_[owner].first + fill_[owner]++] = Edge{position_[e.other->getIndex()], 1, e.constraint, 0};
  }
  // The edges hold what the entries said: the entries' room goes before the seeds take theirs.
  entries_.release();
  fill_.release();
  // Each node's edges by neighbour, the runs of one neighbour merged into their first entry with
  // the run's largest weight.
  for (Node& n : nodes_) {
    Edge* begin = edges_.begin() + n.first;
    Edge* end = begin + n.degree;
    std::stable_sort(begin, end, [](const Edge& a, const Edge& b) { return a.neighbour < b.neighbour; });
    Edge* out = begin;
    for (Edge* e = begin; e != end; ++e) {
      if (out != begin && (out - 1)->neighbour == e->neighbour) {
        (out - 1)->weight = std::max((out - 1)->weight, e->weight);
        continue;
      }
      *out++ = *e;
    }
    n.count = out - begin;
  }
  std::int64_t seeds = 0;
  for (const Node& n : nodes_) seeds += n.count;
  seeds_.reserveExact(seeds);
  for (std::int64_t i = 0; i < nodes_.size; ++i)
    for (std::int64_t j = 0; j < nodes_[i].count; ++j) {
      const Edge& e = edges_[nodes_[i].first + j];
      seeds_.push(Seed{i, j, e.weight, nodes_[i].count + nodes_[e.neighbour].count});
    }
  std::sort(seeds_.begin(), seeds_.end(), [](const Seed& a, const Seed& b) {
    return a.weight != b.weight ? a.weight > b.weight : a.degrees > b.degrees;
  });
}

ZovLaDiffAggregator::Edge* ZovLaDiffAggregator::findEdge(std::int64_t node, std::int64_t neighbour) {
  Edge* begin = edges_.begin() + nodes_[node].first;
  Edge* end = begin + nodes_[node].count;
  Edge* e = std::lower_bound(begin, end, neighbour, [](const Edge& a, std::int64_t v) { return a.neighbour < v; });
  return e != end && e->neighbour == neighbour ? e : nullptr;
}

// The first entry of clique member `member` at or after its cursor whose weight is at least w and
// whose neighbour is not below `below`; the cursor moves past it.
bool ZovLaDiffAggregator::firstEntry(std::int64_t member, std::int64_t w, std::int64_t below, std::int64_t& neighbour) {
  const Node& n = nodes_[clique_[member]];
  std::int64_t& cursor = cursors_[member];
  while (cursor < n.count) {
    const Edge& e = edges_[n.first + cursor++];
    if (e.weight >= w && e.neighbour >= below) {
      neighbour = e.neighbour;
      return true;
    }
  }
  return false;
}

std::int64_t ZovLaDiffAggregator::nextCandidate(std::int64_t w) {
  std::int64_t k = clique_.size;
  std::int64_t candidate = -1;
  if (!firstEntry(0, w, 0, candidate)) return -1;
  std::int64_t agreeing = 1;
  for (std::int64_t member = 1 % k; agreeing < k; member = (member + 1) % k) {
    std::int64_t found = -1;
    if (!firstEntry(member, w, candidate, found)) return -1;
    if (found == candidate) {
      ++agreeing;
    } else {
      candidate = found;
      agreeing = 1;
    }
  }
  return candidate;
}

void ZovLaDiffAggregator::abandon() {
  output_.clear();
  for (Edge& e : edges_) e.covered = 0;
}

bool ZovLaDiffAggregator::growCliques() {
  for (const Seed& seed : seeds_) {
    const Edge& start = edges_[nodes_[seed.node].first + seed.edge];
    if (start.covered) {
      if (isTimeLimitReached()) return true;
      continue;
    }
    if (isTimeLimitReached()) return true;
    std::int64_t w = start.weight;
    clique_.clear();
    cursors_.clear();
    clique_.push(seed.node);
    clique_.push(start.neighbour);
    cursors_.push(0);
    cursors_.push(0);
    for (;;) {
      std::int64_t candidate = nextCandidate(w);
      if (isTimeLimitReached()) return false;
      if (candidate < 0) break;
      clique_.push(candidate);
      cursors_.push(0);
    }
    std::int64_t n = clique_.size;
    if (n < 3) continue;
    output_.push(w);
    output_.push(n);
    for (std::int64_t member : clique_) output_.push(member);
    for (std::int64_t a = 0; a < n; ++a) {
      for (std::int64_t b = 0; b < n; ++b) {
        if (a == b) continue;
        if (Edge* e = findEdge(clique_[a], clique_[b])) e->covered = 1;
      }
      if (isTimeLimitReached()) return false;
    }
  }
  return true;
}

void ZovLaDiffAggregator::transform(ZovLaModel& model) {
  if (model.getOpCodeCount(ZovLaOp_Diff) < 3) return;
  generatedCount_ = 0;
  struct Release {
    ZovLaDiffAggregator& a;
    ~Release() {
      a.nodes_.release();
      a.position_.release();
      a.edges_.release();
      a.entries_.release();
      a.fill_.release();
      a.seeds_.release();
      a.clique_.release();
      a.cursors_.release();
      a.output_.release();
    }
  } release{*this};
  buildGraph(model);
  if (!isTimeLimitReached() && !growCliques()) abandon();
  // The differences that a clique holds leave the model.
  std::int64_t removed = 0;
  for (const Edge& e : edges_) {
    if (!e.covered || !e.constraint->isAdded()) continue;
    model.removeObject(e.constraint);
    ++removed;
  }
  addEliminated(removed);
  ZovLaPtrArray members(&getAllocator());
  for (std::int64_t i = 0; i < output_.size;) {
    std::int64_t weight = output_[i];
    std::int64_t n = output_[i + 1];
    i += 2;
    members.clear();
    for (std::int64_t k = 0; k < n; ++k) members.push(nodes_[output_[i + k]].object);
    i += n;
    if (weight != 1) continue;
    char name[48];
    std::snprintf(name, sizeof name, "Alldiff_generated_%ld", static_cast<long>(++generatedCount_));
    ZovLaObject* array = model.makeArray(n, members.begin());
    model.addObject(ZovLaAlldiff::make(&model, array, name));
  }
  addGenerated(generatedCount_);
}

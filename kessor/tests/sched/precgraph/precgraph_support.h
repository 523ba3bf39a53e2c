// A manager with an event pool and a precedence graph, for the tests of the graph.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <vector>

#include "zovp/kessor.h"
#include "zovp/sched/precgraph.h"

struct GraphFixture {
  ZovManagerI m;
  ZovsPrecGraphEventPool pool;
  ZovsPrecGraphI* g = nullptr;
  GraphFixture() { pool.init(&m); }
  // A graph added to the manager and posted (edit mode is left, so events propagate at once).
  ZovsPrecGraphI* make(std::int64_t n, bool optional = true, bool closed = false, bool dense = false,
                       ZovsPrecGraphGlobalDemon* record = nullptr) {
    g = m.make<ZovsPrecGraphI>(&m, n, &pool, optional, closed, record, 0, dense);
    m.add(g);
    m.leaveEditMode();
    return g;
  }
  // Posts an event; false when the branch failed.
  bool post(std::int32_t kind, std::int64_t a, std::int64_t b = ZovsPrecGraphI::NoNode) {
    try {
      g->notifyEvent(kind, a, b);
      return true;
    } catch (const ZovKSRFailException&) {
      return false;
    }
  }
  bool present(std::int64_t x) const { return g->node(x)->isPresent(); }
  bool absent(std::int64_t x) const { return g->node(x)->isAbsent(); }
  // The chain from its head, node by node.
  std::vector<std::int64_t> chain() const {
    std::vector<std::int64_t> out;
    for (std::int64_t x = g->getHead(0); x != ZovsPrecGraphI::NoNode && out.size() < 1000; x = g->node(x)->following())
      out.push_back(x);
    return out;
  }
  std::vector<std::int64_t> heads() const {
    std::vector<std::int64_t> out;
    for (int c = 0; c < 6; ++c) out.push_back(g->getHead(c));
    return out;
  }
  // A demon running a function; the fixture keeps the functions.
  struct FunctionDemon : ZovsPrecGraphDemonI {
    FunctionDemon(ZovManagerI* manager, const std::function<void()>* f) : ZovsPrecGraphDemonI(manager), f(f) {}
    void propagate() override { (*f)(); }
    const std::function<void()>* f;
  };
  FunctionDemon* demon(std::function<void()> f) {
    functions.push_back(std::move(f));
    return m.make<FunctionDemon>(&m, &functions.back());
  }
  std::list<std::function<void()>> functions;
};

// The bottom-up walk of presolve: every object of a model is visited after all its arguments, and
// a visitor that replaces an object keeps the walk right for the objects still to come.
#pragma once

#include <cstdint>
#include <limits>

#include "zovp/presolve/transformer.h"

// The state of one walk. pending: by object index, the arguments not yet visited, Visited once the
// object itself was visited, Uncounted for objects the walk has not counted yet; ready: the
// objects whose arguments are all visited; readyPosition: an object's place in ready or -1. Both
// tables hold 32 bits an object (a model has fewer than 2^31 objects, an object at most 2^31 - 1
// arguments): over a large model they are the walk's largest share.
struct ZovLaWalkState {
  static constexpr std::int32_t Visited = -1;
  static constexpr std::int32_t Uncounted = std::numeric_limits<std::int32_t>::min();

  explicit ZovLaWalkState(ZovAllocator* owner) : pending(owner), ready(owner), readyPosition(owner) {}

  ZovLaModel* model = nullptr;
  ZovLaArray<std::int32_t> pending;
  ZovLaPtrArray ready;
  ZovLaArray<std::int32_t> readyPosition;
  bool stopWhenInfeasible = true;

  bool isVisited(const ZovLaObject* o) const {
    return o->getIndex() < pending.size && pending[o->getIndex()] == Visited;
  }

  // Counts the objects and readies those without arguments; false for a model without objects.
  bool begin(ZovLaModel& m);
  // The next object to visit (its users told), or null when the walk is over.
  ZovLaObject* next();
  void end();
  // Extends the tables to the model's next index and counts the objects made since.
  void grow();
  // Recounts an unvisited object's unvisited arguments and moves it onto or off ready.
  void updatePending(ZovLaObject* user);
  // To call right after the model replaced `oldObject` by `newObject`.
  void notifyReplaced(ZovLaObject* oldObject, ZovLaObject* newObject);
  // After growing, an object whose arguments are all visited counts as visited itself: it leaves
  // ready and the walk does not visit it.
  void markVisited(ZovLaObject* o);

private:
  void push(ZovLaObject* o);
  void unready(ZovLaObject* o);
};

// Walks the model bottom-up, calling visitor(object) for each object after its arguments; ends
// after the visit that leaves the model inconsistent when the state asks for it.
template <class Visitor>
void ZovLaWalk(ZovLaWalkState& state, ZovLaModel& model, Visitor&& visitor) {
  struct End {
    ZovLaWalkState& state;
    ~End() { state.end(); }
  } end{state};
  if (!state.begin(model)) return;
  while (ZovLaObject* o = state.next()) {
    visitor(o);
    if (state.stopWhenInfeasible && !model.isConsistent()) return;
  }
}

// Base of the passes that visit the model bottom-up: T::visit (object) is called for every object
// after its arguments.
template <class T>
class ZovLaTopologicalModelTransformer : public ZovLaModelTransformer {
public:
  ZovLaTopologicalModelTransformer(ZovLaModelPresolver* presolver, const char* name)
      : ZovLaModelTransformer(presolver, name), walk_(presolver) {}

  void traverse(ZovLaModel& model) {
    ZovLaWalk(walk_, model, [this](ZovLaObject* o) { static_cast<T*>(this)->visit(o); });
  }
  void notifyReplaced(ZovLaObject* oldObject, ZovLaObject* newObject) { walk_.notifyReplaced(oldObject, newObject); }
  void updatePending(ZovLaObject* user) { walk_.updatePending(user); }
  ZovLaWalkState& getWalkState() { return walk_; }

private:
  ZovLaWalkState walk_;
};

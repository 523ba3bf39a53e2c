// The bottom-up walk of presolve.
#include "zovp/presolve/topological.h"

bool ZovLaWalkState::begin(ZovLaModel& m) {
  if (m.getNextIndex() == 0) return false;
  model = &m;
  // Sized to the model (objects made during the walk grow them).
  pending.reserveExact(m.getNextIndex());
  readyPosition.reserveExact(m.getNextIndex());
  pending.growTo(m.getNextIndex(), Uncounted);
  readyPosition.growTo(m.getNextIndex(), -1);
  // Counting changes nothing in the model, so the object table is read in place.
  for (std::int64_t i = 0; i < m.getNextIndex(); ++i) {
    ZovLaObject* o = m.getObject(i);
    if (!o) continue;
    pending[i] = static_cast<std::int32_t>(o->getArgumentCount());
    if (o->getArgumentCount() == 0) push(o);
  }
  return true;
}

void ZovLaWalkState::push(ZovLaObject* o) {
  readyPosition[o->getIndex()] = static_cast<std::int32_t>(ready.size);
  ready.push(o);
}

void ZovLaWalkState::unready(ZovLaObject* o) {
  std::int32_t position = readyPosition[o->getIndex()];
  if (position < 0) return;
  ZovLaObject* last = ready.back();
  ready[position] = last;
  readyPosition[last->getIndex()] = position;
  --ready.size;
  readyPosition[o->getIndex()] = -1;
}

ZovLaObject* ZovLaWalkState::next() {
  if (ready.empty()) return nullptr;
  ZovLaObject* o = ready.pop();
  pending[o->getIndex()] = Visited;
  readyPosition[o->getIndex()] = -1;
  for (std::int64_t k = 0; k < o->getUserCount(); ++k) {
    ZovLaObject* u = o->getUser(k);
    std::int64_t i = u->getIndex();
    // Objects made since the walk began are counted by the growth step (Uncounted is negative).
    if (i >= pending.size || pending[i] <= 0) continue;
    if (--pending[i] == 0) push(u);
  }
  return o;
}

void ZovLaWalkState::end() {
  pending.release();
  ready.release();
  readyPosition.release();
  model = nullptr;
}

void ZovLaWalkState::grow() {
  std::int64_t first = pending.size;
  std::int64_t n = model->getNextIndex();
  pending.growTo(n, Uncounted);
  readyPosition.growTo(n, -1);
  for (std::int64_t i = first; i < n; ++i)
    if (ZovLaObject* o = model->getObject(i)) updatePending(o);
}

void ZovLaWalkState::updatePending(ZovLaObject* user) {
  std::int64_t i = user->getIndex();
  if (i >= pending.size || pending[i] == Visited) return;
  std::int32_t count = 0;
  for (std::int64_t k = 0; k < user->getArgumentCount(); ++k) {
    std::int64_t a = user->getArgument(k)->getIndex();
    if (a >= pending.size || pending[a] != Visited) ++count;
  }
  // An object not counted yet is waiting as one with arguments to visit.
  bool waited = pending[i] > 0 || pending[i] == Uncounted;
  pending[i] = count;
  if (!waited && count > 0)
    unready(user);
  else if (waited && count == 0)
    push(user);
}

void ZovLaWalkState::notifyReplaced(ZovLaObject* oldObject, ZovLaObject* newObject) {
  grow();
  if (isVisited(oldObject) == isVisited(newObject)) return;
  for (std::int64_t k = 0; k < oldObject->getUserCount(); ++k) updatePending(oldObject->getUser(k));
  for (std::int64_t k = 0; k < newObject->getUserCount(); ++k) updatePending(newObject->getUser(k));
}

void ZovLaWalkState::markVisited(ZovLaObject* o) {
  grow();
  std::int64_t i = o->getIndex();
  if (pending[i] != 0) return;
  pending[i] = Visited;
  unready(o);
}

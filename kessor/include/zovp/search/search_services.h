// Small services that sit with the default search: handles over the allocator of a modelling-layer
// array or of an object kept on an allocator, and the goal that destroys an object when the search
// backtracks over the point where it was made.
#pragma once

#include "kiv/memory.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/solver/solver.h"

class KivArrayI;

// Handles over the allocator of a modelling-layer array, and of any object kept on an allocator.
KivMemoryManager ZovMakeArrayMemoryManager(const KivArrayI* array);
KivMemoryManager ZovMakePersistentMemoryManager(const KivMemoryManagerObjectI* object);

// Destroys its object when the search backtracks over the point where it was pushed.
template <class T>
class KivCPI::DestroyActionI final : public ZovKSRGoalI {
public:
  DestroyActionI(ZovManagerI* manager, T* object) : ZovKSRGoalI(manager), object_(object) {}
  ZovKSRGoalI* execute() override {
    delete object_;
    object_ = nullptr;
    return nullptr;
  }

protected:
  const char* getClassText() const override { return "KivCPI::DestroyActionI"; }

private:
  T* object_;
};

template <class T>
void KivCPI::addDestroyAction(T* object) {
  ZovManagerI* manager = getManager();
  manager->pushReversibleGoal(manager->make<DestroyActionI<T>>(manager, object));
}

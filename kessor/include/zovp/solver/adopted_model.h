// The modelling objects of another solver's model that a solver answers for: a worker of a parallel
// search holds a copy of its master's La model, and the master's modelling objects are looked up in
// the worker as the objects of the same indexes of its copy. The objects are keys only: the worker
// never reads them through this table, so an object that its owner ends meanwhile is not touched.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class KivEnvI;
class KivExtractableI;
class ZovLaObject;

// An extracted modelling object, the index and the operation code of its La object.
struct ZovModelObjectLink {
  KivExtractableI* object;
  std::int64_t laIndex;
  int opCode;
};

class ZovAdoptedModel {
public:
  explicit ZovAdoptedModel(KivEnvI* env) : env_(env) {}
  // The own La object of the other solver's object, null when there is none.
  ZovLaObject* find(const KivExtractableI* object) const {
    auto it = links_.find(object);
    return it == links_.end() ? nullptr : it->second;
  }
  void link(KivExtractableI* object, ZovLaObject* own) {
    if (links_.emplace(object, own).second) objects_.push_back(object);
  }
  const std::vector<KivExtractableI*>& getObjects() const { return objects_; }
  KivEnvI* getEnv() const { return env_; }

private:
  std::unordered_map<const KivExtractableI*, ZovLaObject*> links_;
  std::vector<KivExtractableI*> objects_;
  KivEnvI* env_;
};

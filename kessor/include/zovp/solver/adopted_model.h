// The modelling objects of another solver's model that a solver answers for: a worker of a parallel
// search holds a copy of its master's La model, and the master's modelling objects are looked up in
// the worker as the objects of the same indexes of its copy.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "kiv/algorithm.h"

class KivEnvI;
class KivExtractableI;

// An extracted modelling object, the index and the operation code of its La object.
struct ZovModelObjectLink {
  KivExtractableI* object;
  std::int64_t laIndex;
  int opCode;
};

class ZovAdoptedModel final : public KivExtractedObjectStore {
public:
  bool isExtracted(KivInt id) override { return links_.count(id) != 0; }
  void* getExtracted(KivInt id) override {
    auto it = links_.find(id);
    return it == links_.end() ? nullptr : it->second;
  }
  // The solver answering for the objects extracts none of its own.
  void setExtracted(KivInt id, void* object) override { links_[id] = object; }

  void link(KivExtractableI* object, KivInt id, void* own) {
    links_[id] = own;
    objects_.push_back(object);
  }
  const std::vector<KivExtractableI*>& getObjects() const { return objects_; }
  KivEnvI* getEnv() const { return env_; }
  void setEnv(KivEnvI* env) { env_ = env; }

private:
  std::unordered_map<KivInt, void*> links_;
  std::vector<KivExtractableI*> objects_;
  KivEnvI* env_ = nullptr;
};

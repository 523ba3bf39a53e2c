// Test-only La objects and models: a call of any op code with a type the test sets, a model that
// counts its blocks and can refuse them, and a plain allocator for clones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <vector>

#include "zovp/la/la_classes.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_model.h"

// A call with the given op code, operands and type code (no catalog lookup).
class TestCall : public ZovLaObject {
public:
  static TestCall* make(ZovLaModel* model, int op, std::initializer_list<ZovLaObject*> operands, int type = 0,
                        const char* name = nullptr) {
    std::vector<ZovLaObject*> list(operands);
    return ZovLaMake<TestCall>(model, op, static_cast<std::int64_t>(list.size()), list.data(), type, name);
  }
  TestCall(ZovLaModel* model, int op, std::int64_t n, ZovLaObject* const* operands, int type, const char* name)
      : ZovLaObject(model, op, n, n ? makeArgumentArray(model, n, operands) : nullptr, name) {
    setTypeCode(type);
  }
  std::uint64_t getSize() const override { return sizeof(TestCall); }
};

// Counts every block it hands out (by address) and refuses them while `failing` is set (or once
// `failAfter` more blocks were given).
class CountingModel : public ZovLaModel {
public:
  explicit CountingModel(ZovMessageManager* diagnostics = nullptr) : ZovLaModel(diagnostics) {}
  ~CountingModel() override { clear(); }
  void* allocate(std::uint64_t bytes) override {
    if (failing || failAfter == 0) return nullptr;
    if (failAfter > 0) --failAfter;
    void* block = ZovLaModel::allocate(bytes);
    if (block) live[block] = bytes;
    return block;
  }
  void free(void* block, std::uint64_t bytes) override {
    if (!block) return;
    auto it = live.find(block);
    if (it == live.end() || it->second != bytes) ADD_FAILURE() << "block given back with a wrong size or twice";
    if (it != live.end()) live.erase(it);
    freedBytes += bytes;
    ZovLaModel::free(block, bytes);
  }
  std::uint64_t outstanding() const {
    std::uint64_t total = 0;
    for (const auto& [block, bytes] : live) total += bytes;
    return total;
  }
  std::int64_t liveObjects() const {
    std::int64_t n = 0;
    for (int op = 0; op < ZovLaOpCodeCount; ++op) n += static_cast<std::int64_t>(getOpCodeCount(op));
    return n;
  }
  bool failing = false;
  std::int64_t failAfter = -1;
  std::map<void*, std::uint64_t> live;
  // Bytes given back so far (a freed address may be handed out again at once).
  std::uint64_t freedBytes = 0;
};

class MallocAllocator : public ZovAllocator {
public:
  void* allocate(std::uint64_t bytes) override { return bytes ? std::malloc(bytes) : nullptr; }
  void free(void* block, std::uint64_t) override { std::free(block); }
};

inline std::vector<ZovLaObject*> usersOf(const ZovLaObject* object) {
  return std::vector<ZovLaObject*>(object->getUsers(), object->getUsers() + object->getUserCount());
}
inline std::vector<ZovLaObject*> argumentsOf(const ZovLaObject* object) {
  if (object->getArgumentCount() == 0) return {};
  return std::vector<ZovLaObject*>(object->getArguments(), object->getArguments() + object->getArgumentCount());
}

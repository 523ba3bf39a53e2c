// The processors a solver object registers per kind of parallel event: the master hands each event
// it takes out of its queue (other than a solution) to the processors of its own solver and of every
// worker solver but the sender's, on its own thread, while those workers may search.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

class ZovParallelEventI;

class ZovParallelEventProcessorI {
public:
  virtual bool accepts() const { return true; }
  virtual void process(ZovParallelEventI* event) = 0;
  virtual ~ZovParallelEventProcessorI() = default;
};

// One list per event kind (0 to 4), in registration order. A processor is called under the table's
// lock, so that one leaving the list (it unregisters itself when destroyed, at the end of the
// search that made it) is never destroyed while the master calls it. The table owns none.
class ZovEventProcessorTable {
public:
  static constexpr std::int64_t KindCount = 5;
  ZovEventProcessorTable() = default;
  ZovEventProcessorTable(const ZovEventProcessorTable&) = delete;
  ZovEventProcessorTable& operator=(const ZovEventProcessorTable&) = delete;
  ~ZovEventProcessorTable() = default;
  // A kind outside 0 to 4 registers nothing.
  void add(std::int64_t kind, ZovParallelEventProcessorI* processor) {
    if (kind < 0 || kind >= KindCount || !processor) return;
    std::lock_guard<std::mutex> guard(lock_);
    lists_[kind].push_back(processor);
  }
  void remove(const ZovParallelEventProcessorI* processor) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& list : lists_)
      for (std::size_t i = 0; i < list.size();)
        if (list[i] == processor)
          list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        else
          ++i;
  }
  void dispatch(std::int64_t kind, ZovParallelEventI* event) {
    if (kind < 0 || kind >= KindCount) return;
    std::lock_guard<std::mutex> guard(lock_);
    for (ZovParallelEventProcessorI* p : lists_[kind])
      if (p->accepts()) p->process(event);
  }
  std::int64_t getCount(std::int64_t kind) const {
    if (kind < 0 || kind >= KindCount) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<std::int64_t>(lists_[kind].size());
  }

private:
  mutable std::mutex lock_;
  std::vector<ZovParallelEventProcessorI*> lists_[KindCount];
};

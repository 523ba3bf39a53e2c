#include "wuxscript/config.h"

#include <mutex>

namespace {

// An operating-system critical section: recursive on the owning thread.
class WuxDefaultMutex : public WuxMutex {
public:
  int lock() override {
    m_.lock();
    return 1;
  }
  int unlock() override {
    m_.unlock();
    return 1;
  }

private:
  std::recursive_mutex m_;
};

WuxMutexFactory* gFactory = nullptr;
WuxMutex* gMutexes[static_cast<int>(WuxGlobalMutex::Count)] = {};

}  // namespace

WuxMutex* WuxMutexFactory::createMutex() { return new WuxDefaultMutex(); }

void WuxCreateGlobalMutexes() {
  if (!gFactory) gFactory = new WuxMutexFactory();
  for (WuxMutex*& slot : gMutexes) {
    if (!slot) slot = gFactory->createMutex();
  }
}

void WuxDeleteGlobalMutexes() {
  delete gFactory;
  gFactory = nullptr;
  for (WuxMutex*& slot : gMutexes) {
    delete slot;
    slot = nullptr;
  }
}

WuxMutex* WuxGetGlobalMutex(WuxGlobalMutex which) { return gMutexes[static_cast<int>(which)]; }

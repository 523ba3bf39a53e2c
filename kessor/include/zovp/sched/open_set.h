// A growing set of elements delivered to an owner inside propagation: elements are added at any
// time; once initialised, every element is accepted by the owner at the next propagation; once
// closed, elements beyond the closing size are rejected. Additions made while the set propagates
// are parked on the scheduler and replayed. Everything is undone by backtracking.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "zovp/kernel/propagation_queue.h"
#include "zovp/sched/containers.h"
#include "zovp/vars/int_expr.h"

class ZovsOpenSetI;
class ZovsSchedulerI;

// What the owner of an open set is told; every operation is empty in the base.
class ZovsOpenSetInterface {
public:
  virtual ~ZovsOpenSetInterface();
  virtual void onAdd(ZovsOpenSetI* set, void* element);
  virtual void accept(ZovsOpenSetI* set, void* element);
  virtual void reject(ZovsOpenSetI* set, void* element);
  virtual void onClose(ZovsOpenSetI* set);
  virtual void onInit(ZovsOpenSetI* set);
  virtual void reserved(ZovsOpenSetI* set);
};

class ZovsOpenSetEventHandlerI : public ZovKSREventHandlerI {
public:
  ZovsOpenSetEventHandlerI(ZovManagerI* manager, ZovsOpenSetI* set);
  void processEvents() override;
  void clearEvents() override { state_ = 0; }
  std::int64_t getSize() const override { return INT64_MAX; }
  void display(std::ostream& os) const override;

private:
  ZovsOpenSetI* set_;
};

class ZovsOpenSetI : public ZovKSRExprI {
public:
  enum Flags : std::uint64_t { ClosePending = 0x1, Closed = 0x2, InitPending = 0x4, Initialised = 0x8 };
  // The scheduler's modification record: bit 0 close requested, bit 1 initialisation requested.
  enum Modification : std::uint64_t { ModificationClose = 0x1, ModificationInit = 0x2 };
  // interface may be null: nothing is told.
  ZovsOpenSetI(ZovsSchedulerI* scheduler, ZovsOpenSetInterface* interface, std::int64_t capacity);
  void display(std::ostream& os) const override;
  bool isActive() const override { return true; }
  std::int64_t getTypeInfo() const override;
  void displayState(std::ostream& os) const;

  void add(void* element);
  void requestInit();
  void requestClose();
  void close();
  void propagate();

  std::int64_t getSize() const { return elements_.size(); }
  void* getElement(std::int64_t i) const { return elements_[i]; }
  bool contains(const void* element) const;
  std::int64_t getLimit() const { return limit_; }
  std::uint64_t getFlags() const { return flags_; }
  bool isClosed() const { return (flags_ & Closed) != 0; }
  bool isInitialised() const { return (flags_ & Initialised) != 0; }
  ZovsOpenSetInterface* getInterface() const { return interface_; }
  ZovsOpenSetEventHandlerI* getHandler() { return &handler_; }
  void setName(const char* text) { ZovSetObjectName(manager_, &name_, text); }

private:
  std::int64_t queueState() const { return handler_.getState() & 3; }
  void setFlags(std::uint64_t f);
  void lowerProcessed(std::int64_t bound);
  void queue();
  // The record is cleared first when asked; then the bits are set and the handler waits on it.
  void handOver(std::uint64_t bits, bool clear);
  ZovsOpenSetEventHandlerI handler_;
  ZovsOpenSetInterface* interface_;
  ZovsSchedulerI* scheduler_;
  ZovKSRObjectName* name_ = nullptr;
  std::uint64_t flags_ = 0;
  std::int64_t limit_ = INT64_MAX;
  std::int64_t processed_ = 0;
  ZovRevPtrStack elements_;
};

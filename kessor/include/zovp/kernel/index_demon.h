// A demon that runs one routine of the constraint it belongs to (its data word) with a position.
#pragma once

#include <cstdint>
#include <ostream>

#include "zovp/kernel/constraint.h"

template <class Owner, void (Owner::*Run)(std::int64_t)>
class ZovIndexDemonT final : public ZovKSRDemonI {
public:
  ZovIndexDemonT(Owner* owner, std::int64_t index, const char* text)
      : ZovKSRDemonI(owner->getManager(), owner), index_(index), text_(text) {}
  void propagate() override { (static_cast<Owner*>(data_)->*Run)(index_); }
  void display(std::ostream& os) const override {
    if (getName())
      os << getName();
    else
      os << text_;
  }
  std::int64_t getIndex() const { return index_; }

private:
  std::int64_t index_;
  const char* text_;
};

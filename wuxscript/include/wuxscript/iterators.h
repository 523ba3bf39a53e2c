// Property iterators: they enumerate the property names of values.
#pragma once

#include <memory>

#include "wuxscript/hvalue.h"

class WuxHPropIterator : public WuxHData {
public:
  using WuxHData::WuxHData;
  const char* getClassName() const override { return "WuxHPropIterator"; }
  // 0 with the next item in out, 2 when exhausted, 1 on error (pending).
  virtual WuxStatus next(WuxHValuePtr& out) = 0;
};

class WuxHValueArrayIterator : public WuxHPropIterator {
public:
  WuxHValueArrayIterator(WuxVM* vm, std::unique_ptr<WuxHValuePtrArray> items)
      : WuxHPropIterator(vm), items_(std::move(items)) {}
  const char* getClassName() const override { return "WuxHValueArrayIterator"; }
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus next(WuxHValuePtr& out) override;

private:
  std::unique_ptr<WuxHValuePtrArray> items_;
  int index_ = 0;
};

class WuxHComposedIterator : public WuxHPropIterator {
public:
  WuxHComposedIterator(WuxVM* vm, const WuxHValuePtr& first, const WuxHValuePtr& second);
  const char* getClassName() const override { return "WuxHComposedIterator"; }
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus next(WuxHValuePtr& out) override;

private:
  WuxHValuePtr iterators_[2];  // the second first: iteration starts at the last slot
  int position_ = 1;
};

class WuxHUniqueStringIterator : public WuxHPropIterator {
public:
  WuxHUniqueStringIterator(WuxVM* vm, const WuxHValuePtr& inner);
  const char* getClassName() const override { return "WuxHUniqueStringIterator"; }
  void markReferences(WuxRefVisitor& visitor) override;
  WuxStatus next(WuxHValuePtr& out) override;

private:
  WuxHValuePtr inner_;
  WuxHValuePtr seen_;
};

// An iterator over no names.
void WuxMakeEmptyIterator(WuxVM* vm, WuxHValuePtr& result);

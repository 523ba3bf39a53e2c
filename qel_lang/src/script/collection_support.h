// What the script classes of arrays (array_classes.cpp) and of sets and ranges (collections.cpp)
// share: the iterator over the members of a collection and their conversion to script values.
#pragma once

#include <cstddef>
#include <vector>

#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kivqel/script/values.h"
#include "wuxscript/iterators.h"

class KivQelElementTable;
struct KivQelScriptHostRecord;
class KivQelScriptSuperClass;
class KivRttiEnvObjectI;
class KivQelType;

// The members of a collection as script values, for a for-in loop.
class KivQelScriptHCollectionPropIterator : public WuxHPropIterator {
public:
  // A collection iterated over refuses changes until the loop ends.
  KivQelScriptHCollectionPropIterator(WuxVM* vm, std::vector<WuxHValuePtr> values,
                                      KivDiscreteDataCollectionI* locked = nullptr)
      : WuxHPropIterator(vm), values_(std::move(values)), locked_(locked) {
    if (locked_ != nullptr) locked_->setReferencedBy(locked_);
  }
  ~KivQelScriptHCollectionPropIterator() override {
    if (locked_ != nullptr && !locked_->getEnv()->isEnding()) locked_->setReferencedBy(nullptr);
  }
  const char* getClassName() const override { return "KivQelScriptHCollectionPropIterator"; }
  void markReferences(WuxRefVisitor& visitor) override {
    for (WuxHValuePtr& v : values_) visitor.visit(v);
  }
  WuxStatus next(WuxHValuePtr& result) override {
    if (position_ >= values_.size()) return WUX_STAT_NOT_FOUND;
    result = values_[position_++];
    return WUX_STAT_OK;
  }

private:
  std::vector<WuxHValuePtr> values_;
  std::size_t position_ = 0;
  KivDiscreteDataCollectionI* locked_;
};

namespace KivQelScriptCollections {

// The unit the internal errors of these classes name.
inline constexpr const char* Unit = "src/script/collections";

// The item type of a (possibly named) collection type, or null.
const KivQelType* itemTypeOf(const KivQelType* type);

// The members of a collection converted to script values (tuples typed with the set's tuple type);
// the values of new tuples end with the owner model.
WuxStatus membersOf(KivQelScriptContext* context, KivDiscreteDataCollectionI* collection, const KivQelType* setType,
                    std::vector<WuxHValuePtr>& out, KivQelModelI* owner = nullptr);

// The element table of the model when it holds an element of that name with this object as its
// value; null for an unnamed object, another element's object or a name already ended.
KivQelElementTable* tableOfElement(KivQelScriptHostRecord* r, KivRttiEnvObjectI* object, const char* name);

}  // namespace KivQelScriptCollections

// The script classes of arrays, "KivMap" and "KivMap_sub" (array_classes.cpp), added to out.
void KivQelScriptMakeArrayClasses(KivEnvI* env, std::vector<KivQelScriptSuperClass*>& out);

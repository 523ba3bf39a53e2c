// The change record of scheduling objects: sent through the changed object's notification before
// the new value is stored, so that an algorithm that has the object extracted can follow.
#pragma once

#include "kiv/change.h"

class KivSchedChangeVisitor;

class KivSchedChange : public KivChange {
  KIV_RTTI_DECLARE(KivSchedChange)
  KIV_CHANGE_HOOK_DECLARE()
public:
  // 0: the domain only narrows; 2: any other change (widening, replacement, a value set again).
  enum Kind : std::int32_t { Narrowing = 0, Other = 2 };

  explicit KivSchedChange(std::int32_t kind) : kind_(kind) {}
  KivSchedChange(KivInt flag, KivExtractableI* object, std::int32_t kind) : kind_(kind) {
    objects_[0] = object;
    flags_[0] = flag;
  }
  ~KivSchedChange() override;

  std::int32_t getKind() const { return kind_; }
  // Object i (0 to 2), or null.
  KivExtractableI* getObject(int i) const { return objects_[i]; }
  KivInt getFlag(int i) const { return flags_[i]; }

  // For each object in order up to the first null: the visitor's flagged step when its flag is not
  // zero, else its plain step.
  void visitObjects(void* argument, KivSchedChangeVisitor* visitor) const;
  // Nothing to replay.
  void forwardTo(KivEnvI* env, KivExtractableI* context, KivChangeReceiver* receiver) override;

private:
  std::int32_t kind_;
  KivExtractableI* objects_[3] = {nullptr, nullptr, nullptr};
  KivInt flags_[3] = {0, 0, 0};
};

class KivSchedChangeVisitor {
public:
  virtual ~KivSchedChangeVisitor();
  virtual void visitFlagged(void* argument, KivExtractableI* object) = 0;
  virtual void visitPlain(void* argument, KivExtractableI* object) = 0;
};

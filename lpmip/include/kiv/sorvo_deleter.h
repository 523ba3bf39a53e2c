// The environment deleter that a solver object installs while it extracts, changes or solves:
// every extractable it is asked to delete gets its identity released and is destroyed at once,
// without a search for the objects that use it.
#pragma once

#include "kiv/deleter.h"
#include "kiv/types.h"

class KivExtractableArray;
class KivExtractableI;

class SvoEmptyDeleterI : public KivBaseDeleterI {
  KIV_RTTI_DECLARE(SvoEmptyDeleterI)
public:
  explicit SvoEmptyDeleterI(KivEnvI* env, void* argument = nullptr);
  ~SvoEmptyDeleterI() override;

  void notify(KivChange* change, KivExtractableI* extractable) override;
  void deleterHook1() override;
  void extractableAdded(KivExtractableI* extractable) override;
  void extractableRemoved(KivExtractableI* extractable, KivInt id) override;
  void deleterHook4() override;
  // keep (the flag): release the identity but keep the object.
  void deleteExtractables(const KivExtractableArray& array, KivBool keep) override;
  void deleteExtractable(KivExtractableI* extractable, KivBool keep) override;
  // Forwards to deleteExtractable.
  void deleterOperation1(KivExtractableI* extractable, KivBool keep) override;
  bool deleterOperation2() override;
  bool deleterOperation3() override;
  bool deleterOperation4() override;
  bool deleterOperation5() override;

private:
  KivEnvI* env2_;
  void* words_[2] = {};
  void* argument_;
};

// The extraction scope: installs an empty deleter for its lifetime unless the environment already
// has a deleter.
class KivSorvoExtractionScope {
public:
  explicit KivSorvoExtractionScope(KivEnvI* env);
  ~KivSorvoExtractionScope();
  KivSorvoExtractionScope(const KivSorvoExtractionScope&) = delete;
  KivSorvoExtractionScope& operator=(const KivSorvoExtractionScope&) = delete;
  bool installedDeleter() const { return installed_; }

private:
  KivEnvI* env_;
  bool installed_ = false;
};

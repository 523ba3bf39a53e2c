// A deleter that hears every report and request and acts on none: tests derive from it and
// override only what they record.
#pragma once

#include "kiv/deleter.h"

class QuietDeleter : public KivBaseDeleterI {
public:
  using KivBaseDeleterI::KivBaseDeleterI;
  void notify(KivChange*, KivExtractableI*) override {}
  void deleterHook1() override {}
  void extractableAdded(KivExtractableI*) override {}
  void extractableRemoved(KivExtractableI*, KivInt) override {}
  void deleterHook4() override {}
  void deleteExtractables(const KivExtractableArray&, KivBool) override {}
  void deleteExtractable(KivExtractableI*, KivBool) override {}
  void deleterOperation1(KivExtractableI*, KivBool) override {}
  bool deleterOperation2() override { return false; }
  bool deleterOperation3() override { return false; }
  bool deleterOperation4() override { return false; }
  bool deleterOperation5() override { return false; }
};

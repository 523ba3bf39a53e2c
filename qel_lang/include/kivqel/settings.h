// Run settings shared by a model definition and its model objects.
#pragma once

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivQelErrorHandlerI;

// Run settings bound to an error handler, holding their defaults. Holders of the settings count
// themselves with incUseCount and give their use back with release.
class KivQelSettingsI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelSettingsI)
public:
  KivQelSettingsI(KivEnvI* env, KivQelErrorHandlerI* errorHandler);
  ~KivQelSettingsI() override;

  KivQelErrorHandlerI* getErrorHandler() const { return errorHandler_; }
  void incUseCount() { ++useCount_; }
  void release() {
    if (useCount_ > 0) --useCount_;
  }
  KivInt getUseCount() const { return useCount_; }

private:
  KivQelErrorHandlerI* errorHandler_;
  KivInt useCount_ = 0;
};

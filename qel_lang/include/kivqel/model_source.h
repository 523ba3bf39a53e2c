// Model sources: where the text of a QEL model comes from.
#pragma once

#include "kiv/rtti.h"

// A model read from a file. Nothing is opened when the source is made.
class KivQelModelSourceI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelModelSourceI)
public:
  // The name is copied into the environment.
  KivQelModelSourceI(KivEnvI* env, const char* name);
  ~KivQelModelSourceI() override;

  const char* getName() const { return name_; }
  // True when the file can be opened for reading.
  bool canOpen() const;

private:
  const char* name_;
};

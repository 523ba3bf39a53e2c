// The source location a modelling object may carry: a line in a source file, held as an object
// under the object's named property "KivLocationI". When its parameter "UseFileLocations" is on, a
// CP solver copies the locations of the objects it extracted into its intermediate model, where the
// model-file writer turns them into "#line" directives and the model diagnostics name them.
#pragma once

#include <cstdint>

#include "kiv/rtti.h"
#include "kiv/types.h"

class KivEnvI;
class KivExtractableI;

class KivLocationI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivLocationI)
public:
  // The name of the property that holds the location of an extractable.
  static constexpr const char* PropertyName = "KivLocationI";

  // The file name is interned in the environment's symbol table: it stays valid while the
  // environment lives, whatever becomes of the location. A null name stays null.
  KivLocationI(KivEnvI* env, const char* fileName, std::int32_t line);
  ~KivLocationI() override;

  const char* getFileName() const { return fileName_; }
  std::int32_t getLine() const { return line_; }

  // Files the location under the extractable's property "KivLocationI", replacing the location
  // held there before; the extractable does not own it (it lives until deleted or until the
  // environment ends). KivNamedPropertySet::BadType when the property holds a value of another
  // kind.
  static void Set(KivExtractableI* extractable, KivLocationI* location);
  // The location filed under the extractable's property "KivLocationI"; null when there is none or
  // the property is not an object-valued one.
  static KivLocationI* Get(const KivExtractableI* extractable);

private:
  const char* fileName_;
  std::int32_t line_;
};

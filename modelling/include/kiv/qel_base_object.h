// Root of the language-level objects: symbols and data collections (not extractables).
#pragma once

#include "kiv/rtti.h"

class KivQelBaseObjectI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelBaseObjectI)
public:
  explicit KivQelBaseObjectI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelBaseObjectI() override;

  // Whether the object is data the language runtime counts references to: true for every
  // discrete collection and for float ranges. Answered by the isDataCollection slot.
  bool isDataObject() const { return isDataCollection(); }
  // True only for symbols.
  virtual bool isSymbol() const;
};

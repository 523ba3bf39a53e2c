// Base of the objects that write results to external targets after post-processing (the data
// file's publish statements).
#pragma once

#include "kiv/rtti.h"

class KivQelElementI;
class KivQelErrorHandlerI;
class KivQelModelI;

class KivQelResultPublisherI : public KivRttiEnvObjectI {
  KIV_RTTI_DECLARE(KivQelResultPublisherI)
public:
  explicit KivQelResultPublisherI(KivEnvI* env) : KivRttiEnvObjectI(env) {}
  ~KivQelResultPublisherI() override;

  virtual void publish() = 0;
  virtual const char* getName() const = 0;

  // The model gives the publisher itself and its error handler before publishing.
  void setModel(KivQelModelI* model) { model_ = model; }
  void setErrorHandler(KivQelErrorHandlerI* handler) { errorHandler_ = handler; }
  // KivQelAssertFailed when missing.
  KivQelErrorHandlerI* getErrorHandler() const;
  KivQelModelI* getModel() const;
  // The model's element of that name (the handle the model keeps; not to be deleted).
  KivQelElementI* getElement(const char* name) const;
  // A text whose first byte is 0x01 names an element holding a text: that text
  // (DATA_018 when the element holds none); any other text unchanged.
  const char* resolveText(const char* text) const;

private:
  KivQelErrorHandlerI* errorHandler_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

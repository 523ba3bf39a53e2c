// The XML serialisation context as a plug-in of its environment: filed under "XMLCONTEXT", it lets
// the add-ons filed under that name register the descriptors of their classes in the context.
#pragma once

#include "kiv/plugin.h"

class KivXmlContextI;

class KivXmlContextPlugIn : public KivNotifiedPlugIn {
  KIV_RTTI_DECLARE(KivXmlContextPlugIn)
public:
  // The context is the caller's and must outlive the plug-in's filing.
  KivXmlContextPlugIn(KivEnvI* env, KivXmlContextI* context) : KivNotifiedPlugIn(env), context_(context) {}
  ~KivXmlContextPlugIn() override;
  // Model changes do not concern the context.
  void notify(KivChange* change, KivExtractableI* extractable) override;
  KivXmlContextI* getContext() const { return context_; }

  static constexpr const char* RegistryName = "XMLCONTEXT";

private:
  KivXmlContextI* context_;
};

// The modelling language's CP extractor and evaluation helper. The extractor makes its solver
// extract through the language's La extractor and evaluate through the language's helper, whose
// class tests also know the language's own classes (collected-map constraints, advanced scheduling
// constraints, ranges with expression bounds).
#pragma once

#include "zovp/extraction/cp_eval_helper.h"
#include "zovp/extraction/cp_extractor.h"

class KivKSRQELCPExtractorI : public KivKSRCPExtractorI {
  KIV_RTTI_DECLARE(KivKSRQELCPExtractorI)
public:
  // Prepares the solver at once (prepareExtraction).
  explicit KivKSRQELCPExtractorI(KivCPI* solver);
  ~KivKSRQELCPExtractorI() override;

  // The language's La extractor stays installed until it is replaced.
  void clearExtraction() override {}
  KivKSRCPExtractorI* makeClone(KivCPI* solver) const override;
  // Installs the language's La extractor unless the solver's reports itself as the language's,
  // then the language's helper unless the current one is exactly of that class.
  void prepareExtraction() override;
};

class KivCPQELHelperI : public KivCPEvalHelperI {
  KIV_RTTI_DECLARE(KivCPQELHelperI)
public:
  using KivCPEvalHelperI::KivCPEvalHelperI;
  ~KivCPQELHelperI() override;

  KivCPEvalHelperI* makeClone(KivCPI* solver) const override;
  bool isAllDiff(const KivExtractableI* e) const override;
  bool isAllMinDistance(const KivExtractableI* e) const override;
  bool isNoOverlap(const KivExtractableI* e) const override;
  bool isSchedulingConstraint(const KivExtractableI* e) const override;
  bool isForbidTimes(const KivExtractableI* e) const override;
  // True unless the object is a range with expression bounds that the model evaluator cannot
  // evaluate.
  virtual bool hasEvaluableBounds(KivExtractableI* e) const;
};

// Adds the language's extractor to the solver's manager unless the manager lists one already.
void KivCPInstallQelExtractor(KivCPI* solver);

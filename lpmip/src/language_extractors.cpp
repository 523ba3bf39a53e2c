// Language-side extensions of the extractors: foralls instance by instance, sums over generators
// term by term, all data-dependent parts evaluated through the model evaluator. The extensions'
// callbacks live in forall_extensions.cpp, parser_extensions.cpp and column_extensions.cpp; here
// are their run-time types, the logical extension and their installation.
#include "kiv/language_extractors.h"

#include "kiv/column_extractor.h"
#include "kiv/default_lp_extractor.h"
#include "kiv/expr_parser.h"
#include "kiv/logical_extractor.h"
#include "kiv/sorvo.h"
KIV_RTTI_DEFINE(KivAdvancedDefaultLPExtractor, KivLPExtractor)
KIV_RTTI_DEFINE(KivAdvancedExprParser, KivLPExtractor)
KIV_RTTI_DEFINE(KivAdvancedColumnExtractor, KivExprExtractor)
KIV_RTTI_DEFINE(KivAdvancedLogicalExtractor, KivLPExtractor)

KivAdvancedLogicalExtractor::KivAdvancedLogicalExtractor(KivLogicalExtractor* owner) : owner_(owner) {}

KivAdvancedLogicalExtractor::~KivAdvancedLogicalExtractor() = default;

void* KivAdvancedLogicalExtractor::Make(KivEnvI*, KivSvoExtractor* owner) {
  return new KivAdvancedLogicalExtractor(static_cast<KivLogicalExtractor*>(owner));
}

void KivSorvoDestroyExtension(void* extension) { delete static_cast<KivSvoExtractor*>(extension); }

void KivSorvoInstallLanguageExtractors(KivSorvoI* solver) {
  solver->addAdvancedColumnExtractor(&KivAdvancedColumnExtractor::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedDefaultExtractor(&KivAdvancedDefaultLPExtractor::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedParserExtractor(&KivAdvancedExprParser::Make, &KivSorvoDestroyExtension);
  solver->addAdvancedLogicalExtractor(&KivAdvancedLogicalExtractor::Make, &KivSorvoDestroyExtension);
}

/*
 * Displays and defines the sets computed over a comprehension: the set of all body values, or the
 * union or intersection of the body sets. The three kinds share one display function, told apart
 * by KivSetAggregateKind.
 */
#include "kiv/set_aggregate.h"

#include <ostream>

// The body is fetched from the comprehension but printed separately. With body b and comprehension
// c, Set gives "{ b | c }" and Union gives "union (c) b". There is no default case, so a new kind
// would print nothing until it is added here.
void KivDisplaySetAggregate(std::ostream& os, KivSetAggregateKind kind,
                            const KivExtendedComprehensionI* comprehension) {
  const KivExtractableI* body = comprehension->getBody();
  switch (kind) {
    case KivSetAggregateKind::Set:
      KivSetDisplay(os) << "{ " << body << " | " << comprehension << " }";
      return;
    case KivSetAggregateKind::Union:
      KivSetDisplay(os) << "union (" << comprehension << ") " << body;
      return;
    case KivSetAggregateKind::Inter:
      KivSetDisplay(os) << "inter (" << comprehension << ") " << body;
      return;
  }
}

#define KIV_SET_AGGREGATE_DEFINE(Class, Root) \
  KIV_SET_EXPR_DEFINE(Class, Root)            \
  Class::~Class() = default;

// The integer and numeric classes have scalar roots and are each listed again below with
// KIV_SET_EXPR_REFUSE_EVAL; a class added here needs both entries. The symbol classes have a
// collection root and appear once.
KIV_SET_AGGREGATE_DEFINE(KivIntAggregateSetExprI, KivIntExprI)
KIV_SET_AGGREGATE_DEFINE(KivIntAggregateUnionSetExprI, KivIntExprI)
KIV_SET_AGGREGATE_DEFINE(KivIntAggregateInterSetExprI, KivIntExprI)
KIV_SET_AGGREGATE_DEFINE(KivNumAggregateSetExprI, KivNumExprI)
KIV_SET_AGGREGATE_DEFINE(KivNumAggregateUnionSetExprI, KivNumExprI)
KIV_SET_AGGREGATE_DEFINE(KivNumAggregateInterSetExprI, KivNumExprI)
KIV_SET_AGGREGATE_DEFINE(KivSymbolAggregateSetExprI, KivSymbolCollectionExprI)
KIV_SET_AGGREGATE_DEFINE(KivSymbolAggregateUnionSetExprI, KivSymbolCollectionExprI)
KIV_SET_AGGREGATE_DEFINE(KivSymbolAggregateInterSetExprI, KivSymbolCollectionExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivIntAggregateSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivIntAggregateUnionSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivIntAggregateInterSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumAggregateSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumAggregateUnionSetExprI)
KIV_SET_EXPR_REFUSE_EVAL(KivNumAggregateInterSetExprI)

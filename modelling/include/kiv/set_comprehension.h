// Set comprehensions: a comprehension with a body, standing for the set of the body's values over
// every combination of its generators. The model evaluator makes an empty set of the right kind
// and calls the build operation, which fills it by iterating the comprehension.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/comprehension.h"
#include "kiv/types.h"

class KivAdvModelEvaluatorI;
class KivAnySetI;
class KivIntSetI;
class KivNumSetI;
class KivTupleSetI;

class KivExtendedComprehensionI : public KivComprehensionI {
  KIV_RTTI_DECLARE(KivExtendedComprehensionI)
  KIV_EXTRACTABLE_HOOKS_DECLARE()
public:
  // Kinds of bodies.
  enum BodyKind : std::int32_t { OtherBody = 0, IntBody = 1, NumBody = 2, AnyBody = 3 };

  // The comprehension base over the generators (an empty array raises KivEmptyHandleException
  // "Using empty handle."); one reference on the body unless its kind is 0.
  KivExtendedComprehensionI(KivEnvI* env, const KivExtractableArray& generators, KivExtractableI* body);
  // The same over an adopted block of n generators.
  KivExtendedComprehensionI(KivEnvI* env, KivInt n, KivGeneratorI** generators, KivExtractableI* body);
  // Gives the body back, then the generators.
  ~KivExtendedComprehensionI() override;

  KivExtractableI* getBody() const { return body_; }
  std::int32_t getBodyKind() const { return bodyKind_; }
  // 1 for an integer expression, 2 for another numeric expression, 3 for an any-typed expression,
  // else 0.
  static std::int32_t BodyKindOf(const KivExtractableI* body);

  // The copies of the generators (with their filters' copies) and of the body.
  KivExtractableI* makeClone(KivEnvI* env) const override;
  // beginVisit, every generator, the body, endVisit.
  void visitSubExtractables(KivExtractableVisitor* visitor) override;
  // The body, " | ", the generators separated by ", ".
  void display(std::ostream& os) const override;

  // Fill an empty set with the body's values over the combinations, in the order of their first
  // occurrence (a sorted set then orders them). Duplicates are dropped when the evaluator finds
  // that values can repeat; the answer is stored as the set's "checkDuplicates" property. A null
  // evaluator raises KivWrongUsage "can not call build"; a body without a node
  // KivAlgorithm::NotExtractedException; an unbound body KivModelEvaluator::Unbound.
  void build(KivIntSetI* set, KivAdvModelEvaluatorI* evaluator);
  void build(KivNumSetI* set, KivAdvModelEvaluatorI* evaluator);
  // Symbol sets.
  void build(KivAnySetI* set, KivAdvModelEvaluatorI* evaluator);
  // Tuple sets: the body's node exports each tuple into its cells, which are adapted to the set's
  // schema and added (with the key check when the set has keys or duplicates must be dropped).
  void build(KivTupleSetI* set, KivAdvModelEvaluatorI* evaluator);

private:
  void takeBody(KivExtractableI* body);

  KivExtractableI* body_ = nullptr;
  std::int32_t bodyKind_ = OtherBody;
};

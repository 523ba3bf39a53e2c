// Items of decision-expression maps with index parameters: the template copied with each formal
// index bound to the actual subscript (through the copy table and the evaluator's substitution),
// the actuals checked against the map's indexers, and no trace left afterwards.
#include <algorithm>
#include <bit>
#include <ostream>
#include <vector>

#include "../eval/eval_nodes.h"
#include "kiv/adv_model_evaluator.h"
#include "kiv/any_expr.h"
#include "kiv/array_handles.h"
#include "kiv/data_collection.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expr.h"
#include "kiv/index_expr.h"
#include "kiv/linear_expr.h"
#include "kiv/map_exceptions.h"
#include "kiv/qel_object.h"
#include "kiv/scope_guard.h"
#include "kiv/symbol_const.h"
#include "kiv/tuple.h"
#include "kiv/tuple_cell.h"
#include "kiv/tuple_expr.h"
#include "kiv/tuple_pattern.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/private/expander.h"
#include "reset_extract_visitor.h"

// ---- the mismatch error -------------------------------------------------------------------------

KivMismatchDExprSubstitution::KivMismatchDExprSubstitution(const char* message) : KivException(message) {}

KivMismatchDExprSubstitution::~KivMismatchDExprSubstitution() = default;

void KivMismatchDExprSubstitution::print(std::ostream& os) const {
  os << getMessage();
  if (template_ != nullptr) template_->display(os);
}

void KivMismatchDExprSubstitution::setContext(KivExtractableI* generic, const KivQelObjectArray& formals,
                                              const KivQelObjectArray& actuals) {
  template_ = generic;
  formals_ = formals;
  actuals_ = actuals;
}

namespace {

constexpr const char* MixedPatternAndIndex =
    "Can not mix pattern and index between declaration of dexpr and instanciation";

KivQelModelEvaluatorI* qelEvaluator(KivAdvExpanderI* expander) {
  auto* evaluator = dynamic_cast<KivQelModelEvaluatorI*>(expander->getEvaluator());
  if (evaluator == nullptr) throw KivWrongUsage("the expander has no model evaluator");
  return evaluator;
}

bool isPattern(const KivExtractableI* object) { return object->isType(KivTuplePatternI::GetTypeInfo()); }

bool isGeneratorIndex(const KivExtractableI* object) {
  return object->isType(KivIntIndexI::GetTypeInfo()) || object->isType(KivNumIndexI::GetTypeInfo()) ||
         object->isType(KivSymbolIndexI::GetTypeInfo()) || object->isType(KivTupleIndexI::GetTypeInfo());
}

bool isTupleIndex(const KivExtractableI* object) {
  return object->isType(KivTupleIndexI::GetTypeInfo()) && !isPattern(object);
}

// What one instantiation binds, undone in reverse whatever way it ends: copy records of the
// formals, substitutions of their index nodes, the constants made for constant actuals.
class Bindings {
public:
  Bindings(KivAdvExpanderI* expander, KivQelModelEvaluatorI* evaluator)
      : env_(expander->getEnv()), evaluator_(evaluator) {}
  // The copy records go and the constants give their references back once the expander is reset
  // (an expanding expander refuses their removal).
  ~Bindings() {
    unsubstituteAll();
    for (KivExtractableI* formal : bound_) env_->setCopy(formal, nullptr);
    // Each constant gives its reference back; one used by the instance lives on.
    for (KivExtractableI* temporary : temporaries_) temporary->end();
    for (KivEvalTupleI* row : rows_) delete row;
  }
  Bindings(const Bindings&) = delete;
  // Undoes the evaluator substitutions of the formals' index nodes, latest first (once).
  void unsubstituteAll() {
    for (auto it = substituted_.rbegin(); it != substituted_.rend(); ++it) unsubstitute(*it);
    substituted_.clear();
  }
  Bindings& operator=(const Bindings&) = delete;

  void bind(const KivQelObject& formalValue, const KivQelObject& actual) {
    if (!formalValue.isExtractable()) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
    KivExtractableI* formal = formalValue.getExtractable();
    const std::int32_t tag = actual.getTag();
    if (tag == KivTagTuplePattern || tag == KivTagVarTuplePattern) {
      KivTuplePatternI* pattern = actual.getTuplePattern();
      if (!isPattern(formal)) throw KivMismatchDExprSubstitution(MixedPatternAndIndex);
      record(formal, pattern);
      bindItems(static_cast<KivTuplePatternI*>(formal), pattern);
      return;
    }
    if (actual.isExtractable()) {
      KivExtractableI* object = actual.getExtractable();
      if (isTupleIndex(object) && !isTupleIndex(formal)) throw KivMismatchDExprSubstitution(MixedPatternAndIndex);
      record(formal, object);
      return;
    }
    switch (tag) {
      case KivTagInt: {
        if (isGeneratorIndex(formal) && !formal->isType(KivIntIndexI::GetTypeInfo()))
          throw KivWrongUsage("ASSERT FAILED: Map Item is not an integer expression.");
        record(formal, temporary(new (env_) KivIntLinTermI(env_, actual.getInt())));
        if (formal->isType(KivIntIndexI::GetTypeInfo()))
          substitute(formal, [&](KivEvalExprI* node) {
            if (auto* index = dynamic_cast<KivEvalIntIndexI*>(node)) index->substituteTo(actual.getInt());
          });
        return;
      }
      case KivTagNum: {
        if (isGeneratorIndex(formal) && !formal->isType(KivNumIndexI::GetTypeInfo()))
          throw KivWrongUsage("ASSERT FAILED: Map Item is not a numeric expression.");
        record(formal, temporary(new (env_) KivNumLinTermI(env_, actual.getNum())));
        if (formal->isType(KivNumIndexI::GetTypeInfo()))
          substitute(formal, [&](KivEvalExprI* node) {
            if (auto* index = dynamic_cast<KivEvalNumIndexI*>(node)) index->substituteTo(actual.getNum());
          });
        return;
      }
      case KivTagSymbol:
      case KivTagString: {
        KivSymbolI* symbol = tag == KivTagSymbol ? actual.getSymbol() : env_->makeSymbol(actual.getString());
        bindAny(formal, temporary(new (env_) KivSymbolConstI(env_, symbol)), symbol);
        return;
      }
      case KivTagTuple: {
        auto* key = static_cast<KivTupleI*>(actual.getPointer());
        if (key == nullptr) throw KivWrongUsage("Problem with decision expr");
        // A tuple of a collection (a key of the map's tuple set) is read through a tuple of the
        // evaluator's kind over the same row.
        auto* tuple = dynamic_cast<KivEvalTupleI*>(key);
        if (tuple == nullptr) {
          tuple = new (env_) KivEvalTupleI(env_, key->getCollection(), key->getIndex());
          rows_.push_back(tuple);
        }
        if (isPattern(formal)) {
          record(formal, temporary(new (env_) KivTupleConstI(env_, tuple)));
          bindColumns(static_cast<KivTuplePatternI*>(formal), tuple);
          return;
        }
        bindAny(formal, temporary(new (env_) KivTupleConstI(env_, tuple)), tuple);
        return;
      }
      default:
        throw KivWrongUsage("Problem with decision expr");
    }
  }

  // The instance must outlive the bindings when it is one of the constants.
  void keep(KivExtractableI* instance) {
    auto it = std::find(temporaries_.begin(), temporaries_.end(), instance);
    if (it == temporaries_.end()) return;
    temporaries_.erase(it);
    // The caller receives the constant with the reference it was made with given up: it lives as
    // long as its users keep it.
    count(instance, -1);
  }

private:
  void record(KivExtractableI* formal, KivExtractableI* copy) {
    env_->setCopy(formal, copy);
    bound_.push_back(formal);
  }
  // Raises or lowers the reference count of a numeric or any-typed expression (no end).
  static void count(KivExtractableI* object, int step) {
    if (auto* number = dynamic_cast<KivNumExprI*>(object))
      step > 0 ? number->incrementReferenceCount() : number->decrementReferenceCount();
    else if (auto* any = dynamic_cast<KivAnyExprI*>(object))
      step > 0 ? any->incrementReferenceCount() : any->decrementReferenceCount();
  }
  KivExtractableI* temporary(KivExtractableI* constant) {
    count(constant, 1);
    temporaries_.push_back(constant);
    return constant;
  }
  template <class Set>
  void substitute(KivExtractableI* formal, Set set) {
    if (evaluator_->getEvalExpr(formal) == nullptr) evaluator_->extractOne(formal);
    KivEvalExprI* node = evaluator_->getEvalExpr(formal);
    set(node);
    substituted_.push_back(node);
  }
  static void unsubstitute(KivEvalExprI* node) {
    if (auto* i = dynamic_cast<KivEvalIntIndexI*>(node)) i->unsubstitute();
    if (auto* f = dynamic_cast<KivEvalNumIndexI*>(node)) f->unsubstitute();
    if (node->isIndexNode() && node->isAny()) KivEvalUnsubstituteObjectIndex(node);
  }
  // A symbol or tuple bound to a symbol or tuple index.
  void bindAny(KivExtractableI* formal, KivExtractableI* constant, void* value) {
    if (isPattern(formal)) throw KivMismatchDExprSubstitution(MixedPatternAndIndex);
    record(formal, constant);
    if (formal->isType(KivSymbolIndexI::GetTypeInfo()) || formal->isType(KivTupleIndexI::GetTypeInfo()))
      substitute(formal, [&](KivEvalExprI* node) {
        if (node->isIndexNode() && node->isAny()) KivEvalSubstituteObjectIndex(node, value);
      });
  }
  // The sub-items of two patterns, pairwise in column order.
  void bindItems(KivTuplePatternI* formal, KivTuplePatternI* actual) {
    const KivInt n = std::min(formal->getItemCount(), actual->getItemCount());
    for (KivInt i = 0; i < n; ++i) {
      KivQelObject item = actual->getItem(i);
      checkPatternItem(item);
      bind(formal->getItem(i), item);
    }
  }
  // The sub-items of a pattern bound to the tuple's columns.
  void bindColumns(KivTuplePatternI* formal, KivEvalTupleI* tuple) {
    KivTupleCellArrayI* cells = tuple->getCells();
    const KivInt n = std::min(formal->getItemCount(), cells != nullptr ? cells->getSize() : 0);
    for (KivInt i = 0; i < n; ++i) {
      KivQelObject item = formal->getItem(i);
      if (!item.isExtractable()) throw KivWrongUsage("ASSERT FAILED: Map Item is not an extractable.");
      KivExtractableI* sub = item.getExtractable();
      const KivTupleCellArrayI::Cell& cell = cells->get(i);
      if (sub->isType(KivIntIndexI::GetTypeInfo()))
        bind(item, KivQelObject(KivTagInt, cell.getIntValue()));
      else if (sub->isType(KivNumIndexI::GetTypeInfo()))
        bind(item, KivQelObject(KivTagNum, std::bit_cast<KivInt>(cell.getNumValue())));
      else if (sub->isType(KivSymbolIndexI::GetTypeInfo()))
        bind(item, KivQelObject(KivTagSymbol, cell.getWord()));
      else if (isTupleIndex(sub))
        bind(item, KivQelObject(KivTagTuple, cell.getWord()));
      else
        throw KivWrongUsage("Problem with dexpr");
    }
  }
  static void checkPatternItem(const KivQelObject& item) {
    const std::int32_t tag = item.getTag();
    if (item.isExtractable() || tag == KivTagInt || tag == KivTagNum || tag == KivTagSymbol || tag == KivTagTuple)
      return;
    throw KivWrongUsage("Problem with dexpr");
  }

  KivEnvI* env_;
  KivQelModelEvaluatorI* evaluator_;
  std::vector<KivExtractableI*> bound_;
  std::vector<KivEvalExprI*> substituted_;
  std::vector<KivExtractableI*> temporaries_;
  std::vector<KivEvalTupleI*> rows_;
};

// An actual expression whose value is known must be a key of its dimension.
void checkActual(KivEnvI* env, const KivQelObject& actual, KivDiscreteDataCollectionI* indexer,
                 KivAbstractMapI* lightMap, KivExtractableI* generic) {
  if (!actual.isExtractable() || indexer == nullptr) return;
  KivExtractableI* expression = actual.getExtractable();
  auto* evaluator = dynamic_cast<KivAdvModelEvaluatorI*>(env->getDefaultEvaluator());
  if (evaluator == nullptr) return;
  KivQelObject value;
  if (expression->isType(KivIntLinTermI::GetTypeInfo()) && static_cast<KivIntLinTermI*>(expression)->isConstant())
    return;
  if (expression->isType(KivNumLinTermI::GetTypeInfo()) && static_cast<KivNumLinTermI*>(expression)->isConstant())
    return;
  if (expression->isType(KivSymbolConstI::GetTypeInfo()) || expression->isType(KivTupleConstI::GetTypeInfo())) return;
  const std::int32_t tag = KivQelObject::getTagOf(expression);
  if ((tag & (KivTagSymbol | KivTagTuple)) != 0 && (tag & KivTagConstraint) != 0)
    throw KivWrongUsage("ASSERT FAILED: Map Item is not an anyexpression.");
  // An expression over generator indexes (an item read inside an aggregate or a forall) has no
  // value before its generators run.
  if (expression->hasNongroundTerm()) return;
  KivEvalExprI* node = evaluator->getOrExtractEvalExpr(expression);
  if (!KivQelTryEvalAny(node)) return;
  KivInt position;
  if ((tag & KivTagInt) != 0) {
    KivInt v = static_cast<KivEvalIntExprI*>(node)->getIntMin();
    value = KivQelObject(v);
    position = indexer->getIndex(v);
  } else if ((tag & KivTagNum) != 0) {
    KivNum v = static_cast<KivEvalNumExprI*>(node)->getMin();
    value = KivQelObject(v);
    position = indexer->getIndex(v);
  } else if ((tag & KivTagSymbol) != 0) {
    auto* symbol = static_cast<KivSymbolI*>(static_cast<KivEvalAnyExprI*>(node)->getValue());
    value = KivQelObject(symbol);
    position = indexer->getIndex(symbol);
  } else {
    value = KivQelObject(KivTagTuple, reinterpret_cast<KivInt>(static_cast<KivEvalAnyExprI*>(node)->getValue()));
    position = indexer->getIndex(KivObjectBase(value));
  }
  if (position == -1) throw KivMapOutOfBoundException(lightMap, value, generic);
}

}  // namespace

KivExtractableI* KivAdvExpanderI::instantiateDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap,
                                                   const KivArray& indexers, const KivQelObjectArray& formals,
                                                   const KivQelObjectArray& actuals) {
  KivQelModelEvaluatorI* evaluator = qelEvaluator(this);
  expanding_ = true;
  instantiatingDExpr = true;
  // Whatever happens, the substitutions are undone, the expander ends reset and the frame closed;
  // then the bindings go (their destructor runs last).
  Bindings bindings(this, evaluator);
  KivSubstitutionManager::Frame frame{};
  evaluator->pushSubstitutionFrame(frame);
  KivAtScopeExit done([&] {
    bindings.unsubstituteAll();
    expanding_ = false;
    reset();
    evaluator->popSubstitutionFrame(frame);
  });
  // The evaluator forgets what it computed for the template at an earlier instantiation.
  KivResetExtractVisitor(evaluator).reset(generic);
  try {
    const KivInt n = formals.getSize();
    for (KivInt i = 0; i < n; ++i) bindings.bind(formals.get(i), actuals.get(i));
    extractOne(generic);
    auto* instance = static_cast<KivExtractableI*>(getExtracted(generic));
    if (instance == nullptr) throw KivWrongUsage("Problem with decision expr");
    bindings.keep(instance);
    for (KivInt i = 0; i < n; ++i)
      checkActual(env_, actuals.get(i), static_cast<KivDiscreteDataCollectionI*>(indexers[i]), lightMap, generic);
    return instance;
  } catch (KivMismatchDExprSubstitution& mismatch) {
    mismatch.setContext(generic, formals, actuals);
    throw;
  }
}

KivIntExprI* KivAdvExpanderI::instantiateIntDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap,
                                                  const KivArray& indexers, const KivQelObjectArray& indexVariables,
                                                  const KivQelObjectArray& subscripts) {
  return static_cast<KivIntExprI*>(instantiateDExpr(generic, lightMap, indexers, indexVariables, subscripts));
}

KivNumExprI* KivAdvExpanderI::instantiateNumDExpr(KivExtractableI* generic, KivAbstractMapI* lightMap,
                                                  const KivArray& indexers, const KivQelObjectArray& indexVariables,
                                                  const KivQelObjectArray& subscripts) {
  return static_cast<KivNumExprI*>(instantiateDExpr(generic, lightMap, indexers, indexVariables, subscripts));
}

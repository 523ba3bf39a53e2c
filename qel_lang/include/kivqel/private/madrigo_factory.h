// The model factory that the built-in functions receive in their call, and that the loader builds
// its modelling objects through: conversions of argument values into modelling-layer expressions,
// sets and constraints, the builders of the objects the built-in calls make, the random source of
// "rand" and the list of the objects recorded during generation.
//
// Objects come from the engine environment's memory. Builders that say "recorded" put their result
// on the factory's tracked list (track); the others leave that to the caller. What is recorded ends
// with the generated model (endModel): the temporaries that nothing refers to any more, then the
// tracked objects, the variables, the generators and the held objects.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kiv/big_memory.h"
#include "kiv/constraint.h"
#include "kiv/expr.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/private/pointer_flags.h"
#include "kivqel/value.h"

class KivAbstractMapI;
class KivAdvPiecewiseFunctionExprI;
class KivAdvModelEvaluatorI;
class KivAnyCollectionI;
class KivDataCollectionI;
class KivSymbolI;
class KivIntRangeExprI;
class KivIntRangeI;
class KivNumRangeExprI;
class KivNumRangeI;
class KivTupleBufferI;
class KivTupleCellArrayI;
class KivTupleI;
class KivTupleSetI;
class KivArray;
class KivComprehensionI;
class KivDiscreteDataCollectionI;
class KivTupleMapI;
class KivTupleSchemaI;
class KivExtendedComprehensionI;
class KivExtractableCollectedMapI;
class KivExtractableI;
class KivGeneratorI;
class KivIntDExprI;
class KivIntRangeExprI;
class KivNumDExprI;
class KivIntCollectionI;
class KivMapI;
class KivNumCollectedMapI;
class KivNumCollectionI;
class KivQelObject;
class KivQelObjectArray;
class KivQelSettingsI;
class KivQelValueList;
class KivRandomI;
class KivRtti;
class KivSymbolCollectionExprI;
class KivSymbolExprI;
class KivTupleExprI;
class KivTupleSetExprI;

// The chains a op1 b op2 c of the range constraints.
enum class KivQelRangeChain { LeLe, LtLe, LeLt, LtLt, GeGe, GtGe, GeGt, GtGt };

// The element kinds of the set aggregates "operatorUNION" and "operatorINTER".
enum class KivQelSetKind { Int, Num, Symbol, Tuple };

// The tuple-set navigations of "next", "nextc", "prev" and "prevc".
enum class KivQelNavigation { Next, NextC, Prev, PrevC };

// One reference held on an expression for the time a builder works on it, then dropped without
// ending the expression: operands may be element expressions that the loader shares between
// several calls without counting them, so an operand is never ended by a builder.
class KivQelHeldExpression {
public:
  explicit KivQelHeldExpression(KivNumExprI* expression);
  ~KivQelHeldExpression();
  KivQelHeldExpression(const KivQelHeldExpression&) = delete;
  KivQelHeldExpression& operator=(const KivQelHeldExpression&) = delete;

private:
  KivNumExprI* expression_;
};

class KivQelMadrigoFactory {
public:
  // The engine environment (the solver object's, where generated objects are made) and the model
  // environment (the model object's: symbols, maps, schemas and evaluation results). The display
  // hook, the evaluator and expander factories of the language runtime are installed on both, the
  // generator plug-in on the engine environment; the evaluator is the engine environment's default
  // one, building its results in the model environment. Collections are copied across only when
  // the environments differ and the setting "mainNewEngineEnv" is on.
  KivQelMadrigoFactory(KivEnvI* engineEnv, KivEnvI* modelEnv, KivQelSettingsI* settings);
  // One environment for both, no settings.
  explicit KivQelMadrigoFactory(KivEnvI* env) : KivQelMadrigoFactory(env, env, nullptr) {}
  // While the engine environment ends only the generator plug-in is deleted. Otherwise the
  // temporaries nobody refers to are destroyed, the held objects released and the evaluator
  // forgets what it extracted; tracked objects, variables and generators are left as they are
  // (endModel ends them).
  ~KivQelMadrigoFactory();
  KivQelMadrigoFactory(const KivQelMadrigoFactory&) = delete;
  KivQelMadrigoFactory& operator=(const KivQelMadrigoFactory&) = delete;

  // The engine environment.
  KivEnvI* getEnv() const { return env_; }
  KivEnvI* getModelEnv() const { return modelEnv_; }
  KivQelSettingsI* getSettings() const { return settings_; }
  // Whether evaluated collections, maps and tuples are copied into the model environment.
  bool isCopyAcross() const { return copyAcross_; }
  // The engine environment when copying across, else the model environment.
  KivEnvI* getAllocationEnv() const { return copyAcross_ ? env_ : modelEnv_; }
  // The model environment's symbol of the text, and its interned text.
  KivSymbolI* makeSymbol(const char* text) const;
  const char* intern(const char* text) const;

  // Ends every object recorded for the generated model, in this order: the operand marks of the
  // tracked constraints are dropped; the temporaries nothing refers to are destroyed; the tracked
  // objects are ended (reference-counted ones release the factory's reference, the others are
  // destroyed with their users); the variables and then the generators are destroyed; the held
  // objects are released and the held blocks deleted. Objects that ended meanwhile are skipped;
  // the lists are empty afterwards.
  void endModel();
  // The evaluator forgets what it extracted (end of pre-processing, before post-processing).
  void clearEvaluator();

  // The random source of "rand": made on first use, seed 0 (which the generator takes as 1).
  KivRandomI* getRandom();
  // "srand": refills the random source from the seed.
  void reseed(KivInt seed);
  // "rand(n)": an integer expression drawing below the bound from the random source each time it is
  // evaluated (one reference taken on the bound); not recorded.
  KivIntExprArg makeRandomInt(const KivIntExprArg& bound);
  // "rand()": the same with the bound KivIntMax.
  KivIntExprArg makeRandomInt();

  // --- Conversions of argument values -----------------------------------------------------------

  // The modelling object of a value of kind 3 (every modelling object is run-time typed);
  // KivWrongUsage "KivQelValue::getObject" for another kind or a null object.
  static KivRtti* objectOf(const KivQelValue& value);
  // An object passes as an integer expression; an integer becomes a constant term, any other datum
  // is truncated toward zero first.
  KivIntExprArg toIntExpr(const KivQelValue& value) const;
  // An object passes as a numeric expression; an integer or a number becomes a constant term.
  KivNumExprArg toNumExpr(const KivQelValue& value) const;
  // A symbol expression passes; a text becomes a constant symbol.
  KivSymbolExprI* toSymbolExpr(const KivQelValue& value) const;
  // A tuple expression passes; a tuple of data becomes a new constant tuple expression.
  KivTupleExprI* toTupleExpr(const KivQelValue& value) const;
  // Set expressions pass; data collections are wrapped in constant collection expressions.
  KivIntExprArg toIntCollectionExpr(const KivQelValue& value) const;
  KivNumExprArg toNumCollectionExpr(const KivQelValue& value) const;
  KivSymbolCollectionExprI* toSymbolCollectionExpr(const KivQelValue& value) const;
  KivTupleSetExprI* toTupleSetExpr(const KivQelValue& value) const;
  // An integer set expression: a range (data or expression) becomes its range-as-set expression,
  // other integer collections are converted as by toIntCollectionExpr.
  KivIntExprArg toIntSetExpr(const KivQelValue& value) const;
  // An integer range object as an integer range expression with the range's bounds and name.
  KivIntExprArg toIntRangeExpr(const KivQelValue& value) const;
  // A constraint passes and the null object gives null; an integer gives a new literal constraint
  // of its truth (recorded); a constant linear term the literal constraint of its value truncated
  // toward zero, a linear term with variables KivWrongUsage "Problem with IntLinTerm"; anything else
  // KivWrongUsage "KivQelMadrigoFactory::getLiteralConstraint".
  KivConstraint getLiteralConstraint(const KivQelValue& value);
  // A new constant constraint holding 1 for a non-zero flag, else 0; recorded.
  KivConstraint makeLiteralConstraint(KivInt flag);
  // Constant terms and the constant expressions over data, not recorded. A collection constant
  // takes the name of its collection (the set element it stands for), by which errors name it.
  KivIntExprArg makeIntConstant(KivInt value) const;
  KivNumExprArg makeNumConstant(KivNum value) const;
  KivIntExprArg makeIntCollectionConst(KivIntCollectionI* collection) const;
  KivNumExprArg makeNumCollectionConst(KivNumCollectionI* collection) const;
  KivSymbolCollectionExprI* makeSymbolCollectionConst(KivAnyCollectionI* collection) const;
  KivTupleSetExprI* makeTupleSetConst(KivTupleSetI* set) const;
  // A constant of the model environment's symbol of the text.
  KivSymbolExprI* makeSymbolConst(const char* text) const;
  // The range expression over the range's bounds, named like it.
  KivIntRangeExprI* makeIntRangeExpr(KivIntRangeI* range) const;
  // first..last, or 0..-1 when first is greater than last.
  KivIntRangeExprI* makeIntRangeExprFromBounds(KivInt first, KivInt last) const;

  // --- Copies (factory_copies.cpp) ----------------------------------------------------------------

  // Copying across: the language runtime's clone in the model environment of an object that lives
  // elsewhere; otherwise the object's own clone. Each copy is registered with the reference counts
  // of its environment (a map with its indexers as dependents).
  KivDataCollectionI* copyCollection(KivDataCollectionI* collection);
  KivMapI* copyMap(KivMapI* map);
  // The map's own clone, always.
  KivMapI* cloneMap(KivMapI* map);
  // Without copying across a new tuple on the engine environment over the tuple's schema and cells
  // (a tuple buffer for a free-standing buffer).
  KivTupleI* copyTuple(KivTupleI* tuple);
  // An evaluated collection as the model keeps it: in the model environment a copy in the order
  // (10 insertion, 11 ascending, else descending; a map seen as collection is cloned); from another
  // environment a clone into the model environment, a collection of symbols rebuilt there with
  // the model environment's symbols in the same order and with the same name. Registered.
  KivDiscreteDataCollectionI* copyCollectionAcross(KivDiscreteDataCollectionI* collection, std::int32_t order);
  // Registers a collection, range or map with its environment's reference counts when the
  // environment counts them (a tuple collection with the collections its tuples hold).
  static void registerCounted(KivRttiEnvObjectI* object);

  // A one-dimension integer (float) map seen as a collection, the value of an array component of
  // a tuple; the collection takes the map over.
  static KivIntCollectionI* makeIntMapAsCollection(KivEnvI* env, KivMapI* map);
  static KivNumCollectionI* makeNumMapAsCollection(KivEnvI* env, KivMapI* map);

  // --- Records ----------------------------------------------------------------------------------

  // Records the object among those made during generation and returns it (ended by endModel).
  KivExtractableI* track(KivExtractableI* object);
  // A decision variable (isDecisionVar) the loader made (destroyed by endModel). A variable other
  // than the last one recorded (the common case: a new one) is recorded here at once.
  KivExtractableI* trackVariable(KivExtractableI* variable) {
    if (variable == nullptr || variables_.empty() || variables_.back() != variable) {
      if (variable != nullptr) variables_.push_back(variable);
      return variable;
    }
    return trackRepeatedVariable(variable);
  }
  // Room for `count` more variables in the records and for their objects in the environment, made
  // at once before an array's cells are made.
  void reserveVariables(std::size_t count);
  // An expression made on the way: destroyed by endModel (or with the factory) when nothing refers
  // to it any more. Constraints, decision variables and decision expressions are not taken.
  void trackTemporary(KivExtractableI* expression);
  // The same for expressions of the other families (sets, symbols, tuples).
  void trackAnyTemporary(KivExtractableI* expression);
  // A value's numeric-family expression to trackTemporary, another expression to
  // trackAnyTemporary; anything else is left alone.
  void trackValueTemporary(const KivQelValue& value);
  // A generator the factory gave a filter or made (destroyed by endModel unless it went before).
  KivGeneratorI* addGenerator(KivGeneratorI* generator);
  // Objects released at the end: a tuple schema drops one reference, any other object is deleted.
  void holdObject(KivRttiEnvObjectI* object);
  // Small objects deleted at the end (their memory goes back to their environment).
  void holdBlock(KivRttiEnvObjectI* object);
  // The recorded objects that have not ended, in recording order.
  std::vector<KivExtractableI*> getTracked() const { return liveOf(tracked_, Tracked); }
  std::vector<KivExtractableI*> getVariables() const;
  std::vector<KivExtractableI*> getTemporaries() const;
  std::vector<KivExtractableI*> getGenerators() const { return liveOf(generators_, Generators); }
  std::size_t getHeldCount() const { return heldObjects_.size() + heldBlocks_.size(); }

  // --- Arithmetic, not recorded -----------------------------------------------------------------

  KivIntExprArg plus(const KivIntExprArg& a, const KivIntExprArg& b) const;
  KivIntExprArg minus(const KivIntExprArg& a, const KivIntExprArg& b) const;
  KivIntExprArg times(const KivIntExprArg& a, const KivIntExprArg& b) const;
  KivIntExprArg intDiv(const KivIntExprArg& a, const KivIntExprArg& b) const;
  KivIntExprArg negate(const KivIntExprArg& a) const;
  KivNumExprArg plus(const KivNumExprArg& a, const KivNumExprArg& b) const;
  KivNumExprArg minus(const KivNumExprArg& a, const KivNumExprArg& b) const;
  KivNumExprArg times(const KivNumExprArg& a, const KivNumExprArg& b) const;
  KivNumExprArg divide(const KivNumExprArg& a, const KivNumExprArg& b) const;
  KivNumExprArg negate(const KivNumExprArg& a) const;
  // The power of the expression with the constant 0.5 ("sqrt" of decision expressions).
  KivNumExprArg makeSqrt(const KivNumExprArg& a) const;

  // --- Constraints ------------------------------------------------------------------------------

  // A conjunction: an existing conjunction on either side (left first) takes the other operand and
  // is returned; otherwise a new conjunction, recorded.
  KivConstraint makeAnd(const KivConstraint& left, const KivConstraint& right);
  // A disjunction: a constraint whose class is exactly the disjunction takes the other operand
  // (left first); otherwise a new disjunction ("||"), recorded.
  KivConstraint makeOr(const KivConstraint& left, const KivConstraint& right);
  // The strict float comparisons, not recorded.
  KivConstraint makeNumLess(const KivNumExprArg& left, const KivNumExprArg& right) const;
  KivConstraint makeNumGreater(const KivNumExprArg& left, const KivNumExprArg& right) const;
  // The difference constraint left != right, recorded; an empty left operand raises KivWrongUsage
  // "ASSERT FAILED: accessing KivExtractable through 0 handle".
  KivConstraint makeDifference(const KivNumExprArg& left, const KivNumExprArg& right);
  // a op1 b op2 c. "<= <=" is a range over b when a and c are constants without variables, else a
  // range with expression bounds; ">= >=" always a range with expression bounds (c, b, a); a chain
  // with a strict comparison is the a-b comparison joined by makeAnd with the b-c comparison. The
  // comparisons and the result are recorded.
  KivConstraint makeRange(KivQelRangeChain chain, bool integers, const KivNumExprArg& a, const KivNumExprArg& b,
                          const KivNumExprArg& c);

  // --- Comprehensions and aggregates ------------------------------------------------------------

  // The comprehension the loader hands an aggregate as argument 0: a generator gives a new
  // comprehension over it, a comprehension passes; KivWrongUsage "aggregate without generator".
  KivComprehensionI* makeComprehension(const KivQelValue& generators);
  // Sum 0, product 1, minimum 2, maximum 3 over the comprehension; not recorded.
  KivIntExprArg makeIntAggregate(std::int32_t code, const KivQelValue& generators, const KivNumExprArg& body);
  KivNumExprArg makeNumAggregate(std::int32_t code, const KivQelValue& generators, const KivNumExprArg& body);
  // "operatorOR" (4) and "operatorAND" (5) over the comprehension, recorded.
  KivConstraint makeAggregateConstraint(std::int32_t code, const KivQelValue& generators, const KivConstraint& body);
  // "operatorFORALL": a forall over the comprehension, recorded.
  KivConstraint makeForAll(const KivQelValue& generators, const KivConstraint& body);
  // "operatorUNION" and "operatorINTER" over the extended comprehension of the generator and the
  // body, of the element kind; not recorded.
  KivExtractableI* makeSetAggregate(bool union_, KivQelSetKind kind, const KivQelValue& generator,
                                    KivExtractableI* body);
  // The extended comprehension of the generators (a generator, or a comprehension whose generators
  // it takes over; the comprehension then goes unless something refers to it) and the body.
  KivExtendedComprehensionI* makeExtendedComprehension(const KivQelValue& generators, KivExtractableI* body);

  // --- Collected maps (the array arguments of the global constraints and of "append") ------------

  // The numeric array argument: a stored map becomes a recorded map-as-collected-map wrapper of the
  // kind of its leaf items (3 integer expressions for objects, 0 floats, 1 otherwise); a light map
  // of decision expressions raises KivWrongUsage "Cannot use dexpr maps"; any other object is
  // returned unchanged.
  KivRtti* toNumCollectedMap(const KivQelValue& value);
  // The interval array argument: an extractable collected map passes; any other object is wrapped
  // in a recorded map-as-collected-map of kind 0.
  KivExtractableCollectedMapI* toExtractableCollectedMap(const KivQelValue& value);
  // The collected map of a run of count arguments from first: a map over 0..count-1 of the
  // arguments as integer expressions, of kind 3 when argument 0 of the call has a decision type (or
  // is an array of decision items), else 1; recorded.
  KivNumCollectedMapI* makeNumArray(const KivQelValueList& args, KivInt first, KivInt count);
  // The same over the arguments' objects, of kind 0; recorded.
  KivExtractableCollectedMapI* makeExtractableArray(const KivQelValueList& args, KivInt first, KivInt count);
  // The concatenation of two collected maps, recorded.
  KivNumCollectedMapI* appendNumArrays(KivNumCollectedMapI* left, KivNumCollectedMapI* right);
  KivExtractableCollectedMapI* appendExtractableArrays(KivExtractableCollectedMapI* left,
                                                       KivExtractableCollectedMapI* right);
  // "operatorALL" on data: the collected map of the body over the comprehension of the generators,
  // keyed from the lower bound of the index range (by item number for the null object); recorded.
  KivNumCollectedMapI* makeArrayComprehension(const KivQelValue& generators, const KivQelValue& indexSet,
                                              const KivNumExprArg& body, std::int32_t kind);
  // The index range of the "all" collected maps: null for the null object (keys are item numbers).
  KivIntRangeExprI* toCollectedMapRange(const KivQelValue& indexSet) const;

  // --- Sets, tuples and conditionals, not recorded ----------------------------------------------

  // "card" of an integer, float, symbol or tuple collection expression.
  KivIntExprArg makeCard(KivQelSetKind kind, const KivQelValue& collection) const;
  // The tuple-set navigation with a step count (an empty count is one step).
  KivTupleExprI* makeTupleNavigation(KivQelNavigation navigation, KivTupleSetExprI* set, KivTupleExprI* tuple,
                                     const KivIntExprArg& count) const;
  // cond ? then : else over integer, float, symbol and tuple expressions and over integer, float,
  // symbol and tuple sets; never folded.
  KivIntExprArg makeConditionalIntExpr(const KivConstraint& condition, const KivIntExprArg& thenExpr,
                                       const KivIntExprArg& elseExpr) const;
  KivNumExprArg makeConditionalNumExpr(const KivConstraint& condition, const KivNumExprArg& thenExpr,
                                       const KivNumExprArg& elseExpr) const;
  KivSymbolExprI* makeConditionalSymbolExpr(const KivConstraint& condition, KivSymbolExprI* thenExpr,
                                            KivSymbolExprI* elseExpr) const;
  KivTupleExprI* makeConditionalTupleExpr(const KivConstraint& condition, KivTupleExprI* thenExpr,
                                          KivTupleExprI* elseExpr) const;
  KivIntExprArg makeConditionalIntSetExpr(const KivConstraint& condition, const KivIntExprArg& thenSet,
                                          const KivIntExprArg& elseSet) const;
  KivNumExprArg makeConditionalNumSetExpr(const KivConstraint& condition, const KivNumExprArg& thenSet,
                                          const KivNumExprArg& elseSet) const;
  KivSymbolCollectionExprI* makeConditionalSymbolSetExpr(const KivConstraint& condition,
                                                         KivSymbolCollectionExprI* thenSet,
                                                         KivSymbolCollectionExprI* elseSet) const;
  KivTupleSetExprI* makeConditionalTupleSetExpr(const KivConstraint& condition, KivTupleSetExprI* thenSet,
                                                KivTupleSetExprI* elseSet) const;

  // --- Decision expressions (expression_builders.cpp) ---------------------------------------------

  // A named decision expression standing for the expression (which gains one reference); recorded,
  // and left with one reference of its own.
  KivIntDExprI* makeIntDExpr(KivIntExprI* expression, const char* name);
  KivNumDExprI* makeNumDExpr(KivNumExprI* expression, const char* name);

  // --- Value snapshots (value_snapshots.cpp) ------------------------------------------------------

  // The evaluator the snapshots ask (not owned); without one a snapshot raises an internal error.
  void setEvaluator(KivAdvModelEvaluatorI* evaluator);
  // The evaluator set, else the engine environment's default evaluator (made on first request).
  KivAdvModelEvaluatorI* getEvaluator() const;
  // A routine that evaluates a value of one kind: (out, factory, in, tuple set of a tuple's
  // evaluation or null) -> out.
  using SnapshotRoutine = KivQelValue& (*)(KivQelValue&, KivQelMadrigoFactory&, const KivQelValue&, KivTupleSetI*);
  // out := the snapshot of the value: a plain value or an object that is no expression is copied;
  // an expression is evaluated by the routine its class and declared type choose (integer, number,
  // text, integer / float / symbol collection or tuple set, integer or float range, tuple, tuple
  // buffer of a tuple pattern), the result keeping the declared type without location; an object no
  // routine takes is copied. The routine chosen is stored at `routine` when given. A collected
  // array raises KivQelNotYet "evaluate collected array", another expression KivQelInternal
  // "unsupported snapshot"; the evaluator's own errors pass. Collections and ranges made are
  // counted by the environment when it counts references (the caller takes them).
  KivQelValue& evaluateValue(KivQelValue& out, const KivQelValue& in, KivTupleSetI* context = nullptr,
                             SnapshotRoutine* routine = nullptr);
  // Drops the snapshot's object when it is not the value's own (one reference when counted).
  void releaseSnapshot(const KivQelValue& in, const KivQelValue& snapshot);
  // The evaluations the routines use.
  KivIntRangeI* evaluateIntRange(KivIntRangeExprI* expression);
  KivNumRangeI* evaluateNumRange(KivNumRangeExprI* expression);
  // An integer, float or symbol collection expression or a tuple-set expression: a new collection.
  KivDiscreteDataCollectionI* evaluateCollection(KivExtractableI* expression);
  KivTupleI* evaluateTuple(KivExtractableI* expression, KivTupleSetI* context);
  KivTupleBufferI* evaluateTupleBuffer(KivExtractableI* expression, KivTupleSetI* context);
  // The cells of that buffer's tuple in the context's column order (a new array).
  KivTupleCellArrayI* evaluateTupleCells(KivExtractableI* expression, KivTupleSetI* context);
  // The collection the evaluator's node of the extractable currently stands for, or null.
  KivIntCollectionI* getSubstitutedIntCollection(KivExtractableI* extractable) const;
  KivNumCollectionI* getSubstitutedNumCollection(KivExtractableI* extractable) const;
  KivAnyCollectionI* getSubstitutedAnyCollection(KivExtractableI* extractable) const;

  // --- Evaluable slots in tuples (array_slots.cpp), not recorded -----------------------------------

  // The item at the key of the integer or float set (collection index) or map (array field of a
  // tuple expression) the container stands for; the key is a plain value or holds an expression.
  KivExtractableI* makeEvaluableIntCollectionSlot(KivExtractableI* container, const KivQelObject& key);
  KivExtractableI* makeEvaluableIntMapSlot(KivExtractableI* container, const KivQelObject& key);
  KivExtractableI* makeEvaluableNumMapSlot(KivExtractableI* container, const KivQelObject& key);
  KivExtractableI* makeEvaluableNumCollectionSlot(KivExtractableI* container, const KivQelObject& key);

  // --- Ordered filters (filter_builders.cpp) -------------------------------------------------------

  // "ordered i, j in S": the generator of j keeps only the j that come after i in S. The filter is
  // added to the generator and recorded; the generator is returned. Over a constant collection: an
  // integer (float) range gives i < j, a set the set's own order ("src/factory" 106 and 129 for
  // any other integer or float collection); over a collection expression, the order of its value.
  KivGeneratorI* makeOrderedIntFilter(KivRtti* collection, KivGeneratorI* generator, KivIntExprI* first,
                                      KivIntExprI* second);
  KivGeneratorI* makeOrderedNumFilter(KivRtti* collection, KivGeneratorI* generator, KivNumExprI* first,
                                      KivNumExprI* second);
  KivGeneratorI* makeOrderedSymbolFilter(KivRtti* collection, KivGeneratorI* generator, KivSymbolExprI* first,
                                         KivSymbolExprI* second);
  KivGeneratorI* makeOrderedTupleFilter(KivRtti* collection, KivGeneratorI* generator, KivTupleExprI* first,
                                        KivTupleExprI* second);
  KivGeneratorI* makeOrderedIntExprFilter(KivIntExprI* collection, KivGeneratorI* generator, KivIntExprI* first,
                                          KivIntExprI* second);
  KivGeneratorI* makeOrderedNumExprFilter(KivNumExprI* collection, KivGeneratorI* generator, KivNumExprI* first,
                                          KivNumExprI* second);
  KivGeneratorI* makeOrderedSymbolExprFilter(KivSymbolCollectionExprI* collection, KivGeneratorI* generator,
                                             KivSymbolExprI* first, KivSymbolExprI* second);
  KivGeneratorI* makeOrderedTupleExprFilter(KivTupleSetExprI* collection, KivGeneratorI* generator,
                                            KivTupleExprI* first, KivTupleExprI* second);

  // --- Function, array and text builders (function_builders.cpp) --------------------------------

  // "piecewise{s0 -> b0; ...; sn}(x, y) e": the piecewise-linear expression of e with the slopes
  // and breakpoints given as expressions, over an index running through the breakpoints (missing
  // anchors are 0); not recorded. KivWrongUsage "KivPiecewiseLinear using an empty expression
  // handle." for a null e, "KivPiecewiseLinear incompatible point and slope arrays" unless there is
  // one slope more than breakpoints.
  KivNumExprArg makePiecewiseLinear(const KivNumExprArg& e, const KivNumExprArray& breakpoints,
                                    const KivNumExprArray& slopes, const KivNumExprArg& x, const KivNumExprArg& y);
  // "piecewise(i in I){s[i] -> b[i]; last}(x, y) e": the same over the comprehension of the
  // generators, one slope and breakpoint per combination; not recorded.
  KivNumExprArg makeAggregatePiecewiseLinear(const KivQelValue& generators, const KivNumExprArg& e,
                                             const KivNumExprArg& breakpoint, const KivNumExprArg& slope,
                                             const KivNumExprArg& lastSlope, const KivNumExprArg& x,
                                             const KivNumExprArg& y);
  // "piecewise{s0 -> b0; ...; sn}(x, y)" as a function: a function of expressions (missing anchors
  // are new constants 0), recorded. It takes both arrays over; a refused construction leaves them
  // to the caller.
  KivAdvPiecewiseFunctionExprI* makePiecewiseFunction(const KivNumExprArray& breakpoints, const KivNumExprArray& slopes,
                                                      const KivNumExprArg& x, const KivNumExprArg& y);
  // "piecewise(i in I){s[i] -> b[i]; last}(x, y)" as a function, over a new comprehension of the
  // generators (missing anchors 0); not recorded.
  KivAdvPiecewiseFunctionExprI* makeAggregatePiecewiseFunction(const KivQelValue& generators,
                                                               const KivNumExprArg& breakpoint,
                                                               const KivNumExprArg& slope,
                                                               const KivNumExprArg& lastSlope, const KivNumExprArg& x,
                                                               const KivNumExprArg& y);
  // "stepwise{v0 -> x0; ...; vn}": a step function of expressions (n step points, n + 1 values),
  // recorded; it takes both arrays over as makePiecewiseFunction does. makeStepwiseLinear applies
  // it to e.
  KivAdvPiecewiseFunctionExprI* makeStepFunction(const KivNumExprArray& points, const KivNumExprArray& values);
  KivNumExprArg makeStepwiseLinear(const KivNumExprArg& e, const KivNumExprArray& points,
                                   const KivNumExprArray& values);
  // "stepwise(i in I){v[i] -> x[i]; last}": a step function over a new comprehension of the
  // generators, recorded; makeAggregateStepwiseLinear applies it to e.
  KivAdvPiecewiseFunctionExprI* makeAggregateStepFunction(const KivQelValue& generators, const KivNumExprArg& point,
                                                          const KivNumExprArg& value, const KivNumExprArg& lastValue);
  KivNumExprArg makeAggregateStepwiseLinear(const KivQelValue& generators, const KivNumExprArg& e,
                                            const KivNumExprArg& point, const KivNumExprArg& value,
                                            const KivNumExprArg& lastValue);
  // "all" over decision items: the collected map of the body over the comprehension of the
  // generators, keyed from the lower bound of the index range (item numbers for the null object),
  // unnamed and recorded: integer expressions (kind 3), float expressions (kind 2), any modelling
  // objects (kind 0).
  KivNumCollectedMapI* makeIntCollectedMap(const KivQelValue& generators, const KivQelValue& indexRange,
                                           const KivIntExprArg& body);
  KivNumCollectedMapI* makeNumCollectedMap(const KivQelValue& generators, const KivQelValue& indexRange,
                                           const KivNumExprArg& body);
  KivExtractableCollectedMapI* makeExtractableCollectedMap(const KivQelValue& generators, const KivQelValue& indexRange,
                                                           KivExtractableI* body);
  // The arrays of an indexed decision expression: a light map over the indexers whose items are the
  // body instantiated at the index expressions' values, named after the name; the indexers live as
  // long as the map (the adopter counts them). Not recorded.
  KivAbstractMapI* makeIntExprMap(const char* name, const KivArray& indexers, const KivQelObjectArray& indexes,
                                  KivIntExprI* body);
  KivAbstractMapI* makeNumExprMap(const char* name, const KivArray& indexers, const KivQelObjectArray& indexes,
                                  KivNumExprI* body);
  // "floatValue", "intValue", "length" and "matchAt" of text expressions; not recorded.
  KivNumExprI* makeSymbolToFloat(KivSymbolExprI* text) const;
  KivIntExprI* makeSymbolToInt(KivSymbolExprI* text) const;
  KivIntExprI* makeSymbolLength(KivSymbolExprI* text) const;
  KivIntExprI* makeSymbolMatchAt(KivSymbolExprI* text, KivSymbolExprI* pattern) const;

  // --- Maps, schemas and access objects (map_builders.cpp) ---------------------------------------

  // Who takes the data objects the builders make (maps, the sets of their cells, schemas) and ends
  // them with the model; without one they are left to the environment.
  void setAdopter(std::function<void(KivRttiEnvObjectI*)> adopter) { adopter_ = std::move(adopter); }
  // How maps are named: cells in index form from the total size bigMapThreshold on (-1: never),
  // sub-maps named only with "names" on.
  void setNaming(KivInt bigMapThreshold, bool names) {
    bigMapThreshold_ = bigMapThreshold;
    names_ = names;
  }
  // The maps of every item kind over the indexers (one per dimension, first first), named after
  // the name (none: unnamed). Set maps hold a new empty set of the sort kind (10 insertion order,
  // 11 ascending, else descending) in every cell, symbol maps the empty symbol.
  KivMapI* makeConstraintMap(const char* name, const KivArray& indexers);
  KivMapI* makeExtractableMap(const char* name, const KivArray& indexers);
  KivMapI* makeIntMap(const char* name, const KivArray& indexers);
  KivMapI* makeNumMap(const char* name, const KivArray& indexers);
  KivMapI* makeSymbolMap(const char* name, const KivArray& indexers);
  KivMapI* makeIntSetMap(const char* name, const KivArray& indexers, std::int32_t sortKind);
  KivMapI* makeNumSetMap(const char* name, const KivArray& indexers, std::int32_t sortKind);
  KivMapI* makeSymbolSetMap(const char* name, const KivArray& indexers);
  KivMapI* makeTupleSetMap(const char* name, const KivArray& indexers, KivTupleSchemaI* schema, std::int32_t sortKind);
  // A tuple-indexed map of the schema: one row of a tuple collection per cell.
  KivTupleMapI* makeTupleMap(const char* name, const KivArray& indexers, KivTupleSchemaI* schema);
  // A new schema without columns; the solution schemas of intervals ("present", "start", "end",
  // "size") and of sequences ("name", "position", "declaredPosition", "type", "start", "end",
  // "size").
  KivTupleSchemaI* makeTupleSchema(const char* name);
  KivTupleSchemaI* makeIntervalSolutionSchema(const char* name);
  KivTupleSchemaI* makeSequenceSolutionSchema(const char* name);
  // Access objects of a map, by position and by key, and their children one dimension deeper.
  KivQelMapHelper::AbsoluteAccessI* makeAbsoluteAccess(KivAbstractMapI* map);
  KivQelMapHelper::AbsoluteAccessI* makeSubAccess(const KivQelMapHelper::AbsoluteAccessI& parent, KivInt position);
  KivQelMapHelper::AccessI* makeKeyAccess(KivAbstractMapI* map);
  KivQelMapHelper::AccessI* makeSubKeyAccess(const KivQelMapHelper::AccessI& parent, const KivQelObject& key);
  // Attaches the sort value (10, 11 or 12) to the collection as its property "SortSet"; a null
  // collection is an assertion failure.
  static void setSortOrder(KivExtractableI* collection, KivInt sortValue);

  // toNumCollectedMap for a numeric collected map argument: anything but a map or a collected map
  // is refused with KivWrongUsage "ASSERT FAILED: Using empty KivNumCollectedMap handle".
  KivNumCollectedMapI* expectNumCollectedMap(const KivQelValue& value);

private:
  class GeneratorNotifiedPlugIn;
  friend class GeneratorNotifiedPlugIn;
  // The lists an object is recorded in (bits of live_).
  enum ListBit : unsigned { Tracked = 1, Temporaries = 4, AnyTemporaries = 8, Generators = 16 };
  // The objects of the list that are still recorded in it and have not ended, each once.
  std::vector<KivExtractableI*> liveOf(const std::vector<KivExtractableI*>& list, ListBit bit) const;
  // Live objects as extractable arrays, one per environment.
  static std::vector<KivExtractableArray> liveArrays(const std::vector<KivExtractableI*>& live);
  void record(std::vector<KivExtractableI*>& list, ListBit bit, KivExtractableI* object);
  // An ended object leaves the lists; a destroyed generator leaves the generator set.
  void forget(KivExtractableI* object);
  void destroyTemporaries();
  void releaseHeld();
  SnapshotRoutine chooseSnapshotRoutine(const KivQelValue& in) const;
  KivMapI* finishMap(KivMapI* map, const char* name, bool subMaps);
  KivRttiEnvObjectI* adopt(KivRttiEnvObjectI* object);
  template <class Make>
  KivMapI* makeSetMap(const char* name, const KivArray& indexers, std::int32_t tag, Make&& make);
  // The last variable recorded given again: recorded anew only when it ended since (a new variable
  // at its address).
  KivExtractableI* trackRepeatedVariable(KivExtractableI* variable);

  bool copyAcross_ = false;
  KivEnvI* env_;
  KivEnvI* modelEnv_;
  KivAdvModelEvaluatorI* evaluator_ = nullptr;
  KivRandomI* random_ = nullptr;
  KivQelSettingsI* settings_;
  std::vector<KivExtractableI*, KivBigAllocator<KivExtractableI*>> variables_;
  std::vector<KivExtractableI*> tracked_;
  std::vector<KivExtractableI*> temporaries_;
  std::vector<KivExtractableI*> anyTemporaries_;
  std::vector<KivExtractableI*> generators_;
  // The recorded extractables that have not ended, with the lists that hold them (the plug-in
  // removes the ended ones: an address used again by a new object is not taken for the old one).
  // Decision variables are not in it: there are millions of them and they seldom end early.
  KivQelPointerFlags live_;
  // The decision variables that ended while recorded, each with the length of variables_ then:
  // its entries before that position are gone, later ones are a new variable at the same address.
  KivQelPointerFlags endedVariables_;
  GeneratorNotifiedPlugIn* plugIn_ = nullptr;
  std::vector<KivRttiEnvObjectI*> heldObjects_;
  std::vector<KivRttiEnvObjectI*> heldBlocks_;
  std::function<void(KivRttiEnvObjectI*)> adopter_;
  KivInt bigMapThreshold_ = -1;
  bool names_ = false;
};

// The loader: walks a checked model once, registers every declaration as a pending element of the
// element table, and builds the objective and the constraints into the generated model. Its
// expression visits evaluate an expression to a language value.
//
// The walk (loader.cpp) hands each statement to the family that owns it, one file each under
// src/generate: declarations and scopes (loader_declarations.cpp), the initializers of scalars,
// arrays and maps (loader_initializers.cpp), arrays and maps of data (loader_arrays.cpp), sets,
// ranges and tuples of data (loader_sets.cpp), the makers of empty objects (loader_makers.cpp),
// array slots and tuple columns (array_slots.cpp), generators and their bindings
// (loader_generators.cpp), the factory's builders (loader_builders.cpp), operators
// (loader_operators.cpp) and tasks (loader_tasks.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kiv/qel_object.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/expression.h"
#include "kivqel/private/madrigo_factory.h"
#include "kivqel/private/map_helper.h"
#include "kivqel/value.h"

class KivAdvModelEvaluatorI;
class KivComprehensionI;
class KivDiscreteDataCollectionI;
class KivMapI;
class KivNumCollectedMapI;
class KivExtractableI;
class KivGeneratorI;
class KivModelI;
class KivQelDataSourceI;
class KivQelModelI;
class KivRttiEnvObjectI;
class KivObjectiveI;
class KivQelTupleType;
class KivTupleCellArrayI;
class KivTupleSchemaI;
class KivTuplePatternI;
class KivTupleMapI;
class KivTupleExprI;
class KivTupleI;
class KivQelLocationI;
class KivTupleSetI;
class KivQelElementTable;
class KivQelErrorHandlerI;
class KivQelInitializer;
class KivQelSettingsI;
class KivQelScripting;
class KivQelSolutionGetterI;

class KivQelLoader : public KivQelDefaultAstVisitor, public KivQelDefaultExpressionVisitor {
public:
  // Phases of the walk.
  enum Phase { Declaring = 1, PreProcessed = 2, Generating = 3, PostProcessing = 4 };

  // The engine environment is where the generated objects the solver object sees are made (the
  // generated model's); the model environment is the model object's, where the loader keeps its
  // data (sets, maps, schemas, symbols). The two are one environment unless the solver object
  // lives elsewhere.
  KivQelLoader(KivEnvI* engineEnv, KivEnvI* modelEnv, KivQelElementTable* table, KivQelErrorHandlerI* handler,
               KivQelSettingsI* settings, KivModelI* generatedModel);
  ~KivQelLoader() override;
  KivQelLoader(const KivQelLoader&) = delete;
  KivQelLoader& operator=(const KivQelLoader&) = delete;

  KivQelMadrigoFactory& getFactory() { return factory_; }
  // The element table the loader registers the declarations in (it names the generated objects).
  KivQelElementTable* getElementTable() const { return table_; }
  // The model environment.
  KivEnvI* getEnv() const { return env_; }
  // The evaluator that turns expressions of data into constants (the solver object's model
  // evaluator; not owned). Without one, such an expression is refused.
  void setEvaluator(KivAdvModelEvaluatorI* evaluator) {
    evaluator_ = evaluator;
    factory_.setEvaluator(evaluator);
  }
  KivObjectiveI* getObjective() const { return objective_; }
  // The model whose script embedding (made on first use) takes the execute blocks; pre-processing
  // blocks run when the declarations end. Without a model, script blocks are not run.
  void setScriptingModel(KivQelModelI* model) { scriptingModel_ = model; }
  KivQelModelI* getScriptingModel() const { return scriptingModel_; }
  // Whether the declarations have ended (blocks met from then on are post-processing blocks).
  bool isPostProcessing() const { return phase_ == PostProcessing; }
  // Set while the model post-processes its solution.
  void setPostProcessingFlag(bool on) { postProcessingFlag_ = on; }
  bool getPostProcessingFlag() const { return postProcessingFlag_; }
  // The model's script embedding, made now if it was not yet (null without a model).
  KivQelScripting* getScripting() const;
  KivQelErrorHandlerI* getErrorHandler() const { return handler_; }
  // Raises the abort the error handler was asked for, if any: the walk, the tasks and the
  // initializers stop at these points.
  void checkAbort() const;

  // The value of the expression, evaluated with the names visible to an element declared at
  // position `visibleCount` (every element when negative).
  KivQelValue evaluate(KivQelExpression& expression, std::ptrdiff_t visibleCount = -1);
  // With the setting "locations" on: a generated object that has no source location yet takes the
  // location of the expression that gave it.
  void attachLocation(const KivQelValue& value, const KivQelExpression& expression);
  // A value of data: an expression object without decision variables (with them too while a
  // post-processing array reads a solution) is evaluated by the evaluator into a constant of the
  // type (a constraint into its truth value); other values pass.
  KivQelValue snapshot(const KivQelValue& value, const KivQelType* type);
  // While set, the cells of the array being built are evaluated on the model's solution, decision
  // variables included (a post-processing array of data after a solve).
  void setReadingSolution(bool on) { readingSolution_ = on; }
  bool isReadingSolution() const { return readingSolution_; }

  // Statement visits.
  void visitRoot(KivQelRootNode& node) override;
  void visitComposite(KivQelCompositeNode& node) override;
  // A template is walked only by a sub-model made from it; in a model of its own its element holds
  // the template's definition.
  void visitTemplate(KivQelTemplateNode& node) override;
  // Internal errors: these nodes are evaluated by the statements that hold them.
  void visitDimension(KivQelDimensionNode& node) override;
  void visitPiece(KivQelCompositeNode& node) override;
  void visitOffset(KivQelCompositeNode& node) override;
  void visitVariable(KivQelLocalVarNode& node) override;
  void visitExpression(KivQelExpressionNode& node) override;
  void visitConstraint(KivQelConstraintNode& node) override;
  void visitObjective(KivQelObjectiveNode& node) override;
  void visitConstraints(KivQelConstraintsNode& node) override;
  void visitExecute(KivQelExecuteNode& node) override;
  void visitAssert(KivQelAssertNode& node) override;
  // Tuple types were made by the type checker: their components are no elements.
  void visitTupleDeclaration(KivQelTupleDeclarationNode& node) override;

  // Expression visits.
  void visitBinary(KivQelExpression& e) override;
  void visitRangeCt(KivQelExpression& e) override;
  void visitUnary(KivQelExpression& e) override;
  void visitLiteral(KivQelExpression& e) override;
  void visitLocation(KivQelExpression& e) override;
  void visitLabeled(KivQelExpression& e) override;
  void visitArraySlot(KivQelExpression& e) override;
  // "[key : value | qualifiers]", nested once per dimension, fills the array being built: every
  // combination of the qualifiers' generators stores the value at the keys (loader_builders.cpp).
  void visitArrayComprehension(KivQelExpression& e) override;
  // Refused: only a declared array is filled by an extension (buildArray).
  void visitArrayExtension(KivQelExpression& e) override;
  void visitAggregate(KivQelExpression& e) override;
  // A block "{ c1; c2; ... }": its items through the block's function; an empty one is the null
  // object, which adds no constraint.
  void visitNary(KivQelExpression& e) override;
  // "all": the array comprehension of the body over the qualifiers, keyed from the optional range.
  void visitAll(KivQelExpression& e) override;
  void visitFunctionCall(KivQelExpression& e) override;
  void visitTupleLocation(KivQelExpression& e) override;
  void visitRange(KivQelExpression& e) override;
  void visitConditional(KivQelExpression& e) override;
  void visitSetExtension(KivQelExpression& e) override;
  void visitSetComprehension(KivQelExpression& e) override;
  // A tuple literal "<a, b>": a tuple expression of its components.
  void visitTuple(KivQelExpression& e) override;
  // "piecewise{s -> b; ...; last}(x, y) e" and its form over generators: piecewise-linear
  // expressions of e (loader_builders.cpp). Without e the function is a scheduling object that
  // this runtime does not build.
  void visitPiecewise(KivQelExpression& e) override;
  void visitPiecewiseAggregate(KivQelExpression& e) override;
  // Step functions are objects of the scheduling engine, which this runtime does not build.
  void visitStepwise(KivQelExpression& e) override;
  void visitStepwiseAggregate(KivQelExpression& e) override;

  // With dataOnly the walk ends once the data sources are read: no task runs, no objective or
  // constraint is built and nothing is reported.
  void setDataOnly(bool dataOnly) { dataOnly_ = dataOnly; }
  bool isDataOnly() const { return dataOnly_; }
  // Whether a labelled constraint was generated: the model object then stores the labelled
  // constraints in their elements while it extracts the model.
  bool hasLabelledConstraints() const { return labelledConstraintSeen_; }
  // The data sources read when the declarations end (not owned).
  void setDataSources(std::vector<KivQelDataSourceI*> sources) { sources_ = std::move(sources); }
  // The empty value an external element is filled with by a data source: its type and, for
  // arrays and sets, the empty map or set (owned by the loader). Raises when the element is no
  // external or its index sets are not available.
  KivQelValue makePendingValue(const char* name);
  // A new empty set of the set type, owned by the loader.
  void* makeSet(const KivQelType* setType);
  // The value with a copy of its set or range (owned by the loader); a set copy takes the order of
  // the target set type (the value's own type when none is given).
  KivQelValue copyCollection(const KivQelValue& value, const KivQelType* target = nullptr);
  // The order code of the collections of a set type: 10 insertion order ("ordered"), 11 ascending
  // ("sorted"), 12 descending ("reversed"); an unspecified order is 11 with the setting
  // "_useSortedSets", else 10.
  std::int32_t sortKindOf(const KivQelType* setType) const;
  // The tuple schema of a tuple type, made on first use and shared by every collection made over
  // the type's name afterwards (the loader holds a reference when the environment counts them).
  KivTupleSchemaI* makeSchema(const KivQelTupleType* tuple);
  // A new tuple schema named after the name: one column per component, sub-tuples over their own
  // schema (makeSchema), sets as collection columns, the key components marked.
  KivTupleSchemaI* buildSchema(const char* name, const KivQelTupleType* tuple);
  // The collection a set or range value holds; raises for another value.
  KivDiscreteDataCollectionI* collectionOf(const KivQelValue& value) const;
  // The index sets of an array's dimensions, with the names their generators bind (null for a
  // plain dimension).
  struct Dimensions {
    std::vector<KivDiscreteDataCollectionI*> indexers;
    std::vector<const char*> names;
    std::vector<const KivQelType*> keyTypes;
  };
  Dimensions evaluateDimensions(const char* name, KivQelNode* dimensions, std::ptrdiff_t visible);
  // The name of a dimension bound to the key of the cell being made while it lives (nothing for a
  // plain dimension).
  class KeyBinding {
  public:
    KeyBinding(KivQelLoader& loader, const char* name, const KivQelValue& key);
    ~KeyBinding();
    KeyBinding(const KeyBinding&) = delete;
    KeyBinding& operator=(const KeyBinding&) = delete;

  private:
    KivQelLoader& loader_;
    bool bound_;
  };
  // A map over the index sets the dimensions evaluate to, owned by the loader; leaf items carry the
  // tag.
  KivMapI* makeMap(const char* name, KivQelNode* dimensions, std::int32_t leafTag, std::ptrdiff_t visible);
  KivMapI* makeMap(const char* name, const Dimensions& dims, std::int32_t leafTag);
  // --- Makers of the empty objects of declarations (loader_makers.cpp) ---
  // out := a new map of the array type over the dimensions, named after the name, built by the
  // factory's builder of the item kind (set cells hold new empty sets of the set type's order).
  void makeEmptyMap(const KivQelType* arrayType, const char* name, const Dimensions& dims, KivQelValue& out);
  // The item code of the maps of a scheduling function type, that of the modelling layer's map
  // builders (cumul 0x80001, piecewise and step 0x20001, state 0x100001); 0 for another type.
  static std::int32_t functionItemTag(const KivQelType* type);
  // A new function of the function type for an element or a cell declared without value, named
  // so and recorded by the factory: an empty cumul function, the zero piecewise function
  // (breakpoint 0, slopes 0 and 0, through (0, 0)), the zero step function (a step at 0, values
  // 0 and 0), or a state function over the table its "with" clause evaluates to (none without
  // clause). "no zero initializer" for another type.
  KivExtractableI* makeZeroFunction(const KivQelType* type, const char* name, KivQelNode* transitions,
                                    std::ptrdiff_t visible);
  // out := a new empty set of the set type in its order, named after the name (none: unnamed).
  void makeEmptySet(const KivQelType* setType, const char* name, KivQelValue& out);
  // Applies a "with" clause: the components named refer to the elements given. A tuple set (or
  // the tuples of a map of tuples) checks its references; a set expression carries them as its
  // property "TupleSetReferences" ("references are already set" a second time).
  void applyReferences(const KivQelValue& value, KivQelNode* clause);
  // The value of a set of tuples declared with a "with" clause: a set of data is copied into a new
  // set that checks its tuples against the referenced sets; a set expression takes the clause.
  KivQelValue referencingSet(const KivQelValue& value, KivQelNode* clause);
  // The value of a scalar decision expression element: the factory's named decision expression
  // over the expression the value holds (a value of another kind passes).
  KivQelValue makeDecisionExpression(const KivQelValue& value, const KivQelType* type, const char* name);
  // out := a set written out whose items are expressions (the set type's item kind).
  void makeSetByExtension(const KivQelType* setType, const std::vector<KivQelValue>& items, KivQelValue& out);
  // Writes the zero of every component of the tuple type into the cells from the position on (the
  // position moves past them): 0, 0.0, the empty symbol, the cells of a sub-tuple, a new empty set
  // named after the component, an empty array over the component's index set seen as a collection.
  // "zero string array in tuple" and "zero tuple component" for what has no zero here.
  void fillZeroTuple(KivTupleCellArrayI& cells, KivInt& position, const KivQelTupleType* tuple);
  // The zero tuple of the type, stored in the type's hidden set.
  KivQelValue makeZeroTuple(const KivQelTupleType* tuple);

  // An array of the type over the dimensions, owned by the loader: each cell the value expression
  // evaluated with the generator names bound to the cell's keys, or the items of the array
  // extension in row order, or zero when there is neither.
  // The object of the array as values hold it: a map, or a map of tuples for tuple items.
  // A cell of integers, numbers or texts whose evaluation fails is reported, then
  // "GENERATE_118-LOADER_ARRAY_ITEM_INIT_FAIL" names it at the location; the cells before it keep
  // their values, the others their zero, and the array is answered.
  void* buildArray(const char* name, const KivQelType* type, KivQelNode* dimensions, KivQelExpression* value,
                   std::ptrdiff_t visible, const KivQelLocationI* location = nullptr, KivQelNode* references = nullptr);
  // An indexed decision expression ("dexpr float e[i in I] = ..."): the value expression evaluated
  // once with one new index per dimension (a named dimension binds its name to it), as the light
  // expression map of the item kind over the index sets; a cell is that expression with the cell's
  // keys for the indexes, made when it is read (loader_builders.cpp).
  KivAbstractMapI* buildDecisionExprArray(const char* name, const KivQelType* type, KivQelNode* dimensions,
                                          KivQelExpression& value, std::ptrdiff_t visible);
  // The cells those maps made give back the maps' references: the generated model that uses them
  // is about to end them.
  void releaseDecisionExprCells();
  // An array of sets: each cell a new set of the item type's order holding the items of the cell's
  // value (cells in row order; none when the array has no value).
  KivMapI* buildSetArray(const char* name, const KivQelType* type, const Dimensions& dims, bool hasValue,
                         const std::vector<KivQelValue>& cells);
  // The value of an array component of a tuple read from data: an empty number array over the
  // component's index set, seen as a collection (owned by the tuple that takes it); null for an
  // array of other items or a component the model does not declare.
  KivDiscreteDataCollectionI* makeArrayComponent(const KivQelType* arrayType, const char* name);
  // Whether the value holds a set of data (not a set expression).
  static bool isDataSet(const KivQelValue& value);
  // A tuple of data of the type, stored in the type's hidden set ".dummySet." and the type's name;
  // a set field holds a copy of the set given for it.
  KivQelValue makeDataTuple(const KivQelTupleType* type, const std::vector<KivQelValue>& items);
  // The item of a collection at a position; the tuples of a tuple set are made once.
  KivObjectBase itemAt(KivDiscreteDataCollectionI* collection, KivInt position);
  // The value of a map item of the declared item type.
  KivQelValue valueOfItem(const KivObjectBase& item, const KivQelType* type) const;
  // The name of a cell in key form, as messages name it: the name, then "(" key ")" per key,
  // sanitised.
  std::string keyedName(const char* name, const std::vector<KivQelValue>& keys) const;
  // Takes an object made for the model: deleted with the loader, last made first. When the
  // environment counts references, a data collection is counted instead (the loader holds one
  // reference), so that the elements of a data-element collection may keep it after the loader.
  template <class T>
  T* own(T* object) {
    owned_.push_back(object);
    count(object);
    return object;
  }
  // The declaration of an external element (one whose value a data source supplies); null for
  // another name.
  const KivQelLocalVarNode* findExternal(const char* name) const {
    auto found = externals_.find(name);
    return found != externals_.end() ? found->second : nullptr;
  }
  // Gives up the loader's hold on a counted data collection that it owns: the object leaves the
  // loader's list and the loader's reference passes to the caller. False (nothing changes) when the
  // environment does not count references or the loader does not own the object.
  bool disown(KivRttiEnvObjectI* object);

  // --- Array slots and tuple columns (array_slots.cpp) ---
  // The item of the item type that the array (a map, a slot expression one dimension up, an array
  // field of a tuple expression) holds at the key, kept symbolic: the slot expression of the item
  // kind over the key's expression (a key of data becomes a constant expression), or for an array
  // field of a tuple expression the evaluable slot in the tuple. Unsupported targets raise
  // INTERNAL_005 "unsupported array slot target", keys of no key kind INTERNAL_004 "unsupported
  // array slot index", tuple items INTERNAL_004 "unbound tuple map slot".
  KivQelValue makeArraySlot(const KivQelType* itemType, const KivQelValue& array, const KivQelValue& key);
  // makeArraySlot, or the item itself for a map of data read at a key of data; a key outside the
  // map is reported ("GENERATE_102") at the location and KivQelHandledError thrown instead, so that
  // the statement's guard does not report it again.
  KivQelValue makeCheckedArraySlot(const KivQelType* itemType, const KivQelValue& array, const KivQelValue& key,
                                   const KivQelLocationI* location);
  // The item of a collected array (an "all", an appended array) at a key of data, evaluated now: a
  // value, or the variable or expression an array of them holds there. A key without item is
  // reported ("GENERATE_102") at the location and KivQelHandledError thrown.
  KivQelValue readCollectedItem(KivNumCollectedMapI* collected, const KivQelType* itemType, KivInt key,
                                const KivQelLocationI* location);
  // The value the column of a tuple of data holds, by the column's code in the tuple's schema (an
  // array field as its map; a column of no readable kind as the null object); a column the schema
  // lacks, or any failure of the reading, raises KivWrongUsage "Unknown column <name> in
  // <collection> with schema <schema>" ("?" for a missing name).
  KivQelValue readTupleColumn(KivTupleI* tuple, KivInt column, const char* name, const KivQelType* type);
  // The cell expression of the named component of a tuple expression, of the component type's kind
  // (sets and array fields as collection cells); INTERNAL_004 "unsupported tuple component" for
  // another kind.
  KivQelValue makeTupleColumnExpr(KivTupleExprI* tuple, const char* name, const KivQelType* type);

  // The name a generator's pattern binds, or null for a pattern that is no plain name.
  static const char* patternName(KivQelNode* node);

  // Loads the data and ends the declaration part, once.
  void preProcess();
  void endPreProcessing();
  // Builds one constraint (the constraint action's work).
  void generateConstraint(KivQelConstraintNode& node);
  // Whether the assert's expression holds on the data (the assert action's work); the failing
  // combinations of its labelled constraints are reported under their label ("GENERATE_124").
  bool holds(KivQelAssertNode& node);
  // The asserts written after the constraints, each with the number of post-processing script
  // blocks written before it: the model runs them in that order after each solve.
  using PlacedAssert = std::pair<std::size_t, KivQelAssertNode*>;
  const std::vector<PlacedAssert>& getPostProcessingAsserts() const { return postAsserts_; }
  // Runs a post-processing assert on the getter's solution; without a getter or a solution it is
  // skipped silently.
  void runPostProcessingAssert(KivQelAssertNode& node, KivQelSolutionGetterI* getter);

private:
  void count(KivRttiEnvObjectI* object);
  // One binary operator over its evaluated operands; labelled marks the operands of the top of a
  // labelled comparison.
  KivQelValue applyBinary(KivQelExpression& e, KivQelValue& left, KivQelValue& right, bool labelled);
  // The rest of a unary visit, of a call's visit over its evaluated operand(s), as the result.
  [[gnu::noinline]] void applyUnary(KivQelExpression& e, const KivQelValue& operand);
  [[gnu::noinline]] void applyCall(KivQelExpression& e, const KivQelFunction* function,
                                   const std::vector<KivQelValue>& args);
  [[gnu::noinline]] static void pushValue(std::vector<KivQelValue>& values, const KivQelValue& value);
  // The array being filled by an array comprehension, the generators of its levels so far (null
  // outside one) and their keys.
  KivAbstractMapI* fillTarget_ = nullptr;
  std::vector<KivGeneratorI*>* comprehensionGenerators_ = nullptr;
  std::vector<KivQelValue> comprehensionKeys_;
  // A slot of a light expression map, or of a key access into one: with a full key the map's cell,
  // else a deeper key access (owned by the loader). False for any other array.
  bool readLightMapSlot(KivQelExpression& e, const KivQelValue& array, const KivQelValue& key, KivQelValue& out);
  // The result of a piecewise or stepwise visit: the object made, of the given type.
  void setFunctionResult(KivExtractableI* made, const KivQelType* type);
  // A new index of the item type as a value of that type (loader_generators.cpp).
  KivExtractableI* makeIndex(const char* name, const KivQelType* itemType, KivQelValue& index);
  // The one-dimensional map filled with the items of the array comprehension the value evaluates to.
  KivMapI* fillFromArrayComprehension(const char* name, KivMapI* map, KivQelExpression& value, std::ptrdiff_t visible);
  // The collection as the object a value of the set type holds.
  static void* objectOfCollection(KivDiscreteDataCollectionI* collection, const KivQelType* setType);
  // The map of a whole array given as the value of a declared array ("int b[I] = a"), once each
  // dimension is found to have as many keys as the declared one (else KivMapsDimensionException,
  // the declared array named first); null for a value that holds no map of those dimensions.
  KivAbstractMapI* wholeArraySource(const char* name, const Dimensions& dims, const KivQelValue& value);
  // The item of that map at the keys of a declared cell, as a value of the item type; a key the
  // map does not have raises KivMapOutOfBoundException.
  KivQelValue wholeArrayCell(KivAbstractMapI* source, const std::vector<KivQelValue>& keys, const KivQelType* item);
  // Stores a cell value of the map's item kind at the position of the map level.
  void storeCell(KivMapI* level, KivInt position, const KivQelValue& cell, std::int32_t tag, const char* name);
  // Fills the map level with the items of the array extension, a nested extension per sub-map. More
  // items than the level's entries raise KivMapsDimensionException; fewer leave the rest at zero
  // ("GENERATE_214" as a warning with the setting "warnings"), except for items of decision
  // expressions, which have no zero.
  void fillExtension(KivMapI* level, KivQelExpression& extension, std::int32_t tag, const char* name,
                     std::ptrdiff_t visible);
  // references: the "with" clause of the array type's tuples (set before the cells are stored), or
  // null.
  KivTupleMapI* buildTupleMap(const char* name, const Dimensions& dims, const KivQelTupleType* item, bool filled,
                              const std::vector<KivQelValue>& cells, const KivQelType* arrayType,
                              KivQelNode* references);
  KivTupleSetI* dummySetOf(const KivQelTupleType* type);
  // The index set of an array component of a tuple type, evaluated once; null for a type no tuple
  // declaration gave.
  const Dimensions* componentDimensions(const KivQelType* arrayType, const char* name);
  KivQelValue evaluateNode(KivQelNode* node);
  void warnTaskNotRun(KivQelNode& node, const char* what);
  // Registers a declared element in the table; one declared after the constraints is marked as a
  // post-processing element.
  void registerInitializer(const char* name, KivQelInitializer* initializer, bool isDecisionExpression);
  // Runs the pre-processing blocks compiled and not run yet, in order.
  void runPreProcessingBlocks();
  // Runs one assert under the error handler ("skipAssert": one INTERFACE_053 warning instead).
  void runAssert(KivQelAssertNode& node);
  KivQelValue call(const KivQelFunction* function, const std::vector<KivQelValue>& args);
  void readDataSources();
  // The generators of the qualifiers as a comprehension object: each name is bound (in locals_) to
  // a new index over its collection, each filter evaluated with the names bound before it and
  // attached to its generator. The caller pops the names (restoreLocals).
  KivQelValue makeGenerators(KivQelNode* qualifiers);
  void makeGenerators(KivQelNode* qualifiers, std::vector<KivGeneratorI*>& out);
  // "i, j in S" and "ordered i, j in S": one generator per name over S, each after the first bound
  // to come after the previous one when ordered (orderAfter); the filter goes with the last.
  void makeSequenceGenerators(KivQelSequenceQualifierNode& qualifier, std::vector<KivGeneratorI*>& out);
  // The qualifier's filter (child 2), when it has one, attached to the generator.
  void attachFilter(KivQelQualifierNode& qualifier, KivGeneratorI* generator);
  // The factory's ordered filter of the collection's kind (loader_builders.cpp): the generator's
  // index (second) comes after first in the collection value's order.
  void orderAfter(const KivQelValue& collection, KivGeneratorI* generator, KivExtractableI* first,
                  KivExtractableI* second);
  KivComprehensionI* makeComprehension(std::vector<KivGeneratorI*>& generators);
  // The pattern of a tuple expression over the tuple type: with bindNew, a name not yet bound
  // becomes an index of its component (bound in locals_); a sub-tuple a sub-pattern, anything else
  // an item the tuples must match.
  KivTuplePatternI* makePattern(KivQelExpression& tuple, const KivQelTupleType* type, bool bindNew);
  // The names bound while it lives are unbound when it ends.
  class LocalsScope {
  public:
    explicit LocalsScope(KivQelLoader& loader) : loader_(loader), base_(loader.locals_.size()) {}
    ~LocalsScope();
    LocalsScope(const LocalsScope&) = delete;
    LocalsScope& operator=(const LocalsScope&) = delete;

  private:
    KivQelLoader& loader_;
    std::size_t base_;
  };
  // The set of the body's values over the generators' combinations, as an expression (an
  // aggregate set of the item type over their extended comprehension).
  KivExtractableI* makeSetComprehension(const KivQelType* itemType, const KivQelValue& generators,
                                        const KivQelValue& body);
  // Runs the action once per combination of the comprehension, through the evaluator.
  template <class Action>
  void forEachCombination(KivComprehensionI* comprehension, Action&& action);
  // The item of a map of tuples that the slot expression reads with data keys (a new tuple owned by
  // the loader); the null value when the slots do not start at a map of tuples.
  KivQelValue tupleMapItem(KivQelExpression& e);
  // Builds the forall constraint object of a forall (nested foralls give one comprehension) and
  // adds it to the generated model.
  void generateForall(KivQelExpression& forall);
  // The element of an indexed label: a map of constraints over the sets of the forall's
  // generators (null when a generator's set depends on another generator).
  KivMapI* makeLabelMap(const char* label, const std::vector<KivQelNode*>& qualifiers);
  // Fills a plain tuple set from a comprehension whose tuple names each of its generators once,
  // generators of plain names over data collections without filters that read no earlier name:
  // the combinations in order, read from the collections, written a batch of rows at a time.
  // False (nothing added) for any other comprehension.
  bool appendIndexCombinations(KivQelExpression& comprehension, KivTupleSetI* set);
  // The declared array an array-slot label (ct[i]) names (its interned name is answered) and the
  // slot's key values, evaluated in the current scope.
  const char* slotLabel(KivQelLabeledExpression& labeled, KivMapI*& map, std::vector<KivQelObject>& indexes);
  // Records the index values of an array-slot label of a forall with the element table; answers
  // the array's interned name.
  const char* registerSlotLabel(KivQelLabeledExpression& labeled);
  // The same for the slot of a forall with assignment ("forall(i in I) ct[i] = ...").
  const char* slotLabel(KivQelExpression* slot, KivMapI*& map, std::vector<KivQelObject>& indexes);
  const char* registerSlotLabel(KivQelExpression* slot);
  // A new set of the type (owned by the loader), filled with the items the filler adds.
  using AddItem = std::function<void(const KivQelValue&)>;
  KivQelValue makeSetValue(const KivQelType* type, const std::function<void(const AddItem&)>& fill);
  // The value of a local name bound by an enclosing generator, or null.
  const KivQelValue* findLocal(const char* name) const;
  // Whether the model element of that name is visible where the loader is: every element outside
  // an initializer, only those declared before it inside one.
  bool isVisibleElement(const char* name) const;

  // Where the objects the solver object sees are made (indexes, generators, patterns, the
  // objective): the factory's engine environment.
  KivEnvI* engineEnv() const { return factory_.getEnv(); }

  // The model environment: the loader's data, symbols and helpers.
  KivEnvI* env_;
  KivQelElementTable* table_;
  KivQelErrorHandlerI* handler_;
  KivQelSettingsI* settings_;
  KivModelI* generatedModel_;
  KivAdvModelEvaluatorI* evaluator_ = nullptr;
  KivQelMadrigoFactory factory_;
  KivObjectiveI* objective_ = nullptr;
  KivQelValue result_;
  Phase phase_ = Declaring;
  // Visibility of the initializer being evaluated: declaration positions below it are visible.
  std::ptrdiff_t visibleCount_ = -1;
  bool tasksWarned_ = false;
  KivQelModelI* scriptingModel_ = nullptr;
  // The model's script embedding if it was made (null otherwise): no block was compiled before.
  KivQelScripting* madeScripting() const;
  bool postProcessingFlag_ = false;
  bool readingSolution_ = false;
  std::size_t preProcessingRun_ = 0;
  // The asserts before the constraints, each with the number of script blocks written before it.
  std::vector<PlacedAssert> preAsserts_;
  std::vector<PlacedAssert> postAsserts_;
  // Set while an assert's expression is evaluated: labels mark their constraints.
  bool labellingAssert_ = false;
  std::size_t assertsRun_ = 0;
  bool assertSkipWarned_ = false;
  // Names bound by the generators being walked, innermost last.
  std::vector<std::pair<const char*, KivQelValue>> locals_;
  // The names below this position belong to an expression whose element is being made: hidden from
  // the element's own initializer.
  std::size_t localsFloor_ = 0;
  // The external elements: their declaration (for the index sets of arrays).
  std::map<std::string, KivQelLocalVarNode*> externals_;
  std::vector<KivQelDataSourceI*> sources_;
  bool dataRead_ = false;
  bool dataOnly_ = false;
  bool labelledConstraintSeen_ = false;
  // The setting "locations", read when the loader is made.
  bool attachLocations_ = false;
  // Set while the top of a labelled constraint is evaluated, before any aggregate or call is
  // entered: its comparison keeps its operands in marks.
  bool labelPending_ = false;
  std::vector<KivRttiEnvObjectI*> owned_;
  std::vector<KivQelType*> ownedTypes_;
  std::map<KivDiscreteDataCollectionI*, std::vector<KivObjectBase>> tuples_;
  std::map<const KivQelTupleType*, KivTupleSetI*> dummySets_;
  // The schemas of the tuple types by their interned names.
  std::map<const char*, KivTupleSchemaI*> schemas_;
  // The array components of the tuple declarations by their type, and their index sets.
  std::map<const KivQelType*, KivQelLocalVarNode*> arrayComponents_;
  std::map<KivQelLocalVarNode*, Dimensions> componentDimensions_;
};

/*
 * Implements the definitions that describe the elements of a model: simple values, arrays, sets,
 * ranges, tuples and their schemas, constraints, decision expressions and templates. A base class
 * holds name, kind, location, value node and scope flag, and its checked casts lead from a generic
 * definition to the concrete class. Containers point to the definitions of their items, indexes or
 * columns, so a question such as whether an array is a decision variable is passed down to its
 * item. Those links are mostly borrowed; ownership flags mark the exceptions an array must delete
 * itself. Iterations, references and component definitions are attached after construction.
 */
#include "kivqel/private/element_definition.h"

#include "kiv/env.h"
#include "kivqel/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/element_definition_table.h"

namespace {
// Label passed with a literal number to the assertion macro and to KivQelInternal. The numbers are
// written by hand, so they do not follow when code here is moved.
constexpr const char* DefinitionUnit = "src/kivqelelementdefinition";
constexpr const char* TableUnit = "src/elementdefinitiontable";

// Indexed directly by kind, so the order must match the kind constants: index 5 gives "array" and
// index 16 gives "state function". A new kind needs an entry here and a higher LastKind.
constexpr const char* KindNames[] = {"UNKNOWN",        "int",           "float",      "string",   "boolean",
                                     "array",          "set",           "constraint", "range",    "tuple",
                                     "tuple schema",   "template",      "interval",   "sequence", "function",
                                     "cumul function", "state function"};
constexpr std::int32_t LastKind = 16;

// Builds the error from three arguments: element name, wanted kind, actual kind. An unnamed array
// asked for as a set reports "(unnamed)", "set", "array". Because it never returns, the casts
// below can go straight on after the check.
[[noreturn]] void raiseWrongType(const KivQelElementDefinitionI* definition, const char* expected) {
  KivQelExceptionImpl error(KivQelKeyId::INTERFACE_015_ELEMENTDEFINITION_WRONG_TYPE);
  const char* name = definition->getName();
  error.addStringArgument(name != nullptr ? name : "(unnamed)")
      .addStringArgument(expected)
      .addStringArgument(KivQelElementDefinitionI::getKindName(definition->getKind()));
  throw error;
}

// Shared by arrays and sets. Callers pass an interned name, and the table is created on the first
// addition, so a null table means that no component definition was ever added.
void addWith(KivEnvI* env, KivQelWithTable*& table, const char* name, KivQelElementDefinitionI* definition,
             std::int32_t duplicateLine) {
  if (table == nullptr) table = new (env->getAllocator()) KivQelWithTable(env, 31);
  // The insertion is itself the asserted expression, so it relies on the macro evaluating its
  // argument. A result of 0 means the name was new; a duplicate fails the check.
  KIV_QEL_ASSERT(table->addUnique(name, definition) == 0, DefinitionUnit, duplicateLine);
}

// Finds a component definition by the name of the column. The two numbers let a failure tell a
// container without any component definitions from one that lacks this column.
KivQelElementDefinitionI* getWith(const KivQelWithTable* table, const KivQelElementDefinitionI* column,
                                  std::int32_t noTableLine, std::int32_t absentLine) {
  KIV_QEL_ASSERT(table != nullptr, DefinitionUnit, noTableLine);
  KivQelElementDefinitionI* found = nullptr;
  KIV_QEL_ASSERT(table->lookup(column->getName(), found) == 0, DefinitionUnit, absentLine);
  return found;
}
}  // namespace

KIV_RTTI_DEFINE(KivQelElementDefinitionI, KivRttiEnvObjectI)
KIV_RTTI_DEFINE(KivQelSimpleDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelArrayDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelSetDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelRangeDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelTupleDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelTupleSchemaDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelConstraintDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelDecisionExprDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelTemplateElementDefinitionI, KivQelElementDefinitionI)
KIV_RTTI_DEFINE(KivQelElementDefinitionIteratorI, KivRttiEnvObjectI)

// ---- common part ---------------------------------------------------------------------------------

KivQelElementDefinitionI::KivQelElementDefinitionI(KivEnvI* env, const char* name, std::int32_t kind,
                                                   const KivQelLocationI* location, KivQelNode* valueNode,
                                                   KivInt scopeFlag)
    : KivRttiEnvObjectI(env),
      name_(name != nullptr ? env->intern(name) : nullptr),
      kind_(kind),
      location_(location != nullptr ? location : &KivQelUnknownLocation),
      valueNode_(valueNode),
      scopeFlag_(scopeFlag) {}

// Name, location and value node are not deleted here: the name is interned in the environment, and
// the other two are borrowed from the caller.
KivQelElementDefinitionI::~KivQelElementDefinitionI() = default;

// The four predicates answer false by default, and the concrete classes override those that apply
// to them.
bool KivQelElementDefinitionI::isDecisionVariable() const { return false; }
bool KivQelElementDefinitionI::isReservedKind() const { return false; }
bool KivQelElementDefinitionI::isDataContainer() const { return false; }
bool KivQelElementDefinitionI::isDecisionExpression() const { return false; }
// Ends the descent made by arrays and sets. For an array of sets of int, the array asks the set,
// the set asks the int definition, and that one returns itself.
const KivQelElementDefinitionI* KivQelElementDefinitionI::getValueDefinition() const { return this; }

// Accepts kinds 1 to 16. Anything above fails the assertion and 0 or less throws, so the "UNKNOWN"
// entry is never returned and merely keeps the other indexes aligned.
const char* KivQelElementDefinitionI::getKindName(std::int32_t kind) {
  KIV_QEL_ASSERT(kind <= LastKind, DefinitionUnit, 50);
  if (kind <= 0) throw KivQelInternal("using unknown element definition type", DefinitionUnit, 52);
  return KindNames[kind];
}

// Guards the static casts that follow. They do no check of their own, so each class must be
// constructed with the kind its cast tests for.
void KivQelElementDefinitionI::checkKind(std::int32_t expected) const {
  if (kind_ != expected) raiseWrongType(this, getKindName(expected));
}

KivQelArrayDefinitionI* KivQelElementDefinitionI::asArray() {
  checkKind(KivQelDefArray);
  return static_cast<KivQelArrayDefinitionI*>(this);
}
KivQelConstraintDefinitionI* KivQelElementDefinitionI::asConstraint() {
  checkKind(KivQelDefConstraint);
  return static_cast<KivQelConstraintDefinitionI*>(this);
}
KivQelRangeDefinitionI* KivQelElementDefinitionI::asRange() {
  checkKind(KivQelDefRange);
  return static_cast<KivQelRangeDefinitionI*>(this);
}
KivQelSetDefinitionI* KivQelElementDefinitionI::asSet() {
  checkKind(KivQelDefSet);
  return static_cast<KivQelSetDefinitionI*>(this);
}
KivQelTemplateElementDefinitionI* KivQelElementDefinitionI::asTemplate() {
  checkKind(KivQelDefTemplate);
  return static_cast<KivQelTemplateElementDefinitionI*>(this);
}
KivQelTupleDefinitionI* KivQelElementDefinitionI::asTuple() {
  checkKind(KivQelDefTuple);
  return static_cast<KivQelTupleDefinitionI*>(this);
}
KivQelTupleSchemaDefinitionI* KivQelElementDefinitionI::asTupleSchema() {
  checkKind(KivQelDefTupleSchema);
  return static_cast<KivQelTupleSchemaDefinitionI*>(this);
}
KivQelDecisionExprDefinitionI* KivQelElementDefinitionI::asDecisionExpr() {
  // Decision expressions keep the kind of their value, such as int, so the kind alone cannot
  // identify them. An array of decision expressions also answers true to the predicate but is a
  // different class, hence the separate test that keeps it away from the cast.
  if (!isDecisionExpression() || kind_ == KivQelDefArray) raiseWrongType(this, "dexpr");
  return static_cast<KivQelDecisionExprDefinitionI*>(this);
}

// ---- simple --------------------------------------------------------------------------------------

KivQelSimpleDefinitionI::KivQelSimpleDefinitionI(KivEnvI* env, const char* name, std::int32_t kind,
                                                 const KivQelLocationI* location, KivQelNode* valueNode,
                                                 KivInt scopeFlag, bool decisionVariable)
    : KivQelElementDefinitionI(env, name, kind, location, valueNode, scopeFlag),
      decisionVariable_(decisionVariable ? 1 : 0) {
  // A decision variable without a value node is not marked as lacking a value. An int declared
  // without an initialiser is marked; an int decision variable is not.
  setHasNoValue(valueNode == nullptr && !decisionVariable);
}
KivQelSimpleDefinitionI::~KivQelSimpleDefinitionI() = default;
bool KivQelSimpleDefinitionI::isDecisionVariable() const { return decisionVariable_ != 0; }

// ---- array ---------------------------------------------------------------------------------------

KivQelArrayDefinitionI::KivQelArrayDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location,
                                               KivQelNode* valueNode, KivInt scopeFlag,
                                               KivQelDefinitionArray* indexDefinitions,
                                               KivQelElementDefinitionI* itemDefinition, bool ownsItem)
    : KivQelElementDefinitionI(env, name, KivQelDefArray, location, valueNode, scopeFlag),
      indexDefinitions_(indexDefinitions),
      itemDefinition_(itemDefinition),
      ownsItem_(ownsItem ? 1 : 0) {
  // The item decides here as well: an array of int without a value node is marked as having no
  // value, while an array of decision variables or of constraints is not. The item must therefore
  // be non-null at construction.
  setHasNoValue(valueNode == nullptr && !itemDefinition->isDecisionVariable() &&
                itemDefinition->getKind() != KivQelDefConstraint);
}

KivQelArrayDefinitionI::~KivQelArrayDefinitionI() {
  // The item is deleted only if it was handed over at construction. Arrays built from a type use
  // an item definition that belongs to a definition table, and deleting it here would free it
  // twice.
  if (ownsItem_ != 0) delete itemDefinition_;
  // Only index definitions installed by setIndexDefinition are flagged as owned; the others are
  // borrowed. This loop reads both arrays, so it has to run before they are deleted.
  if (ownedIndexFlags_ != nullptr) {
    for (KivInt i = 0; i < ownedIndexFlags_->getCount(); ++i)
      if ((*ownedIndexFlags_)[i] != 0) delete (*indexDefinitions_)[i];
  }
  delete indexDefinitions_;
  delete ownedIndexFlags_;
  delete withTable_;
}

bool KivQelArrayDefinitionI::isDecisionVariable() const { return itemDefinition_->isDecisionVariable(); }
// An array holds data unless its items are decision variables or decision expressions, so an array
// of int counts as a container and an array of decision variables does not.
bool KivQelArrayDefinitionI::isDataContainer() const { return !isDecisionVariable() && !isDecisionExpression(); }
bool KivQelArrayDefinitionI::isDecisionExpression() const { return itemDefinition_->isDecisionExpression(); }
const KivQelElementDefinitionI* KivQelArrayDefinitionI::getValueDefinition() const {
  return itemDefinition_->getValueDefinition();
}

// Interns the component name first, so the caller's string need not outlive the call. Adding the
// same name twice fails the check in addWith.
void KivQelArrayDefinitionI::addWithDefinition(const char* componentName, KivQelElementDefinitionI* definition) {
  addWith(env_, withTable_, env_->intern(componentName), definition, 184);
}

bool KivQelArrayDefinitionI::hasWithDefinition(const KivQelElementDefinitionI* column) const {
  // Asking before any component definition was added is treated as a misuse, not as a plain "no".
  KIV_QEL_ASSERT(withTable_ != nullptr, DefinitionUnit, 192);
  return withTable_->contains(column->getName()) != 0;
}

KivQelElementDefinitionI* KivQelArrayDefinitionI::getWithDefinition(const KivQelElementDefinitionI* column) const {
  return getWith(withTable_, column, 199, 203);
}

void KivQelArrayDefinitionI::setIndexDefinition(KivInt i, KivQelElementDefinitionI* definition) {
  // The flags are allocated at the first replacement, one per index, so arrays that keep their
  // original index definitions pay nothing. The size is fixed at that moment, and the index list
  // must not grow afterwards.
  if (ownedIndexFlags_ == nullptr)
    ownedIndexFlags_ = new (env_) SimpleArrayI<KivInt>(env_, indexDefinitions_->getCount());
  KivInt& owned = (*ownedIndexFlags_)[i];
  // Frees an earlier replacement at this position, but never the original definition, which is
  // only borrowed. Any caller still holding the earlier replacement is left with a dangling
  // pointer.
  if (owned != 0) delete (*indexDefinitions_)[i];
  (*indexDefinitions_)[i] = definition;
  // From here on the array is responsible for deleting the definition it was given.
  owned = 1;
}

void KivQelArrayDefinitionI::setItemDefinition(KivQelElementDefinitionI* definition) {
  // A borrowed item may be shared with other arrays, so it is left alone when it is replaced.
  if (ownsItem_ != 0 && itemDefinition_ != nullptr) delete itemDefinition_;
  itemDefinition_ = definition;
}

// ---- set -----------------------------------------------------------------------------------------

KivQelSetDefinitionI::KivQelSetDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location,
                                           KivQelNode* valueNode, KivInt scopeFlag,
                                           KivQelElementDefinitionI* itemDefinition, std::int32_t modifier)
    : KivQelElementDefinitionI(env, name, KivQelDefSet, location, valueNode, scopeFlag),
      itemDefinition_(itemDefinition),
      modifier_(modifier) {
  setHasNoValue(valueNode == nullptr);
}

// The item definition is borrowed and stays; only the component table belongs to the set.
KivQelSetDefinitionI::~KivQelSetDefinitionI() { delete withTable_; }

// Unlike an array, a set counts as data whatever its item is.
bool KivQelSetDefinitionI::isDataContainer() const { return true; }
const KivQelElementDefinitionI* KivQelSetDefinitionI::getValueDefinition() const {
  return itemDefinition_->getValueDefinition();
}

void KivQelSetDefinitionI::addWithDefinition(const char* componentName, KivQelElementDefinitionI* definition) {
  addWith(env_, withTable_, env_->intern(componentName), definition, 114);
}

bool KivQelSetDefinitionI::hasWithDefinition(const KivQelElementDefinitionI* column) const {
  // An unnamed column cannot have been added by name, so it gets a plain "no" even when the table
  // does not exist yet. A named column still requires the table.
  if (column->getName() == nullptr) return false;
  KIV_QEL_ASSERT(withTable_ != nullptr, DefinitionUnit, 122);
  return withTable_->contains(column->getName()) != 0;
}

KivQelElementDefinitionI* KivQelSetDefinitionI::getWithDefinition(const KivQelElementDefinitionI* column) const {
  return getWith(withTable_, column, 132, 136);
}

// ---- range ---------------------------------------------------------------------------------------

KivQelRangeDefinitionI::KivQelRangeDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location,
                                               KivInt scopeFlag, KivQelElementDefinitionI* itemDefinition)
    : KivQelElementDefinitionI(env, name, KivQelDefRange, location, nullptr, scopeFlag),
      itemDefinition_(itemDefinition) {
  // A range is described by its bounds, not by a value node, so the base class receives null and
  // the flag is set unconditionally.
  setHasNoValue(true);
}
KivQelRangeDefinitionI::~KivQelRangeDefinitionI() = default;

// Returns the item itself without descending further, unlike arrays and sets.
const KivQelElementDefinitionI* KivQelRangeDefinitionI::getValueDefinition() const { return itemDefinition_; }

// Each bound has a text slot and a definition slot, filled independently. A null argument empties
// its slot, and the matching getter then fails its assertion, so callers must know which form a
// bound was given in.
void KivQelRangeDefinitionI::setBounds(const char* lowerText, KivQelElementDefinitionI* lowerDefinition,
                                       const char* upperText, KivQelElementDefinitionI* upperDefinition) {
  lowerText_ = lowerText != nullptr ? env_->intern(lowerText) : nullptr;
  lowerDefinition_ = lowerDefinition;
  upperText_ = upperText != nullptr ? env_->intern(upperText) : nullptr;
  upperDefinition_ = upperDefinition;
}

const char* KivQelRangeDefinitionI::getLowerText() const {
  KIV_QEL_ASSERT(lowerText_ != nullptr, DefinitionUnit, 303);
  return lowerText_;
}
const char* KivQelRangeDefinitionI::getUpperText() const {
  KIV_QEL_ASSERT(upperText_ != nullptr, DefinitionUnit, 307);
  return upperText_;
}
KivQelElementDefinitionI* KivQelRangeDefinitionI::getLowerDefinition() const {
  KIV_QEL_ASSERT(lowerDefinition_ != nullptr, DefinitionUnit, 311);
  return lowerDefinition_;
}
KivQelElementDefinitionI* KivQelRangeDefinitionI::getUpperDefinition() const {
  KIV_QEL_ASSERT(upperDefinition_ != nullptr, DefinitionUnit, 315);
  return upperDefinition_;
}

// ---- tuple and schema ----------------------------------------------------------------------------

KivQelTupleDefinitionI::KivQelTupleDefinitionI(KivEnvI* env, const char* name, const KivQelLocationI* location,
                                               KivQelNode* valueNode, KivInt scopeFlag,
                                               KivQelElementDefinitionI* schemaDefinition)
    : KivQelElementDefinitionI(env, name, KivQelDefTuple, location, valueNode, scopeFlag),
      schemaDefinition_(schemaDefinition) {
  // The value node alone decides; unlike an array, a tuple does not look at what it contains.
  setHasNoValue(valueNode == nullptr);
}
KivQelTupleDefinitionI::~KivQelTupleDefinitionI() = default;

KivQelTupleSchemaDefinitionI::KivQelTupleSchemaDefinitionI(KivEnvI* env, const char* name,
                                                           const KivQelLocationI* location, KivInt scopeFlag,
                                                           KivQelDefinitionArray* columnDefinitions)
    : KivQelElementDefinitionI(env, name, KivQelDefTupleSchema, location, nullptr, scopeFlag),
      columnDefinitions_(columnDefinitions) {}

// Deletes the list but not the column definitions in it, because the key schema built for the same
// tuple lists the same objects.
KivQelTupleSchemaDefinitionI::~KivQelTupleSchemaDefinitionI() { delete columnDefinitions_; }

// Compares addresses, not names, which works because the key schema holds the very same column
// objects as the full schema. With columns a, b, c and key a, only a answers true; without a key
// definition every column counts as key.
bool KivQelTupleSchemaDefinitionI::isKeyColumn(const KivQelElementDefinitionI* columnDefinition) const {
  if (keyDefinition_ == nullptr) return true;
  for (KivInt i = 0; i < keyDefinition_->getColumnCount(); ++i)
    if (keyDefinition_->getColumnDefinition(i) == columnDefinition) return true;
  return false;
}

// ---- constraints and decision expressions --------------------------------------------------------

void KivQelIterations::destroy() {
  // Deletes the three arrays but not the definitions they point to. Resetting the pointers makes a
  // second call harmless, and a structure that was never filled can be destroyed too.
  delete names;
  delete definitions;
  delete indexDefinitions;
  names = nullptr;
  definitions = nullptr;
  indexDefinitions = nullptr;
}

KivQelConstraintDefinitionI::KivQelConstraintDefinitionI(KivEnvI* env, const char* name,
                                                         const KivQelLocationI* location)
    : KivQelElementDefinitionI(env, name, KivQelDefConstraint, location, nullptr, 0) {}

KivQelConstraintDefinitionI::~KivQelConstraintDefinitionI() { iterations_.destroy(); }

void KivQelConstraintDefinitionI::setIterations(KivQelNameArray* names, KivQelDefinitionArray* definitions,
                                                KivQelDefinitionArray* indexDefinitions) {
  // Iterations can be attached to a constraint just once. A constraint definition shared between
  // several arrays must therefore be replaced by a private one before this call.
  KIV_QEL_ASSERT(iterations_.names == nullptr, DefinitionUnit, 209);
  KIV_QEL_ASSERT(iterations_.definitions == nullptr, DefinitionUnit, 210);
  KIV_QEL_ASSERT(iterations_.indexDefinitions == nullptr, DefinitionUnit, 211);
  // The arrays are parallel: entry i of each describes iterator i, so two names need two
  // definitions and two index entries, even if an index entry is null.
  KIV_QEL_ASSERT(names->getCount() == definitions->getCount(), DefinitionUnit, 212);
  KIV_QEL_ASSERT(names->getCount() == indexDefinitions->getCount(), DefinitionUnit, 213);
  // Ownership passes only here, after every check, so when a check throws the arrays still belong
  // to the caller.
  iterations_ = {names, definitions, indexDefinitions};
}

KivQelDecisionExprDefinitionI::KivQelDecisionExprDefinitionI(KivEnvI* env, const char* name, std::int32_t kind,
                                                             const KivQelLocationI* location, KivInt scopeFlag)
    : KivQelElementDefinitionI(env, name, kind, location, nullptr, scopeFlag) {
  // The value of a decision expression comes from a binding, not from a value node, so the flag is
  // always set.
  setHasNoValue(true);
}

KivQelDecisionExprDefinitionI::~KivQelDecisionExprDefinitionI() {
  // The iteration arrays and the reference list are owned, while the definitions they name are
  // not. The bound value and context are left untouched.
  iterations_.destroy();
  delete references_;
}

bool KivQelDecisionExprDefinitionI::isDecisionExpression() const { return true; }

void KivQelDecisionExprDefinitionI::setIterations(KivQelNameArray* names, KivQelDefinitionArray* definitions,
                                                  KivQelDefinitionArray* indexDefinitions) {
  if (iterations_.isSet()) {
    iterations_.destroy();
    return;
  }
  KIV_QEL_ASSERT(names->getCount() == definitions->getCount(), DefinitionUnit, 260);
  KIV_QEL_ASSERT(names->getCount() == indexDefinitions->getCount(), DefinitionUnit, 261);
  iterations_ = {names, definitions, indexDefinitions};
}

void KivQelDecisionExprDefinitionI::bind(void* value, void* context) {
  // The first binding wins; later calls return without changing the value or the context.
  if (bindingCount_ > 0) return;
  bindingCount_ = 1;
  bindingValue_ = value;
  bindingContext_ = context;
}

void KivQelDecisionExprDefinitionI::setReferences(KivQelDefinitionArray* references) {
  // Takes ownership of the list. The comparison allows the current list to be passed again, for
  // example to recompute the flag, without deleting it before it is read.
  if (references_ != references) delete references_;
  references_ = references;
  if (references == nullptr) return;
  for (KivInt i = 0; i < references->getCount(); ++i) {
    KivQelElementDefinitionI* referenced = (*references)[i];
    if (!referenced->isDecisionExpression()) continue;
    if (referenced->asDecisionExpr()->getInheritedFlag()) {
      // One flagged reference is enough, so the search stops. The flag is copied from the direct
      // references only, so theirs must be settled before this call for it to spread along a
      // chain. Nothing here clears it when the references change.
      inheritedFlag_ = 1;
      break;
    }
  }
}

// ---- template ------------------------------------------------------------------------------------

KivQelTemplateElementDefinitionI::KivQelTemplateElementDefinitionI(KivEnvI* env, const char* name,
                                                                   const KivQelLocationI* location,
                                                                   KivQelNode* templateNode)
    : KivQelElementDefinitionI(env, name, KivQelDefTemplate, location, nullptr, 0), templateNode_(templateNode) {}
// This form takes over the whole syntax tree and uses its top node as the template; the other form
// merely borrows a node from a tree kept elsewhere.
KivQelTemplateElementDefinitionI::KivQelTemplateElementDefinitionI(KivEnvI* env, const char* name,
                                                                   const KivQelLocationI* location, KivQelAst* tree)
    : KivQelElementDefinitionI(env, name, KivQelDefTemplate, location, nullptr, 0),
      templateNode_(tree->getTop()),
      tree_(tree) {}
KivQelTemplateElementDefinitionI::~KivQelTemplateElementDefinitionI() { delete tree_; }

// ---- iterator ------------------------------------------------------------------------------------

KivQelElementDefinitionIteratorI::KivQelElementDefinitionIteratorI(const KivQelElementDefinitionTable* table)
    : KivRttiEnvObjectI(table->getEnv()), table_(table), count_(table->getNameCount()) {}
KivQelElementDefinitionIteratorI::~KivQelElementDefinitionIteratorI() = default;

KivQelElementDefinitionI* KivQelElementDefinitionIteratorI::current() const {
  // Looks in the table itself and not in its parents. Only named definitions are recorded in the
  // name list, so those filed by type are not visited.
  KivQelElementDefinitionI* definition = table_->findOwn(table_->getNameAt(position_));
  // Each listed name is expected to have an entry in the name map, since the table's add fills
  // both.
  KIV_QEL_ASSERT(definition != nullptr, TableUnit, 409);
  return definition;
}

// Element definitions and the element definition table: kinds, casts, ownership and lookups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kivqel/location.h"
#include "kivqel/private/element_definition_table.h"
#include "kivqel/private/predefined_types.h"
#include "kivqel/qel.h"
#include "qel_test_support.h"

namespace {

// Builds types by hand, enters them in an element definition table and checks the definitions that
// result: their kind, casts, names, ownership and lookup. Declarations are found by name, while
// definitions made for a type are shared per type object. The fixture deletes the types it keeps
// in TearDown, after the tables local to a test are gone. Failures are checked through the key and
// arguments of the exception, which the two helpers at the top extract.
std::vector<std::string> argumentsOf(const KivQelExceptionImpl& e) { return e.getMessageImpl().getArguments(); }
// Returns the whole key, numbered prefix and descriptive part together.
std::string keyOf(const KivQelExceptionImpl& e) { return e.getMessageImpl().getKey()->key; }

// Keeps the types and arrays a test creates alive until the test body has ended. Tables are locals
// of the body, so they are destroyed first and never outlive a type they refer to.
class ElementDefinitionTest : public QelEnvTest {
protected:
  // The objects were allocated in env(), so they are deleted before the base class tears down.
  // They go in order of creation, an element type before the array built on it, so a destructor
  // must not touch types kept earlier.
  void TearDown() override {
    for (KivEnvObjectI* object : owned_) delete object;
    QelEnvTest::TearDown();
  }
  template <class T>
  T* keep(T* object) {
    // Each object may be kept once, and only if nothing else owns it; otherwise it would be
    // deleted twice.
    owned_.push_back(object);
    return object;
  }
  // Wraps a type under an interned name. Each call makes a new type object, even for the same type
  // and name.
  KivQelNamedType* named(const KivQelType* type, const char* name) {
    return keep(new (env()) KivQelNamedType(env(), type, env()->intern(name)));
  }
  // Entries may be null; the iteration tests use that for an index without a type.
  KivQelTypeArray* types(std::initializer_list<const KivQelType*> list) {
    auto* array = keep(new (env()) KivQelTypeArray(env()));
    for (const KivQelType* type : list) array->add(type);
    return array;
  }
  KivQelNameArray* names(std::initializer_list<const char*> list) {
    auto* array = keep(new (env()) KivQelNameArray(env()));
    for (const char* name : list) array->add(name);
    return array;
  }
  struct Column {
    const KivQelType* type;
    const char* name;
    bool key;
  };
  // A closed tuple type owned by a schema type; the schema type is returned.
  KivQelSchemaType* schema(std::initializer_list<Column> columns) {
    // Not passed to keep, because the schema type made below owns the tuple and deletes it.
    auto* tuple = new (env()) KivQelTupleType(env());
    for (const Column& c : columns) tuple->addComponent(c.type, c.name, c.key);
    // All components must be added before this; the tuple is closed before a schema type is built
    // on it.
    tuple->close();
    return keep(new (env()) KivQelSchemaType(tuple));
  }
  const KivQelLocationI* at(int line) { return KivQelMakeLocation(env(), line, 1, line, 5, "m.mod"); }

  std::vector<KivEnvObjectI*> owned_;
};

TEST_F(ElementDefinitionTest, KindsOfDeclaredTypes) {
  KivQelElementDefinitionTable table(env());
  // An integer array indexed by a range. The range is given as the index type, not as bounds.
  auto* intArray = keep(new (env()) KivQelArrayType(env(), &KivQelTypeInt, &KivQelTypeRange));
  auto* intSet = keep(new (env()) KivQelSetType(env(), &KivQelTypeInt, 2));
  struct Case {
    const KivQelType* type;
    const char* name;
    // Written as plain numbers, not enumerators, so that renumbering the kinds fails here.
    std::int32_t kind;
    const char* kindName;
    bool decisionVariable;
    bool decisionExpression;
    bool dataContainer;
  };
  const Case cases[] = {
      {&KivQelTypeInt, "i", 1, "int", false, false, false},
      {&KivQelTypeFloat, "f", 2, "float", false, false, false},
      {&KivQelTypeString, "s", 3, "string", false, false, false},
      // A boolean also passes the integer test.
      {&KivQelTypeBoolean, "b", 4, "boolean", false, false, false},
      {&KivQelTypeDvarBoolean, "x", 4, "boolean", true, false, false},
      {intArray, "a", 5, "array", false, false, true},
      {intSet, "st", 6, "set", false, false, true},
      {&KivQelTypeRange, "r", 8, "range", false, false, false},
      {&KivQelTypeDvarInterval, "itv", 12, "interval", true, false, false},
      {&KivQelTypeDvarSequence, "seq", 13, "sequence", true, false, false},
      {&KivQelTypePwlFunction, "pwl", 14, "function", false, false, false},
      {&KivQelTypeCumulFunction, "cf", 15, "cumul function", false, false, false},
      {&KivQelTypeStateFunction, "sf", 16, "state function", false, false, false},
      {&KivQelTypeDexprFloat, "e", 2, "float", false, true, false},
  };
  // All cases go into one table and are looked up by name at the end of each round, so the names
  // must differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 7 has no meaning of its own; it only has to come back unchanged as the scope flag.
    KivQelElementDefinitionI* d = table.defineDeclaration(named(c.type, c.name), at(3), nullptr, 7);
    EXPECT_STREQ(d->getName(), c.name);
    EXPECT_EQ(d->getKind(), c.kind);
    EXPECT_STREQ(KivQelElementDefinitionI::getKindName(d->getKind()), c.kindName);
    EXPECT_EQ(d->isDecisionVariable(), c.decisionVariable);
    EXPECT_EQ(d->isDecisionExpression(), c.decisionExpression);
    EXPECT_EQ(d->isDataContainer(), c.dataContainer);
    EXPECT_FALSE(d->isReservedKind());
    EXPECT_EQ(d->getScopeFlag(), 7);
    EXPECT_EQ(d->getLocation()->getStartLine(), 3);
    EXPECT_EQ(table.getDefinition(c.name), d);
  }
  // The expression "e" has kind 2 like a plain float, so the class name shows which sort of
  // definition was made.
  EXPECT_STREQ(table.getDefinition("e")->getClassName(), "KivQelDecisionExprDefinitionI");
  EXPECT_TRUE(table.getDefinition("e")->hasNoValue());
  EXPECT_STREQ(table.getDefinition("b")->getClassName(), "KivQelSimpleDefinitionI");
  EXPECT_TRUE(table.getDefinition("b")->hasNoValue());
  // A decision variable does not count as lacking a value, though nothing was assigned. A plain
  // boolean like "b" does.
  EXPECT_FALSE(table.getDefinition("x")->hasNoValue());
  // The set type was made with modifier 2, which reads back as sorted. The set of tuples in a
  // later test uses 1 for ordered.
  EXPECT_EQ(table.getDefinition("st")->asSet()->getModifier(), KivQelSetSorted);
  // The value of a range has kind 1, int, while the range itself has kind 8.
  EXPECT_EQ(table.getDefinition("r")->getValueDefinition()->getKind(), 1);
}

TEST_F(ElementDefinitionTest, KindNamesAndCastFailures) {
  // Kinds 1 and 16 are the lowest and highest in the cases above; 17 and 0 lie just outside on
  // either side and fail with different exceptions.
  EXPECT_THROW(KivQelElementDefinitionI::getKindName(17), KivQelAssertFailed);
  try {
    KivQelElementDefinitionI::getKindName(0);
    FAIL();
  } catch (const KivQelInternal& e) {
    EXPECT_EQ(argumentsOf(e),
              (std::vector<std::string>{"using unknown element definition type", "src/kivqelelementdefinition", "52"}));
  }
  KivQelElementDefinitionTable table(env());
  auto* intSet = keep(new (env()) KivQelSetType(env(), &KivQelTypeInt));
  // Made without a name on purpose, so that the failing cast has to print a substitute.
  KivQelElementDefinitionI* unnamedSet = table.definitionForType(intSet, nullptr);
  try {
    unnamedSet->asArray();
    FAIL();
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_EQ(keyOf(e), "INTERFACE_015-ELEMENTDEFINITION_WRONG_TYPE");
    // The arguments are the element's name, the kind asked for and the kind found. A null name
    // shows as "(unnamed)".
    EXPECT_EQ(argumentsOf(e), (std::vector<std::string>{"(unnamed)", "array", "set"}));
  }
  // An array of decision expressions answers isDecisionExpression but is no dexpr.
  auto* dexprArray = keep(new (env()) KivQelArrayType(env(), &KivQelTypeDexprInt, &KivQelTypeRange));
  KivQelElementDefinitionI* arrayOfExpressions = table.defineDeclaration(named(dexprArray, "ea"), at(1), nullptr, 0);
  EXPECT_TRUE(arrayOfExpressions->isDecisionExpression());
  EXPECT_FALSE(arrayOfExpressions->isDataContainer());
  try {
    // isDecisionExpression is therefore no licence to call asDecisionExpr: for an array the cast
    // must be made on its item definition.
    arrayOfExpressions->asDecisionExpr();
    FAIL();
  } catch (const KivQelExceptionImpl& e) {
    EXPECT_EQ(argumentsOf(e), (std::vector<std::string>{"ea", "dexpr", "array"}));
  }
  // The cast to the real kind succeeds; each of the casts below asks for a kind this element does
  // not have and throws.
  EXPECT_NE(arrayOfExpressions->asArray(), nullptr);
  EXPECT_THROW(arrayOfExpressions->asTuple(), KivQelExceptionImpl);
  EXPECT_THROW(arrayOfExpressions->asRange(), KivQelExceptionImpl);
  EXPECT_THROW(arrayOfExpressions->asConstraint(), KivQelExceptionImpl);
  EXPECT_THROW(arrayOfExpressions->asTemplate(), KivQelExceptionImpl);
  EXPECT_THROW(arrayOfExpressions->asTupleSchema(), KivQelExceptionImpl);
}

TEST_F(ElementDefinitionTest, ArraysOfArraysAndDecisionVariables) {
  KivQelElementDefinitionTable table(env());
  auto* inner = keep(new (env()) KivQelArrayType(env(), &KivQelTypeDvarInt, &KivQelTypeRange));
  auto* outer = keep(new (env()) KivQelArrayType(env(), inner, &KivQelTypeStringSet));
  KivQelArrayDefinitionI* x = table.defineDeclaration(named(outer, "x"), at(2), nullptr, 0)->asArray();
  // Nested array types are flattened into one definition with two dimensions, the outer index
  // first: the string set is dimension 0 and the range dimension 1.
  ASSERT_EQ(x->getDimensionCount(), 2);
  EXPECT_EQ(x->getIndexDefinition(0)->getKind(), KivQelDefSet);
  EXPECT_EQ(x->getIndexDefinition(1)->getKind(), KivQelDefRange);
  // The item is the innermost element, an int, and not the inner array.
  EXPECT_EQ(x->getItemDefinition()->getKind(), KivQelDefInt);
  // The array takes this from its items. That also keeps it from being a data container, unlike
  // the integer array in the kinds test.
  EXPECT_TRUE(x->isDecisionVariable());
  EXPECT_FALSE(x->isDataContainer());
  EXPECT_FALSE(x->hasNoValue());
  EXPECT_EQ(x->getValueDefinition(), x->getItemDefinition());
  // The definition made once for a type object is shared, named after its first use.
  EXPECT_EQ(table.definitionForType(&KivQelTypeRange, "other"), x->getIndexDefinition(1));
  // The range was first met as an index without a name, so the request for "other" just before
  // neither renamed it nor made a second definition.
  EXPECT_EQ(table.definitionForType(&KivQelTypeRange, nullptr)->getName(), nullptr);
  EXPECT_TRUE(x->getIndexDefinition(1)->getLocation()->isUnknown());
  EXPECT_EQ(x->getIndexDefinition(1)->getSource(), &KivQelTypeRange);

  // makeRangeIndex twice: the array owns the range and destroys the first one.
  KivQelRangeDefinitionI* first = table.makeRangeIndex(x, 1);
  // The new range replaces the shared definition in this array only; the definition registered for
  // the range type stays as it was.
  EXPECT_EQ(x->getIndexDefinition(1), first);
  EXPECT_EQ(first->getName(), nullptr);
  // Each bound is held either as text or as a definition. Here the lower one is the text "1" and
  // the upper one the definition of x; asking for a bound in the form it does not have throws.
  first->setBounds("1", nullptr, nullptr, table.getDefinition("x"));
  EXPECT_STREQ(first->getLowerText(), "1");
  EXPECT_TRUE(first->hasUpperDefinition());
  EXPECT_THROW(first->getUpperText(), KivQelAssertFailed);
  EXPECT_THROW(first->getLowerDefinition(), KivQelAssertFailed);
  // From here on first must not be used, because the array has destroyed it.
  KivQelRangeDefinitionI* second = table.makeRangeIndex(x, 1);
  EXPECT_EQ(x->getIndexDefinition(1), second);
  EXPECT_NE(table.definitionForType(&KivQelTypeRange, nullptr), second);

  // With-table of an array.
  EXPECT_FALSE(x->hasWithTable());
  // Definitions made for one type object are shared: a column needs its own type object.
  KivQelElementDefinitionI* column = table.definitionForType(named(&KivQelTypeString, "n1"), "name");
  // Before the first addWithDefinition there is no table, and even the question whether a column
  // is in it throws. Callers must ask hasWithTable first.
  EXPECT_THROW(x->hasWithDefinition(column), KivQelAssertFailed);
  EXPECT_THROW(x->getWithDefinition(column), KivQelAssertFailed);
  x->addWithDefinition("name", table.getDefinition("x"));
  // Entries are matched by the name of the column definition, here "name", and not by the name of
  // its type, "n1".
  EXPECT_TRUE(x->hasWithDefinition(column));
  EXPECT_EQ(x->getWithDefinition(column), table.getDefinition("x"));
  // Adding a second entry under the same name is refused; the earlier one is not replaced.
  EXPECT_THROW(x->addWithDefinition("name", column), KivQelAssertFailed);
  KivQelElementDefinitionI* otherColumn = table.definitionForType(named(&KivQelTypeFloat, "n2"), "cost");
  // The table exists now, but has no entry for "cost", and getWithDefinition throws instead of
  // returning null.
  EXPECT_THROW(x->getWithDefinition(otherColumn), KivQelAssertFailed);
}

TEST_F(ElementDefinitionTest, SetsAndSchemas) {
  KivQelElementDefinitionTable table(env());
  KivQelSchemaType* keyed =
      schema({{&KivQelTypeInt, "id", true}, {&KivQelTypeString, "day", true}, {&KivQelTypeFloat, "qty", false}});
  KivQelTupleSchemaDefinitionI* s = table.defineDeclaration(named(keyed, "Order"), at(1), nullptr, 0)->asTupleSchema();
  ASSERT_EQ(s->getColumnCount(), 3);
  EXPECT_STREQ(s->getColumnDefinition(2)->getName(), "qty");
  ASSERT_NE(s->getKeyDefinition(), nullptr);
  // The name is the schema's own with ".key" appended. It holds the two key columns, id and day,
  // and leaves out qty.
  EXPECT_STREQ(s->getKeyDefinition()->getName(), "Order.key");
  EXPECT_EQ(s->getKeyDefinition()->getColumnCount(), 2);
  EXPECT_TRUE(s->isKeyColumn(s->getColumnDefinition(0)));
  EXPECT_FALSE(s->isKeyColumn(s->getColumnDefinition(2)));
  EXPECT_FALSE(s->hasNoValue());
  // The key definition is registered under the key tuple type.
  EXPECT_EQ(table.findForType(keyed->getTupleType()->getKeyTuple(), false), s->getKeyDefinition());

  // Without name, no key definition; without key columns every column is a key column.
  KivQelSchemaType* anonymousKeyed = schema({{&KivQelTypeIntPlus, "k", true}, {&KivQelTypeFloatPlus, "v", false}});
  // The first column is a key, yet there is no schema name to derive a key name from, so the key
  // definition is null and must be tested before use.
  EXPECT_EQ(table.definitionForType(anonymousKeyed, nullptr)->asTupleSchema()->getKeyDefinition(), nullptr);
  KivQelSchemaType* plain = schema({{&KivQelTypeBoolean, "a", false}, {&KivQelTypeInterval, "b", false}});
  KivQelTupleSchemaDefinitionI* p = table.defineDeclaration(named(plain, "P"), at(1), nullptr, 0)->asTupleSchema();
  EXPECT_TRUE(p->isKeyColumn(p->getColumnDefinition(0)));
  EXPECT_TRUE(p->isKeyColumn(p->getColumnDefinition(1)));

  // A tuple without schema gets an anonymous one.
  auto* bare = keep(new (env()) KivQelTupleType(env()));
  bare->addComponent(&KivQelTypeString, "w", false);
  bare->close();
  KivQelTupleDefinitionI* t = table.defineDeclaration(named(bare, "t"), at(1), nullptr, 0)->asTuple();
  // Defining the declaration changes the type object itself: the tuple had no schema before and
  // has one afterwards.
  EXPECT_TRUE(bare->hasSchema());
  EXPECT_EQ(t->getSchemaDefinition()->getKind(), KivQelDefTupleSchema);
  EXPECT_TRUE(t->hasNoValue());

  // Set of tuples with its with-table; a column without name is never in it.
  auto* tupleSet = keep(new (env()) KivQelSetType(env(), keyed->getTupleType(), 1));
  // The tuple type belongs to the schema type made at the top of the test, which is kept as well
  // and so lives as long as the set type.
  KivQelSetDefinitionI* orders = table.defineDeclaration(named(tupleSet, "orders"), at(4), nullptr, 0)->asSet();
  EXPECT_TRUE(orders->isDataContainer());
  EXPECT_EQ(orders->getModifier(), KivQelSetOrdered);
  KivQelElementDefinitionI* unnamedColumn = table.definitionForType(&KivQelTypeSequence, nullptr);
  // With no name to look up, the answer is false even though there is no with-table yet. The named
  // column below throws in the same situation, so both checks must come before the first entry is
  // added.
  EXPECT_FALSE(orders->hasWithDefinition(unnamedColumn));
  EXPECT_THROW(orders->hasWithDefinition(s->getColumnDefinition(0)), KivQelAssertFailed);
  orders->addWithDefinition("id", table.getDefinition("orders"));
  EXPECT_TRUE(orders->hasWithDefinition(s->getColumnDefinition(0)));
  EXPECT_THROW(orders->addWithDefinition("id", orders), KivQelAssertFailed);
  // The column qty has a name but no entry in the table.
  EXPECT_THROW(orders->getWithDefinition(s->getColumnDefinition(2)), KivQelAssertFailed);
}

TEST_F(ElementDefinitionTest, ConstraintsAndTheirIterations) {
  KivQelElementDefinitionTable table(env());
  KivQelConstraintDefinitionI* c1 = table.defineConstraint("c1", at(5));
  // -1 stands for a kind that has not been set yet.
  EXPECT_EQ(c1->getConstraintKind(), -1);
  c1->setConstraintKind(3);
  EXPECT_EQ(c1->getConstraintKind(), 3);
  // Constraints never lack a value here, whether or not their kind or iterations are set.
  EXPECT_FALSE(c1->hasNoValue());
  // Unnamed constraints are registered under the constraint type: a second one is refused.
  table.defineConstraint(nullptr, at(6));
  try {
    table.defineConstraint(nullptr, at(7));
    FAIL();
  } catch (const KivQelAssertFailed& e) {
    // The arguments are compared in full, including the number at the end, so moving the check
    // that raises this also changes the expected text.
    EXPECT_EQ(argumentsOf(e), (std::vector<std::string>{"ASSERTION FAILED", "src/elementdefinitiontable", "117"}));
  }
  // Names are unique too: the constraint c1 from the start of the test is still registered.
  EXPECT_THROW(table.defineConstraint("c1", at(8)), KivQelAssertFailed);

  KivQelArrayDefinitionI* ct = table.defineConstraintArray(
      "ct", at(9), *types({&KivQelTypeRange, &KivQelTypeStringSet}), *names({"i", "j"}),
      *types({&KivQelTypeRange, &KivQelTypeStringSet}), *types({nullptr, &KivQelTypeRange}));
  // One dimension for each index type. The lists run in parallel: position 0 describes the index
  // i, position 1 the index j.
  EXPECT_EQ(ct->getDimensionCount(), 2);
  // The array owns its constraint item, so the item lives no longer than the array.
  EXPECT_TRUE(ct->ownsItem());
  EXPECT_FALSE(ct->hasNoValue());
  // The iterations are stored in the item, not in the array.
  const KivQelIterations& iterations = ct->getItemDefinition()->asConstraint()->getIterations();
  ASSERT_NE(iterations.names, nullptr);
  EXPECT_STREQ((*iterations.names)[1], "j");
  // The last list becomes the index definitions. Its first entry is null and stays null, so
  // readers must expect gaps.
  EXPECT_EQ((*iterations.indexDefinitions)[0], nullptr);
  EXPECT_EQ((*iterations.definitions)[1]->getKind(), KivQelDefSet);
  // Iterations of a constraint are set once only.
  EXPECT_THROW(table.setConstraintIterations(ct, *names({"k"}), *types({&KivQelTypeRange}), *types({nullptr})),
               KivQelAssertFailed);
  // A second list shorter than the first is the array index error.
  EXPECT_THROW(table.defineConstraintArray("cu", at(9), *types({&KivQelTypeRange}), *names({"i"}),
                                           *types({&KivQelTypeRange}), *types({})),
               KivWrongUsage);

  // The constraint outline of a template.
  KivQelTemplateElementDefinitionI* tpl = table.defineTemplate("T", at(10), nullptr);
  // A template is made through its own entry point and, like a constraint, does not count as
  // lacking a value.
  EXPECT_FALSE(tpl->hasNoValue());
  EXPECT_EQ(table.getDefinition("T")->asTemplate(), tpl);
  try {
    // The general entry point refuses templates, which need defineTemplate, and does so with an
    // internal error.
    table.makeDefinition("bad", &KivQelTypeTemplate, at(1), nullptr, 0);
    FAIL();
  } catch (const KivQelInternal& e) {
    EXPECT_EQ(argumentsOf(e),
              (std::vector<std::string>{"wrong entry point for template", "src/elementdefinitiontable", "210"}));
  }
  try {
    table.makeDefinition("bad", &KivQelTypeVoid, at(1), nullptr, 0);
    FAIL();
  } catch (const KivQelInternal& e) {
    // Only the first argument is compared here, so the place the error comes from may move.
    EXPECT_EQ(argumentsOf(e)[0], "unsupported element definition type");
  }
}

TEST_F(ElementDefinitionTest, DecisionExpressions) {
  KivQelElementDefinitionTable table(env());
  auto* dexprArray = keep(new (env()) KivQelArrayType(env(), &KivQelTypeDexprInt, &KivQelTypeRange));
  // Registers the array under "ea". The calls below reach it by that name and not through a
  // pointer.
  table.defineDeclaration(named(dexprArray, "ea"), at(1), nullptr, 0);
  KivQelDecisionExprDefinitionI* e =
      table.defineDeclaration(named(&KivQelTypeDexprInt, "e"), at(2), nullptr, 0)->asDecisionExpr();
  // The iterations of an array of expressions go to its item.
  table.setDecisionExprIterations("ea", *names({"i"}), *types({&KivQelTypeRange}), *types({nullptr}));
  const KivQelIterations& itemIterations =
      table.getDefinition("ea")->asArray()->getItemDefinition()->asDecisionExpr()->getIterations();
  EXPECT_TRUE(itemIterations.isSet());
  // A second setIterations clears them.
  table.setDecisionExprIterations("ea", *names({"i"}), *types({&KivQelTypeRange}), *types({nullptr}));
  // The reference was taken before the second call and now shows the cleared state, so the item is
  // changed in place. Constraints behave differently: there a second attempt throws.
  EXPECT_FALSE(itemIterations.isSet());

  // Binding keeps the first value.
  int first = 1;
  int second = 2;
  // The addresses of two locals serve as values, so the test can tell by pointer which one was
  // kept.
  e->bind(&first, nullptr);
  e->bind(&second, nullptr);
  EXPECT_EQ(e->getBindingValue(), &first);
  // The second bind changed neither the value nor the count.
  EXPECT_EQ(e->bindingCount(), 1);

  // References: the inherited flag of a referenced expression is inherited.
  KivQelDecisionExprDefinitionI* f =
      table.defineDeclaration(named(&KivQelTypeDexprFloat, "f"), at(3), nullptr, 0)->asDecisionExpr();
  // Only f carries the flag, so when e shows it below it can only have come through the
  // references.
  f->setInheritedFlag(true);
  auto* references = new (env()) KivQelDefinitionArray(env());
  // The item is added, not the array: the item is an expression and passes the cast that the array
  // fails at the end of this test.
  references->add(table.getDefinition("ea")->asArray()->getItemDefinition());
  // A plain integer among the references is accepted and not cast to an expression.
  references->add(table.defineDeclaration(named(&KivQelTypeInt, "n"), at(4), nullptr, 0));
  references->add(f);
  e->setReferences(references);
  EXPECT_TRUE(e->getInheritedFlag());
  e->markReferenced();
  EXPECT_TRUE(e->isReferenced());
  // The array of expressions among references is rejected by the dexpr cast.
  auto* withArray = new (env()) KivQelDefinitionArray(env());
  withArray->add(table.getDefinition("ea"));
  // The array answers isDecisionExpression with true, unlike the integer n, and therefore reaches
  // the cast and fails there.
  EXPECT_THROW(f->setReferences(withArray), KivQelExceptionImpl);
}

TEST_F(ElementDefinitionTest, NestedTablesAndIterator) {
  KivQelElementDefinitionTable outer(env());
  KivQelElementDefinitionI* a = outer.defineDeclaration(named(&KivQelTypeInt, "a"), at(1), nullptr, 0);
  KivQelElementDefinitionI* b = outer.defineDeclaration(named(&KivQelTypeFloat, "b"), at(2), nullptr, 0);
  // Declared after the outer table it points to, so it is destroyed before it.
  KivQelElementDefinitionTable inner(env(), &outer);
  KivQelElementDefinitionI* innerB = inner.defineDeclaration(named(&KivQelTypeString, "b"), at(3), nullptr, 0);
  EXPECT_EQ(inner.find("a"), a);
  // The nested table is searched first, so its own b hides the outer one. For a, which it lacks,
  // the search goes on outward.
  EXPECT_EQ(inner.find("b"), innerB);
  EXPECT_EQ(outer.find("b"), b);
  // find reports an unknown name with null, while getDefinition below throws. Use find when a name
  // may be absent.
  EXPECT_EQ(inner.find("zz"), nullptr);
  try {
    inner.getDefinition("zz");
    FAIL();
  } catch (const KivQelAssertFailed& e) {
    EXPECT_EQ(argumentsOf(e)[2], "172");
  }
  // A type registered in the enclosing table is found from the nested one.
  KivQelElementDefinitionI* range = outer.definitionForType(&KivQelTypeRange, nullptr);
  // The lookup by type also goes outward, so the nested table makes no second definition of its
  // own.
  EXPECT_EQ(inner.definitionForType(&KivQelTypeRange, nullptr), range);

  KivQelElementDefinitionIteratorI empty(&inner);
  KivQelElementDefinitionTable none(env());
  KivQelElementDefinitionIteratorI atEnd(&none);
  // An iterator over an empty table is at its end at once, and current() must not be called on it.
  EXPECT_FALSE(atEnd.ok());

  KivQelElementDefinitionIteratorI it(&outer);
  // Defined after the iterator was made. The iterator covers the elements present at its creation,
  // so "late" is not visited.
  outer.defineDeclaration(named(&KivQelTypeInt, "late"), at(4), nullptr, 0);
  std::vector<std::string> seen;
  for (; it.ok(); it.next()) seen.push_back(it.current()->getName());
  // Elements come in the order they were defined. The range registered by type in the same table
  // is not visited either; it has no name, and a null name could not be stored as a string above.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

}  // namespace

// Tests of the extractable base: identities, names, properties, display, hooks, visitors, cached
// answers, the handle and extractable arrays.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/env.h"
#include "kiv/env_hash_table.h"
#include "kiv/env_id_table.h"
#include "kiv/expr.h"
#include "kiv/extractable.h"
#include "kiv/extractable_visitor.h"
#include "kiv/model.h"
#include "kiv/operators.h"
#include "kiv/properties.h"
#include "kiv/variables.h"
#include "xbase_test_support.h"

using namespace xbase_test;

namespace {

// Runs f and returns the message of the exception it raises, as a string so that the text outlives
// the exception. The marker returned otherwise turns a missing exception into a readable mismatch.
// Exceptions outside KivQuietException are not caught and reach the test.
template <class F>
std::string extractableMessageOf(F f) {
  try {
    f();
  } catch (const KivQuietException& e) {
    return e.getMessage();
  }
  return "<nothing raised>";
}

TEST(Extractable, RegistersWithIdentitiesAndStoresTheNameSilently) {
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* a = new (env.impl()) Leaf(env.impl());
  auto* b = new (env.impl()) Leaf(env.impl(), "b");
  algorithm.extracted = {a, b};
  // Identities start at 0 in a new environment and rise in order of construction; the table leads
  // from an identity back to its object.
  EXPECT_EQ(a->getId(), 0);
  EXPECT_EQ(b->getId(), 1);
  EXPECT_EQ(env.impl()->getIdTable()->get(1), b);
  EXPECT_STREQ(b->getName(), "b");
  EXPECT_EQ(a->getName(), nullptr);
  // Neither construction nor asking for a missing name creates a property holder.
  EXPECT_EQ(a->getPropertyHolder(), nullptr);
  EXPECT_TRUE(algorithm.changes.empty());  // construction sends nothing
  EXPECT_FALSE(a->isEnded());
}

TEST(Extractable, SetNameNotifiesExceptForANullNameOnAnUnnamedObject) {
  EnvHolder env;
  RecordingAttachedAlgorithm algorithm(env.impl());
  auto* a = new (env.impl()) Leaf(env.impl());
  algorithm.extracted = {a};

  // There is no name to clear, so nothing is sent and no holder is created.
  a->setName(nullptr);
  EXPECT_TRUE(algorithm.changes.empty());
  EXPECT_EQ(a->getPropertyHolder(), nullptr);

  a->setName("x");
  a->setName("x");  // the same name notifies again
  EXPECT_STREQ(a->getName(), "x");
  // Clearing an existing name is a change like setting one, so it adds the third record after the
  // two for "x".
  a->setName(nullptr);
  EXPECT_EQ(a->getName(), nullptr);
  EXPECT_EQ(algorithm.changes, (std::vector<std::string>{"KivSetNameChange", "KivSetNameChange", "KivSetNameChange"}));

  // Replaces the name without telling algorithms, so the number of records stays at 3.
  a->storeName("quiet");
  EXPECT_STREQ(a->getName(), "quiet");
  EXPECT_EQ(algorithm.changes.size(), 3u);
}

TEST(Extractable, NameIsAPrivateCopy) {
  EnvHolder env;
  char buffer[] = "first";
  auto* a = new (env.impl()) Leaf(env.impl(), buffer);
  // Would turn the name into "First" if the object had kept the caller's pointer.
  buffer[0] = 'F';
  EXPECT_STREQ(a->getName(), "first");
}

TEST(Extractable, PropertiesWithoutHolderAreAbsent) {
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl());
  // Asking whether a property exists answers false and creates no holder, while reading or
  // removing the missing property raises NotPresent.
  EXPECT_FALSE(a->hasProperty("p"));
  EXPECT_EQ(a->getPropertyHolder(), nullptr);
  EXPECT_THROW(a->getProperty("p"), KivNamedPropertySet::NotPresent);
  EXPECT_THROW(a->removeProperty("p"), KivNamedPropertySet::NotPresent);
  EXPECT_THROW(a->getIntPropertyValue("p"), KivNamedPropertySet::NotPresent);
}

TEST(Extractable, TypedPropertiesAreSetReplacedReadAndRemoved) {
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl());
  int target = 0;
  a->setIntProperty("count", 3);
  // Setting the same name with the same kind replaces the value, here 3 by 4, instead of adding a
  // second property.
  a->setIntProperty("count", 4);
  a->setStringProperty("label", "abc");
  // The address itself is stored, not a copy of what it points to, so the target must live as long
  // as the property is used.
  a->setAnyProperty("object", &target);
  EXPECT_EQ(a->getIntPropertyValue("count"), 4);
  EXPECT_STREQ(a->getStringPropertyValue("label"), "abc");
  EXPECT_EQ(a->getAnyPropertyValue("object"), &target);
  EXPECT_TRUE(a->hasProperty("label"));

  // A property of another kind under the name.
  EXPECT_THROW(a->getIntPropertyValue("label"), KivNamedPropertySet::BadType);
  // A setter replaces values within one kind only; it neither converts a string property nor
  // overwrites it with an integer.
  EXPECT_THROW(a->setIntProperty("label", 1), KivNamedPropertySet::BadType);
  EXPECT_THROW(a->getStringProperty("count"), KivNamedPropertySet::BadType);

  a->removeProperty("label");
  EXPECT_FALSE(a->hasProperty("label"));
  EXPECT_THROW(a->removeProperty("label"), KivNamedPropertySet::NotPresent);

  // A second property of the same name is refused.
  KivGenAlloc* alloc = env.impl()->getAllocator();
  auto* duplicate = new (alloc) KivNamedIntPropertyI(alloc, "count", 9);
  // Unlike the typed setters, setProperty adds a ready-made property and never replaces one that
  // has the same name.
  EXPECT_THROW(a->setProperty(duplicate), KivNamedPropertySet::AlreadyPresent);
  // The refused property was not taken over, so it still belongs to the test.
  delete duplicate;
}

TEST(Extractable, BaseDisplayWritesTheIdWithoutBlank) {
  EnvHolder env;
  class Plain : public Leaf {
  public:
    using Leaf::Leaf;
    // Calls the base version by name, so the text checked comes from KivExtractableI whatever Leaf
    // writes for itself.
    void display(std::ostream& os) const override { KivExtractableI::display(os); }
  };
  // Twelve leaves take the identities 0 to 11, so the next object gets 12, the number in the
  // expected text.
  for (int i = 0; i < 12; ++i) new (env.impl()) Leaf(env.impl());
  auto* twelfth = new (env.impl()) Plain(env.impl());
  std::ostringstream os;
  os << KivExtractable(twelfth);
  EXPECT_EQ(os.str(), "KivExtractable unknow12\n");
}

TEST(Extractable, MakeCloneAndMakeQelCloneAreRefusedByTheBase) {
  EnvHolder env;
  EnvHolder other;
  class NoClone : public Leaf {
  public:
    using Leaf::Leaf;
    // Leads back to the base version, so the refusal is tested whatever Leaf does when asked for a
    // clone.
    KivExtractableI* makeClone(KivEnvI* env) const override { return KivExtractableI::makeClone(env); }
  };
  // Seven leaves take the identities 0 to 6, which gives the object under test the 7 that print
  // must show.
  for (int i = 0; i < 7; ++i) new (env.impl()) Leaf(env.impl());
  auto* object = new (env.impl()) NoClone(env.impl());
  try {
    object->makeClone(other.impl());
    // FAIL returns from the test and throws nothing by default, so the handler below cannot hide a
    // missing exception.
    FAIL() << "no exception";
  } catch (const KivExtractable::NoCloneMechanismException& e) {
    // The message is fixed text, whereas print builds a longer one with the identity; here the two
    // differ on purpose of the checks below.
    EXPECT_STREQ(e.getMessage(), "Extractable do not have clone mechanism");
    EXPECT_EQ(e.getExtractable(), object);
    std::ostringstream os;
    e.print(os);
    EXPECT_EQ(os.str(), "Extractable with id 7 do not have clone mechanism");
  }
  EXPECT_EQ(extractableMessageOf([&] { object->makeQelClone(other.impl()); }),
            "KivRttiEnvObjectI::makeQelClone not implemented");
}

TEST(Extractable, RunTimeTypeNamesTheBase) {
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl());
  // Leaf brings no run-time type of its own, so it answers with the name of the base it derives
  // from.
  EXPECT_STREQ(a->getClassName(), "KivExtractableI");
  EXPECT_EQ(a->getParentTypeInfo(), KivRttiEnvObjectI::GetTypeInfo());
  // isType accepts ancestors as well as the exact class; below, a model passes as an extractable
  // although its own class name is KivModelI.
  EXPECT_TRUE(a->isType(KivRttiEnvObjectI::GetTypeInfo()));
  KivModel model(env.handle());
  EXPECT_STREQ(model.getImpl()->getClassName(), "KivModelI");
  EXPECT_TRUE(model.getImpl()->isType(KivExtractableI::GetTypeInfo()));
}

TEST(Extractable, DefaultAnswersOfTheBase) {
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl());
  EXPECT_FALSE(a->isEndedByRelease());
  // Marks an object whose references are not counted. It differs from 0, which an expression has
  // while nobody holds it.
  EXPECT_EQ(a->getReferenceCount(), -1);
  EXPECT_FALSE(a->isNumExpr());
  EXPECT_FALSE(a->isModel());
  EXPECT_FALSE(a->isConstraint());
  EXPECT_FALSE(a->isDataCollection());
  // The engine hooks answer null by default, while a class-wide hook that is not installed raises
  // a failure.
  EXPECT_EQ(a->engineExtractHook(nullptr, nullptr), nullptr);
  EXPECT_EQ(a->engineRemoveHook(nullptr, nullptr), nullptr);
}

// ---- class-wide hooks ------------------------------------------------------------------------------

void* answerHook(KivAlgorithmI*, KivExtractableI* extractable, void* argument) {
  // Gives back one of its inputs, so a test can see that both the extractable and the argument
  // arrive unchanged.
  return argument != nullptr ? argument : extractable;
}

TEST(ExtractableHooks, EmptyHooksRaiseTheFailuresAndInstalledOnesAnswer) {
  EnvHolder env;
  KivModel model(env.handle());
  KivModelI* impl = model.getImpl();
  EXPECT_THROW(impl->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
  EXPECT_THROW(impl->removeHook(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  EXPECT_THROW(impl->removeHook2(nullptr, nullptr), KivAlgorithm::RemoveFailure);
  // The throw was asserted above; this second call only reads the message of the failure.
  try {
    impl->extractHook(nullptr, nullptr);
  } catch (const KivAlgorithm::ExtractFailure& e) {
    EXPECT_STREQ(e.getMessage(), "");  // made without a message
  }

  // The hook is a static member, so from here it answers for every model in the process, not just
  // for this one.
  KivModelI::ExtractHook = &answerHook;
  int marker = 0;
  EXPECT_EQ(impl->extractHook(nullptr, &marker), &marker);
  EXPECT_EQ(impl->extractHook(nullptr, nullptr), impl);
  // Hooks belong to their class: the expression base still has none.
  EXPECT_EQ(KivNumExprI::ExtractHook, nullptr);
  // Must be put back to null, or later tests that expect a model without a hook would get an
  // answer instead of a failure.
  KivModelI::ExtractHook = nullptr;
  EXPECT_THROW(impl->extractHook(nullptr, nullptr), KivAlgorithm::ExtractFailure);
}

// ---- visitors, ground test and decision variables ------------------------------------------------

TEST(ExtractableVisitor, BaseArrayWalkStopsOnceDone) {
  EnvHolder env;
  class StopAfterTwo : public KivExtractableVisitor {
  public:
    void visitChild(KivExtractableI*, KivExtractableI* child) override { seen.push_back(child); }
    // Asks the walk to stop as soon as two children have been seen.
    bool isDone() const override { return seen.size() >= 2; }
    std::vector<KivExtractableI*> seen;
  };
  KivExtractableArray array(env.handle(), 0);
  for (int i = 0; i < 4; ++i) array.addPointer(new (env.impl()) Leaf(env.impl()));
  // The array now has four leaves and a null at the end. The walk stops after two, so it never
  // reaches the null.
  array.addPointer(nullptr);
  StopAfterTwo visitor;
  visitor.visitArray(nullptr, array);
  EXPECT_EQ(visitor.seen.size(), 2u);
  StopAfterTwo onEmpty;
  // A default-constructed array handle has no array behind it; the walk must accept that and visit
  // nothing.
  onEmpty.visitArray(nullptr, KivExtractableArray());
  EXPECT_TRUE(onEmpty.seen.empty());
}

TEST(ExtractableVisitor, GroundTestFindsNongroundTermsBelow) {
  EnvHolder env;
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true);
  auto* inner = new (env.impl()) Node(env.impl(), {x});
  // The chain is outer over inner over x, so a finding in inner has to come up through the walk of
  // outer.
  auto* outer = new (env.impl()) Node(env.impl(), {inner});
  EXPECT_TRUE(outer->isGround());
  EXPECT_FALSE(outer->hasNongroundTerm());
  // The flag changes after outer has already answered that it is ground, and the next answer
  // follows the change. So this answer must not be stored the way the one about decision variables
  // is.
  inner->nonground = true;
  EXPECT_FALSE(outer->isGround());
  EXPECT_FALSE(inner->isGround());  // it announces itself with beginVisit
}

TEST(ExtractableVisitor, LinearExpressionsOverVariablesAreGround) {
  EnvHolder env;
  KivNumVar x(env.handle(), 0, 10, "x");
  KivNumVar y(env.handle(), 0, 10, "y");
  KivNumExpr sum = x + 2.0 * y + 3.0;
  // Ground does not mean free of variables: the sum is ground and has decision variables, while
  // the constant below is ground and has none.
  EXPECT_TRUE(sum.getImpl()->isGround());
  EXPECT_TRUE(sum.getImpl()->hasDecisionVar());
  KivNumExpr constant(env.handle(), 4.0);
  EXPECT_TRUE(constant.getImpl()->isGround());
  EXPECT_FALSE(constant.getImpl()->hasDecisionVar());
}

TEST(ExtractableVisitor, DecisionVariableAnswersAreCachedUntilTheObjectGoes) {
  EnvHolder env;
  // Counts how often its parts are walked, which makes a stored answer visible: a repeated
  // question must leave the count unchanged.
  class CountingNode : public Node {
  public:
    using Node::Node;
    void visitSubExtractables(KivExtractableVisitor* visitor) override {
      ++walks;
      Node::visitSubExtractables(visitor);
    }
    int walks = 0;
  };
  // The last constructor argument decides whether the leaf counts as a decision variable: x does
  // and c does not.
  auto* x = new (env.impl()) Leaf(env.impl(), "x", true);
  auto* c = new (env.impl()) Leaf(env.impl(), "c", false);
  // The leaf c comes first, so the search has to go on past a child without a variable before it
  // finds x.
  auto* withVar = new (env.impl()) CountingNode(env.impl(), {c, x});
  auto* withoutVar = new (env.impl()) CountingNode(env.impl(), {c});

  EXPECT_TRUE(x->hasDecisionVar());
  EXPECT_TRUE(withVar->hasDecisionVar());
  EXPECT_TRUE(withVar->hasDecisionVar());
  EXPECT_EQ(withVar->walks, 1);
  EXPECT_FALSE(withoutVar->hasDecisionVar());
  EXPECT_FALSE(withoutVar->hasDecisionVar());
  // A negative answer is stored too; otherwise the second question would have raised the count to
  // 2.
  EXPECT_EQ(withoutVar->walks, 1);

  // A user of a node stored as true stops there without walking it again.
  auto* user = new (env.impl()) CountingNode(env.impl(), {withVar});
  EXPECT_TRUE(user->hasDecisionVar());
  EXPECT_EQ(withVar->walks, 1);

  KivAny2BoolHashTable* table = env.impl()->getAny2BoolTable();
  // Answers are stored under the object's address. The entry has to go with the object, or a later
  // object at the same address could inherit its answer.
  EXPECT_TRUE(table->contains(withoutVar));
  withoutVar->end();
  // The object is gone, and its pointer serves as a lookup key only; it must not be dereferenced.
  EXPECT_FALSE(table->contains(withoutVar));
}

// ---- the handle ----------------------------------------------------------------------------------

TEST(ExtractableHandle, EmptyHandleOperationsRaise) {
  KivExtractable empty;
  // This text differs from the default message of KivEmptyHandleException, so asIntExpr passes a
  // message of its own.
  EXPECT_EQ(extractableMessageOf([&] { empty.asIntExpr(); }), "Using empty Handle");
  EXPECT_THROW(empty.asNumExpr(), KivEmptyHandleException);
  EXPECT_THROW(empty.isIntExpr(), KivEmptyHandleException);
  EXPECT_THROW(empty.getName(), KivEmptyHandleException);
  // Ending an empty handle is allowed and does nothing, unlike the calls above; printing one
  // writes no text.
  EXPECT_NO_THROW(empty.end());
  std::ostringstream os;
  os << empty;
  EXPECT_EQ(os.str(), "");
}

TEST(ExtractableHandle, ExpressionViews) {
  EnvHolder env;
  class IntLeaf : public KivIntExprI {
  public:
    using KivIntExprI::KivIntExprI;
    void visitSubExtractables(KivExtractableVisitor*) override {}
    KivNum eval(KivAlgorithmI*) override { return 0; }
  };
  KivExtractable integer(new (env.impl()) IntLeaf(env.impl()));
  KivExtractable numeric(new (env.impl()) Expr(env.impl(), {}));
  KivExtractable plain(new (env.impl()) Leaf(env.impl()));
  EXPECT_TRUE(integer.isIntExpr());
  EXPECT_TRUE(integer.isNumExpr());
  // The view refers to the same object, so no converted expression is created.
  EXPECT_EQ(integer.asIntExpr().getImpl(), integer.getImpl());
  EXPECT_FALSE(numeric.isIntExpr());
  EXPECT_TRUE(numeric.isNumExpr());
  // A failed view of an existing object gives an empty handle and does not raise, so callers must
  // test isEmpty before using the result.
  EXPECT_TRUE(numeric.asIntExpr().isEmpty());
  EXPECT_EQ(numeric.asNumExpr().getImpl(), numeric.getImpl());
  EXPECT_TRUE(plain.asNumExpr().isEmpty());
  EXPECT_FALSE(plain.isNumExpr());
}

// ---- extractable arrays -----------------------------------------------------------------------------

TEST(ExtractableArray, ConstructorsAndAppending) {
  EnvHolder env;
  auto* a = new (env.impl()) Leaf(env.impl(), "a");
  auto* b = new (env.impl()) Leaf(env.impl(), "b");
  // The constructor that takes an element accepts a size of 1 only; the same call with 2 raises.
  KivExtractableArray one(env.handle(), 1, KivExtractable(a));
  ASSERT_EQ(one.getSize(), 1);
  EXPECT_EQ(one.getPointer(0), a);
  EXPECT_EQ(extractableMessageOf([&] { KivExtractableArray(env.handle(), 2, KivExtractable(a)); }),
            "KivExtractableArray::KivExtractableArray: n != 1");

  // Without an element the size creates that many null elements, so adding afterwards starts at
  // index 2.
  KivExtractableArray nulls(env.handle(), 2);
  EXPECT_EQ(nulls.getPointer(1), nullptr);
  nulls.addPointer(b);
  nulls.append(one);
  EXPECT_EQ(nulls.getSize(), 4);
  EXPECT_EQ(nulls.getPointer(2), b);
  EXPECT_EQ(nulls.getPointer(3), a);
  std::ostringstream os;
  os << nulls;
  // A null element prints as nothing but keeps its separator, which gives two empty places before
  // b and a.
  EXPECT_EQ(os.str(), "[, , b, a]");

  KivExtractableArray onManager(env.handle().getMemoryManager(), 3);
  EXPECT_EQ(onManager.getSize(), 3);
}

TEST(ExtractableArray, ForEachReplaysOntoTheReceiver) {
  EnvHolder env;
  // Logs each call with its context and direction, so that order and arguments can be checked
  // afterwards.
  class Receiver : public KivChangeReceiver {
  public:
    void add(KivExtractableI* context, KivExtractableI* e) override { log.push_back({context, e, true}); }
    void remove(KivExtractableI* context, KivExtractableI* e) override { log.push_back({context, e, false}); }
    struct Entry {
      KivExtractableI* context;
      KivExtractableI* e;
      bool add;
    };
    std::vector<Entry> log;
  };
  auto* a = new (env.impl()) Leaf(env.impl());
  auto* b = new (env.impl()) Leaf(env.impl());
  KivExtractableArray array(env.handle(), 0);
  array.addPointer(a);
  array.addPointer(b);
  Receiver receiver;
  // The context is handed on as given, a for the adds and null for the removes. Two elements
  // replayed twice give four entries: adds at 0 and 1, removes at 2 and 3.
  array.forEachAdd(&receiver, a);
  array.forEachRemove(&receiver, nullptr);
  ASSERT_EQ(receiver.log.size(), 4u);
  EXPECT_EQ(receiver.log[0].e, a);
  EXPECT_EQ(receiver.log[0].context, a);
  EXPECT_TRUE(receiver.log[1].add);
  // The last removal concerns b, so removing runs through the array from the front, not in
  // reverse.
  EXPECT_EQ(receiver.log[3].e, b);
  EXPECT_FALSE(receiver.log[3].add);
}

}  // namespace

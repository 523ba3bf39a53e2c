// The collection base, the collection errors and change notification.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "collection_test_support.h"
#include "kiv/collection_exceptions.h"
#include "kiv/data_change_notifier.h"
#include "kiv/ordered_set.h"
#include "kiv/properties.h"
#include "kiv/ranges.h"
#include "kiv/symbol_table.h"

namespace {

using CollectionBaseTest = CollectionTest;

// A discrete collection that answers only what every collection must.
class BareCollection : public KivDiscreteDataCollectionI {
public:
  // getIndex, iterator and the typed getters are not overridden, so calling them reaches the
  // defaults of the base class, which the refusal test relies on.
  explicit BareCollection(KivEnvI* env) : KivDiscreteDataCollectionI(env) {}
  // Cloning and copying give null and the size is 0, so this object only suits calls that neither
  // copy it nor read elements.
  KivDataCollectionI* makeClone() override { return nullptr; }
  std::int32_t getDataType() const override { return 0; }
  void display(std::ostream& os) const override { os << "bare"; }
  KivDataCollectionI* makeCopy(KivEnvI*) override { return nullptr; }
  KivInt getSize() const override { return 0; }
  KivObjectBase getValueAt(KivInt) const override { return KivObjectBase(); }
};

// Collects what print writes. It is compared separately from getMessage because the two can
// differ: the immutable error names the collection only when printed.
std::string collectionPrinted(const KivQuietException& e) {
  std::ostringstream os;
  e.print(os);
  return os.str();
}

TEST_F(CollectionBaseTest, ReferenceCountMakesImmutable) {
  KivIntSetI set(envI(), false);
  KivIntSetI user(envI(), false);
  EXPECT_EQ(set.getReferenceCount(), 0);
  // The argument serves as a signal to count up or down: non-null adds one, null takes one away.
  // The count here runs 1, 2, 1, 0, and the set can be changed again only at 0.
  set.setReferencedBy(&user);
  EXPECT_EQ(set.getReferenceCount(), 1);
  EXPECT_TRUE(set.isImmutable());
  set.setReferencedBy(&user);
  set.setReferencedBy(nullptr);
  EXPECT_EQ(set.getReferenceCount(), 1);
  set.setReferencedBy(nullptr);
  EXPECT_EQ(set.getReferenceCount(), 0);
  EXPECT_FALSE(set.isImmutable());
  // Has to return normally; an exception from here would fail the test.
  set.checkMutable();
}

TEST_F(CollectionBaseTest, ImmutableErrorNamesTheCollection) {
  KivIntSetI set(envI(), false);
  KivDataCollection::ImmutableException unnamed(&set);
  // The message is the same with or without a name; only the printed form carries the name or its
  // substitute.
  EXPECT_STREQ(unnamed.getMessage(), "the Collection is referenced by another and is immutable");
  EXPECT_EQ(collectionPrinted(unnamed), "the Collection unamed collection is referenced by another and is immutable");
  set.setName("Cities");
  KivDataCollection::ImmutableException named(&set);
  EXPECT_STREQ(named.getMessage(), "the Collection is referenced by another and is immutable");
  EXPECT_EQ(collectionPrinted(named), "the Collection  Cities is referenced by another and is immutable");
  KivDataCollection::ImmutableException copy(named);
  // The copy refers to the same collection object, not to a duplicate of it.
  EXPECT_EQ(copy.getCollection(), &set);
}

TEST_F(CollectionBaseTest, Names) {
  KivIntSetI set(envI(), false);
  set.setName(nullptr);
  // Clearing a name that was never set does not create a property holder.
  EXPECT_EQ(set.getPropertyHolder(), nullptr);
  EXPECT_EQ(set.getName(), nullptr);
  char buffer[] = "first";
  set.setName(buffer);
  // Changing the caller's buffer leaves the name alone, so setName must have copied the
  // characters.
  buffer[0] = 'X';
  EXPECT_STREQ(set.getName(), "first");
  set.setName("second");
  EXPECT_STREQ(set.getName(), "second");
  set.setName(nullptr);
  EXPECT_EQ(set.getName(), nullptr);
}

TEST_F(CollectionBaseTest, IntegerProperties) {
  KivIntSetI set(envI(), false);
  // An absent property is reported by an exception, not by a default value, so a caller can tell
  // it from a stored 0.
  EXPECT_THROW(set.getIntProperty("checkDuplicates"), KivNamedPropertySet::NotPresent);
  set.setIntProperty("checkDuplicates", 1);
  EXPECT_EQ(set.getIntProperty("checkDuplicates"), 1);
  // A second set replaces the value under the same key.
  set.setIntProperty("checkDuplicates", 0);
  EXPECT_EQ(set.getIntProperty("checkDuplicates"), 0);
  EXPECT_THROW(set.getIntProperty("other"), KivNamedPropertySet::NotPresent);
  // Setting a name leaves the integer properties as they were.
  set.setName("named");
  EXPECT_EQ(set.getIntProperty("checkDuplicates"), 0);

  KivPropertyHolder* holder = set.getPropertyHolder();
  // A fatal check, because the holder is dereferenced below. It exists by now, as properties have
  // been set.
  ASSERT_NE(holder, nullptr);
  KivNamedNumProperty number(envI()->getMemoryManager(), "ratio", 0.5);
  holder->getPropertySet()->add(number.getImpl());
  // A key that exists with another type gives BadType instead of NotPresent. Writing obeys the
  // same rule: setIntProperty does not turn the float property into an integer one.
  EXPECT_THROW(set.getIntProperty("ratio"), KivNamedPropertySet::BadType);
  EXPECT_THROW(set.setIntProperty("ratio", 3), KivNamedPropertySet::BadType);
}

TEST_F(CollectionBaseTest, PositionLookupsByKind) {
  KivIntSetI ints(envI(), false);
  ints.add(2);
  ints.add(-1);
  EXPECT_EQ(ints.getIndex(2.7), 0);
  // Rounding goes down, not toward zero: -0.5 becomes -1, found at position 1. Cutting off the
  // fraction would look for 0, which the set lacks.
  EXPECT_EQ(ints.getIndex(-0.5), 1);
  // NaN matches no element and gives -1, the result for not found.
  EXPECT_EQ(ints.getIndex(std::nan("")), -1);

  KivNumSetI nums(envI(), false);
  nums.add(1.0);
  nums.add(3.0);
  // The integer is compared as a float, so 3 finds 3.0.
  EXPECT_EQ(nums.getIndex(KivInt(3)), 1);

  KivSymbolI* s = envI()->makeSymbol("s");
  KivAnySetI anys(envI(), false);
  anys.add(s);
  // A string finds the symbol of that name, so the text, the wrapped symbol and the plain pointer
  // all lead to position 0.
  EXPECT_EQ(anys.getIndex(KivObjectBase("s")), 0);
  EXPECT_EQ(anys.getIndex(KivObjectBase(s)), 0);
  EXPECT_EQ(anys.getIndex(s), 0);
}

TEST_F(CollectionBaseTest, RefusalsNameClassAndOperation) {
  KivIntSetI ints(envI(), false);
  KivNumSetI nums(envI(), false);
  KivAnySetI anys(envI(), false);
  BareCollection bare(envI());
  // Calling through base pointers makes the compiler choose among the overloads of the interface,
  // while virtual dispatch picks the class that refuses.
  KivDiscreteDataCollectionI* i = &ints;
  KivDiscreteDataCollectionI* n = &nums;
  KivDiscreteDataCollectionI* a = &anys;
  KivDiscreteDataCollectionI* b = &bare;

  // The text names the class that holds the refusal, here KivIntCollectionI, and not the concrete
  // KivIntSetI.
  EXPECT_THROW_TEXT(i->getAnyValue(0), KivNotImplemented, "KivIntCollectionI::getAnyValue(KivInt) is not implemented");
  EXPECT_THROW_TEXT(i->getNumValue(0), KivNotImplemented, "KivIntCollectionI::getNumValue(KivInt) is not implemented");
  EXPECT_THROW_TEXT(n->getIntValue(0), KivNotImplemented, "KivNumCollectionI::getIntValue(KivInt) is not implemented");
  // The cast selects the KivAny overload of getIndex explicitly.
  EXPECT_THROW_TEXT(n->getIndex(static_cast<KivAny>(nullptr)), KivNotImplemented,
                    "KivNumCollectionI::getIndex(KivAny) is not implemented");
  EXPECT_THROW_TEXT(a->getIndex(KivInt(1)), KivNotImplemented,
                    "KivAnyCollectionI::getIndex(KivInt) is not implemented");
  EXPECT_THROW_TEXT(a->getIndex(1.0), KivNotImplemented, "KivAnyCollectionI::getIndex(KivNum) is not implemented");
  EXPECT_THROW_TEXT(a->getIntValue(0), KivNotImplemented, "KivAnyCollectionI::getIntValue(KivInt) is not implemented");
  // A lookup by KivObjectBase fails with another exception type and a text without class or
  // operation, unlike the typed lookups below.
  EXPECT_THROW_TEXT(b->getIndex(KivObjectBase(KivInt(1))), KivWrongUsage, "not Implemented");
  EXPECT_THROW_TEXT(b->getIndex(KivInt(1)), KivNotImplemented,
                    "KivDiscreteDataCollectionI::getIndex(KivInt) is not implemented");
  EXPECT_THROW_TEXT(b->getIndex(envI()->makeSymbol("x")), KivNotImplemented,
                    "KivDiscreteDataCollectionI::getIndex(KivAny) is not implemented");
  EXPECT_THROW_TEXT(b->iterator(nullptr), KivNotImplemented,
                    "KivDiscreteDataCollectionI::iterator(KivGenAlloc*) is not implemented");
  EXPECT_THROW_TEXT(b->getAnyValue(0), KivNotImplemented,
                    "KivDiscreteDataCollectionI::getAnyValue(KivInt) is not implemented");

  // The defaults of the interface.
  EXPECT_TRUE(b->isArrayLike());
  // The default claims no order, and the sorted indexes that go with it are empty.
  EXPECT_FALSE(b->isAscSorted());
  EXPECT_TRUE(b->getSortedIndexes().isEmpty());
  EXPECT_TRUE(b->isDataObject());
  EXPECT_FALSE(b->isIntCollection());
}

TEST_F(CollectionBaseTest, TypePredicatesAndRunTimeTypes) {
  KivIntSetI ints(envI(), false);
  KivNumSetI nums(envI(), false);
  KivAnySetI anys(envI(), false);
  EXPECT_TRUE(ints.isIntSet() && ints.isIntCollection() && !ints.isNumSet() && !ints.isAnySet());
  EXPECT_TRUE(nums.isNumSet() && nums.isNumCollection() && !nums.isIntCollection());
  EXPECT_TRUE(anys.isAnySet() && anys.isAnyCollection() && !anys.isSymbolSet());
  // The data types are compared as plain numbers, so renumbering them fails here.
  EXPECT_EQ(ints.getDataType(), 4);
  EXPECT_EQ(nums.getDataType(), 5);
  EXPECT_STREQ(ints.getClassName(), "KivIntSetI");
  // isType accepts ancestors at any distance: the direct parent KivIntAbstractSetI as well as
  // KivDataCollectionI and KivQelBaseObjectI. KivNumCollectionI is not among them, so it is
  // refused.
  EXPECT_TRUE(ints.isType(KivIntAbstractSetI::GetTypeInfo()));
  EXPECT_TRUE(ints.isType(KivDataCollectionI::GetTypeInfo()));
  EXPECT_TRUE(ints.isType(KivQelBaseObjectI::GetTypeInfo()));
  EXPECT_FALSE(ints.isType(KivNumCollectionI::GetTypeInfo()));
  EXPECT_EQ(ints.getParentTypeInfo(), KivIntAbstractSetI::GetTypeInfo());
  EXPECT_FALSE(ints.isSymbol());
}

TEST_F(CollectionBaseTest, OperatorErrors) {
  // The two flags determine the operator name: next chooses between next and prev, and circular
  // adds the c, so 0 and 1 give prevc().
  struct Case {
    KivBool next, circular;
    const char* name;
  } cases[] = {{1, 0, "next()"}, {0, 0, "prev()"}, {1, 1, "nextc()"}, {0, 1, "prevc()"}};
  for (const Case& c : cases) {
    KivCollectionElementNotFoundException missing(KivObjectBase(KivInt(4)), c.next, c.circular);
    KivOperatorNextElementNotFoundException past(KivObjectBase(2.5), c.next, c.circular);
    EXPECT_EQ(missing.getOperatorName(), c.name);
    EXPECT_EQ(past.getOperatorName(), c.name);
    // This error has no text of its own, so a handler that wants to report it has to use the
    // operator name.
    EXPECT_STREQ(missing.getMessage(), "");
    EXPECT_EQ(collectionPrinted(missing), "");
    // Copying keeps the element and both flags, from which the operator name follows.
    KivOperatorNextElementNotFoundException copy(past);
    EXPECT_EQ(copy.getElement(), KivObjectBase(2.5));
    EXPECT_EQ(copy.isNext(), c.next);
    EXPECT_EQ(copy.isCircular(), c.circular);
  }

  // The flag 1 stands for first() and 0 for last().
  KivFirstLastElementNotFoundException first(1);
  EXPECT_EQ(first.getOperatorName(), "first()");
  EXPECT_EQ(collectionPrinted(first), " : first() element does not exist");
  EXPECT_STREQ(first.getMessage(), " : first() element does not exist");
  KivFirstLastElementNotFoundException last(0);
  KivFirstLastElementNotFoundException lastCopy(last);
  EXPECT_STREQ(lastCopy.getMessage(), " : last() element does not exist");
}

TEST_F(CollectionBaseTest, IndexOutOfBoundsError) {
  KivIntSetI set(envI(), false);
  KivIndexOutOfBoundsException unnamed(&set, -1);
  EXPECT_EQ(collectionPrinted(unnamed), "Index out of bounds for unamed collection :-1");
  EXPECT_STREQ(unnamed.getMessage(), "Index out of bounds for unamed collection :-1");
  // The substitute appears only in the text; the name itself stays null, so a caller must check it
  // before use.
  EXPECT_EQ(unnamed.getCollectionName(), nullptr);
  set.setName("T");
  // The index is 4294967303, which needs more than 32 bits. getIndex gives 7, its low 32 bits,
  // while the text shows the full number. The shift is done on a KivInt because a plain int would
  // be too narrow.
  KivIndexOutOfBoundsException named(&set, (KivInt(1) << 32) + 7);
  EXPECT_STREQ(named.getCollectionName(), "T");
  EXPECT_EQ(named.getIndex(), 7);
  // The copy keeps the full index as well, as its printed text shows.
  KivIndexOutOfBoundsException copy(named);
  EXPECT_EQ(collectionPrinted(copy), "Index out of bounds for T :4294967303");
}

// Appends its mark to a log shared with other listeners, so one string shows who was called, how
// often and in which order. The log is not owned and has to outlive the calls.
class CountingListener : public KivDataChangeListenerI {
public:
  CountingListener(KivEnvI* env, std::string* log, char mark) : KivDataChangeListenerI(env), log_(log), mark_(mark) {}
  void dataChanged() override { *log_ += mark_; }

private:
  std::string* log_;
  char mark_;
};

// A listener that removes itself or another one while it hears a change: the notification reads
// no freed entry and the removed listener hears nothing more.
class RemovingListener : public KivDataChangeListenerI {
public:
  RemovingListener(KivEnvI* env, KivDataChangeNotifierI* notifier, std::string* log, char mark)
      : KivDataChangeListenerI(env), notifier_(notifier), log_(log), mark_(mark) {}
  void dataChanged() override {
    *log_ += mark_;
    // The mark is written before the removal, so a listener that removes itself still shows up
    // once in the log.
    if (removes != nullptr) notifier_->removeListener(removes);
  }
  // Null means that the listener only records. It may point to this same listener.
  KivDataChangeListenerI* removes = nullptr;

private:
  KivDataChangeNotifierI* notifier_;
  std::string* log_;
  char mark_;
};

TEST_F(CollectionBaseTest, ListenersMayRemoveThemselvesOrOthersWhileNotified) {
  std::string log;
  KivDataChangeNotifierI notifier(envI());
  RemovingListener a(envI(), &notifier, &log, 'a');
  RemovingListener b(envI(), &notifier, &log, 'b');
  RemovingListener c(envI(), &notifier, &log, 'c');
  notifier.addListener(&a);
  notifier.addListener(&b);
  notifier.addListener(&c);
  c.removes = &c;  // itself
  b.removes = &a;  // the next one
  // The last one added is called first. c logs and removes itself, then b logs and removes a
  // before its turn comes, so the log is "cb" and only b remains.
  notifier.notifyChange();
  EXPECT_EQ(log, "cb");
  EXPECT_EQ(notifier.getListenerCount(), 1);
  log.clear();
  // With removal switched off, the second round shows just who is still registered.
  b.removes = nullptr;
  notifier.notifyChange();
  EXPECT_EQ(log, "b");
  notifier.removeListener(&b);
  EXPECT_EQ(notifier.getListenerCount(), 0);
}

TEST_F(CollectionBaseTest, ChangeNotification) {
  std::string log;
  KivDataChangeNotifierI notifier(envI());
  // Notifying without listeners is allowed and does nothing.
  notifier.notifyChange();
  EXPECT_EQ(log, "");
  CountingListener a(envI(), &log, 'a');
  CountingListener b(envI(), &log, 'b');
  notifier.addListener(&a);
  notifier.addListener(&b);
  // The same listener may be registered twice; each entry counts and is called separately.
  notifier.addListener(&a);
  EXPECT_EQ(notifier.getListenerCount(), 3);
  notifier.notifyChange();
  EXPECT_EQ(log, "aba");  // the most recently added first
  // Takes out both entries of a at once, so the count falls from 3 to 1.
  notifier.removeListener(&a);
  EXPECT_EQ(notifier.getListenerCount(), 1);
  log.clear();
  notifier.notifyChange();
  EXPECT_EQ(log, "b");
  // a is no longer registered, and removing it again has no effect.
  notifier.removeListener(&a);
  notifier.removeListener(&b);
  EXPECT_EQ(notifier.getListenerCount(), 0);
}

}  // namespace

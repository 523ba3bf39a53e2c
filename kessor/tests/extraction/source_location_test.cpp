// Source locations carried by modelling objects (the property "KivLocationI") and their transfer
// into the La model: each La object takes the location of the modelling object that first
// produced it, with no model-text position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "extraction_test_support.h"
#include "kiv/properties.h"
#include "zovp/diagnostics/messages.h"
#include "zovp/extraction/source_location.h"

namespace {

using SourceLocations = ExtractionTest;

// The location filed with the La object of that index, as "file:line" ("" when none), checking
// that no model-text position comes with it.
std::string locationAt(const ZovLaModel& model, const ZovLaObject* object) {
  ZovLaLocation l = model.getLocation(object->getIndex());
  EXPECT_EQ(l.file, nullptr);
  EXPECT_EQ(l.line, -1);
  EXPECT_EQ(l.column, -1);
  if (!l.sourceFile) return "";
  return std::string(l.sourceFile) + ":" + std::to_string(l.sourceLine);
}

KivLocationI* at(const KivEnv& env, const char* file, std::int32_t line) {
  return new (env.getImpl()) KivLocationI(env.getImpl(), file, line);
}

TEST_F(SourceLocations, EachLaObjectTakesTheLocationOfItsModellingObject) {
  KivIntVar x(env, 0, 5, "x"), y(env, 0, 5, "y"), z(env, 0, 5, "z");
  KivIntExpr sum = x + y;
  KivConstraint bound = sum <= 5;
  KivConstraint differ = x <= z;
  // The file name is kept by the environment, not by the caller's buffer.
  std::string buffer = "model.cpp";
  KivLocationI::Set(bound.getImpl(), at(env, buffer.c_str(), 12));
  buffer = "overwritten";
  KivLocationI::Set(differ.getImpl(), at(env, "model.cpp", 40));
  KivLocationI::Set(x.getImpl(), at(env, "vars.cpp", 3));
  KivLocationI::Set(z.getImpl(), at(env, nullptr, 7));
  KivModel model(env);
  model.add(differ);
  model.add(bound);
  ZovLaObject* m = extract(model);
  ASSERT_TRUE(KivLaExtractorI::isModelMarker(m));
  ZovLaObject* la[] = {extract(x), extract(y), extract(z), extract(sum), extract(bound), extract(differ)};
  // Nothing is transferred before it is asked for.
  for (ZovLaObject* o : la) EXPECT_EQ(locationAt(this->la, o), "");
  extractor.transferLocations();
  EXPECT_EQ(locationAt(this->la, la[0]), "vars.cpp:3");
  EXPECT_EQ(locationAt(this->la, la[1]), "");
  // A location without a file name is not a known location.
  EXPECT_EQ(locationAt(this->la, la[2]), "");
  EXPECT_FALSE(this->la.getLocation(la[2]->getIndex()).isKnown());
  EXPECT_EQ(this->la.getLocation(la[1]->getIndex()).sourceLine, -1);
  EXPECT_EQ(locationAt(this->la, la[3]), "");
  EXPECT_EQ(locationAt(this->la, la[4]), "model.cpp:12");
  EXPECT_EQ(locationAt(this->la, la[5]), "model.cpp:40");
  // Both locations name one interned text.
  EXPECT_EQ(this->la.getLocation(la[4]->getIndex()).sourceFile, this->la.getLocation(la[5]->getIndex()).sourceFile);
  // A second transfer changes nothing.
  extractor.transferLocations();
  EXPECT_EQ(locationAt(this->la, la[4]), "model.cpp:12");
}

// A La object shared by several modelling objects keeps its first owner's location, or none when
// that owner has none.
TEST_F(SourceLocations, SharedLaObjectFollowsItsFirstOwner) {
  KivIntVar x(env, 0, 5, "x"), y(env, 0, 5, "y");
  KivIntExprArg same(new (env.getImpl()) KivIntTimesCstI(env.getImpl(), x.getImpl(), 1));
  KivIntExprArg alsoY(new (env.getImpl()) KivIntTimesCstI(env.getImpl(), y.getImpl(), 1));
  KivLocationI::Set(x.getImpl(), at(env, "a.cpp", 1));
  KivLocationI::Set(same.getImpl(), at(env, "b.cpp", 2));
  KivLocationI::Set(alsoY.getImpl(), at(env, "c.cpp", 3));
  ZovLaObject* viaProduct = extract(same);
  ZovLaObject* yThroughProduct = extract(alsoY);
  ASSERT_EQ(viaProduct, extract(x));
  ASSERT_EQ(yThroughProduct, extract(y));
  extractor.transferLocations();
  EXPECT_EQ(locationAt(la, viaProduct), "a.cpp:1");
  EXPECT_EQ(locationAt(la, yThroughProduct), "");
}

TEST_F(SourceLocations, PropertyOfAnotherKindIsNoLocation) {
  KivIntVar x(env, 0, 5, "x"), y(env, 0, 5, "y");
  x.getImpl()->setIntProperty(KivLocationI::PropertyName, 12);
  EXPECT_EQ(KivLocationI::Get(x.getImpl()), nullptr);
  EXPECT_THROW(KivLocationI::Set(x.getImpl(), at(env, "a.cpp", 1)), KivNamedPropertySet::BadType);
  // Setting again replaces the location held.
  KivLocationI::Set(y.getImpl(), at(env, "a.cpp", 1));
  KivLocationI* second = at(env, "b.cpp", 2);
  KivLocationI::Set(y.getImpl(), second);
  EXPECT_EQ(KivLocationI::Get(y.getImpl()), second);
  EXPECT_STREQ(second->getFileName(), "b.cpp");
  EXPECT_EQ(second->getLine(), 2);
  EXPECT_STREQ(second->getClassName(), "KivLocationI");
  ZovLaObject* lx = extract(x);
  ZovLaObject* ly = extract(y);
  extractor.transferLocations();
  EXPECT_EQ(locationAt(la, lx), "");
  EXPECT_EQ(locationAt(la, ly), "b.cpp:2");
}

}  // namespace

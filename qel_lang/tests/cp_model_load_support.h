// Constraint-programming models loaded by a model object without solver (the CP engine is not
// attached): the load, and the objects of the generated model of a class, among its members or
// below them.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kiv/extractable_visitor.h"
#include "kiv/model.h"
#include "kivqel/error_handler.h"
#include "kivqel/exception.h"
#include "kivqel/model.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/element_table.h"
#include "kivqel/settings.h"

class CpModelLoadTest : public ::testing::Test {
protected:
  void TearDown() override {
    delete model_;
    delete definition_;
    env_.end();
  }

  KivQelModelDefinitionI* define(const std::string& text) {
    KivEnvI* env = env_.getImpl();
    auto* handler = new (env) KivQelDefaultErrorHandlerI(env, out_);
    auto* source = new (env) KivQelModelSourceI(env, "m.mod");
    source->setStream(new std::istringstream(text));
    auto* settings = new (env) KivQelSettingsI(env, handler);
    definition_ = new (env) KivQelModelDefinitionI(source, settings);
    return definition_;
  }

  // Loads the model text on a model object without solver; answers whether it loaded without
  // errors.
  bool load(const std::string& text) {
    model_ = new (env_.getImpl()) KivQelModelI(env_.getImpl(), define(text));
    try {
      model_->load();
    } catch (const KivException& e) {
      out_ << "raised: " << e.getMessage() << "\n";
      return false;
    }
    return model_->getGeneratedModel() != nullptr && out_.str().empty();
  }

  // The element of the model by name, as an object of the class (null for another class).
  template <class Class>
  Class* element(const char* name) const {
    return dynamic_cast<Class*>(static_cast<KivRtti*>(model_->getElementTable()->get(name).getObject()));
  }

  // The members of the generated model of a given class, in order.
  template <class Class>
  std::vector<Class*> membersOf() const {
    std::vector<Class*> found;
    const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
    for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
      if (node->member != nullptr && node->member->isType(Class::GetTypeInfo()))
        found.push_back(static_cast<Class*>(node->member));
    return found;
  }

  // The one member of that class.
  template <class Class>
  Class* onlyMember() const {
    std::vector<Class*> found = membersOf<Class>();
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? nullptr : found.front();
  }

  // The first object of the class below the members of the generated model, or null.
  KivExtractableI* findBelowMembers(KivTypeToken type) const {
    struct Finder : KivExtractableVisitor {
      KivTypeToken type;
      KivExtractableI* hit = nullptr;
      void visitChild(KivExtractableI*, KivExtractableI* child) override {
        if (child == nullptr || hit != nullptr) return;
        if (child->isType(type)) {
          hit = child;
          found = 1;
        } else {
          descend(child);
        }
      }
      bool isDone() const override { return hit != nullptr; }
    } finder;
    finder.type = type;
    const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
    for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr && finder.hit == nullptr;
         node = node->next)
      if (node->member != nullptr) finder.visitChild(nullptr, node->member);
    return finder.hit;
  }

  // Every object of the class among or below the members of the generated model, in walking order.
  template <class Class>
  std::vector<Class*> membersOrBelow() const {
    struct Collector : KivExtractableVisitor {
      std::vector<Class*> hits;
      void visitChild(KivExtractableI*, KivExtractableI* child) override {
        if (child == nullptr) return;
        if (child->isType(Class::GetTypeInfo())) hits.push_back(static_cast<Class*>(child));
        descend(child);
      }
    } collector;
    const KivExtractableList& members = model_->getGeneratedModel()->getMembers();
    for (const KivExtractableList::Node* node = members.getFirst(); node != nullptr; node = node->next)
      if (node->member != nullptr) collector.visitChild(nullptr, node->member);
    return collector.hits;
  }

  KivEnv env_;
  std::ostringstream out_;
  KivQelModelDefinitionI* definition_ = nullptr;
  KivQelModelI* model_ = nullptr;
};

// A resource-constrained project: each resource's usage is a sum of pulses of the tasks that need
// it, bounded by its capacity in a forall; a stock consumed at the tasks' starts stays nonnegative.
inline const char* const CpProjectModel =
    "using CP;\n"
    "range Tasks = 1..4;\nrange Res = 1..2;\n"
    "int Capacity[Res] = [3, 2];\n"
    "int Dur[Tasks] = [2, 3, 1, 4];\n"
    "int Demand[Tasks][Res] = [[1, 0], [2, 1], [1, 2], [0, 1]];\n"
    "dvar interval itvs[t in Tasks] size Dur[t];\n"
    "cumulFunction usage[r in Res] = sum(t in Tasks : Demand[t][r] > 0) pulse(itvs[t], Demand[t][r]);\n"
    "cumulFunction stock = step(0, 5) - sum(t in Tasks) stepAtStart(itvs[t], 1);\n"
    "minimize max(t in Tasks) endOf(itvs[t]);\n"
    "subject to {\n"
    "  forall(r in Res) usage[r] <= Capacity[r];\n"
    "  stock >= 0;\n"
    "}\n";

// A CP solver whose extraction goes straight to its La extractor, building into a La model of its
// own, and the text form of La objects the extraction tests compare with.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "kiv/modelling.h"
#include "zovp/extraction/la_extractor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"
#include "zovp/la/la_terms.h"
#include "zovp/solver/solver.h"

class ExtractingSolver : public KivCPI {
public:
  explicit ExtractingSolver(KivEnvI* env) : KivCPI(env, nullptr, 0, nullptr), model(getMessageManager(), this) {
    getLaExtractor()->setModel(&model);
  }
  bool extractImpl(KivExtractableI* extractable, void*& link) override {
    link = getLaExtractor()->extract(extractable);
    return true;
  }
  // Model changes (such as the end of modelling objects) are accepted and ignored.
  bool changeImpl(KivChange*, void*&, KivExtractableI*) override { return true; }
  ZovLaModel model;
};

// Variables by name (or "v" and the index), constants by value, arrays of numbers as [values],
// anything else as OpName(arguments).
inline std::string shapeOf(const ZovLaObject* object) {
  const ZovLaModel* model = object->getModel();
  const int op = object->getOpCode();
  if (op == ZovLaOp_IntVar || op == ZovLaOp_FloatVar) {
    const char* name = model->getName(*object);
    return name ? name : "v" + std::to_string(object->getIndex());
  }
  auto number = [](double v) {
    std::string text = std::to_string(v);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') text.pop_back();
    return text;
  };
  if (op == ZovLaOp_Constant) return number(static_cast<const ZovLaConstant*>(object)->getValue());
  if (op == ZovLaOp_IntArray || op == ZovLaOp_FloatArray) {
    std::string text = "[";
    for (std::int64_t i = 0; i < ZovLaElementCount(object); ++i)
      text += (i ? " " : "") + number(ZovLaNumberAt(object, i));
    return text + "]";
  }
  std::string text = std::string(ZovLaOpCodeName(op)) + "(";
  for (std::int64_t i = 0; i < object->getArgumentCount(); ++i)
    text += (i ? ", " : "") + shapeOf(object->getArgument(i));
  return text + ")";
}

// n-queens over the variables q (one per column, each in 0..n-1): three all-different constraints,
// over q, q[i] + i and q[i] - i.
inline KivModel queensModel(const KivEnv& env, const KivIntVarArray& q) {
  KivModel model(env);
  KivIntExprArray up(env, 0);
  KivIntExprArray down(env, 0);
  for (KivInt i = 0; i < q.getSize(); ++i) {
    up.add(q[i] + i);
    down.add(q[i] - i);
  }
  model.add(KivAllDiff(env, q));
  model.add(KivAllDiff(env, up));
  model.add(KivAllDiff(env, down));
  return model;
}

struct ExtractionTest : ::testing::Test {
  KivEnv env;
  ExtractingSolver* cp = new ExtractingSolver(env.getImpl());
  ZovLaModel& la = cp->model;
  KivLaExtractorI& extractor = *cp->getLaExtractor();

  ~ExtractionTest() override {
    delete cp;
    env.end();
  }
  // The La object of a modelling object, extracted on first use.
  ZovLaObject* extract(KivExtractableI* e) {
    cp->extractOne(e);
    return static_cast<ZovLaObject*>(cp->getExtracted(e));
  }
  ZovLaObject* extract(const KivExtractable& e) { return extract(e.getImpl()); }
  // n integer variables in [min, max] named prefix0, prefix1, ...
  KivIntVarArray vars(KivInt n, KivInt min, KivInt max, const char* prefix) {
    KivIntVarArray array(env, 0);
    for (KivInt i = 0; i < n; ++i) array.add(KivIntVar(env, min, max, (prefix + std::to_string(i)).c_str()));
    return array;
  }
  KivIntArray values(std::initializer_list<KivInt> list) {
    KivIntArray array(env, 0);
    for (KivInt v : list) array.add(v);
    return array;
  }
  std::string shape(const KivExtractable& e) { return shapeOf(extract(e)); }
  // The objects the La model holds as its members, in index order, as shapes.
  std::vector<std::string> members() {
    std::vector<std::string> list;
    for (ZovLaModel::AddedObjectIterator it(la); it.ok(); ++it) list.push_back(shapeOf(*it));
    return list;
  }
};

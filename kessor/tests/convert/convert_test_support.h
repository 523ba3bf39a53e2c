// A CP solver object with a La model on it, the converter of the solver, and the reads that the
// conversion tests make of the manager: the constraints waiting in edit mode, and the solutions
// of the La model's variables enumerated by the generate goal.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "zovp/convert/converter.h"
#include "zovp/kessor.h"
#include "zovp/la/la_call.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_containers.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/la/la_search.h"

struct ConvertHarness {
  KivEnv env;
  KivCP cp{env};
  KivCPI* solver = cp.getImpl();
  std::unique_ptr<ZovLaModel> model = std::make_unique<ZovLaModel>(solver->getMessageManager(), solver);
  ZovLaCPConverter& converter = *solver->getConverter();

  ConvertHarness() = default;
  ConvertHarness(const ConvertHarness&) = delete;
  ConvertHarness& operator=(const ConvertHarness&) = delete;
  ~ConvertHarness() {
    model.reset();
    cp.end();
    env.end();
  }

  ZovManagerI* manager() const { return solver->getManager(); }
  ZovLaModel* la() const { return model.get(); }
  bool convert() {
    converter.reset();
    return converter.convert(*model);
  }
  ZovLaCPConverter::Conversion* conversion(const ZovLaObject* object) const { return converter.getConversion(object); }
  template <class T = void>
  T* engine(const ZovLaObject* object) const {
    return static_cast<T*>(converter.getConversion(object)->getPointer());
  }
  // The constraints the manager holds while in edit mode, in its priority lists.
  std::vector<ZovKSRConstraintI*> pending() const {
    std::vector<ZovKSRConstraintI*> out;
    for (int p = 0; p < 5; ++p)
      for (ZovKSRConstraintI* c = manager()->getFirstPending(p); c; c = c->getNextPending()) out.push_back(c);
    return out;
  }
  // Every assignment of the variables' engine variables that the generate goal finds; empty when
  // the first propagation fails.
  std::set<std::vector<std::int64_t>> solutions(const std::vector<ZovLaIntVar*>& vars) {
    ZovManagerI* m = manager();
    std::vector<ZovKSRIntVarI*> engineVars;
    std::set<std::vector<std::int64_t>> found;
    for (ZovLaIntVar* v : vars) {
      if (!converter.isConverted(v)) {
        // A conversion that fails stops before the rest of the model: the false constraint it added
        // must then fail the first propagation.
        try {
          m->leaveEditMode();
        } catch (const ZovKSRFailException&) {
          return found;
        }
        ADD_FAILURE() << "x" << v->getIndex() << " has no conversion and the manager does not fail";
        return found;
      }
      engineVars.push_back(converter.getIntVar(v));
    }
    try {
      m->leaveEditMode();
    } catch (const ZovKSRFailException&) {
      return found;
    }
    ZovKSRSearchI* s = m->startNewSearch(
        ZovKSRGenerate(ZovMakeIntVarArray(m, static_cast<std::int64_t>(engineVars.size()), engineVars.data())));
    while (s->next()) {
      std::vector<std::int64_t> values;
      for (ZovKSRIntVarI* v : engineVars) values.push_back(v->getValue());
      found.insert(values);
    }
    s->end();
    return found;
  }
};

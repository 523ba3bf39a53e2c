// Test support of the presolve passes: a solver and a La model, one pass run in place, and a
// text form of La objects to compare with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "zovp/convert/converter.h"
#include "zovp/kessor.h"
#include "zovp/la/la_classes.h"
#include "zovp/la/la_constraints.h"
#include "zovp/la/la_expressions.h"
#include "zovp/la/la_model.h"
#include "zovp/presolve/passes.h"
#include "zovp/search/search_goals.h"
#include "zovp/solver/solver.h"

// Counts what it lends so that a test sees everything given back.
class CountingAllocator : public ZovAllocator {
public:
  void* allocate(std::uint64_t bytes) override {
    live += static_cast<std::int64_t>(bytes);
    return ::operator new(bytes);
  }
  void free(void* block, std::uint64_t bytes) override {
    live -= static_cast<std::int64_t>(bytes);
    ::operator delete(block);
  }
  std::int64_t live = 0;
};

// A solver, the statistics record and a La model, with makers and the text of the model.
struct PresolveWorld {
  KivEnv env;
  KivCP cp{env};
  KivCPI* solver = cp.getImpl();
  ZovLaPresolveStatistics stats;
  std::unique_ptr<ZovLaModel> model = std::make_unique<ZovLaModel>(solver->getMessageManager(), solver);
  ZovLaModel& m = *model;

  PresolveWorld() = default;
  PresolveWorld(const PresolveWorld&) = delete;
  PresolveWorld& operator=(const PresolveWorld&) = delete;
  ~PresolveWorld() {
    model.reset();
    env.end();
  }

  ZovLaIntVar* var(const char* name, std::int64_t lo, std::int64_t hi) { return m.addIntVar(lo, hi, 0, nullptr, name); }
  ZovLaIntVar* var(const char* name, std::vector<std::int64_t> values) {
    return m.addIntVar(values.front(), values.back(), static_cast<std::int64_t>(values.size()), values.data(), name);
  }
  // A variable that is neither added nor kept.
  ZovLaIntVar* freeVar(const char* name, std::int64_t lo, std::int64_t hi) {
    return ZovLaIntVar::make(&m, lo, hi, 0, nullptr, name);
  }
  ZovLaConstant* c(double v) { return ZovLaConstant::make(&m, v); }
  ZovLaObject* array(std::vector<ZovLaObject*> objects) {
    return m.makeArray(static_cast<std::int64_t>(objects.size()), objects.data());
  }
  ZovLaObject* ints(std::vector<std::int64_t> values) {
    return ZovLaIntArray::make(&m, static_cast<std::int64_t>(values.size()), values.data());
  }
  ZovLaObject* tuples(std::vector<std::vector<std::int64_t>> rows) {
    std::vector<ZovLaObject*> arrays;
    for (auto& r : rows) arrays.push_back(ints(r));
    return ZovLaTupleSet::make(&m, static_cast<std::int64_t>(arrays.size()), arrays.data());
  }
  template <class T>
  T* add(T* object) {
    m.addObject(object);
    return object;
  }

  // Runs one pass of T in place, then collects garbage as the presolver does (unless the objects
  // the collection would take are still to be looked at).
  template <class T>
  void run(bool collect = true) {
    ZovLaModelPresolver presolver(solver, &stats);
    ZovLaTransformerFactory<T> factory(&presolver);
    ZovLaModelTransformer* pass = factory.create();
    pass->setModel(&m);
    pass->transform(m);
    pass->setModel(nullptr);
    if (collect) m.collectGarbage();
    factory.destroy(pass);
  }

  // Text of an object: a name, a constant's value, or the op code's name and the operands.
  std::string describe(const ZovLaObject* o) const {
    std::ostringstream os;
    write(os, o);
    return os.str();
  }
  void write(std::ostream& os, const ZovLaObject* o) const {
    if (const char* name = o->getModel()->getName(*o)) {
      os << name;
      return;
    }
    switch (o->getOpCode()) {
      case ZovLaOp_Constant:
        os << static_cast<const ZovLaConstant*>(o)->getValue();
        return;
      case ZovLaOp_IntArray: {
        const auto* a = static_cast<const ZovLaIntArray*>(o);
        os << "[";
        for (std::int64_t i = 0; i < a->getCount(); ++i) os << (i ? " " : "") << a->getValue(i);
        os << "]";
        return;
      }
      case ZovLaOp_FloatArray: {
        const auto* a = static_cast<const ZovLaFloatArray*>(o);
        os << "f[";
        for (std::int64_t i = 0; i < a->getCount(); ++i) os << (i ? " " : "") << a->getValue(i);
        os << "]";
        return;
      }
      case ZovLaOp_IntVar: {
        const auto* v = static_cast<const ZovLaIntVar*>(o);
        os << "var" << domain(v);
        return;
      }
      case ZovLaOp_Range:
      case ZovLaOp_NotRange: {
        const auto* r = static_cast<const ZovLaRangeBase*>(o);
        os << ZovLaFunctionCodeNames[o->getOpCode()] << "(";
        write(os, o->getArgument(0));
        os << ", " << r->getLower() << ", " << r->getUpper() << ")";
        return;
      }
      case ZovLaOp_EqualOrEscape:
        os << "EqualOrEscape(";
        write(os, o->getArgument(0));
        os << ", ";
        write(os, o->getArgument(1));
        os << ", " << o->getPlainInt(0) << ")";
        return;
      default:
        break;
    }
    os << (o->getOpCode() == ZovLaOp_ObjectArray ? "" : ZovLaFunctionCodeNames[o->getOpCode()]) << "(";
    for (std::int64_t i = 0; i < o->getArgumentCount(); ++i) {
      if (i) os << ", ";
      write(os, o->getArgument(i));
    }
    os << ")";
  }
  // "{1 4}" for a value list, "[0..5]" for a range.
  static std::string domain(const ZovLaIntVar* v) {
    std::ostringstream os;
    if (v->getValues()) {
      os << "{";
      for (std::int64_t i = 0; i < v->getValueCount(); ++i) os << (i ? " " : "") << v->getValues()[i];
      os << "}";
    } else {
      os << "[" << v->getMin() << ".." << v->getMax() << "]";
    }
    return os.str();
  }
  // The added objects that are not variables, in index order.
  std::vector<std::string> constraints() const { return constraintsOf(m); }
  std::vector<std::string> constraintsOf(ZovLaModel& model) const {
    std::vector<std::string> out;
    for (ZovLaModel::AddedObjectIterator it(model); it.ok(); ++it)
      if ((*it)->getOpCode() != ZovLaOp_IntVar && (*it)->getOpCode() != ZovLaOp_FloatVar) out.push_back(describe(*it));
    return out;
  }
};

struct PresolveFixture : ::testing::Test, PresolveWorld {};

// The solutions of a model as the engine finds them: the model converted by the converter of a new
// solver object and its converted integer variables enumerated by the generate goal (first unbound
// variable, smallest value), each written as "name=value ..." over the given names; with the
// search's branches.
struct EngineEnumeration {
  std::set<std::string> found;
  std::int64_t branches = 0;
};
inline EngineEnumeration enumerateWithEngine(KivEnv& env, ZovLaModel& model, const std::vector<std::string>& shared) {
  EngineEnumeration result;
  KivCP cp(env);
  {
    KivCPI* solver = cp.getImpl();
    ZovLaCPConverter& converter = *solver->getConverter();
    converter.reset();
    std::vector<std::string> names;
    std::vector<ZovKSRIntVarI*> engineVars;
    bool converted = converter.convert(model);
    for (ZovLaModel::ObjectIterator it(model, ZovLaOp_IntVar); converted && it.ok(); ++it) {
      if (!converter.isConverted(*it)) continue;
      const char* name = model.getName(**it);
      names.push_back(name ? name : "");
      engineVars.push_back(converter.getIntVar(*it));
    }
    ZovManagerI* m = solver->getManager();
    try {
      if (converted) m->leaveEditMode();
    } catch (const ZovKSRFailException&) {
      converted = false;
    }
    if (converted) {
      std::int64_t before = m->getNumberOfBranches();
      ZovKSRSearchI* search = m->startNewSearch(
          ZovKSRGenerate(ZovMakeIntVarArray(m, static_cast<std::int64_t>(engineVars.size()), engineVars.data())));
      while (search->next()) {
        std::string key;
        for (const std::string& name : shared)
          for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) key += name + "=" + std::to_string(engineVars[i]->getValue()) + " ";
        result.found.insert(key);
      }
      result.branches = m->getNumberOfBranches() - before;
      search->end();
    }
  }
  cp.end();
  return result;
}

#include "kivqel/model_writer.h"

#include <cmath>
#include <ostream>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expander.h"
#include "kiv/extractable_visitor.h"
#include "kiv/forall.h"
#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/objective.h"
#include "kiv/scope_guard.h"
#include "kiv/variables.h"
#include "kivqel/printer.h"
#include "kivqel/private/expander.h"
#include "kivqel/stream_locale.h"

namespace {

// Collects the decision variables below the model's members, each once, in the order met; every
// shared sub-expression is walked once.
class VariableCollector : public KivExtractableVisitor {
public:
  void walk(KivExtractableI* object) { visitChild(nullptr, object); }

  void visitChild(KivExtractableI*, KivExtractableI* child) override {
    if (child == nullptr || !seen_.insert(child).second) return;
    if (child->isDecisionVar() && child->isType(KivNumVarI::GetTypeInfo())) {
      auto* var = static_cast<KivNumVarI*>(child);
      numbers_.emplace(var, static_cast<KivInt>(vars_.size()) + 1);
      vars_.push_back(var);
      return;
    }
    descend(child);
  }

  const std::vector<KivNumVarI*>& vars() const { return vars_; }
  const std::unordered_map<const KivNumVarI*, KivInt>& numbers() const { return numbers_; }

private:
  std::unordered_set<KivExtractableI*> seen_;
  std::vector<KivNumVarI*> vars_;
  std::unordered_map<const KivNumVarI*, KivInt> numbers_;
};

// The printer of the written model: variables by their number, fixed ones by their value.
class WriterPrinter : public KivQelPrinterI {
public:
  WriterPrinter(KivEnvI* env, const std::unordered_map<const KivNumVarI*, KivInt>& numbers)
      : KivQelPrinterI(env), numbers_(numbers) {
    registerPrinter(KivNumVarI::GetTypeIndex(), &printVar);
    setLabelConstraints(0);
    setByName(0);
  }

private:
  static void printVar(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
    const auto* var = static_cast<const KivNumVarI*>(object);
    const auto& numbers = static_cast<WriterPrinter*>(printer)->numbers_;
    const auto it = numbers.find(var);
    if (var->getLB() == var->getUB() || it == numbers.end()) {
      printer->printNumber(var->getLB());
    } else {
      printer->out() << 'v' << it->second;
    }
  }

  const std::unordered_map<const KivNumVarI*, KivInt>& numbers_;
};

// The members of the model and of the models inside it, in order, without recursion.
template <class Visit>
void forEachMember(const KivModelI* model, Visit visit) {
  std::vector<const KivExtractableList::Node*> stack{model->getMembers().getFirst()};
  while (!stack.empty()) {
    const KivExtractableList::Node* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    stack.push_back(node->next);
    KivExtractableI* member = node->member;
    if (member == nullptr) continue;
    if (member->isModel()) {
      stack.push_back(static_cast<const KivModelI*>(member)->getMembers().getFirst());
    } else {
      visit(member);
    }
  }
}

// The members of the model expanded by the environment's expander, one member at a time: foralls
// into their instances (nested foralls in turn), aggregates and sub-map items into what they stand
// for. Each expansion ends once visited, so that no more than one member's expansion is held.
template <class Visit>
void forEachExpanded(const KivModelI* model, Visit visit) {
  KivEnvI* env = model->getEnv();
  auto* expander = dynamic_cast<KivAdvExpanderI*>(env->getExpander());
  if (expander == nullptr) throw KivWrongUsage("the environment has no expander of the language runtime");
  // Every level of foralls and aggregates is expanded.
  const KivInt foralls = expander->forallBudget;
  const KivInt aggregates = expander->aggregateBudget;
  KivAtScopeExit restore([&] {
    expander->forallBudget = foralls;
    expander->aggregateBudget = aggregates;
  });
  expander->forallBudget = KivIntMax;
  expander->aggregateBudget = KivIntMax;
  forEachMember(model, [&](KivExtractableI* member) {
    if (member->isDecisionVar()) return;
    std::vector<KivExtractableI*> pending{member};
    while (!pending.empty()) {
      KivExtractableI* next = pending.back();
      pending.pop_back();
      KivModel expansion{KivEnv(env)};
      KivAtScopeExit end([&expansion] { expansion.end(); });
      expander->expand(expansion.getImpl(), next, nullptr, nullptr);
      std::vector<KivExtractableI*> produced;
      forEachMember(expansion.getImpl(), [&](KivExtractableI* item) { produced.push_back(item); });
      for (auto it = produced.rbegin(); it != produced.rend(); ++it) {
        if ((*it)->isType(KivForAllI::GetTypeInfo()) && *it != next) {
          pending.push_back(*it);
        }
      }
      for (KivExtractableI* item : produced) {
        if (!item->isType(KivForAllI::GetTypeInfo()) || item == next) visit(item);
      }
    }
  });
}

void writeBound(std::ostream& os, KivNum bound) {
  if (std::isinf(bound)) {
    os << (bound < 0 ? "-infinity" : "infinity");
  } else {
    KivQelPrintNum(os, bound, 17);
  }
}

void writeDeclaration(std::ostream& os, KivInt number, const KivNumVarI* var) {
  const KivNum lb = var->getLB();
  const KivNum ub = var->getUB();
  const bool integer = var->getType() != 2;
  if (var->getType() == 3 && lb == 0.0 && ub == 1.0) {
    os << "dvar boolean v" << number << ";\n";
    return;
  }
  os << (integer ? "dvar int v" : "dvar float v") << number << " in ";
  writeBound(os, lb);
  os << "..";
  writeBound(os, ub);
  os << ";\n";
}

}  // namespace

void KivQelWriteModel(std::ostream& os, const KivModelI* model) {
  KivQelStreamLocale guard(os, "C");
  VariableCollector collector;
  forEachExpanded(model, [&](KivExtractableI* member) {
    if (member->isType(KivObjectiveI::GetTypeInfo())) {
      const auto* objective = static_cast<const KivObjectiveI*>(member);
      if (objective->getCriteria() != nullptr && objective->getNumberOfCriteria() != 1) {
        throw KivWrongUsage("an objective with several criteria cannot be written as a model");
      }
    }
    collector.walk(member);
  });
  for (std::size_t i = 0; i < collector.vars().size(); ++i) {
    writeDeclaration(os, static_cast<KivInt>(i) + 1, collector.vars()[i]);
  }
  WriterPrinter printer(model->getEnv(), collector.numbers());
  forEachExpanded(model, [&](KivExtractableI* member) {
    if (!member->isType(KivObjectiveI::GetTypeInfo())) return;
    const auto* objective = static_cast<const KivObjectiveI*>(member);
    os << (objective->getSense() == 1 ? "minimize " : "maximize ");
    printer.print(os, objective->getCriteria() != nullptr ? objective->getCriterion(0)
                                                          : static_cast<KivNumExprI*>(objective->getExpr()));
    os << ";\n";
  });
  os << "subject to {\n";
  forEachExpanded(model, [&](KivExtractableI* member) {
    if (member->isType(KivObjectiveI::GetTypeInfo()) || member->isDecisionVar()) return;
    os << "  ";
    printer.print(os, member);
    os << ";\n";
  });
  os << "}\n";
}

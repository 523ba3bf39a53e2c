#include "kivqel/model_writer.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expander.h"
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

// The printer of the written model: variables by their number, given in the order the printer
// first meets them; fixed ones by their value.
class WriterPrinter : public KivQelPrinterI {
public:
  explicit WriterPrinter(KivEnvI* env) : KivQelPrinterI(env) {
    registerPrinter(KivNumVarI::GetTypeIndex(), &printVar);
    setLabelConstraints(0);
    setByName(0);
    setTermLimit(KivIntMax);
  }

  // The numbered variables: variable i + 1 at position i.
  const std::vector<const KivNumVarI*>& vars() const { return vars_; }

private:
  static void printVar(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
    const auto* var = static_cast<const KivNumVarI*>(object);
    if (var->getLB() == var->getUB()) {
      printer->printNumber(var->getLB());
      return;
    }
    auto* self = static_cast<WriterPrinter*>(printer);
    const auto [it, added] = self->numbers_.try_emplace(var, static_cast<KivInt>(self->vars_.size()) + 1);
    if (added) self->vars_.push_back(var);
    printer->out() << 'v' << it->second;
  }

  std::unordered_map<const KivNumVarI*, KivInt> numbers_;
  std::vector<const KivNumVarI*> vars_;
};

// Text written aside into a file of its own (removed from its folder at once), so that the
// declarations it needs can be written before it without holding it in memory.
class AsideText {
public:
  AsideText() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiv_written_model_XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw KivWrongUsage("the model writer cannot make a temporary file");
    ::close(fd);
    stream_.open(name.data(), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
    std::remove(name.data());
    if (!stream_) throw KivWrongUsage("the model writer cannot open its temporary file");
  }

  std::ostream& out() { return stream_; }

  // Appends the text to the stream.
  void copyTo(std::ostream& os) {
    stream_.flush();
    if (!stream_) throw KivWrongUsage("the model writer cannot write its temporary file");
    stream_.seekg(0);
    if (stream_.peek() != std::char_traits<char>::eof()) os << stream_.rdbuf();
  }

private:
  std::fstream stream_;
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
// for. Each expansion's model ends once visited; the objects the copies made stay in the
// environment until it ends.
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
  // One expansion of the model: the objectives and the constraints are written aside while the
  // variables they use are numbered, then the declarations, the objectives and the constraints.
  AsideText objectives;
  AsideText constraints;
  KivQelStreamLocale objectivesGuard(objectives.out(), "C");
  KivQelStreamLocale constraintsGuard(constraints.out(), "C");
  WriterPrinter printer(model->getEnv());
  forEachExpanded(model, [&](KivExtractableI* member) {
    if (member->isDecisionVar()) return;
    if (!member->isType(KivObjectiveI::GetTypeInfo())) {
      constraints.out() << "  ";
      printer.print(constraints.out(), member);
      constraints.out() << ";\n";
      return;
    }
    const auto* objective = static_cast<const KivObjectiveI*>(member);
    if (objective->getCriteria() != nullptr && objective->getNumberOfCriteria() != 1)
      throw KivWrongUsage("an objective with several criteria cannot be written as a model");
    objectives.out() << (objective->getSense() == 1 ? "minimize " : "maximize ");
    printer.print(objectives.out(), objective->getCriteria() != nullptr
                                        ? objective->getCriterion(0)
                                        : static_cast<KivNumExprI*>(objective->getExpr()));
    objectives.out() << ";\n";
  });
  for (std::size_t i = 0; i < printer.vars().size(); ++i)
    writeDeclaration(os, static_cast<KivInt>(i) + 1, printer.vars()[i]);
  objectives.copyTo(os);
  os << "subject to {\n";
  constraints.copyTo(os);
  os << "}\n";
}

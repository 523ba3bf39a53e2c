#include "kivqel/model_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kiv/all_diff.h"
#include "kiv/array_functions.h"
#include "kiv/collection_operators.h"
#include "kiv/env.h"
#include "kiv/exception.h"
#include "kiv/expander.h"
#include "kiv/forall.h"
#include "kiv/linear_expr.h"
#include "kiv/model.h"
#include "kiv/model_evaluator.h"
#include "kiv/objective.h"
#include "kiv/quad_expr.h"
#include "kiv/range_constraint.h"
#include "kiv/scope_guard.h"
#include "kiv/tuple_set_expr.h"
#include "kiv/variables.h"
#include "kivqel/eval/model_evaluator.h"
#include "kivqel/printer.h"
#include "kivqel/private/expander.h"
#include "kivqel/stream_locale.h"
#include "scheduling_printer.h"

namespace {

// The printer of the written model: variables by their number, given in the order the printer
// first meets them; fixed ones by their value. Where the display's text is not the language's, the
// written model has the language's: memberships say "in", and a range open at both ends stays a
// constraint.
class WriterPrinter : public KivQelPrinterI {
public:
  explicit WriterPrinter(KivEnvI* env) : KivQelPrinterI(env) {
    displayRange_ = getPrinter(KivRangeI::GetTypeIndex());
    const std::pair<KivInt, Routine> own[] = {
        {KivNumVarI::GetTypeIndex(), &printVar},
        {KivRangeI::GetTypeIndex(), &printRange},
        {KivIntCollectionExprMemberI::GetTypeIndex(), &printMembership<KivIntCollectionExprMemberI>},
        {KivNumCollectionExprMemberI::GetTypeIndex(), &printMembership<KivNumCollectionExprMemberI>},
        {KivSymbolCollectionExprMemberI::GetTypeIndex(), &printMembership<KivSymbolCollectionExprMemberI>},
        {KivTupleSetExprMemberI::GetTypeIndex(), &printMembership<KivTupleSetExprMemberI>},
        {KivIntQuadExprI::GetTypeIndex(), &printQuadratic<KivIntQuadExprI>},
        {KivNumQuadExprI::GetTypeIndex(), &printQuadratic<KivNumQuadExprI>},
    };
    for (const auto& [type, routine] : own) registerPrinter(type, routine);
    // The written model declares numeric variables only: intervals, sequences and the functions
    // and constraints over them have no declaration it could write.
    for (KivInt type : KivQelSchedulingTypeIndexes()) registerPrinter(type, &refuseScheduling);
    // The displays of an element of an array of expressions, and of all-different and minimum
    // distance over their elements as operands (the language takes an array, which the written
    // model has not), are no text of the language.
    for (KivInt type :
         {KivNumExprArrayElementI::GetTypeIndex(), KivAllDiffI::GetTypeIndex(), KivAllMinDistanceI::GetTypeIndex()})
      registerPrinter(type, &refuseDisplayOnly);
    setLabelConstraints(0);
    setByName(0);
    setTermLimit(KivIntMax);
    // The written model has the model's numbers to the last bit.
    setExactNumbers(1);
  }

  // The numbered variables: variable i + 1 at position i.
  const std::vector<const KivNumVarI*>& vars() const { return vars_; }

  // A class without a routine of its own is displayed as a comment, which would drop it from the
  // written model without a word: it is refused.
  void printUnregistered(const KivRttiEnvObjectI* object) override { refuseDisplayOnly(this, object); }

private:
  [[noreturn]] static void refuseDisplayOnly(KivQelPrinterI*, const KivRttiEnvObjectI* object) {
    const std::string message =
        std::string("a model with an object of class ") + object->getClassName() + " cannot be written as a model";
    throw KivWrongUsage(message.c_str(), 1);
  }
  [[noreturn]] static void refuseScheduling(KivQelPrinterI*, const KivRttiEnvObjectI*) {
    throw KivWrongUsage("a scheduling model cannot be written as a model");
  }
  static void printVar(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
    const auto* var = static_cast<const KivNumVarI*>(object);
    if (var->getLB() == var->getUB()) {
      printer->printNumber(var->getLB());
      return;
    }
    auto* self = static_cast<WriterPrinter*>(printer);
    const auto id = static_cast<std::size_t>(var->getId());
    if (id >= self->numbers_.size()) self->numbers_.resize(std::max(id + 1, 2 * self->numbers_.size()), 0);
    std::uint32_t& number = self->numbers_[id];
    if (number == 0) {
      self->vars_.push_back(var);
      number = static_cast<std::uint32_t>(self->vars_.size());
    }
    printer->out() << 'v' << number;
  }

  // The display writes a range with two infinite bounds as its expression alone, which is no
  // constraint; written, it keeps its lower bound. Other ranges as the display writes them.
  static void printRange(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
    const auto* range = static_cast<const KivRangeI*>(object);
    const KivNum lb = range->getLB();
    const KivNum ub = range->getUB();
    if (!(std::isinf(lb) && lb < 0 && std::isinf(ub) && ub > 0)) {
      static_cast<WriterPrinter*>(printer)->displayRange_(printer, object);
      return;
    }
    const std::int32_t saved = printer->openOperator(LessOrEqual);
    printer->printNumber(lb);
    printer->out() << " <= ";
    printer->dispatch(range->getExpr());
    printer->closeOperator(saved);
  }

  // The element, " in ", the collection, with the parentheses of the display's membership.
  template <class Member>
  static void printMembership(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
    const auto* member = static_cast<const Member*>(object);
    const std::int32_t saved = printer->openOperator(IsIn);
    printer->dispatch(member->getLeft());
    printer->out() << " in ";
    printer->dispatch(member->getRight());
    printer->closeOperator(saved);
  }

  // The display writes a quadratic sum's terms (coefficient*first*second) without parentheses
  // around the sum, which read inside a product or a quotient would be another expression;
  // written, the sum takes the parentheses of a sum, a single term those of a product, a
  // coefficient of 1 is left out (as the reading reads a product of two variables) and no term is
  // 0.
  template <class Quad>
  static void printQuadratic(KivQelPrinterI* printer, const KivRttiEnvObjectI* object) {
    const KivQuadTermCell* cell = static_cast<const Quad*>(object)->getCells().getFirst();
    if (cell == nullptr) {
      printer->printNumber(0.0);
      return;
    }
    const std::int32_t saved = printer->openOperator(cell->next != nullptr ? Plus : Times);
    for (bool first = true; cell != nullptr; cell = cell->next, first = false) {
      if (!first) printer->out() << '+';
      if (cell->coefficient != 1.0) {
        printer->printNumber(cell->coefficient);
        printer->out() << '*';
      }
      printer->dispatch(cell->first);
      printer->out() << '*';
      printer->dispatch(cell->second);
    }
    printer->closeOperator(saved);
  }

  // Operator ids of the printer's table.
  static constexpr std::int32_t Times = 2;
  static constexpr std::int32_t Plus = 14;
  static constexpr std::int32_t IsIn = 19;
  static constexpr std::int32_t LessOrEqual = 23;

  Routine displayRange_ = nullptr;
  // The number of each variable by its identity (0: not met yet), 4 bytes an identity.
  std::vector<std::uint32_t> numbers_;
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

// Receives the expansion of one member: every object that is not a forall goes to the visit while
// its copy lives (the expander ends the copy right after); the foralls among the instances of
// nested foralls are kept, with the copies holding them, for an expansion of their own.
template <class Visit>
class WriterSink : public KivExpansionSink {
public:
  WriterSink(KivAdvExpanderI* expander, Visit& visit) : expander_(expander), visit_(visit) {}

  // Expands the member and the nested foralls it gives, in order, one forall at a time; each
  // kept copy ends once its foralls are expanded. On a failure the kept copies stay with the
  // environment.
  void expand(KivExtractableI* member) {
    run(member);
    while (!pending_.empty()) {
      const Pending next = pending_.back();
      pending_.pop_back();
      run(next.forall);
      if (--owners_[next.owner].remaining == 0) expander_->endCopy(owners_[next.owner].copy);
    }
    owners_.clear();
  }

  bool receive(KivExtractableI* object) override {
    if (object == current_ || !object->isType(KivForAllI::GetTypeInfo())) {
      visit_(object);
      return false;
    }
    received_.push_back(object);
    return true;
  }

  void keep(KivExtractableI* copy) override {
    owners_.push_back({copy, received_.size()});
    for (KivExtractableI* forall : received_) batch_.push_back({forall, owners_.size() - 1});
    received_.clear();
  }

private:
  struct Owner {
    KivExtractableI* copy;
    std::size_t remaining;
  };
  struct Pending {
    KivExtractableI* forall;
    std::size_t owner;
  };
  // One expansion; the foralls it kept are expanded next, first to last, before those pending
  // already.
  void run(KivExtractableI* object) {
    current_ = object;
    expander_->expandEach(object, *this);
    pending_.insert(pending_.end(), batch_.rbegin(), batch_.rend());
    batch_.clear();
  }

  KivAdvExpanderI* expander_;
  Visit& visit_;
  KivExtractableI* current_ = nullptr;
  // The foralls of the instance being received, then of the running expansion.
  std::vector<KivExtractableI*> received_;
  std::vector<Pending> batch_;
  // The foralls waiting for their expansion, the next one last.
  std::vector<Pending> pending_;
  std::vector<Owner> owners_;
};

// The members of the model expanded by the environment's expander, one object at a time: foralls
// into their instances (nested foralls in turn), aggregates and sub-map items into what they stand
// for. Each copy ends once visited, so that nothing of the expansion outlives its visit but the
// copies holding nested foralls not yet expanded.
template <class Visit>
void forEachExpanded(const KivModelI* model, Visit visit) {
  KivEnvI* env = model->getEnv();
  // A model built through the modelling API is written by the language runtime's expander too: an
  // environment that still has the modelling layer's default expander or model evaluator gets the
  // language runtime's (one that has others of its own keeps them).
  const KivExpanderFactory defaultExpander = &KivMakeDefaultExpander;
  const KivEvaluatorFactory defaultEvaluator = &KivMakeModelEvaluator;
  if (env->getExpanderFactory() == nullptr || env->getExpanderFactory() == defaultExpander) KivQelInstallExpander(env);
  if (env->getEvaluatorFactory() == nullptr || env->getEvaluatorFactory() == defaultEvaluator)
    KivQelInstallModelEvaluator(env);
  auto* expander = dynamic_cast<KivAdvExpanderI*>(env->getExpander());
  if (expander == nullptr) throw KivWrongUsage("the environment has no expander of the language runtime");
  // Every level of foralls and aggregates is expanded; a quotient by 0 and an element outside its
  // array stay as they are (what holds them has no value, as in the engine).
  KivExpanderSaved<KivInt> foralls(expander->forallBudget);
  KivExpanderSaved<KivInt> aggregates(expander->aggregateBudget);
  expander->forallBudget = KivIntMax;
  expander->aggregateBudget = KivIntMax;
  KivExpanderSaved<bool> valueless(expander->keepValueless);
  expander->keepValueless = true;
  WriterSink<Visit> sink(expander, visit);
  forEachMember(model, [&](KivExtractableI* member) {
    if (!member->isDecisionVar()) sink.expand(member);
  });
}

void writeBound(std::ostream& os, KivNum bound) {
  if (std::isinf(bound)) {
    os << (bound < 0 ? "-infinity" : "infinity");
  } else {
    KivQelPrintExactNum(os, bound);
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

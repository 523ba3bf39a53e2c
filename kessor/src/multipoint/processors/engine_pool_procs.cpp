/*
 * Runs pool processors as search goals that pull solutions on demand. Asking an output port
 * empties its reservoir and executes the owner, which loops: it gets input by asking upstream
 * through links, runs process, and repeats until enough solutions are in the output. Links move
 * results from one port's reservoir to the next. Reservoirs are created at first use, with a type
 * found by walking the links, and links and reservoir pointers are saved first so that
 * backtracking restores them. The last part translates model processors and operators into engine
 * objects, using one context per solver.
 */
#include "zovp/multipoint/processors/engine_pool_procs.h"

#include "zovp/multipoint/processors/engine_pool_operators.h"

#include <ostream>

#include "zovp/kernel/kernel_goals.h"
#include "zovp/kernel/manager.h"
#include "zovp/kernel/search.h"
#include "zovp/kernel/word_stack.h"
#include "zovp/multipoint/base/cacheable.h"
#include "zovp/multipoint/base/iim_exceptions.h"
#include "zovp/multipoint/pools/pools.h"
#include "zovp/multipoint/processors/sandbox_goals.h"
#include "zovp/solver/solver.h"

namespace {

// A goal calling one operation of a processor, port or link.
template <class Call>
ZovKSRGoalI* poolProcGoal(ZovManagerI* m, const char* text, Call call) {
  return ZovMakeActionGoal(m, text, [call](ZovManagerI*) { return call(); });
}

ZovKSRGoalI* poolProcPortAsk(ZovKSRPoolProcPortI* port, std::int64_t count) {
  // The manager comes from the port's owner, so the port must already belong to a processor.
  ZovManagerI* m = port->getOwner()->getManager();
  return poolProcGoal(m, "ZovKSRCallPoolProcPortAsk", [port, count] { return port->ask(count); });
}

ZovKSRGoalI* poolProcPortTransfer(ZovKSRPoolProcPortI* from, ZovKSRPoolProcPortI* to) {
  ZovManagerI* m = to->getOwner()->getManager();
  return poolProcGoal(m, "ZovKSRCallPoolProcPortTransfer", [from, to]() -> ZovKSRGoalI* {
    to->transfer(from);
    return nullptr;
  });
}

ZovKSRGoalI* poolProcLinkPush(ZovKSRPoolProcLinkI* link, std::int64_t count) {
  ZovManagerI* m = link->to->getOwner()->getManager();
  return poolProcGoal(m, "ZovKSRCallPoolProcLinkPush", [link, count] {
    // The order matters: asking fills the source reservoir, and the transfer then moves what is
    // there. Swapped, the transfer would move leftovers, and the new results would stay behind.
    return ZovAnd(poolProcPortAsk(link->from, count), poolProcPortTransfer(link->from, link->to));
  });
}

ZovKSRGoalI* poolProcLoop(ZovKSRPoolProcI* p, std::int64_t count, std::int64_t iteration) {
  return poolProcGoal(p->getManager(), "ZovKSRCallPoolProcLoopOnProcess",
                      [p, count, iteration] { return p->loopOnProcess(count, iteration); });
}

// The address of this function also serves as the mark of a solution processor, which
// acceptSolutions compares against.
KivKSRAnyPoolI* poolProcTemporaryReservoir(KivCPI* solver) { return makeTemporarySolutionPool(solver); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Ports

ZovKSRPoolProcPortI::~ZovKSRPoolProcPortI() = default;

ZovManagerI* ZovKSRPoolProcPortI::getManager() const { return owner_->getManager(); }

ZovKSRReservoirFactory ZovKSRPoolProcPortI::factoryHere() const {
  // A factory on the port takes priority over the processor's. The result may be null, which
  // createReservoir treats as no answer at this port.
  return reservoirFactory_ ? reservoirFactory_ : owner_->getReservoirFactory();
}

KivKSRAnyPoolI* ZovKSRPoolProcPortI::createReservoir() {
  KivCPI* solver = owner_->getSolver();
  // Upstream: along arrive links, through a processor from its output to its input.
  for (const ZovKSRPoolProcPortI* port = this; port;) {
    // A factory that returns null does not end the search; the walk goes on to the next port.
    if (ZovKSRReservoirFactory f = port->factoryHere())
      if (KivKSRAnyPoolI* pool = f(solver)) return pool;
    // A link is followed before crossing the processor. The output port of a chain, for example,
    // leads to the output of its second processor, not straight to the chain's own input.
    if (port->arriveLink_)
      port = port->arriveLink_->from;
    else if (!port->isInput())
      port = port->owner_->getInputPort();
    else
      port = nullptr;
  }
  // Downstream: along depart links, through a processor from its input to its output.
  for (const ZovKSRPoolProcPortI* port = this; port;) {
    // Reached only if nothing upstream gave a pool, so the type can also come from a later
    // processor.
    if (ZovKSRReservoirFactory f = port->factoryHere())
      if (KivKSRAnyPoolI* pool = f(solver)) return pool;
    if (port->departLink_)
      port = port->departLink_->to;
    else if (port->isInput())
      port = port->owner_->getOutputPort();
    else
      port = nullptr;
  }
  // Neither direction offered a factory that gave a pool, so the element type is unknown and no
  // pool can be made.
  throw Exception(
      "ZovKSRPoolProcPortI::createReservoir - cannot determine port type: try sourcing processing chain with a pool");
}

KivKSRAnyPoolI* ZovKSRPoolProcPortI::ensureReservoir() {
  if (!reservoir_) {
    KivKSRAnyPoolI* pool = createReservoir();
    // The null is saved before it is overwritten, so backtracking empties the pointer again. A
    // temporary pool is deleted on backtrack, and without this the port would keep its address.
    getManager()->saveValue(&reservoir_);
    reservoir_ = pool;
  }
  return reservoir_;
}

KivKSRAnyPoolI* ZovKSRPoolProcPortI::freshReservoir() {
  KivKSRAnyPoolI* pool = ensureReservoir();
  // Removes the contents of the last request. The solutions themselves are not deleted.
  pool->clear();
  return pool;
}

void ZovKSRPoolProcPortI::addAllFrom(KivKSRAnyPoolI* pool) {
  KivKSRAnyPoolI* reservoir = ensureReservoir();
  // The types must be identical, not merely related. The test precedes addAll, so a mismatch adds
  // nothing.
  if (reservoir->getTypeInfo() != pool->getTypeInfo()) throw AddAllFromTypeException();
  reservoir->addAll(*pool);
}

void ZovKSRPoolProcPortI::addAllTo(KivKSRAnyPoolI* pool) {
  KivKSRAnyPoolI* reservoir = ensureReservoir();
  if (reservoir->getTypeInfo() != pool->getTypeInfo()) throw AddAllToTypeException();
  pool->addAll(*reservoir);
}

void ZovKSRPoolProcPortI::transfer(ZovKSRPoolProcPortI* from) {
  KivKSRAnyPoolI* source = from->ensureReservoir();
  // The source is emptied only after the copy, so a type mismatch raises with its contents still
  // in place.
  addAllFrom(source);
  source->clear();
}

void ZovKSRPoolProcPortI::setArriveLink(ZovKSRPoolProcLinkI* link) {
  if (link == arriveLink_) return;
  // Clearing a link or setting the same one again is allowed; replacing one link by another is
  // not, since a port has room for a single source.
  if (link && arriveLink_)
    throw Exception(
        "ZovKSRPoolProcPortI::setArriveLink: a port can only be connected to one link. Are you using the same "
        "processor in two different contexts?");
  // Saved so that a link made during search disappears on backtrack and the port can be connected
  // again.
  getManager()->saveValue(&arriveLink_);
  arriveLink_ = link;
}

void ZovKSRPoolProcPortI::setDepartLink(ZovKSRPoolProcLinkI* link) {
  if (link == departLink_) return;
  if (link && departLink_)
    throw Exception(
        "ZovKSRPoolProcPortI::setDepartLink: a port can only be connected to one link. Are you using the same "
        "processor in two different contexts?");
  getManager()->saveValue(&departLink_);
  departLink_ = link;
}

ZovKSRGoalI* ZovKSRPoolProcInputPortI::ask(std::int64_t count) {
  freshReservoir();
  // With no link there is nobody to ask, and the input is left empty.
  return getArriveLink() ? poolProcLinkPush(getArriveLink(), count) : nullptr;
}

// Follows links upstream, so a port with an arrive link still has no producer if the chain behind
// it begins with an unconnected input.
bool ZovKSRPoolProcInputPortI::hasProducer() const { return getArriveLink() && getArriveLink()->from->hasProducer(); }

ZovKSRGoalI* ZovKSRPoolProcOutputPortI::ask(std::int64_t count) {
  // Emptied before the run, so the answer holds only what this request produces.
  freshReservoir();
  return getOwner()->execute(count);
}

void ZovCheckPoolProcPort(const ZovKSRPoolProcPortI* port) {
  if (!port) throw KivKSRIIMEmptyHandleException("ZovKSRPoolProcPort: using empty handle");
}

ZovKSRPoolProcLinkI* makeLink(ZovKSRPoolProcPortI* from, ZovKSRPoolProcPortI* to) {
  ZovCheckPoolProcPort(from);
  ZovCheckPoolProcPort(to);
  // Input to output is the one direction refused. Input to input and output to output are needed
  // to join a composite's ports to those of its parts.
  if (from->isInput() && !to->isInput())
    throw ZovKSRPoolProcLinkI::Exception("ZovKSRPoolProcLinkI::Invalid connection (input->output)");
  ZovManagerI* m = from->getOwner()->getManager();
  auto* link = m->make<ZovKSRPoolProcLinkI>(from, to);
  from->setDepartLink(link);
  to->setArriveLink(link);
  return link;
}

// ---------------------------------------------------------------------------------------------
// Processors

ZovKSRPoolProcI::ZovKSRPoolProcI(KivCPI* solver, const char* name) : solver_(solver) {
  // The ports keep a pointer to a processor still under construction, so their constructors must
  // not call into it.
  ZovManagerI* m = solver->getManager();
  input_ = m->make<ZovKSRPoolProcInputPortI>(this);
  output_ = m->make<ZovKSRPoolProcOutputPortI>(this);
  setName(name);
}

ZovKSRPoolProcI::~ZovKSRPoolProcI() = default;

ZovManagerI* ZovKSRPoolProcI::getManager() const { return solver_->getManager(); }

void ZovKSRPoolProcI::setName(const char* name) {
  if (!name) {
    name_ = nullptr;
    return;
  }
  // The extra character is the terminator, so "tee" takes 4 bytes. The text is copied, and the
  // caller's string need not outlive this call.
  const std::size_t n = std::char_traits<char>::length(name) + 1;
  auto* copy = static_cast<char*>(getManager()->getGeneralAllocator()->alloc(n));
  std::char_traits<char>::copy(copy, name, n);
  name_ = copy;
}

void ZovKSRPoolProcI::setIterationLimit(std::int64_t limit) {
  if (limit == iterationLimit_) return;
  // Saved first, so a limit changed during search is put back on backtrack. An unchanged value
  // returns above without a save.
  getManager()->saveValue(&iterationLimit_);
  iterationLimit_ = limit;
}

void ZovKSRPoolProcI::display(std::ostream& os) const {
  if (name_)
    os << name_;
  else
    os << "ZovKSRPoolProc(" << static_cast<const void*>(this) << ")";
}

KivKSRAnyPoolI* ZovKSRPoolProcI::outputReservoir() const {
  ZovCheckPoolProcPort(output_);
  return output_->ensureReservoir();
}

KivKSRAnyPoolI* ZovKSRPoolProcI::inputReservoir() const {
  ZovCheckPoolProcPort(input_);
  return input_->ensureReservoir();
}

void ZovKSRPoolProcI::acceptSolutions() {
  // Set before the reservoirs are requested below, because the ports look here for a factory. A
  // second call is harmless; a processor already given another factory raises, as its ports may
  // hold pools of that type.
  if (!reservoirFactory_)
    reservoirFactory_ = &poolProcTemporaryReservoir;
  else if (reservoirFactory_ != &poolProcTemporaryReservoir)
    throw Exception(
        "ZovKSRPoolProcI::setReservoirFactory - processors cannot be retyped - use only one of "
        "ZovKSRPoolProcI::acceptGoals or ZovKSRPoolProcI::acceptSolutions");
  input_->ensureReservoir();
  output_->ensureReservoir();
}

void ZovKSRPoolProcI::init() {
  // Both sides start empty for each execution; the loop counts the output size towards its target,
  // so leftovers would end it early.
  input_->ensureReservoir()->clear();
  output_->ensureReservoir()->clear();
}

bool ZovKSRPoolProcI::isLoopFailure(std::int64_t, std::int64_t iteration) const {
  // -1 means no limit. Passes count from 0, so a limit of 3 admits 0, 1 and 2 and fails at 3.
  return iterationLimit_ != -1 && iteration >= iterationLimit_;
}

bool ZovKSRPoolProcI::isLoopSuccess(std::int64_t count, std::int64_t iteration) const {
  // -1 means that no amount was asked for: one pass is made, whatever it yields. Otherwise the
  // loop goes on until the output holds at least count elements.
  if (count == -1) return iteration != 0;
  return outputReservoir()->getSize() >= count;
}

ZovKSRGoalI* ZovKSRPoolProcI::process(std::int64_t) { return nullptr; }

ZovKSRGoalI* ZovKSRPoolProcI::execute(std::int64_t count) {
  ZovManagerI* m = getManager();
  ZovKSRGoalI* init = poolProcGoal(m, "ZovKSRCallPoolProcInit", [this]() -> ZovKSRGoalI* {
    this->init();
    return nullptr;
  });
  // Init and loop are wrapped together, so a failure caused by the iteration limit stays inside
  // this goal. What the run produced is handed on through the reservoirs.
  return ZovKSRBacktrackAndIgnoreFail(ZovAnd(init, poolProcLoop(this, count, 0)));
}

ZovKSRGoalI* ZovKSRPoolProcI::loopOnProcess(std::int64_t count, std::int64_t iteration) {
  trace("loopOnProcess", count, iteration);
  // Tested before success, so arriving at the limit fails even when the output is already large
  // enough.
  if (isLoopFailure(count, iteration)) getManager()->fail();
  if (isLoopSuccess(count, iteration)) return nullptr;
  // Each pass has its own wrapper, so a failed pass does not prevent the next. The count is passed
  // on unchanged, because callProcess subtracts what is already there.
  return ZovAnd(ZovKSRBacktrackAndIgnoreFail(makeCallProcess(count, iteration)),
                poolProcLoop(this, count, iteration + 1));
}

ZovKSRGoalI* ZovKSRPoolProcI::makeCallProcess(std::int64_t count, std::int64_t iteration) {
  return poolProcGoal(getManager(), "ZovKSRCallPoolProcCallProcess",
                      [this, count, iteration] { return callProcess(count, iteration); });
}

ZovKSRGoalI* ZovKSRPoolProcI::callProcess(std::int64_t count, std::int64_t iteration) {
  trace("callProcess", count, iteration);
  if (count != -1) {
    // Turns the total into what is still missing: for a count of 10 with 7 in the output, this
    // pass asks for 3.
    count -= outputReservoir()->getSize();
    // A negative remainder must stop here. Asking for 5 with 6 present gives -1, which the code
    // below would read as no amount given.
    if (count < 0) return nullptr;
  }
  ZovManagerI* m = getManager();
  ZovKSRGoalI* input = poolProcGoal(m, "ZovKSRCallPoolProcGetInput", [this, count] { return getInput(count); });
  // The inner goal is made when this step runs, after the input has arrived. The search limit
  // therefore covers process alone, not the work of getting the input.
  ZovKSRGoalI* step = poolProcGoal(m, "ZovKSRCallPoolProcProcess", [this, m, count, iteration]() -> ZovKSRGoalI* {
    ZovKSRGoalI* aux = poolProcGoal(m, "ZovKSRCallPoolProcProcessAux",
                                    [this, count, iteration] { return processAtIteration(count, iteration); });
    return searchLimit_ ? ZovLimitSearch(aux, searchLimit_) : aux;
  });
  return ZovAnd(input, step);
}

ZovKSRGoalI* ZovKSRPoolProcI::getInput(std::int64_t count) {
  trace("getInput", count, 0);
  ZovCheckPoolProcPort(output_);
  // A link into the output port means that an inner processor produces the results, as in a chain.
  // It is asked directly and its results land in this output; the processor's own input port is
  // not asked here.
  if (ZovKSRPoolProcLinkI* link = output_->getArriveLink()) return poolProcLinkPush(link, count);
  // getRequiredInput lets a processor ask for more input than the output it has to deliver.
  return poolProcPortAsk(input_, getRequiredInput(count));
}

ZovKSRGoalI* ZovKSRTransferPoolProcI::process(std::int64_t) {
  // Moves the input instead of copying it, so the input reservoir is empty afterwards.
  return poolProcPortTransfer(getInputPort(), getOutputPort());
}

std::int64_t ZovKSRAtLeastPoolProcI::getRequiredInput(std::int64_t count) const {
  // The width is a lower bound. With width 8, a count of 5 asks for 8 and a count of 12 asks for
  // 12; with no count the width itself is used.
  return count == -1 ? width_ : std::max(count, width_);
}

ZovKSRChainPoolProcI::ZovKSRChainPoolProcI(ZovKSRPoolProcI* first, ZovKSRPoolProcI* second, const char* name)
    : ZovKSRPoolProcI(first->getSolver(), name), first_(first), second_(second) {
  // Requests run backwards through these three links: the chain's output asks the second
  // processor, whose input asks the first, whose input asks the chain's input. The chain sets no
  // reservoir type, so its ports find one through the same links.
  makeLink(getInputPort(), first->getInputPort());
  makeLink(first->getOutputPort(), second->getInputPort());
  makeLink(second->getOutputPort(), getOutputPort());
}

ZovKSRTeePoolProcI::ZovKSRTeePoolProcI(KivCPI* solver, KivKSRAnyPoolI* pool, const char* name)
    : ZovKSRPoolProcI(solver, name), pool_(pool) {
  acceptSolutions();
}

ZovKSRGoalI* ZovKSRTeePoolProcI::process(std::int64_t) {
  ZovCheckPoolProcPort(getOutputPort());
  // With a producer upstream the pool is overwritten with the new input. Without one it is left as
  // it is and acts as the source. Either way the output receives the pool's contents.
  if (getInputPort()->hasProducer()) {
    pool_->clear();
    getInputPort()->addAllTo(pool_);
  }
  getOutputPort()->addAllFrom(pool_);
  return nullptr;
}

ZovKSRGoalI* ZovKSRSelectProcessorI::process(std::int64_t) {
  KivKSRPoolProc chosen;
  // A selector that reports success but leaves the handle empty is treated like one that found
  // nothing.
  if (!selector_->select(&chosen, &processors_, nullptr, nullptr) || chosen.isEmpty())
    throw Exception("ZovSelectProcessor: no processor selected");
  ZovKSRPoolProcI* engine = KivKSRIIM::get(getSolver()).extract(chosen);
  // These links are made during the pass and undone with it. That frees this processor's ports, so
  // that a later pass can connect another choice without the one-link error.
  makeLink(getInputPort(), engine->getInputPort());
  ZovKSRPoolProcLinkI* out = makeLink(engine->getOutputPort(), getOutputPort());
  // No amount is given, so the chosen processor makes one pass and its output is moved here.
  return poolProcLinkPush(out, -1);
}

ZovKSRGoalI* ZovKSRSelectSolutionsI::process(std::int64_t count) {
  KivKSRAnyPoolI* in = inputReservoir();
  KivKSRAnyPoolI* out = outputReservoir();
  void* context = getSolver();
  // The selectors see solutions through their handles.
  auto selectFrom = [&](KivKSRAnyPoolI* pool, KivSolution& result) {
    const KivKSRSolutionPool handle = toSolutionPool(KivKSRAnyPool(pool));
    return selector_->select(&result, &handle, context, nullptr);
  };
  KivSolution result;
  if (count == -1) {
    // Without a count at most one solution is chosen, and finding none is not an error.
    if (selectFrom(in, result)) out->add(result.getImpl());
    return nullptr;
  }
  if (withoutReplacement_) {
    // Raised before any selection, so the output is not changed when the input is clearly too
    // small.
    if (in->getSize() < count) throw Exception("ZovKSRSelectSolutionsI: input not big enough");
    // Selection works on a copy, so the input reservoir keeps its contents. The copy holds
    // pointers only and deletes no solution when it goes.
    KivKSRSolutionPoolI working(in->getMemoryManagerImpl(), nullptr);
    working.addAll(*in);
    while (out->getSize() < count && working.getSize() > 0) {
      if (!selectFrom(&working, result)) break;
      out->add(result.getImpl());
      // Drops all copies of the chosen solution. For input [a, a, b] and a count of 3, the size
      // check passes, but a and b use up the copy and the check at the end raises.
      working.remove(result.getImpl());
    }
  } else {
    // The input is not reduced here, so the same solution may be chosen several times.
    while (out->getSize() < count) {
      if (!selectFrom(in, result)) break;
      out->add(result.getImpl());
    }
  }
  // A selector that gave up early is reported here instead of passing on a short result.
  if (out->getSize() != count) throw Exception("ZovKSRSelectSolutionsI: not enough selectable elements");
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Makers

ZovKSRPoolProcI* ZovMakeAtLeastPoolProc(KivCPI* solver, std::int64_t width, const char* name) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  // A width of 0 is accepted and adds no minimum.
  if (width < 0) throw ZovKSRPoolProcI::Exception("ZovKSRAtLeastPoolProcI:: specified width is illegal");
  return solver->getManager()->make<ZovKSRAtLeastPoolProcI>(solver, width, name);
}

ZovKSRPoolProcI* ZovChain(ZovKSRPoolProcI* first, ZovKSRPoolProcI* second, const char* name) {
  if (!first || !second) throw KivKSRIIMEmptyHandleException("\"ZovChain\": using empty handle");
  return first->getManager()->make<ZovKSRChainPoolProcI>(first, second, name);
}

ZovKSRPoolProcI* ZovMakeTeePoolProc(KivCPI* solver, KivKSRAnyPoolI* pool, const char* name) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  if (!pool) throw KivKSRIIMEmptyHandleException("KivAnyPool: using empty handle");
  return solver->getManager()->make<ZovKSRTeePoolProcI>(solver, pool, name);
}

ZovKSRPoolProcI* ZovMakeSelectProcessor(KivCPI* solver, const KivKSRPoolProcArray& processors,
                                        const KivKSRAnySelectorI* selector, const char* name) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  if (processors.getImpl() == nullptr) throw KivKSRIIMEmptyHandleException("ZovSelectProcessor: using empty handle");
  return solver->getManager()->make<ZovKSRSelectProcessorI>(solver, processors, selector, name);
}

ZovKSRPoolProcI* ZovMakeSelectSolutions(KivCPI* solver, const KivKSRAnySelectorI* selector,
                                        const void* withoutReplacement, const char* name) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivCP: using empty handle");
  // withoutReplacement serves as a flag: a non-null pointer turns on selection without
  // replacement.
  return solver->getManager()->make<ZovKSRSelectSolutionsI>(solver, selector, withoutReplacement, name);
}

ZovKSRGoalI* ZovExecuteProcessor(ZovKSRPoolProcI* processor, const char* name) {
  if (!processor) throw KivKSRIIMEmptyHandleException("ZovExecuteProcessor(ZovKSRPoolProc): using empty handle");
  // Starts the pull from the far end: asking the output port with -1 runs one pass, and everything
  // upstream is requested from there.
  ZovKSRGoalI* goal = poolProcGoal(processor->getManager(), "ZovKSRExecuteProcessorAux",
                                   [processor] { return poolProcPortAsk(processor->getOutputPort(), -1); });
  goal->setName(name);
  return goal;
}

// ---------------------------------------------------------------------------------------------
// Translation of model processors

namespace {

// The steps shared by the translation of processors and operators: checks, the model's own
// extraction, its name when the engine object has none, and the record of where it came from.
const char* poolProcOwnName(const ZovKSRPoolProcI* engine) { return engine->getName(); }
// Operators are asked for their own name because a composite's getName may return a derived one.
// That would look like a name already set and keep the model's name from being applied.
const char* poolProcOwnName(const ZovKSRPoolOperatorI* engine) { return engine->getOwnName(); }

// The two null checks come before extract, which relies on both. finish then sets what is specific
// to the kind of object, and a name the engine already has is kept in preference to the model's.
template <class Model, class Engine, class Finish>
Engine* poolProcIIMTranslate(KivCPI* solver, Model* model, const char* emptyMessage, Finish finish) {
  if (!solver) throw KivKSRIIMEmptyHandleException("KivKSRIIM: using empty handle");
  if (!model) throw KivKSRIIMEmptyHandleException(emptyMessage);
  Engine* engine = model->extract(solver);
  finish(engine);
  if (!poolProcOwnName(engine) && model->getName()) engine->setName(model->getName());
  return engine;
}

}  // namespace

KivKSRIIM KivKSRIIM::get(KivCPI* solver) {
  if (!solver) throw KivKSRIIMEmptyHandleException("\"KivKSRIIM::KivKSRIIM\": using empty handle");
  // The context is kept on the solver, so nested translations for the same solver share it.
  if (void* context = solver->getPoolTranslationContext()) return KivKSRIIM(static_cast<KivKSRIIMI*>(context));
  void* memory = solver->getExtractionHeap()->allocate(sizeof(KivKSRIIMI));
  auto* context = ::new (memory) KivKSRIIMI(solver, solver->getPersistentAlloc());
  // Registered right after construction; without this the next call would build a second context.
  solver->setPoolTranslationContext(context);
  return KivKSRIIM(context);
}

ZovKSRPoolProcI* KivKSRIIM::extract(const KivKSRPoolProc& processor) const {
  // An empty translation handle becomes a null solver here, which the shared check turns into an
  // error.
  KivCPI* solver = impl_ ? impl_->getSolver() : nullptr;
  KivKSRPoolProcI* model = processor.getImpl();
  return poolProcIIMTranslate<KivKSRPoolProcI, ZovKSRPoolProcI>(solver, model, "KivPoolProc: using empty handle",
                                                                [model](ZovKSRPoolProcI* engine) {
                                                                  // Extraction builds the engine from its own
                                                                  // arguments, so the model's limit has to be copied
                                                                  // over separately.
                                                                  engine->setIterationLimit(model->iterationLimit);
                                                                  engine->setModelProcessor(model);
                                                                });
}

ZovKSRPoolOperatorI* KivKSRIIM::extract(const KivKSRPoolOperator& op) const {
  KivCPI* solver = impl_ ? impl_->getSolver() : nullptr;
  KivKSRPoolOperatorI* model = op.getImpl();
  ZovKSRPoolOperatorI* engine = poolProcIIMTranslate<KivKSRPoolOperatorI, ZovKSRPoolOperatorI>(
      solver, model, "KivPoolOperator: using empty handle", [](ZovKSRPoolOperatorI*) {});
  engine->setModelOperator(model);
  // Set only if the model has a prototype, so null does not overwrite one given during extraction.
  if (model->prototype) engine->setPrototype(model->prototype);
  return engine;
}

namespace {

// The clone of a model selector for the solver's engine.
const KivKSRAnySelectorI* poolProcSelectorClone(KivCPI* solver, const KivKSRAnySelectorI* selector) {
  if (!selector) return nullptr;
  // The engine works with its own copy from the manager's allocator, not with the model's
  // selector. A null selector stays null.
  return static_cast<const KivKSRAnySelectorI*>(selector->makeClone(solver->getManager()->getGeneralAllocator()));
}

}  // namespace

ZovKSRPoolProcI* KivKSRAtLeastPoolProcI::extract(KivCPI* solver) const {
  return ZovMakeAtLeastPoolProc(solver, width, getName());
}

ZovKSRPoolProcI* KivKSRChainPoolProcI::extract(KivCPI* solver) const {
  // As with the and-operator, the two translations may run in either order.
  return ZovChain(KivKSRIIM::get(solver).extract(first), KivKSRIIM::get(solver).extract(second), getName());
}

ZovKSRPoolProcI* KivKSRSolutionTeePoolProcI::extract(KivCPI* solver) const {
  // The pool itself is passed, not a copy, so running the engine changes the contents of the
  // model's pool.
  return ZovMakeTeePoolProc(solver, pool, getName());
}

ZovKSRPoolProcI* KivKSRSelectProcessorI::extract(KivCPI* solver) const {
  // The candidates are passed on untranslated; process translates only the one it chooses.
  return ZovMakeSelectProcessor(solver, processors, poolProcSelectorClone(solver, selector), getName());
}

ZovKSRPoolProcI* KivKSRSelectSolutionsI::extract(KivCPI* solver) const {
  return ZovMakeSelectSolutions(solver, poolProcSelectorClone(solver, selector), withoutReplacement, getName());
}

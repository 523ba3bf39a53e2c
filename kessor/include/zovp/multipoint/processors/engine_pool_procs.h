// The engine side of pool processing: the processors a model processor becomes for one solver, their
// input and output ports with the reservoirs (pools) they hold, the links between ports, and the
// goals through which a network runs inside the solver's search. Every processing step runs in a
// sandbox that undoes its effect on the search state, while what it put into pools stays (pool
// contents are not trailed). Everything lives on the solver's engine heap.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "kiv/exception.h"
#include "zovp/multipoint/processors/pool_processors.h"

class KivCPI;
class KivKSRAnyPoolI;
class KivKSRAnySelectorI;
class ZovKSRGoalI;
class ZovKSRSearchLimitI;
class ZovManagerI;
class ZovKSRPoolProcI;
class ZovKSRPoolProcLinkI;

// What kind of pool a port holds: a new pool for the solver.
using ZovKSRReservoirFactory = KivKSRAnyPoolI* (*)(KivCPI* solver);

class ZovKSRPoolProcPortI {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };
  class AddAllFromTypeException : public KivException {
  public:
    AddAllFromTypeException()
        : KivException("ZovKSRPoolProcPortI::addAllFrom(KivAnyPool) - Ports and pool have different types") {}
  };
  class AddAllToTypeException : public KivException {
  public:
    AddAllToTypeException() : KivException("ZovKSRPoolProcPortI::addAllTo() - Ports and pool have different types") {}
  };

  explicit ZovKSRPoolProcPortI(ZovKSRPoolProcI* owner) : owner_(owner) {}
  virtual ZovKSRGoalI* ask(std::int64_t count) = 0;
  virtual ~ZovKSRPoolProcPortI();
  virtual bool hasProducer() const = 0;
  virtual bool isInput() const = 0;

  // A new pool of the kind found upstream, else downstream of the port.
  KivKSRAnyPoolI* createReservoir();
  // Creates the reservoir when there is none (a trailed assignment).
  KivKSRAnyPoolI* ensureReservoir();
  void addAllFrom(KivKSRAnyPoolI* pool);
  void addAllTo(KivKSRAnyPoolI* pool);
  // Moves the other port's elements behind this port's.
  void transfer(ZovKSRPoolProcPortI* from);
  void setArriveLink(ZovKSRPoolProcLinkI* link);
  void setDepartLink(ZovKSRPoolProcLinkI* link);

  ZovKSRPoolProcI* getOwner() const { return owner_; }
  ZovKSRPoolProcLinkI* getArriveLink() const { return arriveLink_; }
  ZovKSRPoolProcLinkI* getDepartLink() const { return departLink_; }
  KivKSRAnyPoolI* getReservoir() const { return reservoir_; }

protected:
  ZovManagerI* getManager() const;
  // The reservoir, ensured and emptied.
  KivKSRAnyPoolI* freshReservoir();

private:
  // The factory this port or its owner gives, or null.
  ZovKSRReservoirFactory factoryHere() const;
  ZovKSRPoolProcI* owner_;
  ZovKSRPoolProcLinkI* arriveLink_ = nullptr;
  ZovKSRPoolProcLinkI* departLink_ = nullptr;
  KivKSRAnyPoolI* reservoir_ = nullptr;
  ZovKSRReservoirFactory reservoirFactory_ = nullptr;
};

class ZovKSRPoolProcInputPortI final : public ZovKSRPoolProcPortI {
public:
  using ZovKSRPoolProcPortI::ZovKSRPoolProcPortI;
  ZovKSRGoalI* ask(std::int64_t count) override;
  bool hasProducer() const override;
  bool isInput() const override { return true; }
};

class ZovKSRPoolProcOutputPortI final : public ZovKSRPoolProcPortI {
public:
  using ZovKSRPoolProcPortI::ZovKSRPoolProcPortI;
  ZovKSRGoalI* ask(std::int64_t count) override;
  bool hasProducer() const override { return true; }
  bool isInput() const override { return false; }
};

class ZovKSRPoolProcLinkI {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };
  ZovKSRPoolProcLinkI(ZovKSRPoolProcPortI* from, ZovKSRPoolProcPortI* to) : from(from), to(to) {}
  ZovKSRPoolProcPortI* from;
  ZovKSRPoolProcPortI* to;
};

// "ZovKSRPoolProcPort: using empty handle" for a missing port.
void ZovCheckPoolProcPort(const ZovKSRPoolProcPortI* port);

// Links two ports (input to output is refused); both remember the link until backtracked past.
ZovKSRPoolProcLinkI* makeLink(ZovKSRPoolProcPortI* from, ZovKSRPoolProcPortI* to);

class ZovKSRPoolProcI {
public:
  class Exception : public KivException {
  public:
    explicit Exception(const char* message) : KivException(message) {}
  };

  ZovKSRPoolProcI(KivCPI* solver, const char* name);
  // Counts are wanted numbers of elements, -1 for a single pass.
  virtual ZovKSRGoalI* loopOnProcess(std::int64_t count, std::int64_t iteration);
  virtual ZovKSRGoalI* callProcess(std::int64_t count, std::int64_t iteration);
  virtual ~ZovKSRPoolProcI();
  virtual ZovKSRGoalI* execute(std::int64_t count);
  virtual ZovKSRGoalI* makeCallProcess(std::int64_t count, std::int64_t iteration);
  virtual const char* getClassName() const { return "ZovKSRPoolProc"; }
  virtual ZovKSRGoalI* getInput(std::int64_t count);
  virtual std::int64_t getRequiredInput(std::int64_t count) const { return count; }
  virtual void init();
  virtual bool isLoopFailure(std::int64_t count, std::int64_t iteration) const;
  virtual bool isLoopSuccess(std::int64_t count, std::int64_t iteration) const;
  virtual ZovKSRGoalI* process(std::int64_t count);
  virtual ZovKSRGoalI* processAtIteration(std::int64_t count, std::int64_t /*iteration*/) { return process(count); }
  // Step tracing: nothing is printed.
  virtual void trace(const char*, std::int64_t, std::int64_t) const {}
  // The name, else "ZovKSRPoolProc(" and the address and ")".
  virtual void display(std::ostream& os) const;

  // Ports holding temporary solution pools (the only kind of reservoir here).
  void acceptSolutions();

  KivCPI* getSolver() const { return solver_; }
  ZovManagerI* getManager() const;
  ZovKSRPoolProcInputPortI* getInputPort() const { return input_; }
  ZovKSRPoolProcOutputPortI* getOutputPort() const { return output_; }
  ZovKSRReservoirFactory getReservoirFactory() const { return reservoirFactory_; }
  const char* getName() const { return name_; }
  void setName(const char* name);
  std::int64_t getIterationLimit() const { return iterationLimit_; }
  // A trailed assignment, made when the value changes.
  void setIterationLimit(std::int64_t limit);
  ZovKSRSearchLimitI* getSearchLimit() const { return searchLimit_; }
  void setSearchLimit(ZovKSRSearchLimitI* limit) { searchLimit_ = limit; }
  KivKSRPoolProcI* getModelProcessor() const { return modelProcessor_; }
  void setModelProcessor(KivKSRPoolProcI* model) { modelProcessor_ = model; }

protected:
  // The output port's reservoir; "ZovKSRPoolProcPort: using empty handle" without an output port.
  KivKSRAnyPoolI* outputReservoir() const;
  KivKSRAnyPoolI* inputReservoir() const;

private:
  KivCPI* solver_;
  ZovKSRPoolProcInputPortI* input_;
  ZovKSRPoolProcOutputPortI* output_;
  ZovKSRReservoirFactory reservoirFactory_ = nullptr;
  ZovKSRSearchLimitI* searchLimit_ = nullptr;
  std::int64_t iterationLimit_ = -1;
  KivKSRPoolProcI* modelProcessor_ = nullptr;
  const char* name_ = nullptr;
};

// Moves its input into its output.
class ZovKSRTransferPoolProcI : public ZovKSRPoolProcI {
public:
  using ZovKSRPoolProcI::ZovKSRPoolProcI;
  const char* getClassName() const override { return "ZovTransferPoolProc"; }
  ZovKSRGoalI* process(std::int64_t count) override;
};

// Asks its input for at least `width` elements.
class ZovKSRAtLeastPoolProcI : public ZovKSRTransferPoolProcI {
public:
  ZovKSRAtLeastPoolProcI(KivCPI* solver, std::int64_t width, const char* name)
      : ZovKSRTransferPoolProcI(solver, name), width_(width) {}
  const char* getClassName() const override { return "ZovAtLeastPoolProc"; }
  std::int64_t getRequiredInput(std::int64_t count) const override;
  std::int64_t getWidth() const { return width_; }

private:
  std::int64_t width_;
};

// The second processor fed by the first.
class ZovKSRChainPoolProcI : public ZovKSRPoolProcI {
public:
  ZovKSRChainPoolProcI(ZovKSRPoolProcI* first, ZovKSRPoolProcI* second, const char* name);
  const char* getClassName() const override { return "ZovChainPoolProc"; }
  ZovKSRPoolProcI* getFirst() const { return first_; }
  ZovKSRPoolProcI* getSecond() const { return second_; }

private:
  ZovKSRPoolProcI* first_;
  ZovKSRPoolProcI* second_;
};

// Records what arrives into its pool and passes the pool on; without a producer, a source of the
// pool's content.
class ZovKSRTeePoolProcI : public ZovKSRPoolProcI {
public:
  ZovKSRTeePoolProcI(KivCPI* solver, KivKSRAnyPoolI* pool, const char* name);
  const char* getClassName() const override { return "ZovTeePoolProc"; }
  ZovKSRGoalI* process(std::int64_t count) override;

private:
  KivKSRAnyPoolI* pool_;
};

// One pass of a model processor chosen by a selector, translated afresh each time.
class ZovKSRSelectProcessorI : public ZovKSRPoolProcI {
public:
  ZovKSRSelectProcessorI(KivCPI* solver, const KivKSRPoolProcArray& processors, const KivKSRAnySelectorI* selector,
                         const char* name)
      : ZovKSRPoolProcI(solver, name), processors_(processors), selector_(selector) {}
  const char* getClassName() const override { return "ZovSelectProcessor"; }
  ZovKSRGoalI* process(std::int64_t count) override;

private:
  KivKSRPoolProcArray processors_;
  const KivKSRAnySelectorI* selector_;
};

// Solutions of its input chosen by a selector, with or without replacement.
class ZovKSRSelectSolutionsI : public ZovKSRPoolProcI {
public:
  ZovKSRSelectSolutionsI(KivCPI* solver, const KivKSRAnySelectorI* selector, const void* withoutReplacement,
                         const char* name)
      : ZovKSRPoolProcI(solver, name), selector_(selector), withoutReplacement_(withoutReplacement) {}
  std::int64_t getRequiredInput(std::int64_t) const override { return -1; }
  ZovKSRGoalI* process(std::int64_t count) override;

private:
  const KivKSRAnySelectorI* selector_;
  const void* withoutReplacement_;
};

// Makers; a null name leaves the object unnamed.
ZovKSRPoolProcI* ZovMakeAtLeastPoolProc(KivCPI* solver, std::int64_t width, const char* name);
ZovKSRPoolProcI* ZovChain(ZovKSRPoolProcI* first, ZovKSRPoolProcI* second, const char* name);
ZovKSRPoolProcI* ZovMakeTeePoolProc(KivCPI* solver, KivKSRAnyPoolI* pool, const char* name);
ZovKSRPoolProcI* ZovMakeSelectProcessor(KivCPI* solver, const KivKSRPoolProcArray& processors,
                                        const KivKSRAnySelectorI* selector, const char* name);
ZovKSRPoolProcI* ZovMakeSelectSolutions(KivCPI* solver, const KivKSRAnySelectorI* selector,
                                        const void* withoutReplacement, const char* name);
// A single pass of the processor; its output reservoir then holds what it produced.
ZovKSRGoalI* ZovExecuteProcessor(ZovKSRPoolProcI* processor, const char* name);

// The exceptions of the CP solver API. The solver handle KivCP derives from ZovCPExceptions, so that
// they are named KivCP::Exception, KivCP::SolverErrorException and so on; every stage of the engine
// raises them without the solver's header.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "kiv/algorithm.h"
#include "kiv/exception.h"
#include "kiv/types.h"

class KivExtractableI;
class ZovKSRExprI;
class ZovMessageStore;

// Declares a solver exception that prints its message and carries nothing else.
#define ZOV_CP_PLAIN_EXCEPTION(Class, Base)                                                  \
  class Class : public Base {                                                                \
  public:                                                                                    \
    explicit Class(const char* message = nullptr, KivInt code = -1) : Base(code, message) {} \
    Class(KivInt code, const char* message) : Base(code, message) {}                         \
    Class(const Class&) = default;                                                           \
    Class& operator=(const Class&) = default;                                                \
    ~Class() override;                                                                       \
  }

// Declares a solver exception whose printed form is prefix, message, suffix and a line end.
#define ZOV_CP_FRAMED_EXCEPTION(Class)                                                            \
  class Class : public Exception {                                                                \
  public:                                                                                         \
    explicit Class(const char* message = nullptr, KivInt code = -1) : Exception(code, message) {} \
    Class(const Class&) = default;                                                                \
    Class& operator=(const Class&) = default;                                                     \
    ~Class() override;                                                                            \
    void print(std::ostream& os) const override;                                                  \
  }

struct ZovCPExceptions {
  // Root of the solver's errors: the modelling layer's algorithm exception with an integer code.
  // The message is not copied (literals are used).
  class Exception : public KivAlgorithm::Exception {
  public:
    Exception(KivInt code, const char* message) : KivAlgorithm::Exception(message, 0), code_(code) {}
    explicit Exception(const char* message = nullptr) : Exception(-1, message) {}
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;
    KivInt getCode() const { return code_; }

  private:
    KivInt code_;
  };

  ZOV_CP_PLAIN_EXCEPTION(EmptyHandle, Exception);
  ZOV_CP_PLAIN_EXCEPTION(WrongUsage, Exception);
  ZOV_CP_PLAIN_EXCEPTION(WrongContext, Exception);
  ZOV_CP_PLAIN_EXCEPTION(ModelNotExtracted, Exception);
  ZOV_CP_PLAIN_EXCEPTION(MultipleSearchException, Exception);
  ZOV_CP_PLAIN_EXCEPTION(IncompatibleMemoryManagerException, Exception);
  ZOV_CP_PLAIN_EXCEPTION(IntegerOverflow, Exception);
  ZOV_CP_PLAIN_EXCEPTION(NumIsNotInteger, Exception);
  ZOV_CP_PLAIN_EXCEPTION(NumIsNotBoolean, Exception);
  // The objective a solver that holds another one refused.
  class MultipleObjException : public Exception {
  public:
    explicit MultipleObjException(const char* message = nullptr, KivInt code = -1) : Exception(code, message) {}
    MultipleObjException(KivInt code, const char* message, const KivExtractableI* objective = nullptr)
        : Exception(code, message), objective_(objective) {}
    MultipleObjException(const MultipleObjException&) = default;
    MultipleObjException& operator=(const MultipleObjException&) = default;
    ~MultipleObjException() override;
    const KivExtractableI* getObjective() const { return objective_; }

  private:
    const KivExtractableI* objective_ = nullptr;
  };
  ZOV_CP_PLAIN_EXCEPTION(UnimplementedFeature, Exception);
  ZOV_CP_PLAIN_EXCEPTION(MixedTypeVariableArray, Exception);
  ZOV_CP_PLAIN_EXCEPTION(PropagatorException, Exception);
  ZOV_CP_PLAIN_EXCEPTION(InvalidDiffException, Exception);
  ZOV_CP_PLAIN_EXCEPTION(BadParameterType, Exception);
  ZOV_CP_PLAIN_EXCEPTION(WrongType, Exception);
  ZOV_CP_PLAIN_EXCEPTION(ParameterCannotBeSetHereException, Exception);
  ZOV_CP_PLAIN_EXCEPTION(MetaConstraintNotAllowed, Exception);
  ZOV_CP_PLAIN_EXCEPTION(ConflictRefinerException, Exception);
  // "Constraint was not added to the model: " and the constraint the conflict refiner was given.
  class ConflictRefinerNotAddedCt : public ConflictRefinerException {
  public:
    explicit ConflictRefinerNotAddedCt(const KivExtractableI* constraint)
        : ConflictRefinerException(-1, "Constraint was not added to the model: "), constraint_(constraint) {}
    ConflictRefinerNotAddedCt(const ConflictRefinerNotAddedCt&) = default;
    ~ConflictRefinerNotAddedCt() override;
    void print(std::ostream& os) const override;
    const KivExtractableI* getConstraint() const { return constraint_; }

  private:
    const KivExtractableI* constraint_;
  };

  class SizeMustBePositive : public Exception {
  public:
    explicit SizeMustBePositive(const char* message = "Size must be positive") : Exception(-1, message) {}
    SizeMustBePositive(const SizeMustBePositive&) = default;
    ~SizeMustBePositive() override;
  };

  // One word, 0 when raised.
  class GetObjValueNotSupportedException : public Exception {
  public:
    explicit GetObjValueNotSupportedException(const char* message = nullptr, KivInt code = -1)
        : Exception(code, message) {}
    GetObjValueNotSupportedException(const GetObjValueNotSupportedException&) = default;
    ~GetObjValueNotSupportedException() override;
    KivInt getWord() const { return word_; }

  private:
    KivInt word_ = 0;
  };

  // "Kessor Error : An argument of <method> is outside its legal range"
  ZOV_CP_FRAMED_EXCEPTION(ArgumentOutOfRange);
  // "Kessor Error : the argument has not been extracted in <message>"
  ZOV_CP_FRAMED_EXCEPTION(ObjectNotExtracted);
  // "Kessor Error : the variable should be of type integer in <message>"
  ZOV_CP_FRAMED_EXCEPTION(VariableShouldBeInteger);
  // "Kessor Error : the variable should be of type float in <message>"
  ZOV_CP_FRAMED_EXCEPTION(VariableShouldBeFloat);

  // "Kessor Error : the model is inconsistent because of extractable " [object] [" : " reason]
  class ModelInconsistent : public Exception {
  public:
    explicit ModelInconsistent(const KivExtractableI* object = nullptr, const char* message = nullptr)
        : Exception(-1, message), object_(object) {}
    ModelInconsistent(const ModelInconsistent&) = default;
    ~ModelInconsistent() override;
    void print(std::ostream& os) const override;
    virtual const char* getReason() const { return nullptr; }
    const KivExtractableI* getObject() const { return object_; }

  private:
    const KivExtractableI* object_;
  };

  // The reason by kind: 0 start, 1 end, 2 size, 3 length, 4 start plus size against end.
  class IntervalInconsistent : public ModelInconsistent {
  public:
    IntervalInconsistent(const KivExtractableI* object, std::int32_t kind) : ModelInconsistent(object), kind_(kind) {}
    IntervalInconsistent(const IntervalInconsistent&) = default;
    ~IntervalInconsistent() override;
    const char* getReason() const override;
    std::int32_t getKind() const { return kind_; }

  private:
    std::int32_t kind_;
  };

  // "No such " <kind> ": " <name>; the name is an owned copy.
  class NoSuchXException : public Exception {
  public:
    explicit NoSuchXException(const char* kind, const char* name = nullptr);
    NoSuchXException(const NoSuchXException& other);
    NoSuchXException& operator=(const NoSuchXException&) = delete;
    ~NoSuchXException() override;
    void setName(const char* name);
    const char* getName() const { return name_; }
    void print(std::ostream& os) const override;

  private:
    char* name_ = nullptr;
  };
  class NoSuchParameterException : public NoSuchXException {
  public:
    using NoSuchXException::NoSuchXException;
    NoSuchParameterException(const NoSuchParameterException&) = default;
    ~NoSuchParameterException() override;
  };
  class NoSuchParameterValueException : public NoSuchXException {
  public:
    using NoSuchXException::NoSuchXException;
    NoSuchParameterValueException(const NoSuchParameterValueException&) = default;
    ~NoSuchParameterValueException() override;
  };
  class NoSuchInfoException : public NoSuchXException {
  public:
    using NoSuchXException::NoSuchXException;
    NoSuchInfoException(const NoSuchInfoException&) = default;
    ~NoSuchInfoException() override;
  };

  // "Kessor Error : (" number ") " context " " message [values], line end.
  class SolverErrorException : public Exception {
  public:
    SolverErrorException(KivInt number, const char* context, const char* message)
        : Exception(-1, message), context_(context), number_(number) {}
    SolverErrorException(const SolverErrorException&) = default;
    ~SolverErrorException() override;
    void print(std::ostream& os) const override;
    const char* getContext() const { return context_; }
    KivInt getNumber() const { return number_; }

  protected:
    // What the subclasses add before the line end.
    virtual void printValues(std::ostream&) const {}

  private:
    const char* context_;
    KivInt number_;
  };
  class SolverErrorExceptionInt : public SolverErrorException {
  public:
    SolverErrorExceptionInt(KivInt number, const char* context, const char* message, KivInt value)
        : SolverErrorException(number, context, message), value_(value) {}
    SolverErrorExceptionInt(const SolverErrorExceptionInt&) = default;
    ~SolverErrorExceptionInt() override;
    KivInt getValue() const { return value_; }

  protected:
    void printValues(std::ostream& os) const override;

  private:
    KivInt value_;
  };
  class SolverErrorExceptionIntInt : public SolverErrorExceptionInt {
  public:
    SolverErrorExceptionIntInt(KivInt number, const char* context, const char* message, KivInt value, KivInt value2)
        : SolverErrorExceptionInt(number, context, message, value), value2_(value2) {}
    SolverErrorExceptionIntInt(const SolverErrorExceptionIntInt&) = default;
    ~SolverErrorExceptionIntInt() override;
    KivInt getValue2() const { return value2_; }

  protected:
    void printValues(std::ostream& os) const override;

  private:
    KivInt value2_;
  };
  class SolverErrorExceptionFloat : public SolverErrorException {
  public:
    SolverErrorExceptionFloat(KivInt number, const char* context, const char* message, double value)
        : SolverErrorException(number, context, message), value_(value) {}
    SolverErrorExceptionFloat(const SolverErrorExceptionFloat&) = default;
    ~SolverErrorExceptionFloat() override;
    double getValue() const { return value_; }

  protected:
    void printValues(std::ostream& os) const override;

  private:
    double value_;
  };
  class SolverErrorExceptionAny : public SolverErrorException {
  public:
    SolverErrorExceptionAny(KivInt number, const char* context, const char* message, const void* value)
        : SolverErrorException(number, context, message), value_(value) {}
    SolverErrorExceptionAny(const SolverErrorExceptionAny&) = default;
    ~SolverErrorExceptionAny() override;
    const void* getValue() const { return value_; }

  protected:
    void printValues(std::ostream& os) const override;

  private:
    const void* value_;
  };
  class SolverErrorExceptionExprI : public SolverErrorException {
  public:
    SolverErrorExceptionExprI(KivInt number, const char* context, const char* message, const ZovKSRExprI* value)
        : SolverErrorException(number, context, message), value_(value) {}
    SolverErrorExceptionExprI(const SolverErrorExceptionExprI&) = default;
    ~SolverErrorExceptionExprI() override;
    const ZovKSRExprI* getValue() const { return value_; }

  protected:
    void printValues(std::ostream& os) const override;

  private:
    const ZovKSRExprI* value_;
  };
  class SolverErrorExceptionExprsI : public SolverErrorExceptionExprI {
  public:
    SolverErrorExceptionExprsI(KivInt number, const char* context, const char* message, const ZovKSRExprI* value,
                               const ZovKSRExprI* value2)
        : SolverErrorExceptionExprI(number, context, message, value), value2_(value2) {}
    SolverErrorExceptionExprsI(const SolverErrorExceptionExprsI&) = default;
    ~SolverErrorExceptionExprsI() override;
    const ZovKSRExprI* getValue2() const { return value2_; }

  protected:
    void printValues(std::ostream& os) const override;

  private:
    const ZovKSRExprI* value2_;
  };

  // The transition distance object, then the states a, c, b of the failing path a -> b -> c.
  class StateFunctionNoTriangularInequality : public Exception {
  public:
    StateFunctionNoTriangularInequality(const KivExtractableI* object, KivInt a, KivInt c, KivInt b)
        : Exception(-1, nullptr), object_(object), a_(a), c_(c), b_(b) {}
    StateFunctionNoTriangularInequality(const StateFunctionNoTriangularInequality&) = default;
    ~StateFunctionNoTriangularInequality() override;
    void print(std::ostream& os) const override;
    const KivExtractableI* getObject() const { return object_; }
    // The states in their stored order: 0 a, 1 c, 2 b.
    KivInt getValue(int i) const { return i == 0 ? a_ : i == 1 ? c_ : b_; }

  private:
    const KivExtractableI* object_;
    KivInt a_, c_, b_;
  };

  // "Kessor Error : Accessing function outside its definition interval in expression " expr
  class UndefinedFunctionValue : public Exception {
  public:
    explicit UndefinedFunctionValue(const ZovKSRExprI* object) : Exception(-1, nullptr), object_(object) {}
    UndefinedFunctionValue(const UndefinedFunctionValue&) = default;
    ~UndefinedFunctionValue() override;
    void print(std::ostream& os) const override;

  private:
    const ZovKSRExprI* object_;
  };

  // The errors of the numbered model diagnostics, raised together. The exception owns the store
  // it carries; copies share it, and the last one releases it.
  class PresolveException : public Exception {
  public:
    explicit PresolveException(ZovMessageStore* messages);
    PresolveException(const PresolveException&) = default;
    ~PresolveException() override;
    // Every carried message on a line of its own, after its location when it has one; built on
    // the first call and kept.
    const char* getMessage() const override;
    void print(std::ostream& os) const override;
    const ZovMessageStore* getStore() const { return messages_.get(); }

    class MessageIterator {
    public:
      explicit MessageIterator(const PresolveException& exception) : store_(exception.messages_.get()) {}
      bool ok() const;
      const char* getText() const;
      const KivExtractableI* getObject() const;
      MessageIterator& operator++() {
        ++index_;
        return *this;
      }

    private:
      const ZovMessageStore* store_;
      KivInt index_ = 0;
    };

  private:
    std::shared_ptr<ZovMessageStore> messages_;
    mutable std::shared_ptr<std::string> text_;
  };
};

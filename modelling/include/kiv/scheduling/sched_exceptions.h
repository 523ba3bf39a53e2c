// The errors of the scheduling objects and of the scheduling engine: one family rooted at
// KivSchedException, which records where it was raised and renders its text on demand into a
// buffer it owns.
#pragma once

#include <iosfwd>

#include "kiv/algorithm.h"
#include "kiv/exception.h"

class KivExtractableI;
class KivParameterI;

class KivSchedException : public KivException {
public:
  KivSchedException(const char* message, const char* file, const char* method, KivInt line);
  // The copy renders its own text: the buffer is not copied.
  KivSchedException(const KivSchedException& other);
  KivSchedException& operator=(const KivSchedException& other);
  // Releases the buffer.
  ~KivSchedException() override;

  // Renders print() into a new buffer (the previous one released first) and returns it; the text
  // stays valid until the next call or the end of the exception. KivMemoryException when the
  // buffer cannot be allocated.
  const char* getMessage() const override;
  // The message given at construction.
  void print(std::ostream& os) const override;
  // Throws a copy of the exact class.
  virtual void raise() const;

  const char* getFile() const { return file_; }
  const char* getMethod() const { return method_; }
  KivInt getLine() const { return line_; }
  void setPlace(const char* file, const char* method, KivInt line);

private:
  const char* file_;
  const char* method_;
  KivInt line_;
  mutable char* buffer_ = nullptr;
};

class KivModelException : public KivSchedException {
public:
  KivModelException(const char* message, const char* file = nullptr, const char* method = nullptr, KivInt line = 0)
      : KivSchedException(message, file, method, line) {}
  ~KivModelException() override;
  void raise() const override;
};

// Own message, then ": " and the object's display when there is an object.
class KivObsoleteIntervalVarException : public KivModelException {
public:
  KivObsoleteIntervalVarException(const char* ownMessage, const KivExtractableI* object, const char* file,
                                  const char* method, KivInt line, const char* baseMessage = "Model exception")
      : KivModelException(baseMessage, file, method, line), ownMessage_(ownMessage), object_(object) {}
  ~KivObsoleteIntervalVarException() override;
  void print(std::ostream& os) const override;
  void raise() const override;
  const KivExtractableI* getObject() const { return object_; }

private:
  const char* ownMessage_;
  const KivExtractableI* object_;
};

// Own message; ": " and the transition distance's display when there is one; ": " and the index.
class KivInvalidTransitionIndex : public KivModelException {
public:
  KivInvalidTransitionIndex(const char* ownMessage, const KivParameterI* distance, KivInt index,
                            const char* baseMessage = "Model exception")
      : KivModelException(baseMessage), ownMessage_(ownMessage), distance_(distance), index_(index) {}
  ~KivInvalidTransitionIndex() override;
  void print(std::ostream& os) const override;
  void raise() const override;
  const KivParameterI* getDistance() const { return distance_; }
  KivInt getIndex() const { return index_; }

private:
  const char* ownMessage_;
  const KivParameterI* distance_;
  KivInt index_;
};

class KivNotYetImplementedException : public KivSchedException {
public:
  KivNotYetImplementedException(const char* message, const char* file = nullptr, const char* method = nullptr,
                                KivInt line = 0)
      : KivSchedException(message, file, method, line) {}
  ~KivNotYetImplementedException() override;
  void raise() const override;
};

class KivSolutionException : public KivSchedException {
public:
  KivSolutionException(const char* message, const char* file = nullptr, const char* method = nullptr, KivInt line = 0)
      : KivSchedException(message, file, method, line) {}
  ~KivSolutionException() override;
  void raise() const override;
};

// As KivObsoleteIntervalVarException.
class KivCopySolutionException : public KivSolutionException {
public:
  KivCopySolutionException(const char* ownMessage, const KivExtractableI* object, const char* baseMessage = nullptr)
      : KivSolutionException(baseMessage), ownMessage_(ownMessage), object_(object) {}
  ~KivCopySolutionException() override;
  void print(std::ostream& os) const override;
  void raise() const override;
  const KivExtractableI* getObject() const { return object_; }

private:
  const char* ownMessage_;
  const KivExtractableI* object_;
};

// A tuple refused while a transition distance is extracted from tuples.
class KivTransitionDistanceTupleException : public KivAlgorithm::CannotExtractException {
public:
  KivTransitionDistanceTupleException(KivAlgorithmI* algorithm, KivExtractableI* extractable, KivInt a, KivInt b,
                                      KivInt c);
  ~KivTransitionDistanceTupleException() override;
  // "Invalid tuple in transition distance"
  const char* getMessage() const override;
  // "KivAlgorithm cannot extract " the first extractable's display ": " the message "  (" a "," b
  // "," c ")".
  void print(std::ostream& os) const override;
  KivInt getValue(int i) const { return values_[i]; }

private:
  KivInt values_[3];
};

// Errors of the front end: one record per lexical, syntax or compile error of a compilation.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "wuxscript/message.h"

class WuxVM;
class WuxHSourceDesc;
class WuxLineMap;

class WuxCompileError {
public:
  WuxCompileError(WuxVM* vm, int kind, WuxMessage message, int start, int end)
      : vm_(vm), kind_(kind), message_(std::move(message)), start_(start), end_(end) {}
  int getKind() const { return kind_; }
  const WuxMessage& getMessage() const { return message_; }
  int getStart() const { return start_; }
  int getEnd() const { return end_; }
  // The error with its location (source name, line and column) when withLocation is set.
  void print(std::ostream& out, const WuxHSourceDesc* source, const WuxLineMap* lineMap, bool withLocation) const;

private:
  WuxVM* vm_;
  int kind_;  // 1 error, 0 warning
  WuxMessage message_;
  int start_;
  int end_;
};

class WuxCompileErrorList {
public:
  void append(std::unique_ptr<WuxCompileError> error) { errors_.push_back(std::move(error)); }
  // The first record of kind 1, or null.
  const WuxCompileError* firstError() const;
  int size() const { return static_cast<int>(errors_.size()); }
  const WuxCompileError& operator[](int i) const { return *errors_[i]; }

private:
  std::vector<std::unique_ptr<WuxCompileError>> errors_;
};

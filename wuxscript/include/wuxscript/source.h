// Descriptions of where code came from; runtime errors and compile errors name their source by them.
#pragma once

#include <iosfwd>
#include <string>

#include "wuxscript/hdata.h"

class WuxHSourceDesc : public WuxHData {
public:
  using WuxHData::WuxHData;
  const char* getClassName() const override { return "WuxHSourceDesc"; }
  virtual int getSourceKind() const = 0;
  virtual void printSourceName(std::ostream& out) const = 0;
};

class WuxHFileSource : public WuxHSourceDesc {
public:
  WuxHFileSource(WuxVM* vm, std::string fileName) : WuxHSourceDesc(vm), fileName_(std::move(fileName)) {}
  const char* getClassName() const override { return "WuxHFileSource"; }
  int getSourceKind() const override { return 0; }
  void printSourceName(std::ostream& out) const override;
  const std::string& getFileName() const { return fileName_; }

private:
  std::string fileName_;
};

// Code given to eval: the value holding the text.
class WuxHEvalSource : public WuxHSourceDesc {
public:
  WuxHEvalSource(WuxVM* vm, const WuxHValuePtr& text) : WuxHSourceDesc(vm), text_(text) {}
  const char* getClassName() const override { return "WuxHEvalSource"; }
  void markReferences(WuxRefVisitor& visitor) override { visitor.visit(text_); }
  int getSourceKind() const override { return 2; }
  void printSourceName(std::ostream& out) const override;

private:
  WuxHValuePtr text_;
};

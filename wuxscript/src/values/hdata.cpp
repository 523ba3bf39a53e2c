/*
 * Ties a value's lifetime to its machine: construction charges memory and links the value in,
 * destruction undoes both unless vm_ is null. It also prints values for diagnostics.
 */
#include "wuxscript/hdata.h"

#include <ostream>
#include <sstream>

#include "wuxscript/config.h"
#include "wuxscript/vm.h"

WuxHData::WuxHData(WuxVM* vm) : vm_(vm) {
  vm_->allocate(kRootSize);
  vm_->link(this);
}

WuxHData::~WuxHData() {
  if (vm_) {
    vm_->release(kRootSize);
    WuxVM::unlink(this);
  }
}

void WuxHData::destroy() {
  if (vm_) {
    delete this;
    return;
  }
  // With a null vm_ the machine went first; the value is printed and reported before it is freed.
  std::ostringstream text;
  text << "The following WuxHxxx object is trying to access "
       << "a deleted virtual machine:\n";
  print(text, WuxConfig::GetDebugPrintContents());
  text << "\n";
  WuxReportInternalError(text.str().c_str(), false);
  delete this;
}

void WuxHData::markReferences(WuxRefVisitor&) {}

void WuxHData::print(std::ostream& out, bool withContents) {
  out << "<class=" << getClassName() << ", address=" << static_cast<const void*>(this) << ", refcount=" << refCount_
      << ", value=";
  printValue(out);
  if (withContents) {
    out << ", contents=";
    printContents(out);
  }
  out << ">";
}

void WuxHData::printValue(std::ostream&) {}

void WuxHData::printContents(std::ostream& out) {
  struct Printer : WuxRefVisitor {
    std::ostream& out;
    explicit Printer(std::ostream& o) : out(o) {}
    void visit(WuxHValuePtr& ref) override {
      if (ref) {
        // Contents are left out for referenced values, so printing ends even when values refer to
        // each other in a cycle.
        ref.get()->print(out, false);
      } else {
        out << "NULL";
      }
      out << " ";
    }
  } printer(out);
  out << "[ ";
  markReferences(printer);
  out << "]";
}

/*
 * Builds the script errors and prints them, and gives the control-flow exceptions their printed
 * names. The WuxRuntimeError constructors that take an id look the message up in the VM's catalog
 * and delegate to the one that takes a finished message. The location is set separately, and print
 * leaves it out while no source is set. toText gives the output of print as a string.
 */
#include "wuxscript/exception.h"

#include <ostream>
#include <sstream>

#include "wuxscript/source.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

// Kind indexes kNames, so it must be 0 to 3. The body is in this source file, so the explicit
// instantiations below are what other files link to.
template <int Kind>
void WuxControlException<Kind>::print(std::ostream& out) {
  static const char* const kNames[] = {"<BreakException>", "<ContinueException>", "<ReturnException>",
                                       "<InterruptException>"};
  out << kNames[Kind];
}
template class WuxControlException<0>;
template class WuxControlException<1>;
template class WuxControlException<2>;
template class WuxControlException<3>;

namespace {
std::unique_ptr<WuxHValuePtrArray> noValues() { return std::make_unique<WuxHValuePtrArray>(0); }
// A raise without a value at hand (a host class refusing a property) passes a null handle: the
// error then names no value.
std::unique_ptr<WuxHValuePtrArray> oneValue(const WuxHValuePtr& v) {
  return v ? std::make_unique<WuxHValuePtrArray>(v) : noValues();
}
}  // namespace

// A null array is replaced by an empty one, so print can use values_ without a null check.
WuxRuntimeError::WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, WuxMessage message,
                                 std::unique_ptr<WuxHValuePtrArray> values)
    : vm_(vm), message_(std::move(message)), values_(values ? std::move(values) : noValues()), name_(name) {}

WuxRuntimeError::WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id)
    : WuxRuntimeError(vm, name, WuxMessage(vm->getCatalog(), id), noValues()) {}

WuxRuntimeError::WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const WuxHValuePtr& value)
    : WuxRuntimeError(vm, name, WuxMessage(vm->getCatalog(), id), oneValue(value)) {}

WuxRuntimeError::WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const std::string& text0,
                                 const std::string& text1)
    : WuxRuntimeError(vm, name, WuxMessage(vm->getCatalog(), id, text0, text1), noValues()) {}

WuxRuntimeError::WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const std::string& text0,
                                 const std::string& text1, const WuxHValuePtr& value)
    : WuxRuntimeError(vm, name, WuxMessage(vm->getCatalog(), id, text0, text1), oneValue(value)) {}

WuxRuntimeError::WuxRuntimeError(WuxVM* vm, WuxHSymbol* name, int id, const std::string& text0)
    : WuxRuntimeError(vm, name, WuxMessage(vm->getCatalog(), id, text0), noValues()) {}

// This form has no symbol, so print writes no name before the message.
WuxRuntimeError::WuxRuntimeError(WuxVM* vm, int id, const std::string& text0, const WuxHValuePtr& value)
    : WuxRuntimeError(vm, nullptr, WuxMessage(vm->getCatalog(), id, text0), oneValue(value)) {}

void WuxRuntimeError::setLocation(const WuxHValuePtr& source, int line) {
  source_ = source;
  line_ = line;
}

void WuxRuntimeError::getLocation(WuxHValuePtr& source, int& line) const {
  source = source_;
  line = line_;
}

void WuxRuntimeError::print(std::ostream& out, bool withLocation, bool withId) {
  if (withLocation && source_) {
    source_.as<WuxHSourceDesc>()->printSourceName(out);
    out << ", " << vm_->getMessageText(ERROR_LINE) << " " << line_ << ": ";
  }
  if (name_) out << name_.as<WuxHSymbol>()->getName() << ": ";
  out << message_.getText(withId);
  if (values_->size() > 0) {
    out << ":";
    for (int i = 0; i < values_->size(); ++i) {
      out << " ";
      WuxHValuePtr text;
      WuxHValuePtr& v = (*values_)[i];
      // toStringQuiet returns nonzero when the conversion fails. Such a value, or a null one,
      // prints as a marker in angle brackets, so one bad value does not keep the rest of the error
      // from being printed.
      if (!v || v->toStringQuiet(text)) {
        out << "<" << vm_->getMessageText(ERROR_IN_TOSTRING) << ">";
      } else {
        text->printValue(out);
      }
    }
  }
}

std::string WuxRuntimeError::toText(bool withLocation, bool withId) {
  std::ostringstream out;
  print(out, withLocation, withId);
  return out.str();
}

void WuxHFileSource::printSourceName(std::ostream& out) const { out << '"' << fileName_ << '"'; }

/*
 * Prints compile messages with their place in the source, and finds the first real error, kind 1,
 * in a list that may also hold warnings, kind 0.
 */
#include "wuxscript/cerror.h"

#include <ostream>

#include "wuxscript/config.h"
#include "wuxscript/source.h"
#include "wuxscript/stream.h"
#include "wuxscript/vm.h"

const WuxCompileError* WuxCompileErrorList::firstError() const {
  for (const auto& e : errors_) {
    if (e->getKind() == 1) return e.get();
  }
  return nullptr;
}

void WuxCompileError::print(std::ostream& out, const WuxHSourceDesc* source, const WuxLineMap* lineMap,
                            bool withLocation) const {
  if (withLocation) {
    if (source) source->printSourceName(out);
    // A negative start_ means that no place is known: the line is left out, but a given source
    // name and the colon are still written.
    if (start_ >= 0 && lineMap) {
      int line = -1, column = -1;
      bool isFound = lineMap->find(start_, line, column);
      if (!isFound) WuxAssertionFailed("isFound", "src/cerror", __LINE__);
      out << ", " << vm_->getMessageText(ERROR_LINE) << " " << line;
      if (column >= 0) out << "(" << column << ")";
    }
    out << ": ";
  }
  if (kind_ == 0) out << vm_->getMessageText(ERROR_WARNING) << ": ";
  out << message_.getText();
}

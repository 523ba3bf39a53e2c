/*
 * While alive, it gives a stream the number punctuation of a named locale; its destructor puts the
 * saved locale back and reports a failed stream.
 */
#include "kivqel/stream_locale.h"

#include <cstring>
#include <ostream>

KivQelStreamLocale::KivQelStreamLocale(std::ostream& os, const char* name) : os_(os), saved_(os.getloc()) {
  if (std::strcmp(name, "C") == 0) {
    const auto& punctuation = std::use_facet<std::numpunct<char>>(std::locale::classic());
    if (&std::use_facet<std::numpunct<char>>(saved_) == &punctuation) return;
    os_.imbue(std::locale(saved_, &punctuation));
  } else {
    os_.imbue(std::locale(saved_, &std::use_facet<std::numpunct<char>>(std::locale(name))));
  }
  imbued_ = true;
}

KivQelStreamLocale::~KivQelStreamLocale() {
  if (imbued_) os_.imbue(saved_);
  if (!os_.good()) {
    // Cleared first, since a failed stream would drop the warning.
    os_.clear();
    os_ << '\n' << "*** WARNING: some characters might be lost" << '\n';
  }
}

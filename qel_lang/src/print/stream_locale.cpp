#include "kivqel/stream_locale.h"

#include <ostream>

KivQelStreamLocale::KivQelStreamLocale(std::ostream& os, const char* name) : os_(os), saved_(os.getloc()) {
  os_.imbue(std::locale(saved_, &std::use_facet<std::numpunct<char>>(std::locale(name))));
}

KivQelStreamLocale::~KivQelStreamLocale() {
  os_.imbue(saved_);
  if (!os_.good()) {
    os_.clear();
    os_ << '\n' << "*** WARNING: some characters might be lost" << '\n';
  }
}

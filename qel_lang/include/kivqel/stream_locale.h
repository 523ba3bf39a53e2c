// The stream guard that writes numbers with the punctuation of the "C" locale.
#pragma once

#include <iosfwd>
#include <locale>

// Gives the stream, for the guard's lifetime, its own locale with the numeric punctuation of the
// named locale ("C": "." as decimal point, no grouping). The destructor restores the locale; when
// the stream then is not good it clears the state and writes a line end,
// "*** WARNING: some characters might be lost" and a line end. A stream that already has the "C"
// punctuation (a guard inside another) keeps its locale.
class KivQelStreamLocale {
public:
  KivQelStreamLocale(std::ostream& os, const char* name);
  ~KivQelStreamLocale();
  KivQelStreamLocale(const KivQelStreamLocale&) = delete;
  KivQelStreamLocale& operator=(const KivQelStreamLocale&) = delete;

private:
  std::ostream& os_;
  std::locale saved_;
  bool imbued_ = false;
};

// An output stream that accepts and discards every character.
#pragma once

#include <ostream>
#include <streambuf>

// Buffer that discards what is written to it.
class KivPrivateBuf : public std::streambuf {
protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char_type*, std::streamsize n) override { return n; }
};

class KivNullStream : public std::ostream {
public:
  KivNullStream() : std::ostream(&buf_) {}

private:
  KivPrivateBuf buf_;
};

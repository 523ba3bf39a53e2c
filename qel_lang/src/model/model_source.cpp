/*
 * Supplies the character stream of a model, from a file or from a stream handed in, and deciphers
 * it on the way if it starts with the compiled-model magic. getStream() opens on first use and
 * keeps the result until close().
 */
#include "kivqel/model_source.h"

#include <istream>

#include "kiv/env.h"
#include "kivqel/exception.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/private/compile_stream.h"

KIV_RTTI_DEFINE(KivQelInputSourceI, KivDestroyableI)
KIV_RTTI_DEFINE(KivQelModelSourceI, KivQelInputSourceI)

namespace {

constexpr const char* modelSourceDefinitionModule = "kivqelmodeldefinition";

}  // namespace

KivQelInputSourceI::KivQelInputSourceI(KivEnvI* env, const char* name)
    : KivDestroyableI(env), name_(env->intern(name != nullptr ? name : "")) {}

KivQelInputSourceI::~KivQelInputSourceI() {
  delete file_;
  delete handedIn_;
}

// A stream handed in wins over the file of that name. Binary mode keeps the bytes of a compiled
// model unchanged.
std::istream* KivQelInputSourceI::open() {
  delete file_;
  file_ = nullptr;
  if (handedIn_ != nullptr) return handedIn_;
  file_ = new std::ifstream(KivQelNativePath(name_), std::ios::in | std::ios::binary);
  if (!file_->is_open()) {
    KivQelExceptionImpl error(KivQelKeyId::INTERFACE_000_SOURCE_NOFILE);
    error.addStringArgument(name_);
    throw error;
  }
  return file_;
}

// A handed-in stream is deleted too, so the next getStream() opens the file by name.
void KivQelInputSourceI::close() {
  if (file_ != nullptr) file_->close();
  delete file_;
  file_ = nullptr;
  delete handedIn_;
  handedIn_ = nullptr;
  current_ = nullptr;
}

std::istream* KivQelInputSourceI::getStream() {
  if (current_ == nullptr) current_ = open();
  return current_;
}

// Takes ownership of the stream; allowed only while nothing is open.
void KivQelInputSourceI::setStream(std::istream* stream) {
  KIV_QEL_ASSERT(current_ == nullptr, modelSourceDefinitionModule, 85);
  delete handedIn_;
  handedIn_ = stream;
}

// The reader goes first: it reads through the buffer of the stream that the base class deletes.
KivQelModelSourceI::~KivQelModelSourceI() { delete reader_; }

std::istream* KivQelModelSourceI::open() {
  std::istream* stream = KivQelInputSourceI::open();
  try {
    if (!KivQelIsCompiledModelStream(*stream)) {
      kind_ = 2;
      return stream;
    }
  } catch (KivQelExceptionImpl& error) {
    error.setLocation(KivQelMakeLocation(env_, 1, 1, 1, 1, getName()));
    throw;
  }
  delete reader_;
  reader_ = new KivQelDecompileStream(env_, new KivQelCompileStreamBuffer(stream->rdbuf(), false, compileKey_));
  kind_ = 1;
  return reader_;
}

void KivQelModelSourceI::close() {
  delete reader_;
  reader_ = nullptr;
  KivQelInputSourceI::close();
}

// The answer is still available after close(), which leaves kind_ as it is.
bool KivQelModelSourceI::isCompiled() const {
  if (kind_ == 0) throw KivQelExceptionImpl(KivQelKeyId::INTERFACE_065_MODELSOURCE_MUST_BE_OPEN);
  return kind_ == 1;
}

bool KivQelIsCompiledModelStream(std::istream& stream) {
  for (int i = 0; i < 6; ++i) {
    int c = stream.peek();
    if (c == std::char_traits<char>::eof()) {
      // The end-of-file bit stays set, since the parser tells an empty source by it.
      stream.clear(stream.rdstate() & ~std::ios::failbit);
      return false;
    }
    if (static_cast<char>(c) != KivQelCompiledModelMagic[i]) {
      // Nothing has been consumed yet, so plain text is still read from its first character.
      if (i == 0) return false;
      throw KivQelExceptionImpl(KivQelKeyId::PARSE_104_SCANNER_OLD_COMPILED);
    }
    stream.get();
  }
  return true;
}

// Model sources: a named file (or a stream handed in for it) holding QEL text or a compiled model.
#pragma once

#include <cstdint>
#include <fstream>
#include <iosfwd>

#include "kiv/destroyable.h"
#include "kiv/rtti.h"

class KivQelDecompileStream;

// A named input: opened on demand; a handed-in stream is used instead of the file.
class KivQelInputSourceI : public KivDestroyableI {
  KIV_RTTI_DECLARE(KivQelInputSourceI)
public:
  // The name is interned; nothing is opened.
  KivQelInputSourceI(KivEnvI* env, const char* name);
  // Closes the file stream and the handed-in stream.
  ~KivQelInputSourceI() override;

  const char* getName() const { return name_; }
  // The handed-in stream, or the file opened for reading ("INTERFACE_000-SOURCE_NOFILE" when it
  // cannot be opened).
  virtual std::istream* open();
  virtual void close();
  // The current stream, opening first when there is none.
  std::istream* getStream();
  // Hands in a stream (owned from then on); refused while a current stream is held.
  void setStream(std::istream* stream);

private:
  const char* name_;
  std::istream* current_ = nullptr;
  std::ifstream* file_ = nullptr;
  std::istream* handedIn_ = nullptr;
};

// A model source: recognises a compiled model by its signature and deciphers it.
class KivQelModelSourceI : public KivQelInputSourceI {
  KIV_RTTI_DECLARE(KivQelModelSourceI)
public:
  KivQelModelSourceI(KivEnvI* env, const char* name) : KivQelInputSourceI(env, name) {}
  ~KivQelModelSourceI() override;

  std::istream* open() override;
  void close() override;
  // "INTERFACE_065-MODELSOURCE_MUST_BE_OPEN" before the source was opened.
  bool isCompiled() const;
  // The key of compiled models (the text is kept, not copied); null means the default key.
  void setCompileKey(const char* key) { compileKey_ = key; }

private:
  KivQelDecompileStream* reader_ = nullptr;
  const char* compileKey_ = nullptr;
  std::int32_t kind_ = 0;  // 0 not opened, 1 compiled, 2 text
};

// Whether the stream starts with the compiled-model signature (consumed then); a stream that
// starts it without completing it raises "PARSE_104-SCANNER_OLD_COMPILED".
bool KivQelIsCompiledModelStream(std::istream& stream);

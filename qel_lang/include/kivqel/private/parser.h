// The parser driver and the scanner wrapper: one parse of one model source, with include files
// pushed onto the scanner's input and diagnostics reported through the error handler.
#pragma once

#include <cstddef>
#include <deque>
#include <sstream>
#include <string>

#include "kiv/memory.h"
#include "kivqel/exception.h"
#include "kivqel/private/parser_stacks.h"
#include "kivqel/private/token_location.h"

class KivQelAstBuilder;
class KivQelErrorHandlerI;
class KivQelIncludeNode;
class KivQelInputSourceI;
class KivQelModelDefinitionI;
class KivQelModelSourceI;
class KivQelMultiByteHelper;
class KivQelNode;
class KivQelParser;
union KIVQEL_YYSTYPE;

// A lexical error, reported as fatal at the current token by the driver.
class KivQelScannerError : public KivQelExceptionImpl {
public:
  explicit KivQelScannerError(KivQelKeyId key) : KivQelExceptionImpl(key) {}
  KivQelScannerError(const KivQelScannerError&) = default;
  ~KivQelScannerError() override;
};

// Text that no scanner rule matches.
class KivQelScannerFallthroughError : public KivQelScannerError {
public:
  explicit KivQelScannerFallthroughError(const char* text);
  KivQelScannerFallthroughError(const KivQelScannerFallthroughError&) = default;
  ~KivQelScannerFallthroughError() override;
};

// Collects string literals and script blocks.
class KivQelTextCollector {
public:
  void start(int line, int column);
  void append(const char* text, std::size_t length) { stream_.write(text, std::streamsize(length)); }
  void append(char c) { stream_.put(c); }
  // The collected text, valid until the next start.
  const char* text();
  int getStartLine() const { return startLine_; }
  int getStartColumn() const { return startColumn_; }
  // The multi-byte support (null in single-byte locales), not owned.
  KivQelMultiByteHelper* getMultiByte() const { return multiByte_; }
  void setMultiByte(KivQelMultiByteHelper* helper) { multiByte_ = helper; }

private:
  KivQelMultiByteHelper* multiByte_ = nullptr;
  std::ostringstream stream_;
  std::string text_;
  int startLine_ = -1;
  int startColumn_ = -1;
  bool dataMode_ = false;
};

class KivQelScanner : public KivEnvObjectI {
public:
  KivQelScanner(KivEnvI* env, KivQelParser* parser);
  ~KivQelScanner() override;
  KivQelScanner(const KivQelScanner&) = delete;
  KivQelScanner& operator=(const KivQelScanner&) = delete;

  // Starts scanning the source (not owned) with a fresh buffer.
  void restart(KivQelInputSourceI* source);
  // Runs the generated scanner: the token code, 0 at the end of input.
  int scan(KIVQEL_YYSTYPE* value, KivQelTokenLocation* location);
  // Pushes an included source (owned from then on); false when it is already being read.
  bool pushInclude(KivQelInputSourceI* source);
  // At the end of an included file: back to the including one; false at the end of the main file.
  bool popInclude();

  KivQelInputSourceI* getCurrentSource() const { return current_; }
  const KivQelTokenLocation* getLocation() const { return location_; }
  void setLocation(KivQelTokenLocation* location) { location_ = location; }

  // Services of the generated scanner.
  std::size_t read(char* buffer, std::size_t max);
  void advance(KivQelTokenLocation* location, int line, int length);
  // A copy of the token text that stays valid while the parser may still read it.
  const char* keep(const char* text, std::size_t length);
  KivQelTextCollector& getCollector() { return collector_; }
  KivQelMultiByteHelper* getMultiByte() const { return collector_.getMultiByte(); }
  // The bytes of a multi-byte character not complete yet.
  std::string& pendingCharacter() { return pending_; }
  int& braceDepth() { return braceDepth_; }
  bool hasCpKeywords() const { return cpKeywords_ != 0; }
  void setCpKeywords() { cpKeywords_ = 1; }

private:
  struct IncludeRecord {
    KivQelTokenLocation location;
    KivQelInputSourceI* source;
    bool owned;
  };
  void releaseIncludes();

  void* scanner_ = nullptr;
  KivQelParser* parser_;
  KivQelInputSourceI* current_ = nullptr;
  bool ownsCurrent_ = false;
  std::int32_t cpKeywords_ = 0;
  std::deque<IncludeRecord> includes_;
  KivQelTextCollector collector_;
  int braceDepth_ = 0;
  KivQelTokenLocation* location_ = nullptr;
  std::string pending_;
  std::string kept_[4];
  int nextKept_ = 0;
};

class KivQelParser : public KivEnvObjectI {
public:
  KivQelParser(KivQelAstBuilder* builder, KivQelModelDefinitionI* definition, KivQelErrorHandlerI* errorHandler);
  ~KivQelParser() override;
  KivQelParser(const KivQelParser&) = delete;
  KivQelParser& operator=(const KivQelParser&) = delete;

  // Parses the source into the builder's tree; diagnostics go to the error handler.
  void parse(KivQelInputSourceI* source);

  KivQelAstBuilder& getBuilder() const { return *builder_; }
  KivQelScanner& getScanner() const { return *scanner_; }

  // The generated parser's services.
  int nextToken(KIVQEL_YYSTYPE* value, KivQelTokenLocation* location);
  void reportSyntaxError(const char* text);
  void reportDeprecated(KivQelNode* node, const char* used, const char* preferred);
  void reportFatalHere(KivQelMessage& message);
  // The location of the token location (the current token for null) in the current file.
  const KivQelLocationI* makeLocation(const KivQelTokenLocation* location);
  void setNodeLocation(KivQelNode* node, const KivQelTokenLocation* location);
  void include(KivQelNode* includeNode);
  // The generated parser's grown stacks and messages, freed when the parse ends, by an exception too.
  KivQelParserStacks& getStacks() { return stacks_; }

private:
  KivQelParserStacks stacks_;
  KivQelScanner* scanner_;
  KivQelAstBuilder* builder_;
  KivQelModelDefinitionI* definition_;
  KivQelErrorHandlerI* errorHandler_;
};

// Raisers of the scanner: a scanner error with up to two texts; an illegal character (taken for an
// old compiled model on line 1 within the first 12 columns when it is not printable); the generated
// engine's own failures, which become errors of the runtime, never an end of the process.
[[noreturn]] void KivQelScannerRaise(KivQelKeyId key, const char* first = nullptr, const char* second = nullptr);
[[noreturn]] void KivQelScannerIllegalCharacter(const char* text, std::size_t length, int line, int column);
[[noreturn]] void KivQelScannerFatal(const char* message);

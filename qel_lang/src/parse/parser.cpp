/*
 * Drives the parsing of a model: it connects the input source, the scanner, the generated grammar
 * and the tree builder, and turns their failures into reports to the error handler. parse() starts
 * the scanner on a source and runs the grammar, with nextToken() passing tokens on from the
 * scanner. Positions travel as token locations and become location objects tied to the current
 * source. An include directive puts a further source on the scanner, which takes it over once
 * accepted.
 */
#include "kivqel/private/parser.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <istream>
#include <memory>

#include "kiv/env.h"
#include "kivqel/error_handler.h"
#include "kivqel/globals.h"
#include "kivqel/location.h"
#include "kivqel/model_definition.h"
#include "kivqel/model_source.h"
#include "kivqel/private/ast.h"
#include "kivqel/private/ast_builder.h"
#include "kivqel/private/scanner_input.h"
#include "kivqel/settings.h"
#include "model_grammar.hpp"

int kivqel_yyparse(KivQelParser* driver);

KivQelScannerError::~KivQelScannerError() = default;

KivQelScannerFallthroughError::KivQelScannerFallthroughError(const char* text)
    : KivQelScannerError(KivQelKeyId::PARSE_106_SCANNER_FALLTHROUGH) {
  addStringArgument(text);
}

KivQelScannerFallthroughError::~KivQelScannerFallthroughError() = default;

// Null arguments are left out, so the message receives only the texts that were given.
void KivQelScannerRaise(KivQelKeyId key, const char* first, const char* second) {
  KivQelScannerError error(key);
  if (first != nullptr) error.addStringArgument(first);
  if (second != nullptr) error.addStringArgument(second);
  throw error;
}

void KivQelScannerIllegalCharacter(const char* text, std::size_t length, int line, int column) {
  auto c = static_cast<unsigned char>(text[0]);
  bool printable = c >= 0x20 && c < 0x7f;
  if (!printable && line == 1 && column <= 12) KivQelScannerRaise(KivQelKeyId::PARSE_104_SCANNER_OLD_COMPILED);
  KivQelScannerRaise(KivQelKeyId::PARSE_102_SCANNER_ILLEGAL_CHAR, std::string(text, length).c_str());
}

// A scanner running without a buffer is a fault of the program, not of the model text, so it is
// raised as an internal error.
void KivQelScannerFatal(const char* message) {
  if (std::strstr(message, "called with no buffer") != nullptr) {
    KivQelInternal error(KivQelKeyId::INTERNAL_001_INTERNAL_ERROR);
    error.addStringArgument(message);
    throw error;
  }
  KivQelScannerError error(KivQelKeyId::PARSE_105_SCANNER_ERROR);
  error.addStringArgument(message);
  throw error;
}

// ---- text collector ----------------------------------------------------------------------------

void KivQelTextCollector::start(int line, int column) {
  // Both calls are needed: str() empties the text but leaves the state flags, which clear()
  // resets.
  stream_.str(std::string());
  stream_.clear();
  startLine_ = line;
  startColumn_ = column;
}

// The copy in text_ keeps the returned pointer valid until the next call.
const char* KivQelTextCollector::text() {
  text_ = stream_.str();
  return text_.c_str();
}

// ---- scanner services --------------------------------------------------------------------------

std::size_t KivQelScanner::read(char* buffer, std::size_t max) {
  return KivQelFillScannerBuffer(current_->getStream(), buffer, max);
}

void KivQelScanner::advance(KivQelTokenLocation* location, int line, int length) {
  location->first_line = location->last_line;
  location->first_column = location->last_column;
  location->last_column = line == location->last_line ? location->last_column + length : 1;
  location->last_line = line;
}

// Four slots are used in turn, so a returned text lasts through the next three calls and is
// overwritten by the fourth. Text needed for longer must be copied.
const char* KivQelScanner::keep(const char* text, std::size_t length) {
  std::string& slot = kept_[nextKept_];
  nextKept_ = (nextKept_ + 1) % 4;
  slot.assign(text, length);
  return slot.c_str();
}

// ---- driver ------------------------------------------------------------------------------------

KivQelParser::KivQelParser(KivQelAstBuilder* builder, KivQelModelDefinitionI* definition,
                           KivQelErrorHandlerI* errorHandler)
    : KivEnvObjectI(builder->getEnv()),
      scanner_(new (builder->getEnv()) KivQelScanner(builder->getEnv(), this)),
      builder_(builder),
      definition_(definition),
      errorHandler_(errorHandler) {}

KivQelParser::~KivQelParser() { delete scanner_; }

void KivQelParser::parse(KivQelInputSourceI* source) {
  std::istream* stream = source->getStream();
  // An empty source is only a warning, and the grammar is not run, so the builder receives
  // nothing.
  if (stream->peek() == std::char_traits<char>::eof() && stream->eof()) {
    KivQelMessageImpl message(KivQelKeyId::PARSE_006_PARSER_STREAM_EMPTY);
    message.addStringArgument(source->getName());
    errorHandler_->reportWarning(message, &KivQelUnknownLocation);
    return;
  }
  if (!stream->good()) {
    KivQelMessageImpl message(KivQelKeyId::PARSE_005_PARSER_STREAM_NOGOOD);
    message.addStringArgument(source->getName());
    errorHandler_->reportFatal(message, &KivQelUnknownLocation);
  }
  scanner_->restart(source);
  // Clears the stacks on the way out even if an error handler or the grammar ends the parse with
  // an exception.
  struct StackRelease {
    KivQelParserStacks& stacks;
    ~StackRelease() { stacks.clear(); }
  } release{stacks_};
  kivqel_yyparse(this);
}

int KivQelParser::nextToken(KIVQEL_YYSTYPE* value, KivQelTokenLocation* location) {
  try {
    return scanner_->scan(value, location);
  } catch (KivQelScannerError& error) {
    // The report is placed at the scanner's present position, as the failed token has no location
    // of its own.
    errorHandler_->reportFatal(*error.getQelMessage(), makeLocation(nullptr));
    return -13;
  }
}

// Without a location the scanner's own is used; if there is no current source either, the shared
// unknown location is returned.
const KivQelLocationI* KivQelParser::makeLocation(const KivQelTokenLocation* location) {
  if (location == nullptr) location = scanner_->getLocation();
  if (location == nullptr || scanner_->getCurrentSource() == nullptr) return &KivQelUnknownLocation;
  return KivQelMakeLocation(env_, location->first_line, location->first_column, location->last_line,
                            location->last_column, scanner_->getCurrentSource()->getName());
}

void KivQelParser::reportSyntaxError(const char* text) {
  KivQelMessageImpl message(KivQelKeyId::PARSE_001_PARSER_ERROR);
  message.addStringArgument(text);
  errorHandler_->reportError(message, makeLocation(nullptr));
}

void KivQelParser::reportDeprecated(KivQelNode* node, const char* used, const char* preferred) {
  KivQelMessageImpl message(KivQelKeyId::PARSE_004_PARSER_DEPRECATED);
  message.addStringArgument(used).addStringArgument(preferred);
  // Uses the node's location because the scanner may already have read past it.
  errorHandler_->reportWarning(message, node->getLocation());
}

void KivQelParser::reportFatalHere(KivQelMessage& message) {
  errorHandler_->reportFatal(message, makeLocation(nullptr));
}

void KivQelParser::setNodeLocation(KivQelNode* node, const KivQelTokenLocation* location) {
  // Nodes pass through here while the tree is built, so a pending abort takes effect at the next
  // one, even when the node is null.
  if (errorHandler_->getAbortState() > 0) errorHandler_->raiseAbort();
  if (node != nullptr) node->setLocation(makeLocation(location));
}

void KivQelParser::include(KivQelNode* includeNode) {
  // The name is resolved against the file that holds the directive, so nested includes are
  // relative to their own file.
  const char* base = scanner_->getCurrentSource()->getName();
  const char* name = static_cast<KivQelIncludeNode*>(includeNode)->getFile();
  if (!KivQelIsPathAllowed(name)) {
    KivQelMessageImpl refused(KivQelKeyId::CLOUD_UNSUPPORTED_ABSOLUTE_PATH);
    refused.addStringArgument(name).addStringArgument("include");
    reportFatalHere(refused);
  }
  const char* resolved = KivQelResolveFileName(env_, name, base);
  KivQelInputSourceI* source = nullptr;
  KivQelSettingsI* settings = definition_ != nullptr ? definition_->getSettings() : nullptr;
  if (settings != nullptr) {
    // The settings' resolver finds the file (a missing one is reported at the directive); being a
    // model source, an included compiled model is deciphered like the main one.
    KivQelModelSourceI* modelSource = nullptr;
    try {
      auto* resolver = dynamic_cast<KivQelResourceResolverBaseI*>(settings->getResourceResolver());
      if (resolver != nullptr) {
        modelSource = resolver->resolveModelSource(base, name);
      } else {
        modelSource = new (env_) KivQelModelSourceI(env_, resolved);
        // getStream() throws if the file can't be opened; the guard then deletes the source, and
        // the handler below reports the error at the directive.
        std::unique_ptr<KivQelModelSourceI> guard(modelSource);
        modelSource->getStream();
        guard.release();
      }
    } catch (KivQelException& error) {
      reportFatalHere(*error.getQelMessage());
      return;
    }
    modelSource->setCompileKey(settings->getCompiledModelKey());
    source = modelSource;
  } else {
    source = new (env_) KivQelInputSourceI(env_, resolved);
  }
  // Owns the source through the early returns below, until the scanner has accepted it.
  std::unique_ptr<KivQelInputSourceI> guard(source);
  // A name that opens but cannot be read (a folder) is refused at the directive, as an unreadable
  // model is; an empty file is read as such.
  std::istream* stream = source->getStream();
  // End of input without the end-of-file bit means that reading itself failed.
  if (stream->peek() == std::char_traits<char>::eof() && !stream->eof()) {
    KivQelMessageImpl unreadable(KivQelKeyId::PARSE_005_PARSER_STREAM_NOGOOD);
    unreadable.addStringArgument(name);
    reportFatalHere(unreadable);
    return;
  }
  // A refused source is deleted by the guard. The cycle is reported as an error, not a fatal one,
  // and the directive adds no text.
  if (!scanner_->pushInclude(source)) {
    KivQelMessageImpl message(KivQelKeyId::PARSE_003_PARSER_INCLUDECYCLE);
    message.addStringArgument(name);
    errorHandler_->reportError(message, makeLocation(nullptr));
    return;
  }
  // From here on the source belongs to the scanner; keeping the guard would delete it while it is
  // being read.
  guard.release();
}

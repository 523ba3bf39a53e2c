// The compiled-model stream, and the engine limits and failure paths of the scanner and parser.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kiv/env.h"
#include "kivqel/private/compile_stream.h"
#include "kivqel/private/parser.h"
#include "qel_tree_dump.h"

namespace {

// Deciphers a whole compiled model and returns its text, including any padding added when it was
// compiled. A null key is handed on as it is, which matches a text compiled without a key
// argument; a text compiled with a key needs that key here.
std::string decompile(const std::string& compiled, const char* key = nullptr) {
  std::istringstream in(compiled);
  EXPECT_TRUE(KivQelIsCompiledModelStream(in));
  KivQelCompileStreamBuffer buffer(in.rdbuf(), false, key);
  std::istream reader(&buffer);
  return std::string((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
}

TEST(CompileStreamTest, CipherMatchesThePublishedTestVector) {
  const unsigned char key[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  KivQelBlowfish cipher(key, sizeof(key));
  unsigned char block[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  cipher.encipherBlock(block);
  const unsigned char expected[8] = {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78};
  EXPECT_EQ(std::memcmp(block, expected, 8), 0);
  cipher.decipherBlock(block);
  EXPECT_EQ(std::memcmp(block, key, 8), 0);
}

TEST(CompileStreamTest, SizesPaddingAndRoundTrip) {
  std::string text1000(1000, 'a');
  std::string compiled = KivQelCompileModelText(text1000);
  // 1000 bytes are exactly 125 blocks of 8, so nothing is padded and the size grows only by the 6
  // bytes of the magic.
  EXPECT_EQ(compiled.size(), 6u + 1000u);
  EXPECT_EQ(compiled.substr(0, 6), std::string(KivQelCompiledModelMagic, 6));
  EXPECT_EQ(decompile(compiled), text1000);

  std::string text1001 = text1000 + "b";
  compiled = KivQelCompileModelText(text1001);
  // 1001 bytes round up to 126 blocks, 1008 bytes. The 7 filler bytes are spaces and stay in the
  // deciphered text, since the stream does not record the original length.
  EXPECT_EQ(compiled.size(), 6u + 1008u);
  EXPECT_EQ(decompile(compiled), text1001 + std::string(7, ' '));

  // Several chunks, any byte value.
  std::string binary;
  // The values cycle through 1 to 255, leaving out zero. 5000 is a multiple of 8, so the result
  // can be compared without padding.
  for (int i = 0; i < 5000; ++i) binary += static_cast<char>(1 + i % 255);
  EXPECT_EQ(decompile(KivQelCompileModelText(binary)), binary);
  // Another key gives other bytes, read back with the same key.
  std::string other = KivQelCompileModelText(text1000, "AnotherKey!!");
  EXPECT_NE(other, KivQelCompileModelText(text1000));
  EXPECT_EQ(decompile(other, "AnotherKey!!"), text1000);
}

TEST(CompileStreamTest, TrailingPartialBlockIsRefused) {
  std::string compiled = KivQelCompileModelText(std::string(1024, 'x'));
  compiled += "123456";  // a block cut short after a full chunk
  std::istringstream in(compiled);
  ASSERT_TRUE(KivQelIsCompiledModelStream(in));
  KivEnv env;
  auto* reader = new KivQelDecompileStream(env.getImpl(), new KivQelCompileStreamBuffer(in.rdbuf(), false));
  std::vector<char> bytes(4096);
  reader->read(bytes.data(), 1024);
  // The complete blocks before the cut are still delivered; the error comes only with the read
  // that reaches the six leftover bytes.
  EXPECT_EQ(reader->gcount(), 1024);
  try {
    reader->read(bytes.data(), 100);
    FAIL() << "stale bytes deciphered";
  } catch (const KivQelInternal& e) {
    // The last two arguments name the throwing place and its line, so moving that throw means
    // changing this expectation and the message in the next test.
    EXPECT_EQ(e.getMessageImpl().getArguments(),
              (std::vector<std::string>{"decompile failed", "the compiled model ends inside an 8-byte block",
                                        "compilestream", "172"}));
  }
  delete reader;
  env.end();
}

TEST(CompileStreamTest, PartialBlockInACompiledModelEndsTheParse) {
  // The 7 characters of the model are padded to one full block, so the three added bytes begin a
  // second block that never completes.
  std::string compiled = KivQelCompileModelText("int n;\n") + "abc";
  qeltest::ParsedModel m(compiled);
  EXPECT_EQ(m.exception(),
            "Internal error: decompile failed: the compiled model ends inside an 8-byte block (compilestream, line "
            "172)");
}

TEST(ParserEngineTest, DeepNestingExhaustsTheStacks) {
  // The parentheses balance, so depth alone makes the parse fail: 12000 of them are open before
  // the first can be closed.
  std::string text = "int v = " + std::string(12000, '(') + "1" + std::string(12000, ')') + ";";
  qeltest::ParsedModel m(text);
  EXPECT_NE(m.diagnostics().find("memory exhausted"), std::string::npos);
  EXPECT_EQ(m.tree(), "");
}

TEST(ParserEngineTest, ValuesDroppedByRecoveryAreReleased) {
  // Memory after a parse with errors and the release of its tree equals memory before it.
  KivEnv env;
  KivEnvI* e = env.getImpl();
  std::ostringstream out;
  auto* handler = new (e) KivQelDefaultErrorHandlerI(e, out);
  auto* settings = new (e) KivQelSettingsI(e, handler);
  const std::string text =
      "int a = 1 + 2 * (3 - 4) 5;\nsubject to { x + y <= z w; forall(i in I) c[i]: x[i] + 1 2; }\n"
      "float b = sum(i in I) (x[i] + ;\n";
  // Both parses share the settings and handler, but each has its own source and definition. The
  // definition refers to the source, so it is deleted first.
  auto parseOnce = [&] {
    auto* source = new (e) KivQelModelSourceI(e, "m.mod");
    source->setStream(new std::istringstream(text));
    auto* definition = new (e) KivQelModelDefinitionI(source, settings);
    definition->parse();
    delete definition;
    delete source;
  };
  parseOnce();  // interns the names and makes the locations once
  KivInt before = e->getMemoryUsage();
  parseOnce();
  EXPECT_EQ(e->getMemoryUsage(), before);
  // Reported errors show that recovery really ran; without them the equal memory figures would
  // prove nothing about dropped values.
  EXPECT_NE(out.str(), "");
  env.end();
}

TEST(ParserEngineTest, SettingTheLineWithoutBufferIsAnInternalError) {
  KivEnv env;
  try {
    // The message decides the exception type: this one gives KivQelInternal, while the push-back
    // overflow below gives KivQelScannerError.
    KivQelScannerFatal("kivqel_yyset_lineno called with no buffer");
    FAIL() << "returned";
  } catch (const KivQelInternal& e) {
    EXPECT_EQ(e.getMessageImpl().getArguments(),
              (std::vector<std::string>{"kivqel_yyset_lineno called with no buffer"}));
  }
  EXPECT_THROW(KivQelScannerFatal("flex scanner push-back overflow"), KivQelScannerError);
  env.end();
}

TEST(ParserEngineTest, TwoModelsParseOnTwoThreads) {
  std::string a;
  std::string b;
  // The word "interval" is a keyword in this model, after "using CP", and a plain variable name in
  // the other. Keyword state shared between the parsers could therefore change either result. Each
  // thread writes its own string, read only after both joins.
  std::thread first([&] { a = qeltest::ParsedModel("using CP; dvar interval t; minimize x;").statements(); });
  std::thread second([&] { b = qeltest::ParsedModel("dvar int interval; minimize y;").statements(); });
  first.join();
  second.join();
  EXPECT_EQ(a, "(using CP) (dvar interval (decl t) _ _ (props _ _ _ _) _) (minimize x)");
  EXPECT_EQ(b, "(dvar int (decl interval) _ _ _ _) (minimize y)");
}

}  // namespace

#include <gtest/gtest.h>

#include <sstream>

#include "wuxscript/wux.h"

namespace {

// Reads every character of a stream; answers the text and the final code (-1 end, -2 error).
std::pair<std::string, int> drain(WuxInputStream& stream) {
  std::string text;
  for (;;) {
    int c = stream.peek();
    if (c < 0) return {text, c};
    text.push_back(static_cast<char>(c));
    stream.consume();
  }
}

TEST(LineMapTest, Positions) {
  WuxLineMap map;
  WuxStrInputStream stream("ab\ncd", &map);
  drain(stream);
  EXPECT_EQ(map.lineStarts(), (std::vector<int>{0, 3}));
  struct Case {
    int position;
    bool found;
    int line, column;
  };
  const Case cases[] = {{0, true, 1, 0}, {2, true, 1, 2},    {3, true, 2, 0},    {4, true, 2, 1},
                        {5, true, 2, 2}, {6, false, -1, -1}, {-1, false, -1, -1}};
  for (const Case& c : cases) {
    int line = 0, column = 0;
    EXPECT_EQ(map.find(c.position, line, column), c.found) << c.position;
    EXPECT_EQ(line, c.line) << c.position;
    EXPECT_EQ(column, c.column) << c.position;
  }
  // A block inside a model file: its first line and column shift the first line only.
  WuxLineMap shifted(0, 10, 7);
  WuxStrInputStream block("x\ny", &shifted);
  drain(block);
  int line = 0, column = 0;
  shifted.find(0, line, column);
  EXPECT_EQ(line, 10);
  EXPECT_EQ(column, 7);
  shifted.find(2, line, column);
  EXPECT_EQ(line, 11);
  EXPECT_EQ(column, 0);
}

TEST(StrInputStreamTest, EndsAtItsLength) {
  WuxLineMap map;
  WuxStrInputStream empty("", &map);
  EXPECT_EQ(empty.peek(), WUX_STREAM_END);
  EXPECT_EQ(empty.peek(), WUX_STREAM_END);
  // A text given with its length is not read beyond it, terminated or not.
  const char text[] = {'a', 'b', 'c', 'd'};
  WuxLineMap map2;
  WuxStrInputStream bounded(text, 2, &map2);
  EXPECT_EQ(drain(bounded), std::make_pair(std::string("ab"), WUX_STREAM_END));
  // A NUL byte ends the input.
  WuxLineMap map3;
  WuxStrInputStream withNul("ab\0cd", 5, &map3);
  EXPECT_EQ(drain(withNul).first, "ab");
  // Token texts point into the string.
  WuxLineMap map4;
  WuxStrInputStream tokens("hello", &map4);
  tokens.peek();
  const char* mark = tokens.markToken();
  tokens.consume();
  tokens.consume();
  int length = 0;
  EXPECT_EQ(tokens.takeToken(length), mark);
  EXPECT_EQ(length, 2);
}

TEST(BufferedInputStreamTest, RefillsAndAccumulatesTokens) {
  std::istringstream in("abcdefghijklmnop");
  WuxLineMap map;
  WuxIstreamInputStream stream(in, &map, 6);  // five bytes per block
  stream.peek();
  stream.consume();
  stream.markToken();
  for (int i = 0; i < 12; ++i) {
    stream.peek();
    stream.consume();
  }
  int length = 0;
  const char* token = stream.takeToken(length);
  EXPECT_EQ(std::string(token, length), "bcdefghijklm");
  EXPECT_EQ(drain(stream), std::make_pair(std::string("nop"), WUX_STREAM_END));
  EXPECT_EQ(stream.peek(), WUX_STREAM_END);
  EXPECT_EQ(map.getPosition(), 16);
}

// A reader whose stream fails on the second read.
class FailingReader : public WuxIstreamTextReader {
public:
  explicit FailingReader(std::istream& in) : WuxIstreamTextReader(in) {}
  int rawRead(char* data, int length) override {
    if (reads++ > 0) return -1;
    return WuxIstreamTextReader::rawRead(data, length);
  }
  int reads = 0;
};

TEST(BufferedInputStreamTest, ReadErrorsPersistUntilCleared) {
  std::istringstream in("abcdefghij");
  WuxLineMap map;
  WuxTextReaderInputStream stream(new FailingReader(in), &map, 6);
  EXPECT_EQ(drain(stream), std::make_pair(std::string("abcde"), WUX_STREAM_ERROR));
  EXPECT_EQ(stream.peek(), WUX_STREAM_ERROR);
  EXPECT_EQ(stream.peek(), WUX_STREAM_ERROR);
  // The tokenizer turns it into one read-error token carrying IO_READ_ERROR.
  WuxVM vm;
  WuxTokenizer tokenizer(&vm, &stream);
  WuxToken t;
  tokenizer.next(t);
  EXPECT_EQ(t.kind, WUX_TK_READ_ERROR);
  ASSERT_TRUE(t.error);
  EXPECT_EQ(t.error->getMessage().getText(), "read error");
}

TEST(BufferedInputStreamTest, TooSmallBufferIsReported) {
  std::istringstream in("x");
  WuxLineMap map;
  testing::internal::CaptureStderr();
  { WuxIstreamInputStream stream(in, &map, 5); }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Assertion failed: bufsize > MB_LEN_MAX"), std::string::npos);
}

}  // namespace

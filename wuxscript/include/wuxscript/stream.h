// Script text sources: a cursor over a NUL-terminated buffer that refills on demand, with positions
// counted in a line map.
#pragma once

#include <iosfwd>
#include <vector>

#include "wuxscript/textbuffer.h"

class WuxLineMap {
public:
  WuxLineMap(int firstPosition = 0, int firstLine = 1, int firstColumn = 0);
  // Line and column of a position read so far; false (and -1, -1) outside.
  bool find(int position, int& line, int& column) const;
  int getPosition() const { return position_; }
  // One character consumed; after a line feed the next position starts a line.
  void advance(bool lineFeed) {
    ++position_;
    if (lineFeed) lineStarts_.push_back(position_);
  }
  const std::vector<int>& lineStarts() const { return lineStarts_; }

private:
  int firstPosition_;
  int position_;
  int firstLine_;
  int firstColumn_;
  std::vector<int> lineStarts_;
};

// Codes answered by fill besides a byte.
inline constexpr int WUX_STREAM_END = -1;
inline constexpr int WUX_STREAM_ERROR = -2;
inline constexpr int WUX_STREAM_PAUSE = -3;

class WuxInputStream {
public:
  explicit WuxInputStream(WuxLineMap* lineMap);
  virtual int fill() = 0;
  virtual ~WuxInputStream() = default;
  virtual const char* markToken() = 0;
  virtual const char* takeToken(int& length) = 0;
  virtual void clearEnd() {}

  // The current byte (0 to 255), or fill's answer at the end of the buffer (its length or a NUL byte).
  int peek() { return current_ < end_ && *current_ ? static_cast<unsigned char>(*current_) : fill(); }
  // Moves past the current byte; only valid after peek answered a byte.
  void consume() {
    lineMap_->advance(*current_ == '\n');
    ++current_;
  }
  // Moves past n bytes that count as one character (a multibyte character).
  void consumeChar(int n) {
    lineMap_->advance(false);
    current_ += n;
  }
  // Bytes left in the current buffer from the cursor (the cursor's byte included).
  int available() const { return static_cast<int>(end_ - current_); }
  const char* cursor() const { return current_; }
  int getPosition() const { return lineMap_->getPosition(); }
  WuxLineMap& getLineMap() const { return *lineMap_; }
  bool isMultibyte() const { return multibyte_; }

protected:
  WuxLineMap* lineMap_;
  bool multibyte_;
  const char* current_;
  const char* end_;  // end of the current buffer: reads never go beyond it
};

// A stream over a string in memory: the string is all the input.
class WuxStrInputStream : public WuxInputStream {
public:
  WuxStrInputStream(const char* text, WuxLineMap* lineMap);
  // A text of the given length; it need not be NUL-terminated.
  WuxStrInputStream(const char* text, int length, WuxLineMap* lineMap);
  int fill() override { return WUX_STREAM_END; }
  const char* markToken() override { return mark_ = current_; }
  const char* takeToken(int& length) override {
    length = static_cast<int>(current_ - mark_);
    return mark_;
  }

private:
  const char* text_;
  const char* mark_;
};

class WuxBufferedInputStream : public WuxInputStream {
public:
  WuxBufferedInputStream(WuxLineMap* lineMap, int size);
  ~WuxBufferedInputStream() override;
  int fill() override;
  const char* markToken() override;
  const char* takeToken(int& length) override;
  void clearEnd() override { endState_ = 0; }
  virtual int readBlock(char* buffer, int size) = 0;

protected:
  char* buffer_;
  int size_;
  int endState_ = 0;

private:
  int tokenInProgress_ = 0;
  const char* tokenStart_ = nullptr;
  WuxTextBuffer accumulated_;
};

// Reads blocks from a standard input stream, never ending a block inside a multibyte character.
class WuxIstreamTextReader {
public:
  explicit WuxIstreamTextReader(std::istream& in);
  virtual ~WuxIstreamTextReader() = default;
  virtual int rawRead(char* data, int length);
  int read(char* data, int size);

private:
  std::istream& in_;
};

class WuxTextReaderInputStream : public WuxBufferedInputStream {
public:
  WuxTextReaderInputStream(WuxIstreamTextReader* reader, WuxLineMap* lineMap, int size);
  ~WuxTextReaderInputStream() override;
  int readBlock(char* buffer, int size) override;

private:
  WuxIstreamTextReader* reader_;
};

class WuxIstreamInputStream : public WuxTextReaderInputStream {
public:
  WuxIstreamInputStream(std::istream& in, WuxLineMap* lineMap, int size)
      : WuxTextReaderInputStream(new WuxIstreamTextReader(in), lineMap, size) {}
};

/*
 * Delivers source text from memory or in blocks from a std::istream, and turns positions back into
 * lines and columns. For a buffered stream, fill() loads the next block through readBlock() and
 * the reader's read(). A token may cross such a refill: markToken() starts it, fill() saves the
 * part already read, and takeToken() hands out the whole. Once endState_ is set, fill() returns it
 * again without reading.
 */
#include "wuxscript/stream.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <istream>

#include "wuxscript/config.h"

namespace {
const char kEmpty[] = "";
// The longest multibyte character the streams make room for.
constexpr int kMbLenMax = 5;
}  // namespace

WuxLineMap::WuxLineMap(int firstPosition, int firstLine, int firstColumn)
    : firstPosition_(firstPosition), position_(firstPosition), firstLine_(firstLine), firstColumn_(firstColumn) {
  lineStarts_.push_back(firstPosition);
}

bool WuxLineMap::find(int p, int& line, int& column) const {
  if (p < firstPosition_ || p > position_) {
    line = column = -1;
    return false;
  }
  int lo = 0, hi = static_cast<int>(lineStarts_.size()) - 1;
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (lineStarts_[mid] <= p) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  // firstColumn_ shifts only the first line, as the text may begin in the middle of one.
  column = p - lineStarts_[lo] + (lo == 0 ? firstColumn_ : 0);
  line = lo + firstLine_;
  return true;
}

WuxInputStream::WuxInputStream(WuxLineMap* lineMap)
    : lineMap_(lineMap), multibyte_(MB_CUR_MAX > 1), current_(kEmpty), end_(kEmpty) {}

WuxStrInputStream::WuxStrInputStream(const char* text, WuxLineMap* lineMap)
    : WuxStrInputStream(text, static_cast<int>(std::strlen(text)), lineMap) {}

WuxStrInputStream::WuxStrInputStream(const char* text, int length, WuxLineMap* lineMap)
    : WuxInputStream(lineMap), text_(text), mark_(text) {
  // The text is read in place and not copied, so it has to outlive the stream.
  current_ = text;
  end_ = text + length;
}

WuxBufferedInputStream::WuxBufferedInputStream(WuxLineMap* lineMap, int size)
    : WuxInputStream(lineMap), buffer_(new char[size > 0 ? size : 1]), size_(size), accumulated_(50) {
  if (!(size > kMbLenMax)) WuxAssertionFailed("bufsize > MB_LEN_MAX", "src/stream", __LINE__);
  buffer_[0] = '\0';
}

WuxBufferedInputStream::~WuxBufferedInputStream() { delete[] buffer_; }

int WuxBufferedInputStream::fill() {
  if (endState_) return endState_;
  if (tokenInProgress_) {
    // readBlock() is about to overwrite the buffer, so the consumed part of the token is saved
    // first. From then on tokenStart_ is null, which means that the token begins in accumulated_.
    const char* from = tokenStart_ ? tokenStart_ : buffer_;
    if (current_ > from && from >= buffer_ && current_ <= buffer_ + size_) {
      accumulated_.append(from, static_cast<int>(current_ - from));
    }
    tokenStart_ = nullptr;
  }
  int n = readBlock(buffer_, size_);
  if (endState_) {
    current_ = end_ = kEmpty;
    return endState_;
  }
  current_ = buffer_;
  end_ = buffer_ + n;
  return static_cast<unsigned char>(buffer_[0]);
}

const char* WuxBufferedInputStream::markToken() {
  tokenInProgress_ = 1;
  tokenStart_ = current_;
  accumulated_.setLength(0);
  return current_;
}

const char* WuxBufferedInputStream::takeToken(int& length) {
  tokenInProgress_ = 0;
  // Still within one block: the text is handed out in place, without a closing zero, and lasts
  // only until the next refill.
  if (tokenStart_) {
    length = static_cast<int>(current_ - tokenStart_);
    return tokenStart_;
  }
  // After the end of input current_ no longer points into buffer_, and fill() has already saved
  // the rest.
  if (!endState_ && current_ >= buffer_ && current_ <= buffer_ + size_) {
    accumulated_.append(buffer_, static_cast<int>(current_ - buffer_));
  }
  accumulated_.appendChar('\0');
  length = accumulated_.length() - 1;
  accumulated_.setLength(0);
  return accumulated_.data();
}

WuxIstreamTextReader::WuxIstreamTextReader(std::istream& in) : in_(in) { WUX_ASSERT(!in.fail(), "src/txtread"); }

int WuxIstreamTextReader::rawRead(char* data, int length) {
  if (in_.eof()) return 0;
  in_.read(data, length);
  if (in_.bad()) return -1;
  return static_cast<int>(in_.gcount());
}

int WuxIstreamTextReader::read(char* data, int size) {
  if (!(size >= kMbLenMax)) WuxAssertionFailed("size >= MB_LEN_MAX", "src/txtread", __LINE__);
  int maxLen = static_cast<int>(MB_CUR_MAX);
  // Room is kept for completing a multibyte character; a buffer smaller than that still reads a byte.
  int n = rawRead(data, size - maxLen + 1 > 0 ? size - maxLen + 1 : 1);
  if (n <= 0 || maxLen <= 1) return n;
  // Complete a multibyte character cut at the end of the block.
  int p = 0;
  while (p < n) {
    // mblen() gives 0 for a zero byte, which would look like a cut character, so it is counted as
    // one byte here.
    int len = data[p] == '\0' ? 1 : std::mblen(data + p, n - p);
    if (len <= 0) break;
    p += len;
  }
  std::mblen(nullptr, 0);
  while (p < n && n - p < maxLen && n < size) {
    int extra = rawRead(data + n, 1);
    if (extra <= 0) break;
    ++n;
    if (std::mblen(data + p, n - p) > 0) break;
    std::mblen(nullptr, 0);
  }
  return n;
}

// Takes over the reader and deletes it in the destructor.
WuxTextReaderInputStream::WuxTextReaderInputStream(WuxIstreamTextReader* reader, WuxLineMap* lineMap, int size)
    : WuxBufferedInputStream(lineMap, size), reader_(reader) {
  if (!(size > kMbLenMax)) WuxAssertionFailed("bufsize > MB_LEN_MAX", "src/stream", __LINE__);
}

WuxTextReaderInputStream::~WuxTextReaderInputStream() { delete reader_; }

int WuxTextReaderInputStream::readBlock(char* buffer, int size) {
  // One byte is held back for the closing zero; a buffer size above kMbLenMax still leaves read()
  // its minimum.
  int n = reader_->read(buffer, size - 1);
  if (n > 0) {
    buffer[n] = '\0';
    return n;
  }
  endState_ = n == 0 ? WUX_STREAM_END : WUX_STREAM_ERROR;
  return 0;
}

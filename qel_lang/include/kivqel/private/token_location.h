// The location of a token: first line and column, last line and column (one past the last character).
#pragma once

struct KivQelTokenLocation {
  int first_line;
  int first_column;
  int last_line;
  int last_column;
};

#define KIVQEL_YYLTYPE_IS_TRIVIAL 1
#define KIVQEL_YYLTYPE_IS_DECLARED 1

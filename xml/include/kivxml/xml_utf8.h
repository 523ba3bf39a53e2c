// The UTF-8 encoder of the XML component, shared with the readers of settings and project files.
#pragma once

#include <string>

// Appends the code point encoded in UTF-8 (1 byte below 0x80, 2 below 0x800, 3 up to 0xFFFF, else 4).
void KivXmlAppendUtf8(std::string& out, char32_t c);

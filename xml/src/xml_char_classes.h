// Character classes of XML names over 16-bit code units.
#pragma once

bool KivXmlIsLetter(char16_t c);
bool KivXmlIsNameStart(char16_t c);
bool KivXmlIsNameChar(char16_t c);

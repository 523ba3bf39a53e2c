// Writing the document model as XML text: one element per line, indented by a process-wide counter
// (the document's write resets it); lines deeper than 32 levels keep the indentation of level 32.
// Elements that hold text, and elements with xml:space="preserve", are written on one stretch, so
// that what they hold reads back unchanged.
#pragma once

#include <iosfwd>

// Writes name="value" with "&", "<", ">" and the quotation mark escaped; a null value writes "".
std::ostream& KivXmlWriteAttribute(std::ostream& out, const char* name, const char* value);
// The indentation counter of the writer.
unsigned KivXmlGetIndentation();
void KivXmlSetIndentation(unsigned blanks);

// Writing the document model as XML text: one element per line, indented by a process-wide counter
// (the document's write resets it); lines deeper than 32 levels keep the indentation of level 32.
// Elements that hold text, and elements with xml:space="preserve", are written on one stretch, so
// that what they hold reads back unchanged. A CDATA section is closed around a "]]>" or a control
// character it holds. A node that no text reads back as (a comment holding "--" or ending in "-",
// a processing instruction whose target is no name or reserved or whose data holds "?>", an element
// or attribute without a proper name, a reference by no name, a second element, a text, CDATA section or character
// reference outside the root, a version or document type that does not read) is not written and
// sets the stream's failbit, which stops the rest of the output: callers test the stream.
#pragma once

#include <iosfwd>

// Writes name="value" with "&", "<", ">" and the quotation mark escaped; a null value writes "".
std::ostream& KivXmlWriteAttribute(std::ostream& out, const char* name, const char* value);
// The indentation counter of the writer.
unsigned KivXmlGetIndentation();
void KivXmlSetIndentation(unsigned blanks);

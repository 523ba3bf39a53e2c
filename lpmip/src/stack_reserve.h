// The stack that extraction may still use: extracting an object extracts the objects below it
// through the extractors' callbacks, one nesting of calls per level, so that a long chain of
// operators (a product, implications, comparisons used as expressions) goes as deep as it is long.
#pragma once

// Raises the binding's error "Expression nested too deeply to extract" when the calling thread has
// less than a quarter of its stack left; nothing on a stack whose bounds are unknown.
void KivCheckExtractionStack();

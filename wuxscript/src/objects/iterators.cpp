/*
 * Hands out property names one at a time through next, which answers WUX_STAT_NOT_FOUND once
 * nothing is left. The array iterator walks a ready list, the composed one drains two iterators in
 * turn, and the unique one drops repeats from whatever it wraps. An error from an inner iterator
 * is passed straight up and does not count as the end.
 */
#include "wuxscript/iterators.h"

#include "wuxscript/objects.h"
#include "wuxscript/primitives.h"
#include "wuxscript/symbol.h"
#include "wuxscript/vm.h"

void WuxMakeEmptyIterator(WuxVM* vm, WuxHValuePtr& result) {
  result = new WuxHValueArrayIterator(vm, std::make_unique<WuxHValuePtrArray>(0));
}

void WuxHValueArrayIterator::markReferences(WuxRefVisitor& visitor) {
  for (int i = 0; i < items_->size(); ++i) visitor.visit((*items_)[i]);
}

WuxStatus WuxHValueArrayIterator::next(WuxHValuePtr& out) {
  if (index_ >= items_->size()) return WUX_STAT_NOT_FOUND;
  out = (*items_)[index_++];
  return WUX_STAT_OK;
}

WuxHComposedIterator::WuxHComposedIterator(WuxVM* vm, const WuxHValuePtr& first, const WuxHValuePtr& second)
    : WuxHPropIterator(vm) {
  // Stored in reverse because next counts position_ down: slot 1, holding first, is drained before
  // slot 0, holding second.
  iterators_[0] = second;
  iterators_[1] = first;
}

void WuxHComposedIterator::markReferences(WuxRefVisitor& visitor) {
  visitor.visit(iterators_[0]);
  visitor.visit(iterators_[1]);
}

WuxStatus WuxHComposedIterator::next(WuxHValuePtr& out) {
  while (position_ >= 0) {
    WuxHValuePtr& current = iterators_[position_];
    if (current) {
      WuxStatus s = current.as<WuxHPropIterator>()->next(out);
      if (s != WUX_STAT_NOT_FOUND) return s;
      // An exhausted iterator is released at once; a slot that is null from the start is skipped
      // by the same test.
      current.clear();
    }
    --position_;
  }
  return WUX_STAT_NOT_FOUND;
}

WuxHUniqueStringIterator::WuxHUniqueStringIterator(WuxVM* vm, const WuxHValuePtr& inner)
    : WuxHPropIterator(vm), inner_(inner), seen_(new WuxHSymbolMap(vm, 10, 2)) {}

void WuxHUniqueStringIterator::markReferences(WuxRefVisitor& visitor) {
  visitor.visit(inner_);
  visitor.visit(seen_);
}

WuxStatus WuxHUniqueStringIterator::next(WuxHValuePtr& out) {
  if (!inner_) return WUX_STAT_NOT_FOUND;
  for (;;) {
    WuxHValuePtr item;
    WuxStatus s = inner_.as<WuxHPropIterator>()->next(item);
    if (s == WUX_STAT_NOT_FOUND) {
      inner_.clear();
      return WUX_STAT_NOT_FOUND;
    }
    if (s != WUX_STAT_OK) return s;
    WuxHValuePtr text;
    if (item->toStringValue(text) != WUX_STAT_OK) return WUX_STAT_ERROR;
    const WuxStrRef& rep = text.as<WuxHString>()->getRep();
    WuxHValuePtr symbol;
    // seen_ is keyed by symbols, so the text is turned into one before the lookup. With items a,
    // b, a the third finds its entry and the loop fetches another item instead of returning.
    getVM()->makeSymbol(rep->chars(), rep->byteLength(), symbol);
    WuxHValuePtr known;
    s = seen_->getNamedProperty(symbol.as<WuxHSymbol>(), known);
    if (s == WUX_STAT_OK) continue;
    if (s != WUX_STAT_NOT_FOUND) return s;
    seen_->putNamedProperty(symbol.as<WuxHSymbol>(), getVM()->trueValue());
    out = text;
    return WUX_STAT_OK;
  }
}

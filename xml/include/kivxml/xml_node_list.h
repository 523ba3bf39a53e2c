// Node lists of the XML document model: singly linked cells in insertion order (cells come from the
// component's block allocator), and the iterators over them.
#pragma once

class KivXmlNodeI;

// A list of nodes. The list does not own its nodes by itself: elements and documents destroy theirs
// through destroyAll, which walks any depth without recursion.
class KivXmlNodeList {
public:
  struct Cell {
    KivXmlNodeI* node;
    Cell* next;
  };

  KivXmlNodeList() = default;
  ~KivXmlNodeList();  // returns the cells, not the nodes
  KivXmlNodeList(const KivXmlNodeList&) = delete;
  KivXmlNodeList& operator=(const KivXmlNodeList&) = delete;

  void append(KivXmlNodeI* node);
  // Position 0 inserts at the front, a negative position appends, k > 0 inserts after the k-th cell
  // (at the end when the list is shorter).
  void insertAt(KivXmlNodeI* node, int position);
  // Inserts the node right after `reference`; false (nothing inserted) when `reference` is not held.
  bool insertAfter(KivXmlNodeI* node, const KivXmlNodeI* reference);
  // Unlinks the first cell holding the node; false when it is not held.
  bool remove(const KivXmlNodeI* node);
  // Moves every cell of `other` to the end of this list.
  void spliceBack(KivXmlNodeList& other);
  // Unlinks the first node and answers it (null when empty).
  KivXmlNodeI* popFront();
  // Destroys every node and whatever it owns, depth first, and empties the list.
  void destroyAll();

  const Cell* first() const { return first_; }
  int size() const { return count_; }
  bool empty() const { return first_ == nullptr; }

private:
  Cell* first_ = nullptr;
  Cell* last_ = nullptr;
  int count_ = 0;
};

// The cursor over a node list.
class KivXml_LIterator {
public:
  explicit KivXml_LIterator(const KivXmlNodeList& list) : list_(&list), current_(list.first()) {}
  const KivXmlNodeList& list() const { return *list_; }
  bool hasCurrent() const { return current_ != nullptr; }
  KivXmlNodeI* advance() {
    if (current_ == nullptr) return nullptr;
    KivXmlNodeI* node = current_->node;
    current_ = current_->next;
    return node;
  }

private:
  const KivXmlNodeList* list_;
  const KivXmlNodeList::Cell* current_;
};

class KivXmlNodeIteratorI {
public:
  virtual ~KivXmlNodeIteratorI();
  virtual bool hasNext() = 0;
  virtual KivXmlNodeI* next() = 0;
};

// An iterator over a node list, made on the heap by getChildren / getAttributes; the caller owns it.
class KivXmlNodeListIterator : public KivXmlNodeIteratorI, public KivXml_LIterator {
public:
  explicit KivXmlNodeListIterator(const KivXmlNodeList& list) : KivXml_LIterator(list) {}
  bool hasNext() override { return hasCurrent(); }
  KivXmlNodeI* next() override { return advance(); }
};

// A value owning one iterator (or none: then hasNext is false and next null).
class KivXmlNodeIterator : public KivXmlNodeIteratorI {
public:
  explicit KivXmlNodeIterator(KivXmlNodeIteratorI* held) : held_(held) {}
  ~KivXmlNodeIterator() override;
  KivXmlNodeIterator(const KivXmlNodeIterator&) = delete;
  KivXmlNodeIterator& operator=(const KivXmlNodeIterator&) = delete;
  bool hasNext() override { return held_ != nullptr && held_->hasNext(); }
  KivXmlNodeI* next() override { return held_ != nullptr ? held_->next() : nullptr; }

private:
  KivXmlNodeIteratorI* held_;
};

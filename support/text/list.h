// vqList: an intrusive doubly linked list whose nodes are made and destroyed through virtual
// operations, so a derived list decides what a node carries and what its destruction frees.
//
// Invariants:
//   1. first_ and last_ are both null (empty) or both non-null.
//   2. first_->Previous() and last_->Next() are null; a list of one node has first_ == last_.
//   3. Every node made by Add comes from CreateNode; every node the list destroys goes through
//      DestroyNode, which deletes it through its own virtual destructor.
//
// A derived list that overrides DestroyNode must call Clear() in its own destructor: by the time
// ~vqList runs, the derived override is gone and the base DestroyNode is used. (Node types are
// still destroyed through their virtual destructors either way.)
//
// Lists and nodes are not copyable: a copy would share nodes and free them twice.
// Thread safety: none; one thread at a time or under the owner's lock.
#ifndef QUORIN_SUPPORT_TEXT_LIST_H
#define QUORIN_SUPPORT_TEXT_LIST_H

class vqList;

class vqListNode {
 public:
  explicit vqListNode(void* payload = nullptr) : payload_(payload) {}
  // The base node frees nothing but itself; a derived node may own its payload.
  virtual ~vqListNode() = default;
  vqListNode(const vqListNode&) = delete;
  vqListNode& operator=(const vqListNode&) = delete;

  void* Payload() const { return payload_; }
  void SetPayload(void* payload) { payload_ = payload; }
  vqListNode* Next() const { return next_; }
  vqListNode* Previous() const { return previous_; }

 private:
  friend class vqList;
  void* payload_ = nullptr;
  vqListNode* next_ = nullptr;
  vqListNode* previous_ = nullptr;
};

class vqList {
 public:
  vqList() = default;
  // Clear(): every node is destroyed, last first.
  virtual ~vqList();
  vqList(const vqList&) = delete;
  vqList& operator=(const vqList&) = delete;

  // Makes a node through CreateNode and appends it. Returns the node; null (list unchanged) when
  // none could be made.
  [[nodiscard]] virtual vqListNode* Add(void* payload);
  // Destroys the node through its own virtual destructor and returns the payload it carried
  // (which must not be used when the node owned it); null for a null node. The node must already
  // be unlinked.
  virtual void* DestroyNode(vqListNode* node);
  // A new node carrying payload, unlinked; null when memory runs out.
  [[nodiscard]] virtual vqListNode* CreateNode(void* payload);

  // Links node after position: into an empty list as its only node; after the last node as the
  // new last; elsewhere between position and its successor. A null position appends; a null node
  // does nothing. REQUIRES: node is unlinked; position is null or in this list.
  void InsertAfter(vqListNode* position, vqListNode* node);
  // InsertAfter(Last(), node).
  void Append(vqListNode* node);
  // Takes the node out of the chain without destroying it; its links are cleared. A null node or
  // an empty list does nothing. REQUIRES: node is null or in this list.
  void Unlink(vqListNode* node);
  // Unlinks and destroys the last node (DestroyNode) and returns its payload; null when empty.
  void* RemoveLast();
  // RemoveLast until empty.
  void Clear();
  // Forgets every node without freeing any (the caller has taken them over).
  void Reset();

  vqListNode* First() const { return first_; }
  vqListNode* Last() const { return last_; }
  bool IsEmpty() const { return first_ == nullptr; }

 private:
  vqListNode* first_ = nullptr;
  vqListNode* last_ = nullptr;
};

#endif  // QUORIN_SUPPORT_TEXT_LIST_H

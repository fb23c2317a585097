// vqList: intrusive doubly linked list with virtual node creation and destruction.
#include "support/text/list.h"

#include <new>

// Virtual calls made from here reach vqList's own DestroyNode, so a derived class that overrides
// it must call Clear in its own destructor.
vqList::~vqList() { Clear(); }

vqListNode* vqList::Add(void* payload) {
  vqListNode* node = CreateNode(payload);
  if (node == nullptr) return nullptr;
  Append(node);
  return node;
}

// Deletes the node only and hands the payload back, still allocated. The node must be unlinked
// first, or its neighbours keep pointing at it.
void* vqList::DestroyNode(vqListNode* node) {
  if (node == nullptr) return nullptr;
  void* payload = node->payload_;
  delete node;
  return payload;
}

vqListNode* vqList::CreateNode(void* payload) { return new (std::nothrow) vqListNode(payload); }

void vqList::InsertAfter(vqListNode* position, vqListNode* node) {
  if (node == nullptr) return;
  if (first_ == nullptr) {
    node->next_ = nullptr;
    node->previous_ = nullptr;
    first_ = last_ = node;
    return;
  }
  if (position == nullptr) position = last_;
  node->previous_ = position;
  node->next_ = position->next_;
  if (position->next_ != nullptr) {
    position->next_->previous_ = node;
  } else {
    last_ = node;
  }
  // Comes last because the lines above still need the old position->next_.
  position->next_ = node;
}

void vqList::Append(vqListNode* node) { InsertAfter(last_, node); }

// Membership is not checked: a node without neighbours that is not in this list would set first_
// and last_ to null.
void vqList::Unlink(vqListNode* node) {
  if (node == nullptr || first_ == nullptr) return;
  if (node->previous_ != nullptr) {
    node->previous_->next_ = node->next_;
  } else {
    first_ = node->next_;
  }
  if (node->next_ != nullptr) {
    node->next_->previous_ = node->previous_;
  } else {
    last_ = node->previous_;
  }
  node->next_ = nullptr;
  node->previous_ = nullptr;
}

void* vqList::RemoveLast() {
  vqListNode* node = last_;
  if (node == nullptr) return nullptr;
  Unlink(node);
  return DestroyNode(node);
}

void vqList::Clear() {
  while (last_ != nullptr) RemoveLast();
  first_ = last_ = nullptr;
}

// Forgets the nodes without destroying them, unlike Clear.
void vqList::Reset() { first_ = last_ = nullptr; }

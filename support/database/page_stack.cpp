/*
 * Keeps addresses in a doubly linked list that owns its nodes, pushing and popping at the head;
 * Clear frees them by popping until none is left.
 */
#include "support/database/page_stack.h"

#include <new>

bool vqPageStack::PushFront(uint64_t address) {
  Node* node = new (std::nothrow) Node{address, nullptr, head_};
  if (node == nullptr) return false;
  if (head_ != nullptr) head_->previous = node;
  head_ = node;
  if (tail_ == nullptr) tail_ = node;
  return true;
}

uint64_t vqPageStack::PopFront() {
  Node* node = head_;
  if (node == nullptr) return 0;
  head_ = node->next;
  if (head_ != nullptr) {
    head_->previous = nullptr;
  } else {
    // The last node is going, so the tail must not keep pointing to it.
    tail_ = nullptr;
  }
  uint64_t address = node->address;
  delete node;
  return address;
}

void vqPageStack::Clear() {
  while (head_ != nullptr) PopFront();
}

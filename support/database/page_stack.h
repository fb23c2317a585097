// vqPageStack: the page addresses on the path from a tree's root, last in first out. Nodes are
// allocated without throwing; a failed push is reported and leaves the stack as it was.
#pragma once

#include <cstdint>

class vqPageStack {
 public:
  vqPageStack() = default;
  ~vqPageStack() { Clear(); }
  vqPageStack(const vqPageStack&) = delete;
  vqPageStack& operator=(const vqPageStack&) = delete;

  // Pushes `address`; false when no node can be allocated (the stack is unchanged).
  bool PushFront(uint64_t address);
  // Pops and returns the most recent address; 0 when the stack is empty (check IsEmpty first:
  // 0 is never a page address).
  uint64_t PopFront();
  bool IsEmpty() const { return head_ == nullptr; }
  void Clear();

 private:
  struct Node {
    uint64_t address;
    Node* previous;
    Node* next;
  };
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
};

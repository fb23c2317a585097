// vqBtree: the public operations on keys (the walks are in btree_walk.cpp).
#include "support/database/btree.h"

int vqBtree::Insert(vqBtreeKey* key, vqBtreeKey* work, bool flush) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (damaged_) {
    Fail(vqDatabaseError::kBadIndexFile);
    return 0;
  }
  const vqBtreeHeader before = header_;
  marked_ = writing_ = false;
  return Change(InsertCore(key, work), before, flush);
}

int vqBtree::Delete(vqBtreeKey* key, vqBtreeKey* work, bool flush) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (damaged_) {
    Fail(vqDatabaseError::kBadIndexFile);
    return 0;
  }
  const vqBtreeHeader before = header_;
  marked_ = writing_ = false;
  return Change(DeleteCore(key, work), before, flush);
}

int vqBtree::Find(vqBtreeKey* key, vqBtreeKey* work, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (reload && RefreshHeader(headerAddress_, true) == 8) return 0;
  return Fail(FindCore(key, work)) == vqDatabaseError::kNoError ? 1 : 0;
}

int vqBtree::First(vqBtreeKey* key, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (reload && RefreshHeader(headerAddress_, true) == 8) return 0;
  bool found = false;
  return Fail(FirstCore(key, &found)) == vqDatabaseError::kNoError && found ? 1 : 0;
}

int vqBtree::Next(vqBtreeKey* key, vqBtreeKey* work, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (reload && RefreshHeader(headerAddress_, true) == 8) return 0;
  bool found = false;
  return Fail(NextCore(key, work, &found)) == vqDatabaseError::kNoError && found ? 1 : 0;
}

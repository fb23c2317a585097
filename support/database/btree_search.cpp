// vqBtree: the public operations on keys (the walks are in btree_walk.cpp).
#include "support/database/btree.h"

int vqBtree::Insert(vqBtreeKey* key, vqBtreeKey* work, bool flush) {
  return RunChange(&vqBtree::InsertCore, key, work, flush);
}

int vqBtree::Delete(vqBtreeKey* key, vqBtreeKey* work, bool flush) {
  return RunChange(&vqBtree::DeleteCore, key, work, flush);
}

int vqBtree::RunChange(vqDatabaseError (vqBtree::*core)(vqBtreeKey*, vqBtreeKey*),
                       vqBtreeKey* key, vqBtreeKey* work, bool flush) {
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
  // The pages a change reads are changed in memory: they are read whole, not packed.
  changing_ = true;
  const vqDatabaseError code = (this->*core)(key, work);
  changing_ = false;
  return Change(code, before, flush);
}

bool vqBtree::Reload(bool reload) {
  if (!reload) return true;
  // The walk starts again from the root, so that a change made through another object is seen
  // even where the header does not show it.
  path_.Drop();
  return RefreshHeader(headerAddress_, true) != kBtRefreshFailed;
}

int vqBtree::Find(vqBtreeKey* key, vqBtreeKey* work, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (!Reload(reload)) return 0;
  const bool found = Fail(FindCore(key, work)) == vqDatabaseError::kNoError;
  if (found) path_.Keep();
  return found ? 1 : 0;
}

int vqBtree::First(vqBtreeKey* key, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (!Reload(reload)) return 0;
  bool found = false;
  found = Fail(FirstCore(key, &found)) == vqDatabaseError::kNoError && found;
  found ? path_.Keep() : path_.Drop();
  return found ? 1 : 0;
}

int vqBtree::Next(vqBtreeKey* key, vqBtreeKey* work, bool reload) {
  if (file_ == nullptr) {
    Fail(vqDatabaseError::kNullPointer);
    return 0;
  }
  if (!Reload(reload)) return 0;
  bool found = false;
  found = Fail(NextCore(key, work, &found)) == vqDatabaseError::kNoError && found;
  found ? path_.Keep() : path_.Drop();
  return found ? 1 : 0;
}

// vqList: linking rules and the virtual creation and destruction of nodes.
#include "support/text/list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<void*> Walk(const vqList& list) {
  std::vector<void*> out;
  for (vqListNode* n = list.First(); n != nullptr; n = n->Next()) out.push_back(n->Payload());
  return out;
}

std::vector<void*> WalkBack(const vqList& list) {
  std::vector<void*> out;
  for (vqListNode* n = list.Last(); n != nullptr; n = n->Previous()) {
    out.insert(out.begin(), n->Payload());
  }
  return out;
}

int a, b, c, d;

TEST(List, AddRemoveLastAndWalks) {
  vqList list;
  EXPECT_EQ(list.RemoveLast(), nullptr);
  ASSERT_NE(list.Add(&a), nullptr);
  ASSERT_NE(list.Add(&b), nullptr);
  ASSERT_NE(list.Add(&c), nullptr);
  EXPECT_EQ(list.RemoveLast(), &c);
  EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b}));
  EXPECT_EQ(WalkBack(list), Walk(list));
  EXPECT_EQ(list.First()->Previous(), nullptr);
  EXPECT_EQ(list.Last()->Next(), nullptr);
}

TEST(List, InsertAfterAndUnlinkKeepBothDirections) {
  vqList list;
  vqListNode* na = list.Add(&a);
  vqListNode* nc = list.Add(&c);
  list.InsertAfter(na, new vqListNode(&b));       // middle
  list.InsertAfter(nc, new vqListNode(&d));       // after the last
  EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b, &c, &d}));
  EXPECT_EQ(WalkBack(list), Walk(list));
  list.InsertAfter(nullptr, new vqListNode(&a));  // null position appends
  EXPECT_EQ(Walk(list), (std::vector<void*>{&a, &b, &c, &d, &a}));
  EXPECT_EQ(WalkBack(list), Walk(list));

  // Unlink first, middle and last; each unlinked node comes back with cleared links.
  std::vector<vqListNode*> taken = {list.First(), list.First()->Next()->Next(), list.Last()};
  for (vqListNode* n : taken) {
    list.Unlink(n);
    EXPECT_EQ(n->Next(), nullptr);
    EXPECT_EQ(n->Previous(), nullptr);
    EXPECT_EQ(WalkBack(list), Walk(list));
  }
  EXPECT_EQ(Walk(list), (std::vector<void*>{&b, &d}));
  for (vqListNode* n : taken) delete n;

  list.Unlink(nullptr);  // nothing
  EXPECT_EQ(Walk(list), (std::vector<void*>{&b, &d}));
}

TEST(List, UnlinkOnlyNodeEmptiesAndResetForgets) {
  vqList list;
  vqListNode* only = list.Add(&a);
  list.Unlink(only);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  list.Append(only);  // an unlinked node can go back in
  EXPECT_EQ(list.First(), only);
  EXPECT_EQ(list.Last(), only);
  list.Reset();
  EXPECT_TRUE(list.IsEmpty());
  delete only;  // Reset freed nothing: the node is still ours
}

// A derived list whose nodes own a std::string payload and log their destruction: node creation
// and destruction must go through the virtual slots, and Clear must work from the tail.
class LoggingNode : public vqListNode {
 public:
  LoggingNode(std::string* payload, std::vector<std::string>* log)
      : vqListNode(payload), log_(log) {}
  ~LoggingNode() override {
    std::string* text = static_cast<std::string*>(Payload());
    log_->push_back(*text);
    delete text;
  }

 private:
  std::vector<std::string>* log_;
};

class OwningList : public vqList {
 public:
  explicit OwningList(std::vector<std::string>* log) : log_(log) {}
  ~OwningList() override { Clear(); }
  vqListNode* CreateNode(void* payload) override {
    ++created;
    return new LoggingNode(static_cast<std::string*>(payload), log_);
  }
  int created = 0;

 private:
  std::vector<std::string>* log_;
};

TEST(List, DerivedNodesAreMadeAndDestroyedVirtually) {
  std::vector<std::string> log;
  {
    OwningList list(&log);
    ASSERT_NE(list.Add(new std::string("first")), nullptr);
    ASSERT_NE(list.Add(new std::string("second")), nullptr);
    ASSERT_NE(list.Add(new std::string("third")), nullptr);
    EXPECT_EQ(list.created, 3);
    // RemoveLast hands back the payload pointer of a node that owned it: compare, don't read.
    void* third = list.Last()->Payload();
    EXPECT_EQ(list.RemoveLast(), third);
    EXPECT_EQ(log, (std::vector<std::string>{"third"}));
    ASSERT_NE(list.Add(new std::string("fourth")), nullptr);
    list.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"third", "fourth", "second", "first"}));
    EXPECT_TRUE(list.IsEmpty());
    ASSERT_NE(list.Add(new std::string("left over")), nullptr);
  }
  // Destruction clears what is left, through the node's own destructor.
  EXPECT_EQ(log.back(), "left over");
  EXPECT_EQ(log.size(), 5u);
}

TEST(List, BaseListDestructorDestroysDerivedNodes) {
  std::vector<std::string> log;
  {
    vqList list;  // a base list holding derived nodes
    list.Append(new LoggingNode(new std::string("x"), &log));
    list.Append(new LoggingNode(new std::string("y"), &log));
  }
  EXPECT_EQ(log, (std::vector<std::string>{"y", "x"}));
}

}  // namespace

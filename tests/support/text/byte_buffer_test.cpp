// vqByteBuffer: allocation rules, copies and moves, aliasing, erase, fill, compare and wiping.
#include "support/text/byte_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "support/text/wipe_on_exit.h"

namespace {

std::string TextOf(const vqByteBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.Data()), b.Length());
}

// strlen leaves the terminator out, so BufferOf("abcdef") has length and capacity 6.
vqByteBuffer BufferOf(const char* text) { return vqByteBuffer(text, std::strlen(text)); }

TEST(ByteBuffer, ConstructionCopiesExactly) {
  vqByteBuffer empty;
  EXPECT_EQ(empty.Data(), nullptr);
  EXPECT_EQ(empty.Length(), 0u);
  // A null source gives an empty buffer, whatever length is passed with it.
  vqByteBuffer none(nullptr, 5);
  EXPECT_EQ(none.Data(), nullptr);
  const char source[] = "hello";
  vqByteBuffer b(source, 5);
  EXPECT_NE(b.Data(), reinterpret_cast<const uint8_t*>(source));
  EXPECT_EQ(b.Capacity(), 5u);
  EXPECT_EQ(TextOf(b), "hello");
}

TEST(ByteBuffer, CopyIsDeepMoveTakesTheBlock) {
  vqByteBuffer a = BufferOf("abcdef");
  vqByteBuffer copy(a);
  EXPECT_NE(copy.Data(), a.Data());
  // Changing the source after the copy shows that the two share no storage.
  a.Data()[0] = 'X';
  EXPECT_EQ(TextOf(copy), "abcdef");

  vqByteBuffer assigned = BufferOf("a much longer old content");
  // The old content is 25 bytes and the new one 6, so the assignment has no need of a new block.
  const uint8_t* oldBlock = assigned.Data();
  assigned = copy;  // fits: the block is reused
  EXPECT_EQ(assigned.Data(), oldBlock);
  EXPECT_EQ(TextOf(assigned), "abcdef");
  const vqByteBuffer& same = assigned;  // through a reference: self-assignment on purpose
  assigned = same;
  EXPECT_EQ(TextOf(assigned), "abcdef");

  // Comparing addresses proves that both the move constructor and the move assignment hand over
  // the block instead of copying its bytes.
  const uint8_t* block = copy.Data();
  vqByteBuffer moved(std::move(copy));
  EXPECT_EQ(moved.Data(), block);
  EXPECT_EQ(copy.Data(), nullptr);  // NOLINT(bugprone-use-after-move): defined moved-from state
  EXPECT_EQ(copy.Length(), 0u);
  vqByteBuffer target = BufferOf("x");
  target = std::move(moved);
  EXPECT_EQ(target.Data(), block);
  EXPECT_EQ(TextOf(target), "abcdef");
}

TEST(ByteBuffer, AllocateKeepsALargeEnoughBlock) {
  vqByteBuffer b = BufferOf("0123456789");
  uint8_t* block = b.Data();
  // Shrinking changes the length only. The capacity stays 10, and the check below reads all ten
  // bytes although the length is now 4.
  EXPECT_EQ(b.Allocate(4), block);
  EXPECT_EQ(b.Length(), 4u);
  EXPECT_EQ(b.Capacity(), 10u);
  EXPECT_EQ(std::memcmp(b.Data(), "0123456789", 10), 0);  // bytes kept
  uint8_t* grown = b.Allocate(20);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(b.Capacity(), 20u);
  EXPECT_EQ(b.Length(), 20u);
}

// A fresh buffer has no block, yet a request for zero bytes must return a non-null pointer,
// because callers take null as failure.
TEST(ByteBuffer, ZeroLengthAllocateAndResizeSucceed) {
  vqByteBuffer a;
  EXPECT_NE(a.Allocate(0), nullptr);
  EXPECT_EQ(a.Length(), 0u);
  vqByteBuffer b;
  EXPECT_TRUE(b.Resize(0, true));
  EXPECT_NE(b.Resize(0, false, false), nullptr);
  vqByteBuffer c;
  EXPECT_EQ(c.Assign("", 0), 1);
}

TEST(ByteBuffer, ResizeRules) {
  vqByteBuffer b = BufferOf("abcdef");
  uint8_t* block = b.Data();
  ASSERT_TRUE(b.Resize(3, true));  // smaller with reuse: same block, leading bytes
  EXPECT_EQ(b.Data(), block);
  EXPECT_EQ(TextOf(b), "abc");
  ASSERT_TRUE(b.Resize(6, true));  // back within the capacity: old bytes still there
  EXPECT_EQ(TextOf(b), "abcdef");

  // Only the six old bytes are compared; what the four new ones hold is left open.
  ASSERT_NE(b.Resize(10, true, true), nullptr);  // grows: copies min(old length, length)
  EXPECT_EQ(b.Capacity(), 10u);
  EXPECT_EQ(std::memcmp(b.Data(), "abcdef", 6), 0);

  // Without reuse the block is replaced even though its capacity of 10 would do, and the capacity
  // drops to 4. The length of 4 also limits how many old bytes are copied.
  ASSERT_NE(b.Resize(4, true, false), nullptr);  // no reuse: a new exact block
  EXPECT_EQ(b.Capacity(), 4u);
  EXPECT_EQ(TextOf(b), "abcd");

  vqByteBuffer c = BufferOf("abc");
  // Without keep the old bytes may be lost, so only the sizes are checked.
  ASSERT_NE(c.Resize(8, false, true), nullptr);  // grow without keep
  EXPECT_EQ(c.Length(), 8u);
  EXPECT_EQ(c.Capacity(), 8u);
}

TEST(ByteBuffer, AssignFromItsOwnBlock) {
  vqByteBuffer b = BufferOf("0123456789");
  // The source is bytes 2 to 7 and the target bytes 0 to 5 of the same block, so bytes 2 to 5
  // belong to both.
  ASSERT_EQ(b.Assign(b.Data() + 2, 6), 1);  // overlapping: needs memmove (ASan checks memcpy)
  EXPECT_EQ(TextOf(b), "234567");
  ASSERT_EQ(b.Assign(b.Data(), b.Length()), 1);
  EXPECT_EQ(TextOf(b), "234567");
  // A null source with a length is refused with 0, and the old content stays.
  EXPECT_EQ(b.Assign(nullptr, 3), 0);
  EXPECT_EQ(TextOf(b), "234567");
  // 25 bytes exceed the capacity of 10, so this assignment has to grow the block.
  ASSERT_EQ(b.Assign("a longer text than before", 25), 1);
  EXPECT_EQ(TextOf(b), "a longer text than before");
}

TEST(ByteBuffer, EraseTable) {
  struct Case {
    uint32_t position;
    uint32_t count;
    uint32_t removed;
    const char* expected;
  };
  const Case cases[] = {
      {2, 100, 3, "ab"}, {0, 2, 2, "cde"}, {1, 3, 3, "ae"},
      {5, 1, 0, "abcde"}, {9, 1, 0, "abcde"}, {0, 0, 0, "abcde"},
      {0, 0xFFFFFFFFu, 5, ""},
  };
  // The count is cut to what follows the position: {2, 100} on five bytes removes 5 - 2 = 3. A
  // position at or past the length removes nothing, and the capacity does not change.
  for (const Case& c : cases) {
    vqByteBuffer b = BufferOf("abcde");
    EXPECT_EQ(b.Erase(c.position, c.count), c.removed) << c.position << "," << c.count;
    EXPECT_EQ(TextOf(b), c.expected) << c.position << "," << c.count;
    EXPECT_EQ(b.Capacity(), 5u);
  }
}

// Clear resets the length and nothing else, so old content stays readable in the block. Code that
// holds secrets needs a wipe such as WipeOnExit as well.
TEST(ByteBuffer, ClearKeepsBlockAndBytes) {
  vqByteBuffer b = BufferOf("secret");
  uint8_t* block = b.Data();
  b.Clear();
  EXPECT_EQ(b.Length(), 0u);
  EXPECT_EQ(b.Data(), block);
  EXPECT_EQ(std::memcmp(block, "secret", 6), 0);
}

TEST(ByteBuffer, FillTable) {
  struct Case {
    const char* name;
    uint32_t position;
    uint32_t count;
    int result;
    const char* expected;  // the whole capacity afterwards
  };
  // A count of 0 means up to the end of the capacity. In the wrapping pair, 2 + 0xFFFFFFFF is 1 in
  // 32 bits, so a bounds check on the plain sum would let it through. A refused call writes
  // nothing.
  const Case cases[] = {
      {"whole capacity", 0, 0, 1, "######"},
      {"from position to end", 4, 0, 1, "abcd##"},
      {"a range", 1, 2, 1, "a##def"},
      {"exactly to the end", 3, 3, 1, "abc###"},
      {"past the capacity", 4, 3, 0, "abcdef"},
      {"position at capacity", 6, 0, 0, "abcdef"},
      {"wrapping pair", 2, 0xFFFFFFFFu, 0, "abcdef"},
  };
  for (const Case& c : cases) {
    vqByteBuffer b = BufferOf("abcdef");
    EXPECT_EQ(b.Fill('#', c.position, c.count), c.result) << c.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), b.Capacity()), c.expected)
        << c.name;
  }
  vqByteBuffer empty;
  EXPECT_EQ(empty.Fill(0, 0, 0), 0);
  vqByteBuffer cleared = BufferOf("abc");
  cleared.Clear();
  // The block still has room for three bytes, but Fill refuses a buffer of length 0 and leaves the
  // old bytes in place.
  EXPECT_EQ(cleared.Fill(0, 0, 0), 0);
  EXPECT_EQ(std::memcmp(cleared.Data(), "abc", 3), 0);
}

// 0xE9 is 233 unsigned but -23 as a signed char, which would reverse the first two results. When
// one content is a prefix of the other, the shorter one orders first, and an empty buffer comes
// before any content.
TEST(ByteBuffer, CompareBuffersIsUnsigned) {
  EXPECT_EQ(CompareBuffers(BufferOf("\xE9"), BufferOf("\x61")), 1);
  EXPECT_EQ(CompareBuffers(BufferOf("\x61"), BufferOf("\xE9")), -1);
  EXPECT_EQ(CompareBuffers(BufferOf("ab"), BufferOf("abc")), -1);
  EXPECT_EQ(CompareBuffers(BufferOf("abc"), BufferOf("ab")), 1);
  EXPECT_EQ(CompareBuffers(BufferOf("abc"), BufferOf("abc")), 0);
  EXPECT_EQ(CompareBuffers(vqByteBuffer(), vqByteBuffer()), 0);
  EXPECT_EQ(CompareBuffers(vqByteBuffer(), BufferOf("a")), -1);
}

}  // namespace

// The guard wipes the whole block, also the bytes past the length that Clear and a shorter
// content leave behind, on the way out of the scope.
TEST(ByteBuffer, WipeOnExitWipesTheWholeBlock) {
  vqByteBuffer buffer("secret key bytes", 16);
  vqString text("a password of some length");
  const uint32_t capacity = text.Capacity();
  {
    // The guards sit in an inner scope so that the buffers outlive them and can be inspected after
    // the wipe.
    WipeOnExit wipeBuffer(&buffer);
    WipeOnExit wipeText(&text);
    // With the length at 0, a wipe that went by the length would leave all 16 bytes behind.
    buffer.Clear();
    EXPECT_EQ(text.Assign("short"), 1);
  }
  ASSERT_EQ(buffer.Capacity(), 16u);
  EXPECT_EQ(std::count(buffer.Data(), buffer.Data() + 16, 0), 16);
  EXPECT_TRUE(text.IsEmpty());
  ASSERT_EQ(text.Capacity(), capacity);  // the block is kept, so its bytes can be looked at
  EXPECT_EQ(std::count(text.c_str(), text.c_str() + capacity, '\0'), capacity);
}

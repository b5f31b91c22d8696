/*
 * Unit tests of the name tables and BigHeap. catOf maps a file name to a category by its ASCII
 * extension, and the two folder-name sets are matched exactly. BigHeap keeps a bounded number of
 * the largest items, with the smallest at items()[0].
 */
#include <gtest/gtest.h>

#include "index/big_heap.hpp"
#include "index/categories.hpp"

using namespace kelvaro;

namespace {

TEST(Categories, CatOf) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"IMG_001.JPG", "images"}, {"img_001.jpg", "images"}, {"movie.TS", "video"},   {"data.7Z", "archives"},
      {"backup.tar.gz", "archives"}, {"song.Flac", "audio"}, {"setup.msixbundle", "apps"}, {"notes.md", "docs"},
      {"Makefile", ""},          {"README", ""},            {"notes.", ""},          {".gitignore", ""},
      {"dir.jpg/file", ""},      {"dir.jpg\\file", ""},     {"a.JPEG ", ""},         {"x.\xE2\x84\xAAmz", ""},
      {"photo.ｊｐｇ", ""},  // full-width letters are not the ASCII extension
  };
  // The cases cover letter case, multi-part extensions, names without an extension, separators in
  // the name, a trailing space and non-ASCII lookalikes, each of which must give "" rather than a
  // near match.
  for (auto [name, want] : cases) EXPECT_EQ(catOf(name), want) << name;
  // Pins the table size at 93, so adding or removing an extension must update this count.
  EXPECT_EQ(categoryTableSize(), 93u);
}

TEST(Categories, FolderSets) {
  for (std::string_view n : {"appdata", "$recycle.bin", "node_modules", ".git", "config.msi", ".cache", ".trash-1000"})
    EXPECT_TRUE(isManagedFolder(n)) << n;
  // The sets compare exactly, in lower case: "AppData" and "Windows" do not match their lower-case
  // entries.
  for (std::string_view n : {"AppData", "git", "documents", "trash"}) EXPECT_FALSE(isManagedFolder(n)) << n;
  for (std::string_view n : {"windows", "program files (x86)", "boot", "usr", "proc", "lost+found"})
    EXPECT_TRUE(isSystemFolder(n)) << n;
  for (std::string_view n : {"home", "users", "data", "Windows"}) EXPECT_FALSE(isSystemFolder(n)) << n;
}

TEST(BigHeap, AdmissionKeepsTheBiggestAndTiesKeepTheFirst) {
  BigHeap h;
  static const char a[] = "a", b[] = "b", c[] = "c";
  // 1000 offers of sizes 100 to 1099 fill the heap; later offers leave Len() at 1000, and the
  // smallest size is at the root.
  for (int i = 0; i < 1000; i++) h.offer(Item{nullptr, a, 100 + i, 0});
  ASSERT_EQ(h.Len(), 1000u);
  EXPECT_EQ(h.items()[0].size, 100);
  // An offer equal in size to the root is refused, so the item that came first stays.
  h.offer(Item{nullptr, b, 100, 0});  // as big as the smallest: dropped
  EXPECT_EQ(h.items()[0].size, 100);
  EXPECT_EQ(std::string_view(h.items()[0].name_), "a");
  h.offer(Item{nullptr, c, 101, 0});  // one byte bigger: replaces it
  EXPECT_EQ(h.Len(), 1000u);
  EXPECT_EQ(h.items()[0].size, 101);
  int sizes100 = 0;
  for (const Item& it : h.items()) sizes100 += it.size == 100;
  EXPECT_EQ(sizes100, 0);
  // Heap order holds everywhere.
  for (size_t i = 1; i < h.Len(); i++) EXPECT_LE(h.items()[(i - 1) / 2].size, h.items()[i].size);
}

TEST(BigHeap, RebuildRestoresOrder) {
  BigHeap h;
  static const char n[] = "n";
  // Push appends without restoring heap order; rebuild re-establishes it so that the root holds
  // size 1.
  for (int s : {5, 9, 1, 7, 3, 8, 2}) h.Push(Item{nullptr, n, s, 0});
  h.rebuild();
  EXPECT_EQ(h.items()[0].size, 1);
  // In this min-heap the parent of index i is at (i - 1) / 2 and is never larger than its child.
  for (size_t i = 1; i < h.Len(); i++) EXPECT_LE(h.items()[(i - 1) / 2].size, h.items()[i].size);
}

}  // namespace

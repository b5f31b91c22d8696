/*
 * Tests how sortViews orders FileView records and how appendJson writes one record or a list as
 * JSON. names and text reduce each result to plain strings, so every expectation compares a whole
 * output at once.
 */
#include <gtest/gtest.h>

#include "server/file_view.hpp"

using namespace kelvaro;

namespace {

std::vector<std::string> names(const std::vector<FileView>& v) {
  std::vector<std::string> out;
  for (const auto& x : v) out.push_back(x.Name);
  return out;
}

// The records share sizes and dates in pairs, so each expected order also shows that ties keep
// their input order. "date" sorts the fourth field from largest (300, 300, 200, 100, 100) and
// "size" the third (30, 30, 20, 10, 10); an unknown key gives the "size" order. By name, "b.txt"
// comes before "b2.txt" because '.' is below '2'.
TEST(SortViews, StableByEachKey) {
  const std::vector<FileView> base = {
      {"/b", "b.txt", 10, 300, false, 0, ""}, {"/B", "B2.txt", 30, 100, false, 0, ""}, {"/a", "a.txt", 10, 300, false, 0, ""},
      {"/e", "Ébc", 20, 200, false, 0, ""},   {"/z", "zeta", 30, 100, false, 0, ""},
  };
  auto v = base;
  sortViews(v, "date");
  EXPECT_EQ(names(v), (std::vector<std::string>{"b.txt", "a.txt", "Ébc", "B2.txt", "zeta"}));
  v = base;
  sortViews(v, "size");
  EXPECT_EQ(names(v), (std::vector<std::string>{"B2.txt", "zeta", "Ébc", "b.txt", "a.txt"}));
  v = base;
  sortViews(v, "anything");
  EXPECT_EQ(names(v), (std::vector<std::string>{"B2.txt", "zeta", "Ébc", "b.txt", "a.txt"}));
  v = base;
  sortViews(v, "name");  // lower-cased, then byte order: "é" sorts after ASCII
  EXPECT_EQ(names(v), (std::vector<std::string>{"a.txt", "b.txt", "B2.txt", "zeta", "Ébc"}));
}

// A fresh string per call, since appendJson adds to what the string already holds.
std::string text(const FileView& v) {
  std::string out;
  appendJson(out, v);
  return out;
}

TEST(FileViewJson, LeavesOutEmptyFieldsAndEscapes) {
  EXPECT_EQ(text(FileView{"/a/b.jpg", "b.jpg", 5, -7, false, 0, "images"}),
            R"({"path":"/a/b.jpg","name":"b.jpg","size":5,"mod":-7,"cat":"images"})");
  EXPECT_EQ(text(FileView{"/a", "a", 0, 0, true, 0, ""}), R"({"path":"/a","name":"a","size":0,"mod":0,"dir":true})");
  EXPECT_EQ(text(FileView{"/a", "a", 9, 0, true, 3, ""}), R"({"path":"/a","name":"a","size":9,"mod":0,"dir":true,"files":3})");
  EXPECT_EQ(text(FileView{"/<x>&\xff", "\xe2\x80\xa8", 1, 2, false, 0, ""}),
            R"({"path":"/\u003cx\u003e\u0026\ufffd","name":"\u2028","size":1,"mod":2})");
  std::string list;
  appendJson(list, std::vector<FileView>{});
  EXPECT_EQ(list, "null");
}

}  // namespace

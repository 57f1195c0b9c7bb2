/*
 * Drives accessor classes through pointers to their members and compares stored values with the
 * registry node underneath, so a setter and getter that agree on a wrong id are still caught. The
 * value checks read the absent member first, then store and read back, then try the view of the
 * null node, so o must not hold the member yet. The helpers at the end carry a whole tree through
 * XML or a binary file for comparison.
 */
#pragma once
// Checks of one accessor member each, shared by the generated member test.
// Each takes the members by pointer with their exact types, so a member
// with another signature does not compile. o views a fresh element, nullv
// a view of the null node.

#include "engine/registry/accessors/dom_accessors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TVO::AccessorChecks {

// Text with two- and four-byte UTF-8 characters and markup characters.
inline const char kText[] = "\xC3\xA9\xF0\x9F\x98\x80<&>]]>";
inline const wchar_t kWideText[] = L"\u00E9\U0001F600<&>]]>";
// Neither value fits 32 bits: cut to its low half, the first would read 5 and the second -7.
inline constexpr long long kBig64 = (1LL << 32) + 5;
inline constexpr long long kNegative64 = -(1LL << 33) - 7;

// Bytes with 00 and FF in them.
// The whole of a test data file, or nothing when it cannot be read.
inline std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<unsigned char> Bytes(int n) {
  std::vector<unsigned char> bytes(static_cast<size_t>(n));
  // n = 5 gives 00 FF 02 00 FF; the first byte is a NUL, so code that took the data for a
  // NUL-ended string would find it empty.
  for (int i = 0; i < n; ++i) bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 0xFF : i);
  return bytes;
}

// The node that holds the value of the member with that id.
inline IBServerReg* ValueNode(BDomNode& o, int id) {
  // false leaves the node with the view; true would make the view give it up.
  IBServerReg* node = o.GetRoot(false);
  return id == -1 ? node : node->open(id);
}

// Deletes an owning view at the end of a test.
template <class C>
struct Owned {
  C* view;
  explicit Owned(C* v) : view(v) {}
  // Release deletes the view, so it must come from new and be non-null. Copying is disabled
  // because a second Release would act on a deleted object.
  ~Owned() { view->Release(); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  C* operator->() const { return view; }
  C& operator*() const { return *view; }
};

template <class C>
void CheckInt(C& o, C& nullv, int id, int (C::*set)(int), int (C::*get)(int)) {
  EXPECT_EQ((o.*get)(7), 7) << "absent";
  EXPECT_EQ((o.*set)(INT_MIN), 0);
  EXPECT_EQ(ValueNode(o, id)->get_int(0), INT_MIN);
  EXPECT_EQ((o.*get)(7), INT_MIN);
  // A view of the null node ignores the caller's default and answers -1, and its setter reports 1.
  EXPECT_EQ((nullv.*get)(7), -1);
  EXPECT_EQ((nullv.*set)(1), 1);
}

template <class C>
void CheckInt64(C& o, C& nullv, int id, int (C::*set)(long long), long long (C::*get)(long long)) {
  EXPECT_EQ((o.*get)(7), 7) << "absent";
  for (long long v : {kBig64, kNegative64, static_cast<long long>(INT_MIN)}) {
    EXPECT_EQ((o.*set)(v), 0);
    EXPECT_EQ(ValueNode(o, id)->get_int64(0), v);
    EXPECT_EQ((o.*get)(7), v);
  }
  EXPECT_EQ((nullv.*get)(7), -1);
  EXPECT_EQ((nullv.*set)(1), 1);
}

template <class C>
void CheckDouble(C& o, C& nullv, int id, int (C::*set)(double), double (C::*get)(double)) {
  EXPECT_EQ((o.*get)(7.5), 7.5) << "absent";
  EXPECT_EQ((o.*set)(0.1), 0);
  // 0.1 has no exact binary form and changes when narrowed to float, so exact equality shows that
  // the full double is stored.
  EXPECT_EQ(ValueNode(o, id)->get_double(0), 0.1);
  EXPECT_EQ((o.*get)(7.5), 0.1);
  EXPECT_EQ((nullv.*get)(7.5), -1.0);
  EXPECT_EQ((nullv.*set)(1.0), 1);
}

template <class C>
void CheckBool(C& o, C& nullv, int id, int (C::*set_int)(int), int (C::*set_bool)(bool), int (C::*is_int)(int),
               bool (C::*is_bool)(bool), bool (C::*exists)()) {
  EXPECT_EQ((o.*is_int)(7), 7) << "absent";
  EXPECT_FALSE((o.*is_bool)(false));
  // Id -1 is the element itself, which exists from the start, so only a child member can be absent
  // here.
  if (id != -1) {
    EXPECT_FALSE((o.*exists)());
  }
  EXPECT_EQ((o.*set_int)(5), 0);
  EXPECT_EQ(ValueNode(o, id)->get_int(-9), 1) << "5 is stored as 1";
  EXPECT_EQ((o.*is_int)(0), 1);
  EXPECT_TRUE((o.*is_bool)(false));
  EXPECT_TRUE((o.*exists)());
  EXPECT_EQ((o.*set_bool)(false), 0);
  EXPECT_EQ((o.*is_int)(7), 0);
  EXPECT_EQ((nullv.*is_int)(7), -1);
  EXPECT_EQ((nullv.*set_int)(1), 1);
  EXPECT_EQ((nullv.*set_bool)(true), 1);
  if (id != -1) {
    EXPECT_FALSE((nullv.*exists)());
  }
}

template <class C>
void ExpectText(C& o, int (C::*get_narrow)(TVO::BaseString<char>&), int (C::*get_wide)(TVO::BaseString<wchar_t>&),
                int (C::*get_utf)(UtfString&)) {
  BString narrow("junk");
  BWString wide(L"junk");
  UtfString utf;
  EXPECT_EQ((o.*get_narrow)(narrow), 0);
  EXPECT_EQ(static_cast<const std::string&>(narrow), kText);
  EXPECT_EQ((o.*get_wide)(wide), 0);
  EXPECT_EQ(static_cast<const std::wstring&>(wide), kWideText);
  EXPECT_EQ((o.*get_utf)(utf), 0);
  EXPECT_EQ(static_cast<const std::string&>(utf), kText);
}

template <class C>
void ExpectNoText(C& o, int (C::*get_narrow)(TVO::BaseString<char>&), int (C::*get_wide)(TVO::BaseString<wchar_t>&),
                  int (C::*get_utf)(UtfString&)) {
  // A failed read also empties the output, so earlier text cannot be taken for the member's.
  BString narrow("junk");
  BWString wide(L"junk");
  UtfString utf;
  utf = "junk";
  EXPECT_EQ((o.*get_narrow)(narrow), kDomFailure);
  EXPECT_TRUE(narrow.empty());
  EXPECT_EQ((o.*get_wide)(wide), kDomFailure);
  EXPECT_TRUE(wide.empty());
  EXPECT_EQ((o.*get_utf)(utf), kDomFailure);
  EXPECT_TRUE(utf.empty());
}

template <class C>
void CheckStr(C& o, C& nullv, int id, int (C::*set_narrow)(const char*), int (C::*set_wide)(const wchar_t*),
              int (C::*set_utf)(const UtfString&), int (C::*get_narrow)(TVO::BaseString<char>&),
              int (C::*get_wide)(TVO::BaseString<wchar_t>&), int (C::*get_utf)(UtfString&)) {
  ExpectNoText(o, get_narrow, get_wide, get_utf);
  EXPECT_EQ((o.*set_narrow)(kText), 0);
  int len = 0;
  char* stored = ValueNode(o, id)->get_buf(&len);
  ASSERT_NE(stored, nullptr);
  // kText is 2 + 4 + 6 = 12 bytes, so 13 are stored.
  EXPECT_EQ(std::string(stored, static_cast<size_t>(len)), std::string(kText, sizeof kText)) << "stored with its NUL";
  GetSR()->sr_free(stored);
  ExpectText(o, get_narrow, get_wide, get_utf);
  // Clearing the text first makes the next read depend on the wide setter; otherwise the earlier
  // text would still match. The UTF setter below is checked the same way.
  EXPECT_EQ((o.*set_narrow)(""), 0);
  EXPECT_EQ((o.*set_wide)(kWideText), 0);
  ExpectText(o, get_narrow, get_wide, get_utf);
  EXPECT_EQ((o.*set_narrow)(""), 0);
  UtfString utf;
  utf = kText;
  EXPECT_EQ((o.*set_utf)(utf), 0);
  ExpectText(o, get_narrow, get_wide, get_utf);
  ExpectNoText(nullv, get_narrow, get_wide, get_utf);
  EXPECT_EQ((nullv.*set_narrow)(kText), 1);
  EXPECT_EQ((nullv.*set_wide)(kWideText), 1);
  EXPECT_EQ((nullv.*set_utf)(utf), 1);
}

template <class C>
void CheckBuff(C& o, C& nullv, int id, int (C::*set)(const unsigned char*, int), unsigned char* (C::*get)(int*),
               int (C::*get_len)(unsigned char*, int, int*)) {
  int len = 99;
  // Absent and empty differ: an absent buffer gives a null pointer, while a stored one of length 0
  // gives a non-null copy in the loop below.
  EXPECT_EQ((o.*get)(&len), nullptr) << "absent";
  EXPECT_EQ(len, 0);
  unsigned char dst[8] = {};
  len = 99;
  EXPECT_EQ((o.*get_len)(dst, 8, &len), 0);
  EXPECT_EQ(len, 0);
  for (int n : {0, 5, 200}) {
    std::vector<unsigned char> bytes = Bytes(n);
    EXPECT_EQ((o.*set)(bytes.data(), n), 0) << n;
    int stored_len = -1;
    char* stored = ValueNode(o, id)->get_buf(&stored_len);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(stored, stored + stored_len), bytes);
    GetSR()->sr_free(stored);
    // The copy belongs to the caller and goes back to the registry's allocator through FreeBuff.
    unsigned char* copy = (o.*get)(&len);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(copy, copy + len), bytes);
    BDomNode::FreeBuff(copy);
    std::memset(dst, 0x5A, sizeof dst);
    len = -1;
    // The result says whether bytes were copied, not whether all of them fitted. With n = 5 and a
    // capacity of 3, 00 FF 02 are copied, the marker in dst[3] stays and len is 5.
    EXPECT_EQ((o.*get_len)(dst, 3, &len) != 0, n > 0);
    EXPECT_EQ(len, n);
    for (int i = 0; i < 3 && i < n; ++i) EXPECT_EQ(dst[i], bytes[static_cast<size_t>(i)]);
    EXPECT_EQ(dst[3], 0x5A) << "no more than cap bytes";
    len = -1;
    EXPECT_EQ((o.*get_len)(nullptr, 0, &len), 0);
    EXPECT_EQ(len, n) << "the full length also without a buffer";
  }
  unsigned char tail[2] = {'a', 'b'};
  // tail has no NUL, so taking -1 to mean text up to a NUL would read past its end.
  EXPECT_EQ((o.*set)(tail, -1), 1) << "a negative length is refused";
  len = 99;
  EXPECT_EQ((nullv.*get)(&len), nullptr);
  EXPECT_EQ(len, 0);
  EXPECT_EQ((nullv.*get_len)(dst, 8, &len), 0);
  EXPECT_EQ((nullv.*set)(tail, 2), 1);
}

template <class C>
void CheckKey(C& o, int (C::*set_key)(const BString&), bool (C::*is_key)(const BString&)) {
  EXPECT_FALSE((o.*is_key)(BString(""))) << "an absent key matches nothing, not even the empty key";
  EXPECT_EQ((o.*set_key)(BString("tvd://k")), 0);
  EXPECT_TRUE((o.*is_key)(BString("tvd://k")));
  EXPECT_FALSE((o.*is_key)(BString("tvd://K")));
}

template <class C, class Y>
void CheckChild(C& o, C& nullv, int id, Y* (C::*make)(), Y* (C::*open)()) {
  EXPECT_EQ((o.*open)(), nullptr) << "absent";
  Y* made = (o.*make)();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Safe());
  EXPECT_EQ(made->GetRoot(false)->get_id(), id);
  EXPECT_EQ(made->GetRoot(false)->get_father(), o.GetRoot(false));
  EXPECT_EQ(made->Parent(), &o);
  Y* opened = (o.*open)();
  ASSERT_NE(opened, nullptr);
  // Separate calls may hand out different views of one element, so the nodes are compared, not the
  // view pointers.
  EXPECT_EQ(opened->GetRoot(false), made->GetRoot(false));
  EXPECT_EQ((o.*make)()->GetRoot(false), made->GetRoot(false));
  // Holds only if o had no other child before the check.
  EXPECT_EQ(o.GetRoot(false)->num_children(), 1) << "New never makes a second element";
  EXPECT_EQ((nullv.*open)(), nullptr);
  // Making a child over the null node still returns a view, so the failure shows in Safe and not
  // as a null pointer.
  Y* over_null = (nullv.*make)();
  ASSERT_NE(over_null, nullptr);
  EXPECT_FALSE(over_null->Safe());
}

template <class C, class Y>
void CheckList(C& o, C& nullv, int id, BDomList<Y>* (C::*make)(), BDomList<Y>* (C::*open)()) {
  CheckChild<C, BDomList<Y>>(o, nullv, id, make, open);
  BDomList<Y>* list = (o.*open)();
  Y* item = list->AddNew();
  EXPECT_EQ(item->GetRoot(false)->get_id(), 2);
  EXPECT_EQ(list->GetNumberOfItems(), 1);
  // Puts the cursor back before the first item, so that GetNext hands out the added item and then
  // null.
  list->Reset();
  Y* first = list->GetNext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetRoot(false), item->GetRoot(false));
  EXPECT_EQ(list->GetNext(), nullptr);
}

// AddKey twice with one key leaves one item, found again by Find.
template <class C, class Y>
void CheckKeyedList(C& o, BDomList<Y>* (C::*make)()) {
  BDomList<Y>* list = (o.*make)();
  // The list may already hold items, for example after CheckList, so only the growth by one is
  // checked.
  int before = list->GetNumberOfItems();
  Y* first = list->AddKey(BString("tvd://a"));
  Y* second = list->AddKey(BString("tvd://a"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetRoot(false), second->GetRoot(false));
  EXPECT_EQ(list->GetNumberOfItems(), before + 1);
  Y* found = list->Find(BString("tvd://a"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetRoot(false), first->GetRoot(false));
}

// The embedded names tree and the names node of a root element (the
// persistence root stands beside DOM_ROOT).
inline IBServerReg* NamesTree() {
  // Built at the first call and shared by later ones, so callers must not delete it.
  static IBServerReg* const tree = BuildEmbeddedNamesTree();
  return tree;
}

inline IBServerReg* NamesFor(int element_id) {
  // Tries element_id below node 10006 first; when ok() shows that the open failed, the id is
  // looked up directly under the tree.
  IBServerReg* names = NamesTree()->open(10006, element_id);
  return names->ok() ? names : NamesTree()->open(element_id);
}

// The tree of view written as XML and parsed again: a new tree the caller owns.
inline IBServerReg* ThroughXml(BDomNode& view, IBServerReg* names) {
  char* xml = nullptr;
  int len = 0;
  // A failed conversion gives the null node, so the caller has to test the result before using it.
  if (view.GetRoot(false)->to_xml(&xml, &len, names, false) != 0) return GetSR()->get_null_node();
  IBServerReg* parsed = GetSR()->from_xml(xml, nullptr, names, nullptr);
  GetSR()->sr_free(xml);
  return parsed;
}

// Named by process: CTest runs each test in a process of its own, several at
// once, and they must not share a file.
inline std::wstring TempFile(const char* name) {
  std::string path = ::testing::TempDir() + std::to_string(::getpid()) + "_" + name;
  return std::wstring(path.begin(), path.end());
}

// Saves view in the binary form 'A' and loads the file into back.
inline int ThroughFile(BDomNode& view, BDomNode& back) {
  std::wstring path = TempFile("accessor_round_trip.bin");
  // Both steps return 0 on success. Loading first frees what back held; afterwards back owns the
  // new tree, or views the null node on failure. Calls within one process use the same path, so a
  // later save overwrites an earlier one.
  int saved = view.SaveAsFile(path.c_str());
  if (saved != 0) return saved;
  return back.LoadFromFile(path.c_str());
}

}  // namespace TVO::AccessorChecks

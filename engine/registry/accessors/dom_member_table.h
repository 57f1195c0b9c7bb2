#pragma once
// The table of every generated accessor class and its members, made by the
// accessor generator from the names schema. Tools and tests walk trees by it
// (every member forwards to a BDomNode operation with the id given here).

#include <span>

enum class EDomKind { kInt, kInt64, kDouble, kBool, kStr, kBuff, kChild, kList };

struct SDomMember {
  const char* class_name;
  const char* name;        // the member name (SetUserID, GetUserID: "UserID")
  int id;                  // child id, -1 for the element's own value
  EDomKind kind;
  const char* item_class;  // class of a child element or of a list's items; null for values
  bool key;                // the item's key (SetKey, IsKey)
  bool secret;             // never shown: dumps print "(hidden)"
};

struct SDomClass {
  const char* name;
  const char* tag;  // element name in the names schema
  int element_id;
  const char* family;  // "message", "config", "localize" or "persist"
  bool root;
  int first_member;  // index into DomMembers()
  int member_count;
};

std::span<const SDomMember> DomMembers();
std::span<const SDomClass> DomClasses();
// The class of that name, or null.
const SDomClass* FindDomClass(const char* name);
// The members of a class.
std::span<const SDomMember> DomClassMembers(const SDomClass& cls);

/*
 * Finds a class by exact, case-sensitive name in a linear search, and cuts its members out of the
 * one shared member array.
 */
#include "engine/registry/accessors/dom_member_table.h"

#include <cstring>

const SDomClass* FindDomClass(const char* name) {
  if (name == nullptr) return nullptr;
  for (const SDomClass& cls : DomClasses()) {
    if (std::strcmp(cls.name, name) == 0) return &cls;
  }
  return nullptr;
}

std::span<const SDomMember> DomClassMembers(const SDomClass& cls) {
  return DomMembers().subspan(static_cast<size_t>(cls.first_member), static_cast<size_t>(cls.member_count));
}

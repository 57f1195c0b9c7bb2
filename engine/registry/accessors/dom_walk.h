#pragma once
// Walks registry trees through the accessor member table: a readable dump
// of every typed field (secrets shown as "(hidden)"), and an exercise of
// every member kind that the fuzz target and tests run over parsed input.

#include "engine/registry/accessors/dom_member_table.h"
#include "engine/registry/server_reg.h"

#include <string>

inline constexpr char kHiddenValue[] = "(hidden)";

// The root class of a tree: by its element id (10, 12, 20, 7891), or null.
const SDomClass* FindRootDomClass(int element_id);

// Every present field of the tree at node, read as class cls, one line each,
// children indented below their element.
std::string DumpDom(IBServerReg* node, const SDomClass& cls);

// Calls every getter of every member, walks every list (also past its end),
// looks items up and adds them by key, and detaches the second item of each
// list mid-walk. The tree is changed; every view made is released.
void ExerciseDom(IBServerReg* node, const SDomClass& cls);

// Reads a message, configuration, localisation or stored-map file, as XML
// against the embedded names tree or in the registry's binary form, and
// dumps every root element it holds. Empty with *error set on failure.
std::string DumpDomFile(const std::string& bytes, std::string* error);

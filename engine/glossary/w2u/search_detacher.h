#pragma once
// A search attached with IContentMap::InitGlossaryLookup gives its
// references back when the scope ends, however it ends.

#include "engine/glossary/search/glossary_search.h"

class CSearchDetacher {
public:
  explicit CSearchDetacher(CGlossarySearch& search) : m_search(search) {}
  ~CSearchDetacher() { m_search.Detach(); }
  CSearchDetacher(const CSearchDetacher&) = delete;
  CSearchDetacher& operator=(const CSearchDetacher&) = delete;

private:
  CGlossarySearch& m_search;
};

#pragma once
// One compiled glossary opened for a tvo-lookup run: installed, a search
// attached, both let go at the end. A glossary that cannot be used gets a
// message naming the file and the cause.

#include "engine/glossary/search/glossary_loader.h"
#include "engine/glossary/search/search_context.h"

#include <string>
#include <vector>

class CToolGlossary {
public:
  CToolGlossary() = default;
  ~CToolGlossary();
  CToolGlossary(const CToolGlossary&) = delete;
  CToolGlossary& operator=(const CToolGlossary&) = delete;

  // False with "PATH: cause" in error: the system's reason when the file
  // cannot be opened ("No such file or directory", "Is a directory",
  // "Permission denied"), the logged message when it is no usable
  // glossary. context null: the search gets a context of its own.
  bool Open(const std::string& path, const SGlossaryLoadOptions& options, std::string& error,
            IBSTransContext* context = nullptr);

  CGlossarySearch& Search() { return m_search; }
  IBSTransContext& Context() { return m_context; }

private:
  CSimpleTransContext m_context;
  CGlossarySearch m_search;
  CLookupFileAttributes* m_installed = nullptr;
};

// The logged message of a result code as the log writes it, "%ls" filled
// with path: "0xC0BB0026: Error in glossary file format in x.tvd".
std::string LookupMessageOf(int code, const std::string& path);

// The words of a word list, one a line (a CR before the line end dropped);
// blank lines are skipped.
std::vector<std::string> WordListLines(const std::string& bytes);

/*
 * Parses an HTML report with libxml2 and returns its data rows keyed by table caption, so that
 * tests can compare cells and not markup. ParseTables walks the document to find tables, walks
 * each table for its caption and rows, and reads their text through TextOf. The result holds
 * copies, since the document is freed before the return.
 */
#pragma once
// Test-only: the tables of an HTML report as an HTML reader (libxml2's
// parser) sees them.

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <map>
#include <string>
#include <vector>

namespace HtmlTables {

struct SRow {
  std::string colour;
  std::vector<std::string> cells;
};

// xmlNodeGetContent returns an allocated string that joins the text of all descendants, so it is
// copied and then freed.
inline std::string TextOf(xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// The data rows of every table of the report, by caption (the header row
// left out), as an HTML reader sees them.
inline std::map<std::string, std::vector<SRow>> ParseTables(const std::string& html) {
  std::map<std::string, std::vector<SRow>> tables;
  htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
  EXPECT_NE(doc, nullptr);
  if (doc == nullptr) return tables;
  std::vector<xmlNode*> stack{xmlDocGetRootElement(doc)};
  while (!stack.empty()) {
    xmlNode* node = stack.back();
    stack.pop_back();
    for (xmlNode* c = node; c != nullptr; c = c->next) {
      if (c->type != XML_ELEMENT_NODE) continue;
      if (xmlStrcmp(c->name, BAD_CAST "table") == 0) {
        std::string caption;
        std::vector<SRow> rows;
        // Rows may sit deeper than the table's direct children, for example under a tbody, so this
        // walk descends into everything except rows.
        std::vector<xmlNode*> inner{c->children};
        while (!inner.empty()) {
          xmlNode* n = inner.back();
          inner.pop_back();
          for (xmlNode* e = n; e != nullptr; e = e->next) {
            if (e->type != XML_ELEMENT_NODE) continue;
            if (xmlStrcmp(e->name, BAD_CAST "caption") == 0) caption = TextOf(e);
            if (xmlStrcmp(e->name, BAD_CAST "tr") == 0) {
              SRow row;
              xmlChar* colour = xmlGetProp(e, BAD_CAST "bgcolor");
              row.colour = colour != nullptr ? reinterpret_cast<const char*>(colour) : "";
              xmlFree(colour);
              for (xmlNode* td = e->children; td != nullptr; td = td->next) {
                if (td->type == XML_ELEMENT_NODE) row.cells.push_back(TextOf(td));
              }
              // The header row is recognised by its background colour alone; the report's data
              // rows use other colours.
              if (row.colour != "#ddffdd") rows.push_back(row);
            } else if (e->children != nullptr) {
              inner.push_back(e->children);
            }
          }
        }
        // A later table with the same caption replaces the earlier one.
        tables[caption] = rows;
      } else if (c->children != nullptr) {
        stack.push_back(c->children);
      }
    }
  }
  xmlFreeDoc(doc);
  return tables;
}

}  // namespace HtmlTables

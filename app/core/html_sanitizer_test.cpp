/*
 * Runs tables of fragments through SanitizeHtmlFragment and compares the whole output, so quoting,
 * attribute order and added end tags are fixed along with what is dropped. The first test passes
 * the fragments directly; the second replaces their entities first, which turns escaped markup
 * into real tags before the parser sees it.
 */
#include "app/core/html_sanitizer.h"

#include "app/core/utilities.h"

#include <gtest/gtest.h>

#include <string>

namespace talvero {
namespace {

// Several cases show the rewriting itself: an unquoted src=x gains quotes and a missing end tag is
// added. The empty string is returned before any parsing.
TEST(SanitizeHtmlFragment, KeepsFormattingAndDropsWhatRuns) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"<b>bold</b> and <i class=\"x\">it</i>", "<b>bold</b> and <i class=\"x\">it</i>"},
      {"<div id=\"g\"><span style=\"color:red\">r</span><br></div>",
       "<div id=\"g\"><span style=\"color:red\">r</span><br></div>"},
      {"<img src=x onerror=alert(1)>", "<img src=\"x\">"},
      {"<a href=\"javascript:alert(1)\" onclick=\"f()\">l</a>", "<a>l</a>"},
      {"<a href=\" Java\tScript:alert(1)\">l</a>", "<a>l</a>"},
      {"<a href=\"https://example.org/?q=a:b\">l</a>", "<a href=\"https://example.org/?q=a:b\">l</a>"},
      {"<a href=\"page.html#x:y\">l</a>", "<a href=\"page.html#x:y\">l</a>"},
      {"<img src=\"data:image/svg+xml,&lt;svg onload=alert(1)&gt;\">", "<img>"},
      {"<img src=\"file:///res/icon.png\">", "<img src=\"file:///res/icon.png\">"},
      {"a<script>alert(1)</script>b", "ab"},
      {"<iframe src=\"https://x\"></iframe><object data=\"x\"></object><embed src=x></embed>c", "c"},
      {"<svg><script>alert(1)</script></svg>d", "d"},
      {"<style>*{}</style><p style=\"background:url(javascript:x)\">p</p>", "<p>p</p>"},
      {"<unknown>kept text</unknown>", "kept text"},
      {"<table><tr><td colspan=2>c</td></tr></table>", "<table><tr><td colspan=\"2\">c</td></tr></table>"},
      {"x &lt; y &amp; \"z\"", "x &lt; y &amp; \"z\""},
      {"<b>unclosed", "<b>unclosed</b>"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeHtmlFragment(c.in), c.out) << c.in;
}

// What the results code does with a glossary's text: entities replaced,
// then the markup made safe. Escaped bold still renders bold; escaped
// script never becomes live.
TEST(SanitizeHtmlFragment, AfterUnescapingEscapedMarkupStaysHarmless) {
  // In the last case one round of replacement leaves "&lt;script&gt;". The parser reads that as
  // the text "<script>", not as a tag, and the writer escapes it again.
  const struct {
    const char* escaped;
    const char* out;
  } cases[] = {
      {"&lt;b&gt;jardin&lt;/b&gt;", "<b>jardin</b>"},
      {"&lt;img src=x onerror=alert(1)&gt;", "<img src=\"x\">"},
      {"&lt;script&gt;alert(1)&lt;/script&gt;mot", "mot"},
      {"&amp;lt;script&amp;gt;", "&lt;script&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeHtmlFragment(UnescapeCharacterEntities(c.escaped)), c.out) << c.escaped;
}

}  // namespace
}  // namespace talvero

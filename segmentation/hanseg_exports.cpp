// The C entry points of the shared library; everything else stays hidden.
#include "segmentation/hanseg.h"
#include "segmentation/dict_format.h"
#include "segmentation/line_split.h"
#include "segmentation/word_info.h"

#define HANSEG_EXPORT __attribute__((visibility("default")))

namespace impl = seg::HANSEG_NS;

extern "C" {

#if HANSEG_BIG5
// The Big5 build exports names ending in B and the other build the plain ones, while init_lex
// below has the same name in both.
HANSEG_EXPORT int OpenDictB(const char* folder) {
  return impl::OpenDict(folder);
}
HANSEG_EXPORT void CloseDictB(void) {
  impl::CloseDict();
}
// The word pointers already in out are overwritten before new ones are allocated, so a list must
// have its entries freed before it is reused. Null arguments or a max below 1 return 0 and leave
// *count as it was.
HANSEG_EXPORT int TransHansegB(const char* text, LEXICAL* out, int max, int* count) {
  return impl::TransHanseg(text, out, max, count);
}
HANSEG_EXPORT void free_lexicalB(LEXICAL* entry) {
  impl::free_lexical(entry);
}
HANSEG_EXPORT void SetFileFailureReporterB(HansegFileFailureReporter reporter) {
  seg::format::SetFailureReporter(reporter);
}
#else
HANSEG_EXPORT int OpenDict(const char* folder) {
  return impl::OpenDict(folder);
}
HANSEG_EXPORT void CloseDict(void) {
  impl::CloseDict();
}
HANSEG_EXPORT int TransHanseg(const char* text, LEXICAL* out, int max, int* count) {
  return impl::TransHanseg(text, out, max, count);
}
HANSEG_EXPORT void free_lexical(LEXICAL* entry) {
  impl::free_lexical(entry);
}
HANSEG_EXPORT void SetFileFailureReporter(HansegFileFailureReporter reporter) {
  seg::format::SetFailureReporter(reporter);
}
#endif

HANSEG_EXPORT void init_lex(LEXICAL* list, int n) {
  impl::init_lex(list, n);
}

// A const at namespace scope has internal linkage in C++, so without extern no symbol would be
// exported.
HANSEG_EXPORT extern const int Max_Word_Len = impl::kMaxWordLen;
HANSEG_EXPORT extern const int MaxSpecWordNum = impl::kMaxSpecWordNum;

}  // extern "C"

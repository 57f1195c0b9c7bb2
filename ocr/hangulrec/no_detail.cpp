// The recognizer without detail matching, for the benchmark that measures
// what detail matching changes: the classifier's order is kept.

#include "ocr/hangulrec/hangulrec.h"

namespace hangulrec {

void DetailMatch(_MY_GLOBAL*, OcrRecogResult*) {
  static bool said = false;
  if (!said) Trace("detail matching not built");
  said = true;
}

}  // namespace hangulrec

// Selects the code page that this copy of the segmenter is built for. The same
// sources are compiled twice: HANSEG_BIG5=0 for GBK text (libhanseg.so) and
// HANSEG_BIG5=1 for Big5 text (libbig5seg.so). Each build lives in its own
// namespace so that tests can link both side by side.
#pragma once

#ifndef HANSEG_BIG5
#error "HANSEG_BIG5 must be defined to 0 (GBK) or 1 (Big5)"
#endif

#if HANSEG_BIG5
#define HANSEG_NS big5
#else
#define HANSEG_NS gb
#endif

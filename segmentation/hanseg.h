/* Chinese word segmentation: the C interface of libhanseg.so (GBK text) and
 * libbig5seg.so (Big5 text). Open the dictionaries once, segment any number of
 * lines (freeing every word buffer with free_lexical after each call), close.
 *
 * Threads: each library holds one record of open dictionaries, with the
 * lookup results it keeps between calls, its working buffers and the word
 * buffers that free_lexical gives back for reuse. One thread at a time may
 * call into a library (free_lexical included); callers serialise their calls. The two
 * libraries share nothing, so libhanseg.so and libbig5seg.so may be used from
 * two threads at once, each giving the words it gives alone.
 * The failure reporters may be installed from any thread at any time. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One result entry: tag '0' holds a word, tag '2' is free and the first '2'
 * ends the list. word is NULL or a 48-byte buffer owned by the entry. */
typedef struct LEXICAL {
  char tag;
  char* word;
} LEXICAL;

/* folder ends with the path separator; NULL uses the folder of the library
 * itself. 1 when both dictionary files are open. */
int OpenDict(const char* folder);
void CloseDict(void);
/* Segments text into at most max - 1 entries of out, then an end marker; *count
 * receives the number of word entries. 1 on success. */
int TransHanseg(const char* text, LEXICAL* out, int max, int* count);
void free_lexical(LEXICAL* entry);

int OpenDictB(const char* folder);
void CloseDictB(void);
int TransHansegB(const char* text, LEXICAL* out, int max, int* count);
void free_lexicalB(LEXICAL* entry);

/* Receives the refusal of a damaged dictionary file: its path, the byte
 * offset where it went wrong and the reason. Each opened file reports at most
 * once; lookups in a refused file find nothing. */
typedef void (*HansegFileFailureReporter)(const char* file_name, uint32_t offset, const char* reason);
/* Installs reporter for the library; NULL restores the default, one line on
 * stderr. The Big5 library's is SetFileFailureReporterB, like its other
 * entries, so that a program linking both reaches each. */
void SetFileFailureReporter(HansegFileFailureReporter reporter);
void SetFileFailureReporterB(HansegFileFailureReporter reporter);

/* Sets the first n tags to '2' and empties the word buffers that are present. */
void init_lex(LEXICAL* list, int n);

extern const int Max_Word_Len;   /* 100 */
extern const int MaxSpecWordNum; /* 200 */

#ifdef __cplusplus
}
#endif

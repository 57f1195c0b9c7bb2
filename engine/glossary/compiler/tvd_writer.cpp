/*
 * Collects terms, definitions, properties and embedded files, then lays them out and writes them
 * as one compiled glossary. A term passes through AddDeleteWords, which cuts it into words and has
 * the strategy find or create entries; AttachDefinition then ties those entries to a definition
 * index. Property bytes wait in a scratch file until Complete copies them over. Complete fixes the
 * layout before writing, because offset widths and section sizes depend on each other, and then
 * writes the sections in file order. m_widths and m_sectionSizes carry the results from step to
 * step, and the section table is filled in at the end from the sizes.
 */
#include "engine/glossary/compiler/tvd_writer.h"

#include "engine/glossary/compiler/section_writing.h"

#include "engine/foundation/files/bfile.h"
#include "engine/foundation/files/temporary_storage.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/path_helpers.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/glossary/compiler/in_memory_strategy.h"
#include "engine/glossary/compiler/serial_records_sort.h"
#include "engine/glossary/compiler/memory_estimate_strategy.h"
#include "engine/glossary/tvd/tvd_format.h"
#include "engine/linguistics/corrections/phonetic/metaphone.h"

#include <algorithm>
#include <cstring>
#include <future>

namespace {

using namespace TvdSectionWriting;

// The 24 word delimiters of every glossary; '/' and '$' join them when
// conjugation marks or identifiers are off.
constexpr char kBaseDelimiters[] = " ~!^*()_+|\\=-[]{};:<>,.@";
// Announced counts reserve at most this much ahead; more grows as needed.
constexpr int64_t kMaxReservedDefinitions = 1 << 18;
// One MiB, used for the main output and again for the separate writer that Complete gives the
// definitions thread.
constexpr int kOutputBufferSize = 0x100000;

// Decodes text for warnings. When the conversion fails or yields nothing, each byte becomes one
// character, so the message still shows the term.
TVO::BaseString<wchar_t> WideText(const char* text, size_t length, uint32_t codePage) {
  TVO::BaseString<wchar_t> wide;
  if (!AllocatePWString(text, static_cast<uint32_t>(length), codePage, wide) || wide.empty()) {
    wide.clear();
    for (size_t i = 0; i < length; ++i) {
      // The step through unsigned char keeps high bytes from being sign-extended: byte 0xE9
      // becomes 0x00E9, not 0xFFE9.
      wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
    }
  }
  return wide;
}

}  // namespace
// ---- Companions --------------------------------------------------------------

CDefinitionLinksVec::~CDefinitionLinksVec() {
  // The vector owns the parsers of its links, so a parser handed to AddDefinition must not be
  // released by the caller.
  for (SDefinitionLinks& link : *this) {
    if (link.parser != nullptr) {
      link.parser->Release();
      link.parser = nullptr;
    }
  }
}

// Null slots are allowed. The list is emptied afterwards, so the destructor's own call releases
// nothing twice.
void CGeneralObjectWrapperVector::FreeAll() {
  for (IGeneralObjectWrapper* object : *this) {
    if (object != nullptr) {
      object->Release();
    }
  }
  clear();
}

SSourceLinks* CSourcesAndIndices::FindSource(uint32_t entryNumber) const {
  for (SSourceLinks* entry : *this) {
    if (entry->entryNumber == entryNumber) {
      return entry;
    }
  }
  return nullptr;
}

void CSourcesAndIndices::AddUniqueOrDispose(SSourceLinks* entry) {
  if (entry == nullptr) {
    return;
  }
  // Entries match by number, not by pointer. Without this check AttachDefinition would add the
  // same definition index twice to one word.
  if (FindSource(entry->entryNumber) != nullptr) {
    m_strategy.DisposeWord(entry);
    return;
  }
  push_back(entry);
}

// ---- CCommonLookupBuilder ----------------------------------------------------

CCommonLookupBuilder::CCommonLookupBuilder(const TVO::BaseString<wchar_t>& outputPath,
                                           CStackBasedProgressReport& progress, int mode)
    : m_outputPath(outputPath), m_progress(progress) {
  // Refused before any file is made.
  if (mode < kInMemory || mode > kMemoryCalculation) {
    ThrowFormattedText(LookupBuilderMessages::kInvalidOperationMode, mode);
  }
  ExtractBaseFilePart(outputPath, m_outputBaseName);
  TemporaryStorage* storage = TemporaryStorage::Get();
  if (storage->IsReady()) {
    // Scratch files that a build which died left behind (never a live one's).
    SweepDeadBuildFiles(storage->GetTemporaryFolder());
  }
  if (storage->IsReady()) {
    m_temporary = storage->CreateScratchFile("LkpBdr", m_outputBaseName.c_str(), ".tmp", [](const BWString& path) {
      return CEncryptedTemporaryFile::CreateUnlessExists(path, true);
    });
  }
  // Reached both when the storage is not ready and when the scratch file could not be made.
  // Properties are written straight to m_temporary without a further check, so the builder cannot
  // go on without it, and throwing here comes before the output is created.
  if (!m_temporary) {
    ThrowFormattedText(LookupBuilderMessages::kNoTemporaryFile);
  }
  // Offsets start out 4 bytes wide; CalculateOffsets and Complete raise single widths to 8 when a
  // section grows past its threshold.
  m_widths.SetBytesPerPointer(4);
  m_output = std::make_unique<CLookupOutputFile>(outputPath, kOutputBufferSize);
  // AddDeleteWords dereferences m_delimiters without a check, so a map must exist even if no
  // glossary type property ever arrives.
  RebuildDelimiters();
  // The strategy receives this builder while it is still being constructed, so it is made last,
  // once the files, widths and delimiters are in place.
  if (mode == kInMemory) {
    m_strategy = std::make_unique<CSourcesIndicesManipulator>(*this);
  } else if (mode == kLowMemory) {
    m_strategy = CreateSerialSourcesManipulator(*this);
  } else {
    auto calculation = std::make_unique<CSourcesMemoryCalculation>(*this);
    // A second, non-owning pointer to the strategy. It is non-null only in the dry run, and that
    // is how the later steps recognise this mode.
    m_memoryCalculation = calculation.get();
    m_strategy = std::move(calculation);
  }
}

// m_keepOutput is set only after a successful commit. After a dry run it is still false, so
// Abandon is called a second time here and has to bear that.
CCommonLookupBuilder::~CCommonLookupBuilder() {
  if (m_output && !m_keepOutput) {
    m_output->Abandon();
  }
}

// Builds a new map from the two flags. With marks on, '/' must stay inside the word so that
// AddDeleteWords can see it in front; with identifiers on, '$' must stay so that the base word can
// be measured. With both off there are 26 delimiters.
void CCommonLookupBuilder::RebuildDelimiters() {
  std::string delimiters = kBaseDelimiters;
  if (!m_conjugationMarks) {
    delimiters.push_back('/');
  }
  if (!m_identifiers) {
    delimiters.push_back('$');
  }
  m_delimiters = std::make_unique<CWordDelimitersMap>(delimiters.c_str());
}

// Without a log the warning is dropped. The keeper holds the string until the log call has
// returned.
void CCommonLookupBuilder::Warn(int32_t code, const TVO::BaseString<wchar_t>& text) const {
  if (m_log == nullptr) {
    return;
  }
  BSTRKeeper bstr(SysAllocStringLen(text.c_str(), static_cast<uint32_t>(text.size())));
  m_log->AddWarning(code, bstr.Get());
}

// The strategy gets the log too, as it does not go through Warn of this class.
void CCommonLookupBuilder::SetGlossaryLog(IGlossaryLog* log) {
  m_log = log;
  m_strategy->SetGlossaryLog(log);
}

// Negative language and code page -1 mean "not given" and leave the earlier values. The language
// is stored first because the folding is set up with it; attributes that carry only a language do
// not touch the folding.
void CCommonLookupBuilder::SetDictionaryAttributes(const SCommonDictionaryAttributes& attributes) {
  if (attributes.SourceLanguageIndex >= 0) {
    m_sourceLanguage = attributes.SourceLanguageIndex;
  }
  if (attributes.SourceCodePage != -1) {
    m_codePage = attributes.SourceCodePage;
    m_folding.SetInputType(attributes.SourceWinCharset, m_sourceLanguage);
  }
}

// WriteFileHeader copies the key into a fixed header and stores its length in one byte without
// checking again, so this limit is what keeps that copy in bounds. A refused key leaves the
// earlier one in place.
void CCommonLookupBuilder::SetPublicKey(const TVO::BaseString<char>& key) {
  if (key.size() > TVDFormat::kMaxPublicKeyLength) {
    ThrowFormattedText(LookupBuilderMessages::kPublicKeyTooLong, static_cast<unsigned>(key.size()));
  }
  m_publicKey = key;
}

void CCommonLookupBuilder::ExpectNumberOfWordEntries(int count) { m_strategy->ExpectNumberOfWordEntries(count); }

// The count is only a hint: negative counts become 0 and large ones are capped, so 1,000,000
// reserves 262,144 and the vector grows by itself after that. A failed allocation is rethrown as
// the exception type callers expect.
void CCommonLookupBuilder::ReserveDefinitions(int64_t count) {
  const int64_t wanted = std::min<int64_t>(std::max<int64_t>(count, 0), kMaxReservedDefinitions);
  if (static_cast<size_t>(wanted) > m_definitions.capacity()) {
    try {
      m_definitions.reserve(static_cast<size_t>(wanted));
    } catch (const std::bad_alloc&) {
      throw COutOfMemoryException();
    }
  }
}

// The estimate takes 20 bytes for each announced definition and is not capped like the
// reservation: 1,000,000 definitions add 20,000,000 bytes.
void CCommonLookupBuilder::ExpectNumberOfDefinitions(int count) {
  ReserveDefinitions(count);
  m_requestedDefinitions += 20 * static_cast<uint64_t>(std::max(count, 0));
}

// Reads one to four bytes, highest first: 01 02 with length 2 gives 258. A null pointer or any
// other length gives the default.
uint32_t CCommonLookupBuilder::ReadLong(const void* bytes, uint32_t length, uint32_t defaultValue) {
  if (bytes == nullptr || length < 1 || length > 4) {
    return defaultValue;
  }
  return static_cast<uint32_t>(GetBeN(static_cast<const uint8_t*>(bytes), static_cast<int>(length)));
}

// The length comes back unchanged, also when it is zero or negative and nothing was scrambled.
int CCommonLookupBuilder::Encode(const void* input, void* output, int length, uint64_t start) {
  if (length > 0) {
    TVDFormat::Scramble(input, output, static_cast<size_t>(length), start);
  }
  return length;
}

// Stores the raw bytes of a property under its id, and also applies the few that steer the builder
// itself. Unknown ids from 0 to 0xFFFF are stored as well; ids outside that range are ignored.
// Setting an id again appends the new bytes and moves the link to them, while the old bytes stay
// unused in the scratch file.
void CCommonLookupBuilder::SetGlossaryProperty(int id, const void* bytes, uint32_t length) {
  if (id < 0 || id > 0xFFFF) {
    return;
  }
  const auto* value = static_cast<const unsigned char*>(bytes);
  // A null pointer counts as an empty property, which keeps the cases below from reading through
  // it.
  if (value == nullptr) {
    length = 0;
  }
  switch (id) {
    case kPropNumberOfEntries:
      ReserveDefinitions(ReadLong(value, length, 0));
      break;
    case kPropGlossaryType:
      // The last two flags work the other way round: a set bit switches the feature off. Type 0
      // therefore leaves conjugation marks and identifiers on, while 0x88000 turns UTF-8 on and
      // marks off, making '/' a delimiter.
      m_typeFlags = ReadLong(value, length, 0);
      m_caseSensitive = (m_typeFlags & 0x1000u) != 0;
      m_utf8 = (m_typeFlags & 0x8000u) != 0;
      m_noSplitting = (m_typeFlags & 0x20000u) != 0;
      m_conjugationMarks = (m_typeFlags & 0x80000u) == 0;
      m_identifiers = (m_typeFlags & 0x100000u) == 0;
      if (m_utf8) {
        m_termGuide.SetCharset(0);
        m_definitionGuide.SetCharset(0);
        m_codePage = static_cast<int>(kUtf8CodePage);
      }
      // Two of the flags decide the delimiters, so the map must follow them. Terms added before
      // this property were already cut by the old map.
      RebuildDelimiters();
      break;
    case kPropDateVersion:
      m_versionStamp = ReadLong(value, length, 0);
      break;
    case kPropSourceCharset:
      // The charset is a letter counted from 'A', so 'C' is index 2. In a UTF-8 glossary the
      // letter is stored but does not change the decoding.
      if (length > 0 && value[0] != 0 && !m_utf8) {
        const int charset = GetWindowsCharsetByIndex(value[0] - 'A');
        m_codePage = static_cast<int>(CStoCP(static_cast<uint32_t>(charset)));
        m_termGuide.SetCharset(static_cast<unsigned char>(charset));
      }
      break;
    case kPropTargetCharset:
      if (length > 0 && value[0] != 0 && !m_utf8) {
        m_definitionGuide.SetCharset(static_cast<unsigned char>(GetWindowsCharsetByIndex(value[0] - 'A')));
      }
      break;
    default:
      break;
  }
  // The offset must be taken before the bytes are written. An empty property gets a link of length
  // 0, so it still exists in the glossary.
  const int64_t offset = m_temporary->SetEndPosition();
  if (length > 0) {
    m_temporary->WriteBytesThrow(value, static_cast<int>(length));
  }
  m_properties[id] = SGlossPropLink{offset, static_cast<int64_t>(length)};
}

// Finds, adds or deletes the entries of one term. One word gives one entry; several give an
// expression entry plus an entry for each word, which is used here and disposed of. A term with
// other punctuation or spacing also gets an entry for its exact text. Only entries standing for
// the term itself reach the collection; with a null collection they are disposed of at once.
void CCommonLookupBuilder::AddDeleteWords(const SCommonStringPointer& term, uint8_t recordFlags, bool mainTerm,
                                          bool add, CSourcesAndIndices* collection) {
  if (term.text == nullptr || term.length <= 0) {
    return;
  }
  const void* zero = memchr(term.text, 0, static_cast<size_t>(term.length));
  // The text ends at the first zero byte, so a length that counts a terminator does no harm: "cat"
  // passed with length 4 is treated as 3.
  const int32_t length =
      zero != nullptr ? static_cast<int32_t>(static_cast<const char*>(zero) - term.text) : term.length;
  if (length == 0) {
    return;
  }
  const SCommonStringPointer whole(term.text, length);
  // Each entry this returns has to be given back, through collect or DisposeWord.
  auto find = [&](const SCommonStringPointer& text, uint8_t flags, bool main, int extent,
                  CExpWordsPosition* words) {
    return m_strategy->FindDeleteAddEntry(m_inputIndex, flags, main, add, text, extent, words, 8);
  };
  auto collect = [&](SSourceLinks* entry) {
    if (entry == nullptr) {
      return;
    }
    if (collection != nullptr) {
      collection->AddUniqueOrDispose(entry);
    } else {
      m_strategy->DisposeWord(entry);
    }
  };
  // The extent tells the strategy how much of the word is its base: with identifiers on it is
  // measured against '$', otherwise it is the full length.
  auto extentOf = [&](const SCommonStringPointer& word) {
    return m_identifiers ? GetBaseWordExtent(m_termGuide, word.text, word.text + word.length, '$') : word.length;
  };

  // Without splitting, the term is one entry whatever delimiters it holds.
  if (m_noSplitting) {
    collect(find(whole, recordFlags, mainTerm, length, nullptr));
    return;
  }

  // Cut the term into words.
  CExpWordsPosition positions;
  std::string expressionText;
  bool irregular = false;
  bool foundWord = false;
  const char* end = whole.text + length;
  const char* position = whole.text;
  const char* previousEnd = whole.text;
  while (position < end) {
    SCommonStringPointer word;
    const char* after = GetTokenExtents(position, end, *m_delimiters, m_termGuide, word);
    if (word.length == 0) {
      break;
    }
    foundWord = true;
    // The term is irregular when its words are not joined by single spaces. "hot dog" is regular;
    // "hot-dog" is not, because '-' follows the first word, nor is "hot" and "dog" with two spaces
    // between, a gap of 2. The exact text then needs its own entry, since the rebuilt expression
    // would lose the difference.
    if (word.text - previousEnd > 1 || (after < end && *after != ' ')) {
      irregular = true;
    }
    SExpWordPosition item;
    item.word = word;
    // The mark is taken off the word and kept as a flag, so "/run" is looked up as "run".
    if (m_conjugationMarks && word.text[0] == '/') {
      item.word = SCommonStringPointer(word.text + 1, word.length - 1);
      item.marked = 1;
      // A '/' with nothing after it ends the cutting. If it comes first, positions stays empty and
      // the term gives no entry.
      if (item.word.length == 0) {
        break;
      }
    }
    positions.push_back(item);
    expressionText.append(item.word.text, static_cast<size_t>(item.word.length));
    expressionText.push_back(' ');
    previousEnd = after;
    position = after;
  }
  if (!foundWord) {
    // Only delimiters: the whole term is the one word.
    SExpWordPosition item;
    item.word = whole;
    positions.push_back(item);
  }
  if (positions.empty()) {
    return;
  }

  // The exact text goes in before the bare word, as AddTerm takes the first collected entry as the
  // definition's source. "(cat)" gives the entries "(cat)" and "cat", with "(cat)" as the source.
  if (positions.size() == 1) {
    if (irregular) {
      collect(find(whole, recordFlags, mainTerm, length, nullptr));
    }
    collect(find(positions[0].word, recordFlags, mainTerm, extentOf(positions[0].word), nullptr));
    return;
  }

  // Removes the space added after the last word. The expression is the words joined by single
  // spaces, so "hot-dog" becomes "hot dog".
  expressionText.pop_back();
  // Words first. A word that occurs again in the expression is the same
  // word: the later occurrence shares the first one's entry, so that the
  // word's record lists the expression once.
  CExpWordsPosition kept;
  std::vector<SSourceLinks*> wordEntries;
  for (size_t i = 0; i < positions.size(); ++i) {
    SExpWordPosition item = positions[i];
    // Looked up with the main term flag off: the word is only a part, and the expression is what
    // the term stands for.
    SSourceLinks* entry = find(item.word, recordFlags, false, extentOf(item.word), nullptr);
    if (entry == nullptr) {
      // When adding, a word without an entry drops out of the kept words, though its text remains
      // in the expression.
      if (add) {
        continue;
      }
      // A deletion keeps its words (without entries) so that it sorts and
      // compares like the expression it deletes.
      item.entryNumber = 0x7FFFFFFFu;
      kept.push_back(item);
      continue;
    }
    const SExpWordPosition* same = nullptr;
    for (const SExpWordPosition& earlier : kept) {
      if (earlier.entry != nullptr && earlier.word.length == item.word.length &&
          memcmp(earlier.word.text, item.word.text, static_cast<size_t>(item.word.length)) == 0) {
        same = &earlier;
        break;
      }
    }
    // For "so so good" the second "so" may come back as a second object, which is disposed of in
    // favour of the first. If it is the same object, it must not be disposed of while still in
    // use; it takes the other branch, where the search keeps it from being listed twice.
    if (same != nullptr && same->entry != entry) {
      item.entry = same->entry;
      item.entryNumber = same->entryNumber;
      m_strategy->DisposeWord(entry);
    } else {
      item.entry = entry;
      item.entryNumber = entry->entryNumber;
      if (std::find(wordEntries.begin(), wordEntries.end(), entry) == wordEntries.end()) {
        wordEntries.push_back(entry);
      }
    }
    kept.push_back(item);
  }
  auto disposeWords = [&]() {
    for (SSourceLinks* entry : wordEntries) {
      m_strategy->DisposeWord(entry);
    }
    wordEntries.clear();
  };
  // Deleting an irregular term removes only its exact text: deleting "hot-dog" does not delete the
  // expression "hot dog".
  if (!add && irregular) {
    collect(find(whole, recordFlags, mainTerm, length, nullptr));
    disposeWords();
    return;
  }
  // Points into expressionText, which must not change while the lookup uses it.
  const SCommonStringPointer expression(expressionText.data(), static_cast<int32_t>(expressionText.size()));
  // The kept words go along, so the strategy knows which entries the expression is made of.
  SSourceLinks* entry = find(expression, static_cast<uint8_t>(recordFlags | TVDFormat::kWordExpression), mainTerm,
                             expression.length, &kept);
  if (entry == nullptr) {
    disposeWords();
    return;
  }
  const uint32_t expressionNumber = entry->entryNumber;
  if (add) {
    for (size_t i = 0; i < kept.size(); ++i) {
      // Each word's record gets the expression number once, even if the word occurs twice, and is
      // written back before the entry is disposed of. A deletion skips this and leaves the word
      // records alone.
      if (kept[i].entry != nullptr && !kept.HasWord(kept[i].entryNumber, i)) {
        kept[i].entry->AddExpressions(m_allocator, 1, &expressionNumber);
        m_strategy->WriteWordEntry(*kept[i].entry);
      }
    }
  }
  disposeWords();
  // Only reached when adding, since an irregular deletion has returned above. The exact text is
  // collected ahead of the expression, so the entry "hot-dog" rather than "hot dog" becomes the
  // first one and the definition's source.
  if (irregular) {
    SSourceLinks* wholeEntry = find(whole, recordFlags, mainTerm, length, nullptr);
    if (wholeEntry != nullptr && wholeEntry->entryNumber != entry->entryNumber) {
      collect(wholeEntry);
    }
  }
  collect(entry);
}

// Each entry must be written back before it is disposed of, or the new definition index would be
// lost. The collection is cleared because its pointers may no longer be used.
void CCommonLookupBuilder::AttachDefinition(CSourcesAndIndices& collection, uint32_t definitionIndex) {
  for (SSourceLinks* entry : collection) {
    entry->AddDefinitions(m_allocator, 1, &definitionIndex);
    m_strategy->WriteWordEntry(*entry);
    m_strategy->DisposeWord(entry);
  }
  collection.clear();
}

// The term is looked up before any definition is made, so a term without entries leaves no
// definition behind. Alternate forms go into the same collection as the term; a form that leads to
// an entry already there does not link the definition twice.
int CCommonLookupBuilder::AddTerm(bool caseSensitive, const SCommonStringPointer& term, IGlossDefinitionParser* parser,
                                  const MBAlternatesVector* alternates) {
  TVO_CRASH_GUARD(guard, L"CLB::+T term=\"%.*hs\"", term.length, term.text != nullptr ? term.text : "");
  const uint8_t flags = caseSensitive ? TVDFormat::kWordCaseSensitive : TVDFormat::kWordCaseInsensitive;
  CSourcesAndIndices collection(*m_strategy);
  try {
    AddDeleteWords(term, flags, true, true, &collection);
  } catch (...) {
    // The collection holds plain pointers and its destructor does not give them back, so this has
    // to happen before rethrowing.
    for (SSourceLinks* entry : collection) {
      m_strategy->DisposeWord(entry);
    }
    if (parser != nullptr) {
      parser->Release();
    }
    throw;
  }
  if (collection.empty()) {
    if (parser != nullptr) {
      parser->Release();
    }
    TVO::BaseString<wchar_t> text;
    text.Format(LookupBuilderMessages::kTermWithoutEntry,
                WideText(term.text != nullptr ? term.text : "", static_cast<size_t>(std::max(term.length, 0)),
                         GetTermCodePage())
                    .c_str());
    Warn(kCompilerWarningTermWithoutEntry, text);
    return -1;
  }
  // From here on m_definitions owns the parser. The source is the first entry collected; alternate
  // forms are appended behind it and do not change it.
  const int index = AddDefinition(parser, static_cast<int>(collection.front()->entryNumber));
  if (alternates != nullptr) {
    for (const TVO::BaseString<char>& form : *alternates) {
      AddDeleteWords(SCommonStringPointer(form.data(), static_cast<int32_t>(form.size())), flags, false, true,
                     &collection);
    }
  }
  AttachDefinition(collection, static_cast<uint32_t>(index));
  return index;
}

// An index out of range is ignored, which includes the -1 AddTerm returns for a term without
// entries. With mainTerm set, the definition's source moves to the first entry of this form.
void CCommonLookupBuilder::AddAlternateFormToDefinition(bool caseSensitive, const SCommonStringPointer& form,
                                                        int definitionIndex, bool mainTerm) {
  TVO_CRASH_GUARD(guard, L"CLB::AAFTD alt=\"%.*hs\"", form.length, form.text != nullptr ? form.text : "");
  if (definitionIndex < 0 || static_cast<size_t>(definitionIndex) >= m_definitions.size()) {
    return;
  }
  const uint8_t flags = caseSensitive ? TVDFormat::kWordCaseSensitive : TVDFormat::kWordCaseInsensitive;
  CSourcesAndIndices collection(*m_strategy);
  AddDeleteWords(form, flags, mainTerm, true, &collection);
  if (mainTerm && !collection.empty()) {
    m_definitions[static_cast<size_t>(definitionIndex)].sourceIndex =
        static_cast<int32_t>(collection.front()->entryNumber);
  }
  AttachDefinition(collection, static_cast<uint32_t>(definitionIndex));
}

// Runs the same cutting as an addition, so the deletion matches what AddTerm made. The definitions
// themselves are not touched here.
void CCommonLookupBuilder::DeleteTerm(const SCommonStringPointer& term, bool caseSensitive) {
  const uint8_t flags = caseSensitive ? TVDFormat::kWordCaseSensitive : TVDFormat::kWordCaseInsensitive;
  AddDeleteWords(term, flags, true, false, nullptr);
}

// Takes the parser even when it fails: it is released before the exception leaves. The index
// returned stays valid, because definitions are later marked as deleted rather than erased.
int CCommonLookupBuilder::AddDefinition(IGlossDefinitionParser* parser, int sourceIndex) {
  SDefinitionLinks link;
  link.sourceIndex = sourceIndex;
  link.parser = parser;
  try {
    m_definitions.push_back(link);
  } catch (const std::bad_alloc&) {
    if (parser != nullptr) {
      parser->Release();
    }
    throw COutOfMemoryException();
  }
  return static_cast<int>(m_definitions.size() - 1);
}

// The entry number is not checked here; DeleteDefinitionsWithoutSources drops definitions whose
// number is out of range.
void CCommonLookupBuilder::SetDefinitionSourceIndex(int definitionIndex, int entryNumber) {
  if (definitionIndex >= 0 && static_cast<size_t>(definitionIndex) < m_definitions.size()) {
    m_definitions[static_cast<size_t>(definitionIndex)].sourceIndex = entryNumber;
  }
}

// The map owns the link returned. Embedding the same name again deletes it, so callers must not
// keep the pointer past that.
SFileLink* CCommonLookupBuilder::EmbedFile(const TVO::BaseString<char>& name, IExternalFileFetcher* fetcher) {
  auto* link = new SFileLink(fetcher);
  auto [it, inserted] = m_files.emplace(name, link);
  if (!inserted) {
    delete it->second;
    it->second = link;
  }
  return link;
}

// Only marks the link, and a name that was never embedded is ignored. Embedding the name again
// replaces the marked link.
void CCommonLookupBuilder::DeleteEmbeddedFile(const TVO::BaseString<char>& name) {
  const auto it = m_files.find(name);
  if (it != m_files.end()) {
    it->second->deleted = 1;
  }
}

// Virtual memory is the larger of the two figures, not their sum: 30 MB requested and 20 MB for
// definitions gives 30 MB.
void CCommonLookupBuilder::GetRequestedMemorySizes(uint64_t& physical, uint64_t& virtualMemory) const {
  physical = m_requestedPhysical;
  virtualMemory = std::max(m_requestedVirtual, m_requestedDefinitions);
}

void CCommonLookupBuilder::AddRequestedMemorySizes(uint64_t physical, uint64_t virtualMemory) {
  m_requestedPhysical += physical;
  m_requestedVirtual += virtualMemory;
}

// Does nothing outside the dry run. The figures are added to the running totals, so a second call
// would count them twice; Complete calls it once.
void CCommonLookupBuilder::UpdateRequestedMemorySizes() {
  if (m_memoryCalculation == nullptr) {
    return;
  }
  uint64_t first = 0;
  uint64_t second = 0;
  uint64_t expected = 0;
  m_memoryCalculation->GetRequestedMemorySizes(first, second, expected);
  m_requestedPhysical += first;
  m_requestedVirtual += second;
  m_requestedDefinitions += expected;
  // With 2 files, 100 definitions and 5 properties this is 72 + 2000 + 180 + 564 = 2816 bytes,
  // added to both figures.
  const uint64_t extra = 36 * uint64_t{m_files.size()} + 20 * uint64_t{m_definitions.size()} +
                         36 * uint64_t{m_properties.size()} + 564;
  m_requestedPhysical += extra;
  m_requestedVirtual += extra;
}

// Must be the first write, as it goes to the start of the output. Fields not set here stay zero,
// and so does the phonetic rules field when the language has no rules version or it is too long to
// fit.
void CCommonLookupBuilder::WriteFileHeader() {
  TVO_CRASH_GUARD(guard, L"CLB::WFH()");
  unsigned char header[TVDFormat::kHeaderSize] = {};
  PutBeU32(header + TVDFormat::kOffsetStamp, TVDFormat::kStamp64);
  PutBeU32(header + TVDFormat::kOffsetDateVersion, m_versionStamp);
  PutBeU32(header + TVDFormat::kOffsetWordEntries, static_cast<uint32_t>(m_strategy->GetNumberOfWordEntries()));
  header[TVDFormat::kOffsetKeyLength] = static_cast<unsigned char>(m_publicKey.size());
  memcpy(header + TVDFormat::kOffsetKey, m_publicKey.data(), m_publicKey.size());
  PutBeU32(header + TVDFormat::kOffsetCompilerVersion, TVDFormat::kCompilerVersion);
  // Readers compare the keys of the words sequence only with keys made by
  // the same rules: record which rules made them.
  std::string rules;
  if (CMetaphone::Get().GetRulesVersion(m_sourceLanguage, rules) && !rules.empty() &&
      rules.size() <= TVDFormat::kMaxPhoneticRulesLength) {
    header[TVDFormat::kOffsetPhoneticRules] = static_cast<unsigned char>(rules.size());
    memcpy(header + TVDFormat::kOffsetPhoneticRules + 1, rules.data(), rules.size());
  }
  // Unlike the big-endian numbers around it, this one is little-endian. It stays 4 even if single
  // offset widths grow to 8 later.
  PutLeU32(header + TVDFormat::kOffsetBytesPerPointer, 4);
  PutBeU32(header + TVDFormat::kOffsetSectionCount, TVDFormat::kSectionCountToday);
  m_output->WriteBytesThrow(header, sizeof header);
}

// With 10 word entries, source numbers 0 to 9 are valid and every other number marks its
// definition as deleted. It runs before the word records are sorted, so the strategy can already
// learn of it through HasWordsToDelete.
void CCommonLookupBuilder::DeleteDefinitionsWithoutSources() {
  TVO_CRASH_GUARD(guard, L"CLB::DDWS()");
  const int64_t entries = m_strategy->GetNumberOfWordEntries();
  for (SDefinitionLinks& link : m_definitions) {
    if (link.deleted == 0 && (link.sourceIndex < 0 || link.sourceIndex >= entries)) {
      link.deleted = 1;
      m_hasWordsToDelete = true;
    }
  }
}

void CCommonLookupBuilder::PrepareWordRecords() {
  TVO_CRASH_GUARD(guard, L"CLB::CWRO nwe=%d", m_strategy->GetNumberOfWordEntries());
  m_strategy->SortWordRecords(m_wordOffsets, m_bucketOffsets, m_definitions);
  // The offsets hold one more value than there are buckets, the last being the end of the word
  // records: 5 offsets mean 4 buckets.
  m_buckets = m_bucketOffsets.empty() ? 0 : static_cast<int>(m_bucketOffsets.size() - 1);
}

void CCommonLookupBuilder::CalculateOffsets() {
  TVO_CRASH_GUARD(guard, L"CLB::CeOs()");
  // The definitions are first laid out on another thread while the word
  // records are: neither reads what the other sets. Should the word records
  // then need wider offsets, the definitions are laid out again, as they
  // would have been after them.
  const uint32_t firstWidth = m_widths.WordRecordOffsetSize;
  std::future<uint64_t> firstDefinitions =
      std::async(std::launch::async | std::launch::deferred,
                 [this, firstWidth] { return m_definitionsSection.Layout(firstWidth, m_limits.formatLimit); });
  bool wordsPending = true;
  bool definitionsPending = true;
  // The size of each section depends on the offset width chosen for the other, so both are
  // repeated until neither width changes. A width only goes from 4 to 8, so the loop ends. Word
  // records of 0x80000000 bytes, for example, set their width to 8; the definitions are laid out
  // for 8, and the next round lays out the word records again.
  while (wordsPending || definitionsPending) {
    if (wordsPending) {
      m_sectionSizes[kLongWordRecordsTable] = m_strategy->SetWordEntryOffsets(m_wordOffsets, m_bucketOffsets, m_definitions);
      if (m_widths.WordRecordOffsetSize == 4 && m_sectionSizes[kLongWordRecordsTable] >= m_limits.wordRecordsWide) {
        m_widths.WordRecordOffsetSize = 8;
        definitionsPending = true;
      } else {
        wordsPending = false;
      }
    }
    if (definitionsPending) {
      // The future is valid only until its first get. That get is needed even if the width has
      // changed and the result is thrown away, because it waits for the other thread, and two
      // layouts must not run on the same section at once.
      const bool first = firstDefinitions.valid();
      uint64_t size = first ? firstDefinitions.get() : 0;
      if (!first || m_widths.WordRecordOffsetSize != firstWidth) {
        size = m_definitionsSection.Layout(m_widths.WordRecordOffsetSize, m_limits.formatLimit);
      }
      m_sectionSizes[kLongDefinitionRecordsTable] = size;
      if (m_widths.DefinitionOffsetSize == 4 && m_sectionSizes[kLongDefinitionRecordsTable] >= m_limits.otherWide) {
        m_widths.DefinitionOffsetSize = 8;
        wordsPending = true;
      } else {
        definitionsPending = false;
      }
    }
  }
  if (m_sectionSizes[kLongWordRecordsTable] >= m_limits.formatLimit) {
    ThrowFormattedText(LookupBuilderMessages::kWordRecordsTooLarge);
  }
  if (m_files.GetTotalFilesSize() >= m_limits.otherWide) {
    m_widths.EmbeddedFileOffsetSize = 8;
  }
}

// Compares each live name only with the live one before it, relying on the map's order to bring
// names with the same leading bytes together. Names shorter than the stored length cannot clash.
// The clash is only warned about; both files are still written.
void CCommonLookupBuilder::WarnEmbeddedNameClashes() {
  const TVO::BaseString<char>* previous = nullptr;
  for (const auto& item : m_files) {
    if (item.second->deleted != 0) {
      continue;
    }
    const size_t n = TVDFormat::kEmbeddedFileNameLength;
    if (previous != nullptr && previous->size() >= n && item.first.size() >= n &&
        memcmp(previous->data(), item.first.data(), n) == 0) {
      TVO::BaseString<wchar_t> text;
      text.Format(LookupBuilderMessages::kEmbeddedNameClash,
                  WideText(previous->data(), previous->size(), 1252).c_str(),
                  WideText(item.first.data(), item.first.size(), 1252).c_str());
      Warn(kCompilerWarningEmbeddedNameClash, text);
    }
    previous = &item.first;
  }
}

// Derives each place by adding up the sizes before it, so all sizes must be final and
// kPhysicalSectionOrder must match the order in which Complete writes. An empty section gets the
// same offset as the one after it.
void CCommonLookupBuilder::WriteFullIndexTable() {
  TVO_CRASH_GUARD(guard, L"CLB::WFIT()");
  CGlossarySectionsPointer table;
  table.SetNumberOfTables(TVDFormat::kSectionCountToday);
  uint64_t offset = TVDFormat::kFirstSectionOffset;
  for (uint32_t section : TVDFormat::kPhysicalSectionOrder) {
    table.SetTableLocation(section, offset, m_sectionSizes[section]);
    offset += m_sectionSizes[section];
  }
  m_output->SetPosition(TVDFormat::kOffsetSectionTable);
  table.WriteSectionExtents64(*m_output);
}

void CCommonLookupBuilder::Complete() {
  TVO_CRASH_GUARD(guard, L"CLB::Complete()");
  UpdateRequestedMemorySizes();
  // The shares given out below, 29, 11, 12, 20, 2 and 24, add up to 98 of these 100.
  m_progress.SetDivisionExtent(100);
  WriteFileHeader();
  DeleteDefinitionsWithoutSources();
  {
    CAutoProgressDivision division(m_progress, 29);
    PrepareWordRecords();
  }
  {
    CAutoProgressDivision division(m_progress, 11);
    m_progress.SetDivisionExtent(2);
    CalculateOffsets();
  }
  m_files.CalculateIndices();
  WarnEmbeddedNameClashes();
  m_properties.CalculateOffsetsAndSizes();
  m_properties.GetTableSizes(m_sectionSizes[kPropertyIndexTable], m_sectionSizes[kPropertyDataTable]);
  if (m_sectionSizes[kPropertyDataTable] >= m_limits.formatLimit) {
    ThrowFormattedText(LookupBuilderMessages::kPropertiesTooLarge);
  }
  m_strategy->SortWordsAlphabetically();

  // The section table is filled in last.
  const unsigned char zeros[TVDFormat::kSectionCountToday * TVDFormat::kSectionEntrySize64] = {};
  // Holds the room for the table; WriteFullIndexTable comes back to this place once all sizes are
  // known.
  m_output->WriteBytesThrow(zeros, sizeof zeros);

  m_properties.WritePropsIndex(*m_output);
  m_properties.WritePropsData(*m_output, *m_temporary);
  for (uint64_t offset : m_bucketOffsets) {
    // Buckets are stored in 4 bytes. CalculateOffsets has refused word records that reach the
    // format limit, 4 GiB by default, so the mask cuts nothing off.
    WriteBe(*m_output, offset & 0xFFFFFFFFu, 4);
  }
  m_sectionSizes[kHashBucketsTable] = 4 * uint64_t{m_bucketOffsets.size()};
  // The definitions follow the word records, whose size is laid out
  // already: they are written from their place on another thread while the
  // word records are written (or after them when no thread can be started).
  const uint64_t definitionsAt =
      static_cast<uint64_t>(m_output->GetPosition()) + (m_bucketOffsets.empty() ? 0 : m_bucketOffsets.back());
  std::future<uint64_t> definitions =
      std::async(std::launch::async | std::launch::deferred, [this, definitionsAt] {
        // A writer of its own with its own buffer, so the two threads do not share a position. It
        // is flushed before the size is returned, and if writing the word records throws, the
        // future's destructor waits for this thread, which uses members of the builder.
        CLookupOutputFile section(*m_output, definitionsAt, kOutputBufferSize);
        const uint64_t written = m_definitionsSection.Write(section, m_wordOffsets, m_widths.WordRecordOffsetSize,
                                                            m_limits.formatLimit);
        section.FlushThrow();
        return written;
      });
  {
    CAutoProgressDivision division(m_progress, 12);
    m_strategy->WriteWordRecords(*m_output, m_wordOffsets, m_definitions);
  }
  m_sectionSizes[kLongWordRecordsTable] = m_bucketOffsets.empty() ? 0 : m_bucketOffsets.back();
  {
    CAutoProgressDivision division(m_progress, 20);
    m_sectionSizes[kLongDefinitionRecordsTable] = definitions.get();
  }
  // The main writer stands at the end of the word records and must step over the definitions the
  // other writer put there, or the next section would overwrite them.
  m_output->SetPosition(static_cast<long long>(definitionsAt + m_sectionSizes[kLongDefinitionRecordsTable]));
  m_sectionSizes[kTranslationOffsetsTable] = m_definitionsSection.WriteOffsets(*m_output, m_widths.DefinitionOffsetSize);
  m_sectionSizes[kPairsTable] = m_pairs.Write(*m_output);
  m_sectionSizes[kEmbeddedFileDataTable] = m_files.WriteFiles(*m_output);
  m_sectionSizes[kEmbeddedFileRecordsTable] = m_files.WriteFileRecords(*m_output, m_widths.EmbeddedFileOffsetSize);
  {
    CAutoProgressDivision division(m_progress, 2);
    TVO::BaseString<wchar_t> letters;
    m_strategy->GetSourceLetters(letters);
    std::vector<unsigned char> units(2 * letters.size());
    for (size_t i = 0; i < letters.size(); ++i) {
      // Letters are stored as 16-bit little-endian units, so U+00E9 becomes E9 00.
      PutLeU16(units.data() + 2 * i, static_cast<uint32_t>(letters[i]) & 0xFFFFu);
    }
    WriteAll(*m_output, units.data(), units.size());
    m_sectionSizes[kSourceCharactersTable] = units.size();
  }
  {
    CAutoProgressDivision division(m_progress, 24);
    m_sectionSizes[kWordsSequenceTable] =
        m_strategy->WriteWordsSequence(*m_output, m_sequenceIndex, m_sequenceMaxLengths);
  }
  // This width can wait until the sequence is written, since only the index that follows uses it.
  if (m_sectionSizes[kWordsSequenceTable] >= m_limits.otherWide) {
    m_widths.WordsSequenceOffsetSize = 8;
  }
  m_sectionSizes[kWordsSequenceIndexTable] = m_sequenceIndex.WriteTable(m_widths.WordsSequenceOffsetSize, *m_output);
  m_sectionSizes[kMaxTermLengthsTable] = static_cast<uint64_t>(m_sequenceMaxLengths.WriteTable(*m_output));
  WriteFullIndexTable();
  if (m_memoryCalculation != nullptr) {
    // The dry run's file serves nothing: it never replaces the output.
    m_output->Abandon();
    return;
  }
  m_output->Commit();
  // Set after Commit has returned: if Commit throws, the destructor still abandons the output.
  m_keepOutput = true;
}

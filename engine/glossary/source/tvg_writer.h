#pragma once
// Writes glossary source files (the engine only reads them): records of
// every type, building data of kinds 1, 4, 6 and 7, headers of versions 0
// to 2, the gzip member at offset S laid out as the compression service
// lays it out, signed over S to the end of the file with the signature
// service. The format is described in tvg_format.md.
//
// CTVGRecordEncoder lays records out; CTVGRecordBuffer keeps them in memory
// (tests, preview buffers), CTVGFileWriter streams them into a file and
// signs it when finished:
//   CTVGFileWriter out;
//   if (!out.Open(path, 1, error)) ...
//   out.Property(1, "Title"); out.EndOfInformation(); out.LongWord(...); out.EndOfRecords();
//   if (!out.Finish(private_key_record, error)) ...

#include "platform/files/atomic_file.h"
#include "engine/glossary/source/tvg_format.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace TVGWriter {

// Appends the record's bytes to the output. Lengths above 4 GiB - 1 cannot
// be encoded and throw std::length_error.
class CTVGRecordEncoder {
 public:
  virtual ~CTVGRecordEncoder() = default;

  // Any record: head, length bytes, data.
  void Record(uint8_t type, std::string_view data);

  void BuildingData(uint8_t kind, std::string_view data);
  // Kind 1, the value in as few bytes as hold it (1 to 4).
  void NumberOfWordEntries(uint32_t count);
  // Kind 4.
  void FromVersion(uint32_t version);
  // Kind 6: the key bytes of a public-key record (length byte and key), to
  // replace the header's key.
  void ReplacementPublicKey(std::string_view key_record);
  // Kind 7: `plaintext` enciphered to the public-key record `recipient`
  // (the key of the engine that is to read it). False when the signature
  // service refuses the key or the text.
  bool PrivateKeyRecord(std::string_view recipient, std::string_view plaintext);

  void Property(uint16_t id, std::string_view bytes);
  // A number as 4 big-endian bytes (or `width` bytes, 1 to 4).
  void NumberProperty(uint16_t id, uint32_t value, int width = 4);

  void EndOfInformation() { Record(TVGFormat::kEndOfInformation, {}); }
  void EndOfRecords() { Record(TVGFormat::kEndOfRecords, {}); }
  void GlossaryEnd() { Record(TVGFormat::kGlossaryEnd, {}); }

  // Short word (types 1, 7, 8, 9, 10): term and definition (short layout)
  // of at most 255 and 65,535 bytes, alternates of at most 255 bytes each;
  // longer ones throw std::length_error.
  void ShortWord(uint8_t type, std::string_view term, std::string_view definition,
                 const std::vector<std::string>& alternates = {});
  void DeletedShortWord(uint8_t type, std::string_view term);
  // Long word (type 11): the definition as a block of text and term
  // properties (u32 text length, text, u32 properties length, properties).
  void LongWord(uint8_t flags, std::string_view term, std::string_view text, std::string_view properties = {},
                const std::vector<std::string>& alternates = {});
  void DeletedLongWord(uint8_t flags, std::string_view term);

  void File(std::string_view name, std::string_view bytes);
  void DeletedFile(std::string_view name) { File(name, {}); }

  uint64_t RecordsWritten() const { return records_; }

 protected:
  virtual void Emit(const void* data, size_t length) = 0;

 private:
  uint64_t records_ = 0;
  std::string scratch_;
};

// The records in memory, uncompressed.
class CTVGRecordBuffer : public CTVGRecordEncoder {
 public:
  const std::string& Bytes() const { return bytes_; }
  void Clear() { bytes_.clear(); }

 protected:
  void Emit(const void* data, size_t length) override {
    bytes_.append(static_cast<const char*>(data), length);
  }

 private:
  std::string bytes_;
};

// The stream offset S the writer leaves room for: the largest signature
// and, for versions 1 and 2, the largest public key.
uint16_t StreamOffsetFor(int version);
uint32_t StampFor(int version);

// A private-key record (length byte, pass phrase) of a pass phrase.
std::string PrivateKeyRecordOf(std::string_view pass_phrase);

class CTVGFileWriter : public CTVGRecordEncoder {
 public:
  CTVGFileWriter();
  ~CTVGFileWriter() override;
  CTVGFileWriter(const CTVGFileWriter&) = delete;
  CTVGFileWriter& operator=(const CTVGFileWriter&) = delete;

  // Creates a temporary file beside the path, leaves room for the header
  // and begins the gzip member at S. Version 0, 1 or 2.
  bool Open(const std::string& path, int version, std::string& error);
  // Ends the gzip member, signs the bytes from S with the private-key
  // record, writes the header into the room left for it and puts the file
  // in place of the path: until then (and when anything fails, or the
  // writer ends unfinished) a file already at the path is left as it was.
  // The writer is closed afterwards either way.
  bool Finish(std::string_view private_key_record, std::string& error);

 protected:
  void Emit(const void* data, size_t length) override;

 private:
  struct SDeflater;

  bool Flush();
  void Compress();
  bool Deflate(const unsigned char* data, size_t size, bool finish);
  void StopCompressing();
  bool EndMember();

  std::string path_;
  std::unique_ptr<CAtomicFileWriter> file_;
  std::wstring wide_path_;  // of the temporary file
  int version_ = 1;
  uint16_t offset_ = 0;
  std::unique_ptr<SDeflater> deflater_;
  std::vector<unsigned char> pending_;
  // A second thread compresses one batch while the next is being made.
  std::thread compressor_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned char> batch_;
  bool batchReady_ = false;
  bool stopping_ = false;
  std::atomic<bool> failed_{false};
};

// Writes a whole file from an uncompressed record stream.
bool WriteTVGFile(const std::string& path, int version, std::string_view records,
                  std::string_view private_key_record, std::string& error);

// The pass phrase from the file named `pass_file` (one trailing line end
// dropped) or, when that is empty, from the environment variable; 1 to 255
// bytes without NUL. The tools never take it from the command line. A
// file that cannot be read fails with its path and the reason.
inline constexpr char kPassPhraseVariable[] = "TVO_TVG_PASS_PHRASE";
bool ReadPassPhrase(const std::string& pass_file, std::string& pass_phrase, std::string& error);

// A builder preview buffer (version 2, scrambled) for one sample entry.
// Each text is preceded by its charset letter; `records` is a record
// stream that follows the entry.
struct SPreviewEntry {
  std::string lead;  // bytes before the first text's 0x1C
  char firstTextCharset = 'U';
  std::string firstText;
  std::string beforeTerm;  // bytes between 0x1D and '{'
  char termCharset = 'U';
  std::string term;
  char definitionCharset = 'U';
  std::string definition;  // short layout
  std::string records;
};
std::string BuildPreviewBuffer(const SPreviewEntry& entry);
// Scrambles (or unscrambles) a whole buffer in place from byte 4 on.
void ScramblePreview(std::string& buffer);

// Paths are UTF-8 bytes; the engine's services take wide text. False when
// the bytes are not UTF-8.
bool Utf8ToWide(std::string_view text, std::wstring& wide);

}  // namespace TVGWriter

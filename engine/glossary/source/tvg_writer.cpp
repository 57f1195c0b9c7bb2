/*
 * Turns glossary records into bytes and streams them into a signed, gzip-compressed source file.
 * The encoder methods lay each record out in a shared scratch string and pass it through Record to
 * the virtual Emit, which a subclass sends to memory or to a file. In the file writer, Emit
 * gathers bytes in pending_, Flush swaps them into batch_, and a second thread deflates them
 * behind a header-sized gap. Finish must follow Open and the records: it joins the thread, ends
 * the gzip member, signs the temporary file, fills the gap and commits. Preview buffers and pass
 * phrase reading are separate helpers at the end.
 */
#include "engine/glossary/source/tvg_writer.h"
#include "engine/foundation/strings/utf8_codec.h"
#include "platform/files/byte_order.h"

#include "platform/files/atomic_file.h"
#include "platform/files/file_environment.h"
#include "engine/services/compression/compression_service.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_service.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <algorithm>

namespace TVGWriter {

namespace {

// Emit tests this size after appending, so a batch can be larger than 1 MiB when a big record
// arrives in one piece.
constexpr size_t kFlushSize = 1 << 20;
// The length of a pass phrase travels in one byte of the private-key record, hence 255.
constexpr size_t kMaxPassPhrase = 255;

// Most significant byte first: 0x12340002 is appended as 12 34 00 02.
void PutU32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += static_cast<char>(value >> shift);
  }
}

// Refuses a size that the cast would silently cut to its low 32 bits, which would leave a length
// field disagreeing with the data after it.
uint32_t CheckedLength(size_t length) {
  if (length > 0xFFFFFFFFu) {
    throw std::length_error("record too long for a glossary source file");
  }
  return static_cast<uint32_t>(length);
}

}  // namespace

// The length is checked before the first Emit, so a record that is too long throws without leaving
// half a record in the output. Type 11 with 300 bytes gets the head 1B 01 2C; an empty record of
// type 6 is the single byte 46.
void CTVGRecordEncoder::Record(uint8_t type, std::string_view data) {
  uint8_t head[TVGFormat::kMaxRecordHead];
  const size_t size = TVGFormat::EncodeRecordHead(type, CheckedLength(data.size()), head);
  Emit(head, size);
  if (!data.empty()) {
    Emit(data.data(), data.size());
  }
  ++records_;
}

// The data must not point into scratch_, which is overwritten before the data is read; the callers
// here pass local strings or their own arguments.
void CTVGRecordEncoder::BuildingData(uint8_t kind, std::string_view data) {
  scratch_.assign(1, static_cast<char>(kind));
  scratch_.append(data);
  Record(TVGFormat::kBuildingData, scratch_);
}

void CTVGRecordEncoder::NumberOfWordEntries(uint32_t count) {
  std::string bytes;
  // The record's own length tells the reader the width. A count of 300 gives the two bytes 01 2C,
  // and 0 still gives one zero byte.
  int width = count <= 0xFF ? 1 : count <= 0xFFFF ? 2 : count <= 0xFFFFFF ? 3 : 4;
  for (int i = width - 1; i >= 0; --i) {
    bytes += static_cast<char>(count >> (8 * i));
  }
  BuildingData(TVGFormat::kNumberOfWordEntries, bytes);
}

void CTVGRecordEncoder::FromVersion(uint32_t version) {
  std::string bytes;
  PutU32(bytes, version);
  BuildingData(TVGFormat::kFromVersion, bytes);
}

void CTVGRecordEncoder::ReplacementPublicKey(std::string_view key_record) {
  // The record carries the key bytes; its own length says how many.
  const size_t length = key_record.empty() ? 0 : static_cast<unsigned char>(key_record[0]);
  // The length byte itself is dropped. Bytes beyond the stated length are left out, and substr
  // stops at the end of a record that is shorter than it claims; an empty record yields just the
  // kind byte.
  BuildingData(TVGFormat::kReplacementPublicKey, key_record.substr(key_record.empty() ? 0 : 1, length));
}

bool CTVGRecordEncoder::PrivateKeyRecord(std::string_view recipient, std::string_view plaintext) {
  // The length byte of the recipient must not promise more bytes than the view holds, since the
  // service gets a bare pointer without a size. The upper limit on the text keeps its size within
  // the int passed below.
  if (plaintext.empty() || plaintext.size() > 0x7FFF0000u || recipient.empty() ||
      static_cast<unsigned char>(recipient[0]) + 1u > recipient.size()) {
    return false;
  }
  std::vector<unsigned char> output(plaintext.size() + TVO::kEncryptedOverhead);
  int length = 0;
  const int result = GetPW()->encrypt_buffer(reinterpret_cast<const unsigned char*>(recipient.data()),
                                             reinterpret_cast<const unsigned char*>(plaintext.data()),
                                             output.data(), static_cast<int>(plaintext.size()), &length);
  // Nothing has been emitted at this point, so a refusal leaves the record stream unchanged.
  if (result != 0) {
    return false;
  }
  // The length reported by the service decides how much is written, not the size of the buffer,
  // which is an upper estimate.
  BuildingData(TVGFormat::kPrivateKeyRecord,
               std::string_view(reinterpret_cast<const char*>(output.data()), static_cast<size_t>(length)));
  return true;
}

void CTVGRecordEncoder::Property(uint16_t id, std::string_view bytes) {
  scratch_.clear();
  scratch_ += static_cast<char>(id >> 8);
  scratch_ += static_cast<char>(id);
  scratch_.append(bytes);
  Record(TVGFormat::kGlossaryProperty, scratch_);
}

// Writes the low `width` bytes of the value, most significant first: 0x8000 with width 2 becomes
// 80 00, and with the default width 00 00 80 00. A value needing more bytes than the width loses
// its upper ones.
void CTVGRecordEncoder::NumberProperty(uint16_t id, uint32_t value, int width) {
  if (width < 1 || width > 4) {
    throw std::invalid_argument("a number property has 1 to 4 bytes");
  }
  std::string bytes;
  for (int i = width - 1; i >= 0; --i) {
    bytes += static_cast<char>(value >> (8 * i));
  }
  Property(id, bytes);
}

// Layout: one length byte and the term, two length bytes and the definition, then a length byte
// and text per alternate. The alternates have no count and run to the end of the record. All
// length checks come before Record, so a throw emits nothing.
void CTVGRecordEncoder::ShortWord(uint8_t type, std::string_view term, std::string_view definition,
                                  const std::vector<std::string>& alternates) {
  if (term.size() > 0xFF || definition.size() > 0xFFFF) {
    throw std::length_error("term or definition too long for a short word record");
  }
  scratch_.clear();
  scratch_ += static_cast<char>(term.size());
  scratch_.append(term);
  scratch_ += static_cast<char>(definition.size() >> 8);
  scratch_ += static_cast<char>(definition.size());
  scratch_.append(definition);
  for (const std::string& alternate : alternates) {
    if (alternate.size() > 0xFF) {
      throw std::length_error("alternate form too long for a short word record");
    }
    scratch_ += static_cast<char>(alternate.size());
    scratch_ += alternate;
  }
  Record(type, scratch_);
}

// The record ends right after the term, which sets it apart from a word with an empty definition:
// for "cat" it holds 4 bytes, while the other holds 6 because of its two zero length bytes.
void CTVGRecordEncoder::DeletedShortWord(uint8_t type, std::string_view term) {
  if (term.size() > 0xFF) {
    throw std::length_error("term too long for a short word record");
  }
  scratch_.assign(1, static_cast<char>(term.size()));
  scratch_.append(term);
  Record(type, scratch_);
}

void CTVGRecordEncoder::LongWord(uint8_t flags, std::string_view term, std::string_view text,
                                 std::string_view properties, const std::vector<std::string>& alternates) {
  // The deleted flag is masked out because a record carrying it ends after the term, as
  // DeletedLongWord writes it, while this one goes on with further fields.
  scratch_.assign(1, static_cast<char>(flags & ~TVGFormat::kLongWordDeleted));
  PutU32(scratch_, CheckedLength(term.size()));
  scratch_.append(term);
  // This is the number of alternates, not a byte length; each alternate then carries its own
  // four-byte length.
  PutU32(scratch_, CheckedLength(alternates.size()));
  for (const std::string& alternate : alternates) {
    PutU32(scratch_, CheckedLength(alternate.size()));
    scratch_ += alternate;
  }
  PutU32(scratch_, CheckedLength(text.size()));
  scratch_.append(text);
  PutU32(scratch_, CheckedLength(properties.size()));
  scratch_.append(properties);
  Record(TVGFormat::kLongWord, scratch_);
}

void CTVGRecordEncoder::DeletedLongWord(uint8_t flags, std::string_view term) {
  scratch_.assign(1, static_cast<char>(flags | TVGFormat::kLongWordDeleted));
  PutU32(scratch_, CheckedLength(term.size()));
  scratch_.append(term);
  Record(TVGFormat::kLongWord, scratch_);
}

// The content has no length field and runs to the end of the record. Empty content is the form
// DeletedFile writes, so passing no bytes here marks the name as deleted.
void CTVGRecordEncoder::File(std::string_view name, std::string_view bytes) {
  if (name.size() > 0xFF) {
    throw std::length_error("embedded file name longer than 255 bytes");
  }
  scratch_.assign(1, static_cast<char>(name.size()));
  scratch_.append(name);
  scratch_.append(bytes);
  Record(TVGFormat::kEmbeddedFile, scratch_);
}

// S is fixed before the signature exists, because the signature covers the bytes from S on. Room
// is therefore left for the largest records, and Finish fills what they don't use with zeros.
uint16_t StreamOffsetFor(int version) {
  const size_t base = 7 + TVO::kMaxSignatureRecord;
  return static_cast<uint16_t>(version == 0 ? base : base + TVO::kMaxPublicKeyRecord + 1);
}

uint32_t StampFor(int version) {
  switch (version) {
    case 0:
      return TVGFormat::kStampVersion0;
    case 2:
      return TVGFormat::kStampVersion2;
    default:
      return TVGFormat::kStampVersion1;
  }
}

// The size is not checked here. A phrase of 256 bytes would get the length byte 0, and Finish
// refuses such a record because its length byte and size disagree.
std::string PrivateKeyRecordOf(std::string_view pass_phrase) {
  std::string record(1, static_cast<char>(pass_phrase.size()));
  record.append(pass_phrase);
  return record;
}

// The raw deflate stream of the gzip member and what its trailer needs.
struct CTVGFileWriter::SDeflater {
  z_stream z{};
  // Set once deflateInit2 has succeeded, so the destructor ends just a stream that was really
  // started.
  bool open = false;
  // Runs over the uncompressed bytes, as the gzip trailer requires.
  uLong crc = ::crc32(0L, Z_NULL, 0);
  std::vector<unsigned char> out = std::vector<unsigned char>(1 << 16);

  ~SDeflater() {
    if (open) {
      deflateEnd(&z);
    }
  }
};

CTVGFileWriter::CTVGFileWriter() = default;

// The thread has to be joined before the members it uses are destroyed, and destroying a joinable
// std::thread would end the program.
CTVGFileWriter::~CTVGFileWriter() { StopCompressing(); }

// Call it again only after Finish: assigning to compressor_ while its thread is joinable ends the
// program. Each failure after the file is created resets file_, so no half-open writer remains.
bool CTVGFileWriter::Open(const std::string& path, int version, std::string& error) {
  if (version < 0 || version > 2) {
    error = "version must be 0, 1 or 2";
    return false;
  }
  if (!Utf8ToWide(path, wide_path_)) {
    error = "path is not UTF-8: " + path;
    return false;
  }
  path_ = path;
  version_ = version;
  offset_ = StreamOffsetFor(version);
  failed_ = false;
  file_ = std::make_unique<CAtomicFileWriter>(path);
  // Room for the header, filled in once the signature is known, then the
  // member's own header.
  std::string start(offset_, '\0');
  start.append(reinterpret_cast<const char*>(kGzipMemberHeader), sizeof kGzipMemberHeader);
  if (!file_->Open() || !file_->Write(start.data(), start.size())) {
    error = file_->ErrorText();
    file_.reset();
    return false;
  }
  // Replaces the wide form of the target path. The service signs a file by name, and until Commit
  // the new bytes are under the temporary name.
  if (!Utf8ToWide(file_->GetTemporaryPath(), wide_path_)) {
    error = "path is not UTF-8: " + file_->GetTemporaryPath();
    file_.reset();
    return false;
  }
  // Level 3: a quarter larger than the default level, at twice its speed;
  // source files are made once and read many times, and inflating costs the
  // same either way.
  deflater_ = std::make_unique<SDeflater>();
  // Negative window bits ask zlib for a raw deflate stream without its own header and trailer; the
  // gzip ones are written by Open and EndMember.
  if (deflateInit2(&deflater_->z, 3, Z_DEFLATED, -kGzipDeflateWindowBits, kGzipDeflateMemoryLevel,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    error = "cannot start compressing " + path;
    deflater_.reset();
    file_.reset();
    return false;
  }
  deflater_->open = true;
  pending_.reserve(kFlushSize);
  stopping_ = false;
  batchReady_ = false;
  compressor_ = std::thread([this] { Compress(); });
  return true;
}

// A failed write or compression is not reported here. It stays in failed_ until Finish returns
// false.
void CTVGFileWriter::Emit(const void* data, size_t length) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  pending_.insert(pending_.end(), bytes, bytes + length);
  if (pending_.size() >= kFlushSize) {
    Flush();
  }
}

// Hands the pending bytes to the compressing thread, after it has taken
// the previous batch, so that compression runs beside record making.
bool CTVGFileWriter::Flush() {
  if (pending_.empty()) {
    return !failed_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  // batchReady_ turns false after the thread has emptied batch_, so the swap gives pending_ an
  // empty vector and the two buffers take turns. When compression is slower than record making,
  // the caller waits here, which bounds the memory used.
  changed_.wait(lock, [this] { return !batchReady_; });
  batch_.swap(pending_);
  batchReady_ = true;
  changed_.notify_all();
  lock.unlock();
  pending_.clear();
  return !failed_;
}

// Compresses bytes into the file; with finish, ends the deflate stream.
bool CTVGFileWriter::Deflate(const unsigned char* data, size_t size, bool finish) {
  SDeflater& d = *deflater_;
  size_t done = 0;
  for (;;) {
    // zlib counts input in a 32-bit field, so large input goes in pieces of at most 1 GiB: 2.5 GiB
    // takes three rounds. With size 0 and finish the loop body still runs once, which is what ends
    // the stream.
    const size_t chunk = std::min<size_t>(size - done, 1u << 30);
    d.z.next_in = const_cast<unsigned char*>(data + done);
    d.z.avail_in = static_cast<uInt>(chunk);
    const bool last = finish && done + chunk == size;
    int result = Z_OK;
    do {
      d.z.next_out = d.out.data();
      d.z.avail_out = static_cast<uInt>(d.out.size());
      result = deflate(&d.z, last ? Z_FINISH : Z_NO_FLUSH);
      // Z_BUF_ERROR is let through on purpose: it merely says no progress was possible, as when
      // the previous call filled the output exactly and had nothing more to give.
      if (result == Z_STREAM_ERROR) {
        return false;
      }
      const size_t made = d.out.size() - d.z.avail_out;
      if (made > 0 && !file_->Write(d.out.data(), made)) {
        return false;
      }
    } while (d.z.avail_out == 0 || (last && result != Z_STREAM_END));
    if (chunk > 0) {
      d.crc = ::crc32(d.crc, data + done, static_cast<uInt>(chunk));
    }
    done += chunk;
    if (done == size) {
      return true;
    }
  }
}

void CTVGFileWriter::Compress() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return batchReady_ || stopping_; });
    // Tested before stopping_ matters, so a batch handed over just before the stop is still
    // compressed.
    if (!batchReady_) {
      return;
    }
    lock.unlock();
    // Runs without the lock so that the caller can go on filling pending_; while batchReady_ is
    // true, batch_ belongs to this thread. After a failure, batches are dropped but still
    // acknowledged below, otherwise Flush would wait forever.
    if (!failed_ && !Deflate(batch_.data(), batch_.size(), false)) {
      failed_ = true;
    }
    batch_.clear();
    lock.lock();
    batchReady_ = false;
    changed_.notify_all();
  }
}

void CTVGFileWriter::StopCompressing() {
  // Makes a second call harmless, as when the destructor runs after Finish.
  if (!compressor_.joinable()) {
    return;
  }
  {
    // Taking the mutex keeps the change from falling between the thread's test of its condition
    // and its going to sleep, where the wake-up would be lost.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  compressor_.join();
}

// Ends the deflate stream and writes the member's trailer: the CRC-32 and
// the length of the records, little-endian.
bool CTVGFileWriter::EndMember() {
  // The compressing thread must have been joined already, since Deflate uses the same stream and
  // file here from the caller's thread.
  if (!deflater_ || failed_ || !Deflate(nullptr, 0, true)) {
    return false;
  }
  unsigned char trailer[8];
  PutLeU32(trailer, static_cast<uint32_t>(deflater_->crc));
  // The gzip length field is taken modulo 2^32: 5 GiB of records are stored as 1 GiB.
  PutLeU32(trailer + 4, static_cast<uint32_t>(deflater_->z.total_in & 0xFFFFFFFFu));
  return file_->Write(trailer, sizeof trailer);
}

bool CTVGFileWriter::Finish(std::string_view private_key_record, std::string& error) {
  // The last partial batch must be handed over before the stop, and the thread joined before
  // EndMember touches the stream. Flush's result can be ignored because EndMember tests failed_
  // again.
  Flush();
  StopCompressing();
  const bool ended = file_ && EndMember();
  deflater_.reset();
  // Whatever happens, the temporary file goes unless it is placed.
  const std::unique_ptr<CAtomicFileWriter> file = std::move(file_);
  if (!file) {
    error = "the file " + path_ + " is not open";
    return false;
  }
  if (!ended) {
    error = !file->ErrorText().empty() ? file->ErrorText() : "cannot compress the records of " + path_;
    return false;
  }
  // The length byte must match the size exactly, because the service receives a pointer alone and
  // has to rely on that byte.
  if (private_key_record.empty() ||
      static_cast<unsigned char>(private_key_record[0]) + 1u != private_key_record.size()) {
    error = "malformed private-key record";
    return false;
  }
  unsigned char signature[TVO::kMaxSignatureRecord + 1] = {};
  unsigned char key[TVO::kMaxPublicKeyRecord + 1] = {};
  // The member with its trailer is complete by now. The header can be filled in later because the
  // signature starts at offset_.
  const int result = GetPW()->builder_data_sign(wide_path_.c_str(), offset_, signature, key,
                                                reinterpret_cast<const unsigned char*>(private_key_record.data()));
  if (result != 0) {
    error = "cannot sign " + path_;
    return false;
  }
  std::string header;
  PutU32(header, StampFor(version_));
  header += static_cast<char>(offset_ >> 8);
  header += static_cast<char>(offset_);
  // Byte 0 of each record is its length, so 1 + n bytes copy the length together with the content.
  header.append(reinterpret_cast<const char*>(signature), 1u + signature[0]);
  if (version_ != 0) {
    header.append(reinterpret_cast<const char*>(key), 1u + key[0]);
  }
  // Pads to exactly S, so the write below covers the whole gap and stops where the gzip member
  // begins.
  header.resize(offset_, '\0');
  if (!file->WriteAt(0, header.data(), header.size()) || !file->Commit()) {
    error = file->ErrorText();
    return false;
  }
  return true;
}

bool WriteTVGFile(const std::string& path, int version, std::string_view records,
                  std::string_view private_key_record, std::string& error) {
  // Emit is protected, and the records are already encoded; the local subclass passes them on
  // without adding heads or counting them.
  struct CRawWriter : CTVGFileWriter {
    void Raw(std::string_view bytes) { Emit(bytes.data(), bytes.size()); }
  } writer;
  if (!writer.Open(path, version, error)) {
    return false;
  }
  writer.Raw(records);
  return writer.Finish(private_key_record, error);
}

void ScramblePreview(std::string& buffer) {
  // The first four bytes, the version, stay readable. Exclusive or undoes itself, so a second call
  // restores the text. With an empty lead, byte 4 is 1C and becomes 1C ^ 5A = 46.
  for (size_t i = 4; i < buffer.size(); ++i) {
    buffer[i] = static_cast<char>(buffer[i] ^ TVGFormat::kPreviewScramble[i % 4]);
  }
}

// Marks rather than lengths bound the texts, and the texts are copied without escaping.
std::string BuildPreviewBuffer(const SPreviewEntry& entry) {
  std::string buffer;
  PutU32(buffer, TVGFormat::kPreviewVersion);
  buffer += entry.lead;
  buffer += static_cast<char>(TVGFormat::kPreviewFirstTextStart);
  buffer += entry.firstTextCharset;
  buffer += entry.firstText;
  buffer += static_cast<char>(TVGFormat::kPreviewFirstTextEnd);
  buffer += entry.beforeTerm;
  buffer += '{';
  buffer += entry.termCharset;
  buffer += entry.term;
  buffer += '}';
  buffer += entry.definitionCharset;
  buffer += entry.definition;
  buffer += static_cast<char>(TVGFormat::kPreviewDefinitionEnd);
  buffer += '\0';
  buffer += entry.records;
  // Comes last because the table entry depends on the position in the finished buffer.
  ScramblePreview(buffer);
  return buffer;
}

bool ReadPassPhrase(const std::string& pass_file, std::string& pass_phrase, std::string& error) {
  if (!pass_file.empty()) {
    SFileInfo info;
    IFileEnvironment& env = FileEnvironment();
    const int failure = env.Stat(pass_file, info);
    if (failure != 0 || info.isFolder) {
      // Stat succeeds on a folder and gives no error number, so EISDIR supplies the reason.
      error = pass_file + ": " + std::strerror(failure != 0 ? failure : EISDIR);
      return false;
    }
    // Read, not mapped: a pipe (a shell's process substitution) will do.
    std::unique_ptr<IFile> file = env.Open(pass_file, "rb", 0);
    pass_phrase.clear();
    char buffer[512];
    int64_t got = file ? 0 : -1;
    // The limit of 257 leaves room for 255 bytes and a CR LF. Reading stops soon after it is
    // passed, so an endless pipe cannot fill memory; the size check below then refuses the text.
    while (file && (got = file->Read(buffer, sizeof buffer)) > 0 && pass_phrase.size() <= kMaxPassPhrase + 2) {
      pass_phrase.append(buffer, static_cast<size_t>(got));
    }
    TVO::SecureWipe(buffer, sizeof buffer);
    if (got < 0) {
      // EACCES stands in when no error number was set, so the message does not report success as
      // the reason.
      error = pass_file + ": " + std::strerror(errno != 0 ? errno : EACCES);
      TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
      pass_phrase.clear();
      return false;
    }
    // Drops one LF or CR LF: "abc\r\n" becomes "abc", while "abc\n\n" keeps one line end and a
    // lone CR stays.
    if (!pass_phrase.empty() && pass_phrase.back() == '\n') {
      pass_phrase.pop_back();
      if (!pass_phrase.empty() && pass_phrase.back() == '\r') {
        pass_phrase.pop_back();
      }
    }
  } else if (const char* value = std::getenv(kPassPhraseVariable)) {
    pass_phrase = value;
  } else {
    error = std::string("no pass phrase: use --pass-file or set ") + kPassPhraseVariable;
    return false;
  }
  if (pass_phrase.empty() || pass_phrase.size() > kMaxPassPhrase || pass_phrase.find('\0') != std::string::npos) {
    // Wiped before clear, which resets the size but need not erase the bytes.
    TVO::SecureWipe(pass_phrase.data(), pass_phrase.size());
    pass_phrase.clear();
    error = "a pass phrase has 1 to 255 bytes and no NUL";
    return false;
  }
  return true;
}

bool Utf8ToWide(std::string_view text, std::wstring& wide) { return Utf8ToWideText(text, wide); }

}  // namespace TVGWriter

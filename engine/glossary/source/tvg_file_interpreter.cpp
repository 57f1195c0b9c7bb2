/*
 * Reads a glossary source file: a header with stamp, signature and key, then a gzip stream of
 * typed records. The constructor taking a path verifies the header before it opens the stream;
 * Read then parses one record at a time and hands it to the handler, whose bool result says
 * whether to go on. CTVGRecordReader reuses its buffer, so the views given to a handler last only
 * until the next record. Errors are thrown, while some problems with keys inside the records only
 * give a warning.
 */
#include "engine/glossary/source/tvg_file_interpreter.h"

#include "engine/foundation/io/read_ahead_readers.h"
#include "engine/foundation/io/threaded_read_ahead_reader.h"
#include "engine/foundation/strings/code_page.h"
#include "engine/foundation/strings/string_classes.h"
#include "engine/foundation/threads/crash_guard.h"
#include "platform/files/byte_order.h"
#include "engine/services/compression/compression_service.h"
#include "engine/services/signature/glossary_key_settings.h"
#include "engine/services/signature/secure_wipe.h"
#include "engine/services/signature/signature_service.h"

#include <algorithm>
#include <cwchar>
#include <new>
#include <string>
#include <system_error>
#include <vector>

using namespace TVGReaderMessages;

namespace {

// Thrown by pointer, so a handler has to catch BString* and takes over the object.
[[noreturn]] void Fail(const char* text) { throw new BString(text); }

// The step number in brackets tells which length check failed.
[[noreturn]] void FailStep(const char* text, int step) {
  const std::string message = std::string(text) + " (" + std::to_string(step) + ")";
  throw new BString(message.c_str());
}

// Reads a length byte and that many bytes into record (room for 256).
bool ReadCountedRecord(BReader& reader, unsigned char* record) {
  // A count of 0 is a complete record. The count is a single byte, so at most 1 + 255 bytes are
  // written.
  if (reader.ReadBytes(record, 1) != 1) {
    return false;
  }
  return record[0] == 0 || reader.ReadBytes(record + 1, record[0]) == record[0];
}

// The first read of a record's data; later reads double what has arrived.
constexpr uint32_t kFirstChunk = 64 * 1024;

}  // namespace

// --- the gzip stream --------------------------------------------------------

FileStarGZipReader::FileStarGZipReader(const WString& path, int offset)
    : m_stream(GetZL()->my_gz_open(path.c_str(), L"rb", offset)) {}

// The stream is null when the file could not be opened.
FileStarGZipReader::~FileStarGZipReader() {
  if (m_stream != nullptr) {
    GetZL()->gzclose(m_stream);
  }
}

int FileStarGZipReader::ReadBytes(void* buffer, int count) {
  if (m_stream == nullptr || m_error || count <= 0) {
    return 0;
  }
  const int got = GetZL()->gzread(m_stream, buffer, static_cast<unsigned>(count));
  // After one failure the reader stays at its end: the caller sees 0 bytes, the same as when the
  // data runs out, and reports a record that was cut short.
  if (got < 0) {
    m_error = true;
    return 0;
  }
  return got;
}

// --- handler defaults -------------------------------------------------------

bool IGlossaryRecordsHandler::HandleBuildingData(int, const unsigned char*, uint32_t) { return true; }
// The defaults return true, so a handler overrides only the records it wants and the read goes on
// past the others.
bool IGlossaryRecordsHandler::HandleGlossaryProperty(int, const unsigned char*, uint32_t) { return true; }
bool IGlossaryRecordsHandler::HandleEndInfoRecord() { return true; }
bool IGlossaryRecordsHandler::HandleWord(int, int, const SCommonStringPointer&, const SCommonStringPointer&,
                                         const SCommonStringPointer&) {
  return true;
}
bool IGlossaryRecordsHandler::HandleDeletedWord(int, int, const SCommonStringPointer&) { return true; }
bool IGlossaryRecordsHandler::HandleFile(const SCommonStringPointer&, const unsigned char*, uint32_t) {
  return true;
}
bool IGlossaryRecordsHandler::HandleDeletedFile(const SCommonStringPointer&) { return true; }
bool IGlossaryRecordsHandler::HandleGlossaryEndRecord() { return true; }

// --- one record -------------------------------------------------------------

bool CTVGRecordReader::Reserve(uint32_t capacity) {
  // At least one byte is allocated, so the pointer is set even for capacity 0. On failure the old
  // buffer stays as it was. The capacity may also be smaller than before; then only that much is
  // copied.
  std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[capacity == 0 ? 1 : capacity]);
  if (!grown) {
    return false;
  }
  if (m_data && m_capacity > 0) {
    std::copy(m_data.get(), m_data.get() + std::min(m_capacity, capacity), grown.get());
  }
  m_data = std::move(grown);
  m_capacity = capacity;
  return true;
}

// A record starts with one byte: type in the low four bits, length code in the high four. Codes 4
// to 15 are the length plus 4, so 0x72 is type 2 with 3 bytes of data. Codes 0 to 3 say that 1 to
// 4 big-endian length bytes follow, so 12 01 00 in hex is type 2 with 256 bytes.
int CTVGRecordReader::Read(BReader& stream) {
  // Turns true only when the whole record is in, so a read that breaks off leaves it false.
  m_complete = false;
  unsigned char head = 0;
  if (stream.ReadBytes(&head, 1) != 1) {
    return kEnded;
  }
  m_type = head & 0x0F;
  const int high = head >> 4;
  if (high >= 4) {
    m_length = static_cast<uint32_t>(high - 4);
  } else {
    unsigned char bytes[4];
    if (stream.ReadBytes(bytes, high + 1) != high + 1) {
      return kEnded;
    }
    m_length = GetBeN(bytes, high + 1);
  }
  // Views hand lengths on as 32-bit signed numbers; no sound record is
  // near 2 GiB.
  if (m_length > 0x7FFFFFFFu) {
    return kNoMemory;
  }
  // Gives back the room of an unusually large record once a small one follows.
  if (m_capacity > TVGFormat::kRecordBufferKeep && m_length < TVGFormat::kRecordBufferKeep) {
    if (!Reserve(TVGFormat::kRecordBufferKeep)) {
      return kNoMemory;
    }
  }
  // Grow with the data that actually arrives, never to a length the stream
  // has not backed with bytes yet.
  uint32_t got = 0;
  while (got < m_length) {
    // When reads are served in full, a record of 300000 bytes arrives in chunks of 65536, 65536,
    // 131072 and 37856.
    const uint32_t chunk = std::min(m_length - got, std::max(kFirstChunk, got));
    if (m_capacity < got + chunk) {
      // The last chunk gets exactly the record's length. 2 * got cannot overflow, as the length is
      // at most 0x7FFFFFFF.
      const uint32_t wanted = got + chunk == m_length ? m_length : std::max(got + chunk, std::min(m_length, 2 * got));
      if (!Reserve(wanted)) {
        return kNoMemory;
      }
    }
    // May return fewer bytes than asked for; the loop then works out a new chunk from what is
    // there.
    const int read = stream.ReadBytes(m_data.get() + got, static_cast<int>(chunk));
    if (read <= 0) {
      return kEnded;
    }
    got += static_cast<uint32_t>(read);
  }
  // A record without data skips the loop, and the parsers still need a pointer that is not null.
  if (!m_data && !Reserve(0)) {
    return kNoMemory;
  }
  m_complete = true;
  return kRead;
}

// --- the file ---------------------------------------------------------------

CTVGFileInterpreter::CTVGFileInterpreter(const WString& path) : m_path(path) {
  // The order matters: the header gives the stream offset, and verification has to pass before the
  // stream is opened.
  m_header = std::make_unique<FileStarReader>(path);
  ReadFileHeader();
  OpenRecords();
}

// Takes records that are already open, so no header is read or verified and the caller states the
// key and its standing. m_path stays empty, which rules out RestartRecords.
CTVGFileInterpreter::CTVGFileInterpreter(std::unique_ptr<BReader> records, const CBufferPointer& publicKey,
                                         bool trusted)
    : m_records(std::move(records)), m_publicKey(publicKey), m_trusted(trusted) {}

CTVGFileInterpreter::~CTVGFileInterpreter() {
  // Keeps the private key from lingering in freed memory.
  if (m_privateKey.Get() != nullptr) {
    TVO::SecureWipe(m_privateKey.Get(), m_privateKey.GetLength());
  }
}

// Without a log the warning is dropped and reading goes on.
void CTVGFileInterpreter::Warn(int32_t code, const wchar_t* text) {
  if (m_log != nullptr) {
    BSTRKeeper counted(SysAllocStringLen(text, static_cast<uint32_t>(std::wcslen(text))));
    m_log->AddWarning(code, counted.Get());
  }
}

void CTVGFileInterpreter::ReadFileHeader() {
  TVO_CRASH_GUARD(guard, L"BFI::RFH()");
  BReader& reader = *m_header;
  unsigned char bytes[4];
  if (reader.ReadBytes(bytes, 4) != 4) {
    Fail(kFailedStamp);
  }
  switch (GetBeN(bytes, 4)) {
    case TVGFormat::kStampVersion0:
      m_version = 0;
      break;
    case TVGFormat::kStampVersion1:
      m_version = 1;
      break;
    case TVGFormat::kStampVersion2:
      m_version = 2;
      break;
    default:
      Fail(kIncorrectStamp);
  }
  if (reader.ReadBytes(bytes, 2) != 2) {
    Fail(kFailedStart);
  }
  // Where the gzip stream starts in the file; two bytes, so at most 65535.
  m_streamOffset = static_cast<int>(GetBeN(bytes, 2));
  unsigned char signature[256] = {};
  if (!ReadCountedRecord(reader, signature)) {
    Fail(kFailedSignature);
  }
  unsigned char key[256] = {};
  if (m_version != 0) {
    if (!ReadCountedRecord(reader, key)) {
      Fail(kFailedPublicKey);
    }
  } else {
    // A version 0 file holds no key of its own. The record comes from the key settings, and no key
    // is read from the file.
    const std::vector<unsigned char> record = TVO::GetGlossaryVersion0PublicKeyRecord();
    std::copy(record.begin(), record.end(), key);
  }
  guard.SetStage(1);
  // The members for the key are set only after this has succeeded.
  if (GetPW()->data_verify(m_path.c_str(), m_streamOffset, signature, key) != 0) {
    Fail(kVerificationFailure);
  }
  // Stored without its length byte, while the lookup below takes the counted record as a whole.
  m_publicKey.Assign(key + 1, key[0]);
  m_trusted = TVO::IsTrustedGlossaryKey(key, sizeof(key));
}

void CTVGFileInterpreter::OpenRecords() {
  // Lets go of the current stream before the same file is opened again.
  m_records.reset();
  auto gzip = std::make_unique<FileStarGZipReader>(m_path, m_streamOffset);
  if (!gzip->IsOpen()) {
    Fail(kFailedStream);
  }
  // Decompression runs on a thread of its own while the records are parsed;
  // when no thread can be started, on this one as they are asked for.
  try {
    m_records = std::make_unique<CThreadedReadAheadReader>(std::move(gzip), TVGFormat::kReadAheadPiece,
                                                           TVGFormat::kReadAheadPieces);
  } catch (const std::system_error&) {
    // The first gzip reader was moved into the failed attempt, so a new one is opened at the same
    // offset. The reader without a thread gets the same amount of buffer in one piece.
    gzip = std::make_unique<FileStarGZipReader>(m_path, m_streamOffset);
    if (!gzip->IsOpen()) {
      Fail(kFailedStream);
    }
    m_records = std::make_unique<CReadAheadBReader>(gzip.release(), true,
                                                    TVGFormat::kReadAheadPiece * TVGFormat::kReadAheadPieces);
  }
}

// Goes back to the first record. The header is not verified again, and keys taken from earlier
// records stay in place. Records handed in without a path cannot be reopened.
void CTVGFileInterpreter::RestartRecords() {
  if (m_path.empty()) {
    Fail(kFailedStream);
  }
  OpenRecords();
}

// Deals with the two kinds that concern keys. The caller has made sure that data[0] exists, and
// passes the record on to the handler afterwards unless this throws.
void CTVGFileInterpreter::HandleBuildingData(const unsigned char* data, uint32_t length) {
  const int kind = data[0];
  const unsigned char* body = data + 1;
  const uint32_t size = length - 1;
  if (kind == TVGFormat::kReplacementPublicKey) {
    // Only a header key on the list of accepted keys may name its successor. m_trusted is not set
    // again and keeps describing the header's key.
    if (m_trusted) {
      m_publicKey.Assign(body, size);
    } else {
      Warn(kGlossaryWarningUntrustedReplacementKey, kUntrustedReplacementKey);
    }
  } else if (kind == TVGFormat::kPrivateKeyRecord) {
    TVO::CPrivateKeyRecord key;
    if (!TVO::GetGlossaryPrivateKeyRecord(key)) {
      return;  // no private key set: the record goes on undeciphered
    }
    // The deciphered text is at most the record less its one-time point.
    if (size > TVGFormat::kPrivateKeyRecordLimit + 32) {
      Fail(kBadPrivateKeyRecord);
    }
    // The size check above keeps the deciphered text within this array; the length check below
    // then holds the result to the limit itself.
    unsigned char plain[TVGFormat::kPrivateKeyRecordLimit + 32] = {};
    int plainLength = 0;
    if (GetPW()->decrypt_buffer(key.data(), body, plain, static_cast<int>(size), &plainLength) == 0 &&
        plainLength >= 0 && static_cast<size_t>(plainLength) <= TVGFormat::kPrivateKeyRecordLimit) {
      // A second private key record replaces the first, whose bytes are wiped before they are let
      // go.
      if (m_privateKey.Get() != nullptr) {
        TVO::SecureWipe(m_privateKey.Get(), m_privateKey.GetLength());
      }
      m_privateKey.Assign(plain, static_cast<unsigned long>(plainLength));
    } else {
      Warn(kGlossaryWarningPrivateKeyNotDeciphered, kPrivateKeyNotDeciphered);
    }
    // Reached whether deciphering worked or not, so no plain key bytes stay on the stack.
    TVO::SecureWipe(plain);
  }
}

// Ends without error in two ways: an end record, or a handler that returns false. A stream that
// runs out before either is an error. The position is kept, so another call goes on with the next
// record, and RestartRecords is needed to begin again.
void CTVGFileInterpreter::Read(IGlossaryRecordsHandler& handler) {
  if (!m_records) {
    Fail(kFailedStream);
  }
  for (;;) {
    if (m_record.Read(*m_records) != CTVGRecordReader::kRead) {
      Fail(kBadRecord);
    }
    const unsigned char* data = m_record.GetData();
    const uint32_t length = m_record.GetLength();
    bool goOn = true;
    switch (m_record.GetType()) {
      case TVGFormat::kBuildingData:
        if (length < 1) {
          Fail(kBadRecordLength);
        }
        // Done before the handler sees the record, so the keys are up to date during its callback.
        HandleBuildingData(data, length);
        goOn = handler.HandleBuildingData(data[0], data + 1, length - 1);
        break;
      case TVGFormat::kShortWord:
      case TVGFormat::kShortWordCaseSensitive7:
      case TVGFormat::kShortWordCaseSensitive8:
      case TVGFormat::kShortWordCaseSensitive9:
      case TVGFormat::kShortWordCaseInsensitive:
        goOn = ParseShortWordRecord(handler, m_record.GetType(), data, length);
        break;
      case TVGFormat::kEmbeddedFile: {
        // The first test keeps length - 1 from wrapping. With length 10 and a name of 4 bytes, 10
        // - 1 - 4 = 5 bytes of content are left; no content at all means that the file is deleted.
        if (length < 1 || data[0] > length - 1) {
          Fail(kBadRecordLength);
        }
        const uint32_t nameLength = data[0];
        const SCommonStringPointer name(reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(nameLength));
        const uint32_t size = length - 1 - nameLength;
        goOn = size > 0 ? handler.HandleFile(name, data + 1 + nameLength, size) : handler.HandleDeletedFile(name);
        break;
      }
      case TVGFormat::kGlossaryProperty:
        // The two bytes of the id are required, but the value after them may be empty.
        if (length <= 1) {
          Fail(kBadRecordLength);
        }
        goOn = handler.HandleGlossaryProperty(static_cast<int>(GetBeN(data, 2)), data + 2, length - 2);
        break;
      case TVGFormat::kEndOfRecords:
      case TVGFormat::kEndOfRecordsToo:
        return;
      case TVGFormat::kEndOfInformation:
        goOn = handler.HandleEndInfoRecord();
        break;
      case TVGFormat::kLongWord:
        goOn = ParseLongWordRecord(handler, data, length);
        break;
      case TVGFormat::kGlossaryEnd:
        goOn = handler.HandleGlossaryEndRecord();
        break;
      default:
        // Other types are passed over. Their data was already read in full, so the stream stands
        // at the next record.
        break;
    }
    if (!goOn) {
      return;
    }
  }
}

// Layout: length byte t, term, two-byte length d, definition, and whatever is left as alternates.
// For the bytes 03 c a t 00 02 h i, t is 3 and d is 2; the definition starts at t + 3 = 6 and the
// alternates at 8, the end of the record, so they are empty.
bool CTVGFileInterpreter::ParseShortWordRecord(IGlossaryRecordsHandler& handler, int type,
                                               const unsigned char* data, uint32_t length) {
  if (length == 0) {
    FailStep(kBadTermRecordLength, 1);
  }
  const uint32_t t = data[0];
  if (length < t + 1) {
    FailStep(kBadTermRecordLength, 2);
  }
  const SCommonStringPointer term(reinterpret_cast<const char*>(data + 1), static_cast<int32_t>(t));
  // A record that ends with the term asks for its deletion.
  if (length == t + 1) {
    return handler.HandleDeletedWord(type, 0, term);
  }
  // A single byte after the term is neither a deletion nor a whole definition length.
  if (length < t + 3) {
    FailStep(kBadTermRecordLength, 3);
  }
  const uint32_t d = GetBeN(data + 1 + t, 2);
  if (length < t + 3 + d) {
    FailStep(kBadTermRecordLength, 4);
  }
  const SCommonStringPointer definition(reinterpret_cast<const char*>(data + t + 3), static_cast<int32_t>(d));
  const SCommonStringPointer alternates(reinterpret_cast<const char*>(data + t + 3 + d),
                                        static_cast<int32_t>(length - (t + 3 + d)));
  return handler.HandleWord(type, 0, term, definition, alternates);
}

// Layout: a flags byte, a 4-byte length and the term, a count of alternates each with its own
// length, and two counted parts that form the definition. A 3-byte term puts the alternates at 1 +
// 4 + 3 = 8; with a count of 0 the definition starts at 12, and parts of 2 and 0 bytes end it at
// 22.
bool CTVGFileInterpreter::ParseLongWordRecord(IGlossaryRecordsHandler& handler, const unsigned char* data,
                                              uint32_t length) {
  // Every length is checked against what is left of the record, in 64
  // bits, before it is used.
  uint64_t at = 0;
  // Both helpers check before they move, so at never passes length and length - at cannot wrap.
  auto take32 = [&](int step) {
    if (length - at < 4) {
      FailStep(kBadLongTermRecordLength, step);
    }
    const uint32_t value = GetBeN(data + at, 4);
    at += 4;
    return value;
  };
  auto skip = [&](uint64_t count, int step) {
    if (length - at < count) {
      FailStep(kBadLongTermRecordLength, step);
    }
    at += count;
  };
  if (length < 1) {
    FailStep(kBadLongTermRecordLength, 1);
  }
  const int flags = data[0];
  at = 1;
  const uint32_t t = take32(1);
  skip(t, 2);
  const SCommonStringPointer term(reinterpret_cast<const char*>(data + 5), static_cast<int32_t>(t));
  // Whatever follows the term in a deletion is neither checked nor passed on.
  if ((flags & TVGFormat::kLongWordDeleted) != 0) {
    return handler.HandleDeletedWord(TVGFormat::kLongWord, flags, term);
  }
  const uint64_t alternatesStart = at;
  const uint32_t count = take32(3);
  // A count too large for the record ends soon: each round uses at least 4 bytes, so the data runs
  // out and the step fails.
  for (uint32_t i = 0; i < count; ++i) {
    // The argument is evaluated first, so at is already past the length field when its bytes are
    // skipped.
    skip(take32(4), 4);
  }
  const uint64_t definitionStart = at;
  // Both views keep their length fields for the handler to parse. In the example above the
  // alternates are the 4 bytes of the count, and the definition is 4 + 2 + 4 = 10 bytes.
  skip(take32(5), 5);
  skip(take32(6), 6);
  const SCommonStringPointer definition(reinterpret_cast<const char*>(data + definitionStart),
                                        static_cast<int32_t>(at - definitionStart));
  const SCommonStringPointer alternates(reinterpret_cast<const char*>(data + alternatesStart),
                                        static_cast<int32_t>(definitionStart - alternatesStart));
  return handler.HandleWord(TVGFormat::kLongWord, flags, term, definition, alternates);
}

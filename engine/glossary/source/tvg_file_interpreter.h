#pragma once
// Reads glossary source files: checks the signed header, then hands the
// records of the gzip stream, one by one, to a handler the caller chooses.
//
// Failures are thrown as heap BString* (BWString* when the file cannot be
// opened) naming the failing step; the catcher deletes them.
//
// Keys: a version-0 file is verified with the version-0 key setting;
// versions 1 and 2 with the key they carry, which proves the file intact
// but not who made it: IsPublicKeyTrusted tells whether that key is one of
// the trusted keys (engine/services/signature/glossary_key_settings.h). A
// replacement key in the records (building data kind 6) is taken only when
// the header's key is trusted; otherwise it is ignored with a warning.

#include "engine/foundation/files/file_streams.h"
#include "engine/foundation/io/memory_streams.h"
#include "engine/foundation/strings/base_string.h"
#include "engine/glossary/source/tvg_format.h"
#include "engine/glossary/tvd/glossary_log.h"

#include <cstdint>
#include <memory>

struct gz_stream;

namespace TVGReaderMessages {
inline constexpr char kFailedStamp[] = "Failed to read TVG file stamp";
inline constexpr char kIncorrectStamp[] = "Incorrect TVG file stamp";
inline constexpr char kFailedStart[] = "Failed to read TVG start position";
inline constexpr char kFailedSignature[] = "Failed to read TVG stamp";
inline constexpr char kFailedPublicKey[] = "Failed to read public key";
inline constexpr char kVerificationFailure[] = "File Verification Failure";
inline constexpr char kFailedStream[] = "Failed to open TVG records";
inline constexpr char kBadRecord[] = "Bad tvg record";
inline constexpr char kBadRecordLength[] = "Bad record length";
// Followed by the step, as "(1)" .. "(4)".
inline constexpr char kBadTermRecordLength[] = "Bad term record length";
// Followed by the step, as "(1)" .. "(6)".
inline constexpr char kBadLongTermRecordLength[] = "Bad long term record length";
// A private-key record longer than a deciphered record may be.
inline constexpr char kBadPrivateKeyRecord[] = "Bad private key record length";
inline constexpr wchar_t kUntrustedReplacementKey[] =
    L"Replacement public key ignored: the file's own key is not trusted";
inline constexpr wchar_t kPrivateKeyNotDeciphered[] = L"Private key record could not be deciphered";
}  // namespace TVGReaderMessages

inline constexpr int32_t kGlossaryWarningUntrustedReplacementKey = 7101;
inline constexpr int32_t kGlossaryWarningPrivateKeyNotDeciphered = 7102;

// The gzip stream of a source file, from byte offset S.
class FileStarGZipReader : public BReader {
public:
  // Null stream (every read gives 0) when it cannot be opened; see IsOpen.
  FileStarGZipReader(const WString& path, int offset);
  ~FileStarGZipReader() override;
  FileStarGZipReader(const FileStarGZipReader&) = delete;
  FileStarGZipReader& operator=(const FileStarGZipReader&) = delete;
  // A data error ends the stream: what follows reads as missing.
  int ReadBytes(void* buffer, int count) override;
  bool IsOpen() const { return m_stream != nullptr; }
  bool HadError() const { return m_error; }

private:
  gz_stream* m_stream = nullptr;
  bool m_error = false;
};

// Handlers return true to go on reading, false to stop. Texts are views
// into the record buffer, valid only during the call.
class IGlossaryRecordsHandler {
public:
  virtual ~IGlossaryRecordsHandler() = default;
  virtual bool HandleBuildingData(int kind, const unsigned char* data, uint32_t length);
  virtual bool HandleGlossaryProperty(int id, const unsigned char* data, uint32_t length);
  virtual bool HandleEndInfoRecord();
  // Short words: flags 0, the definition in the short layout and the
  // alternates as (length byte, bytes) pairs. Long words: the whole
  // definition block and the alternates from their count on, as stored.
  virtual bool HandleWord(int wordType, int flags, const SCommonStringPointer& term,
                          const SCommonStringPointer& definition, const SCommonStringPointer& alternates);
  virtual bool HandleDeletedWord(int wordType, int flags, const SCommonStringPointer& term);
  virtual bool HandleFile(const SCommonStringPointer& name, const unsigned char* data, uint32_t length);
  virtual bool HandleDeletedFile(const SCommonStringPointer& name);
  virtual bool HandleGlossaryEndRecord();
};

class CTVGRecordReader {
public:
  enum Result : int32_t { kRead = 0, kEnded = 1, kNoMemory = 2 };

  CTVGRecordReader() = default;
  CTVGRecordReader(const CTVGRecordReader&) = delete;
  CTVGRecordReader& operator=(const CTVGRecordReader&) = delete;

  // kEnded when the stream ends before or inside the record. The buffer
  // grows as the data arrives, so a length that claims more than the
  // stream holds costs no more memory than the stream gives.
  int Read(BReader& stream);

  int GetType() const { return m_type; }
  uint32_t GetLength() const { return m_length; }
  const unsigned char* GetData() const { return m_data.get(); }
  bool IsComplete() const { return m_complete; }
  uint32_t GetCapacity() const { return m_capacity; }

private:
  bool Reserve(uint32_t capacity);

  std::unique_ptr<unsigned char[]> m_data;
  bool m_complete = false;
  int m_type = 0;
  uint32_t m_length = 0;
  uint32_t m_capacity = 0;
};

class CTVGFileInterpreter {
public:
  // Opens the file, reads and verifies the header and opens the records.
  explicit CTVGFileInterpreter(const WString& path);
  // Reads the records of a decompressed stream that the caller has already
  // checked (a file's stream, or test and fuzz input), with the key that
  // checked it. RestartRecords is not available.
  CTVGFileInterpreter(std::unique_ptr<BReader> records, const CBufferPointer& publicKey, bool trusted);
  ~CTVGFileInterpreter();
  CTVGFileInterpreter(const CTVGFileInterpreter&) = delete;
  CTVGFileInterpreter& operator=(const CTVGFileInterpreter&) = delete;

  // Not owned; may be null (warnings are then dropped).
  void SetGlossaryLog(IGlossaryLog* log) { m_log = log; }

  // Reads records until an end record, a handler's false or an error.
  void Read(IGlossaryRecordsHandler& handler);
  // Reopens the stream at its first record.
  void RestartRecords();

  // The key bytes (without their length byte): the header's, a replacement
  // from the records, or the version-0 key setting.
  const CBufferPointer& GetPublicKey() const { return m_publicKey; }
  bool IsPublicKeyTrusted() const { return m_trusted; }
  // The deciphered private-key record; empty when none was read or no
  // private key is set. Wiped when the interpreter ends.
  const CBufferPointer& GetPrivateKey() const { return m_privateKey; }
  int GetVersion() const { return m_version; }
  int GetStreamOffset() const { return m_streamOffset; }
  const WString& GetFilePath() const { return m_path; }

private:
  void ReadFileHeader();
  void OpenRecords();
  void HandleBuildingData(const unsigned char* data, uint32_t length);
  bool ParseShortWordRecord(IGlossaryRecordsHandler& handler, int type, const unsigned char* data,
                            uint32_t length);
  bool ParseLongWordRecord(IGlossaryRecordsHandler& handler, const unsigned char* data, uint32_t length);
  void Warn(int32_t code, const wchar_t* text);

  std::unique_ptr<FileStarReader> m_header;
  std::unique_ptr<BReader> m_records;
  CTVGRecordReader m_record;
  int m_streamOffset = 0;
  CBufferPointer m_publicKey;
  CBufferPointer m_privateKey;
  WString m_path;
  int m_version = 0;
  bool m_trusted = false;
  IGlossaryLog* m_log = nullptr;
};

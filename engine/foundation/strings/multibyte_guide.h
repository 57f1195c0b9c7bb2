#pragma once
// Multibyte guides: how many bytes the character that starts with a lead
// byte occupies in a glossary's Windows charset, and which bytes are
// right-to-left letters in the Hebrew and Arabic charsets. A caller walks a
// text by the length of the byte at its position, treating a length below 2
// as a single byte.

#include <cstdint>
#include <memory>

class IMultiByteGuide {
public:
  virtual int GetByteSequenceLength(unsigned char leadByte) const = 0;
  virtual ~IMultiByteGuide() = default;
};

// The process-wide 256-entry maps of sequence lengths, built once.
class CMultiByteSequenceMaps {
public:
  CMultiByteSequenceMaps();
  virtual ~CMultiByteSequenceMaps() = default;
  CMultiByteSequenceMaps(const CMultiByteSequenceMaps&) = delete;
  CMultiByteSequenceMaps& operator=(const CMultiByteSequenceMaps&) = delete;

  static const CMultiByteSequenceMaps* Get();
  // The UTF-8 map for the engine's UTF-8 charset 253, the lead-byte map of
  // the double-byte charsets 128, 136, 134, 129 and 130, and the single-byte
  // map for every other charset.
  const uint8_t* GetByteSequenceMap(unsigned char charset) const;

private:
  static constexpr int kMapCount = 7;
  static constexpr int kSingleByteMap = 5;
  static constexpr int kUtf8Map = 6;
  std::unique_ptr<uint8_t[]> m_maps;
};

class CWinCSMultiByteGuide : public IMultiByteGuide {
public:
  explicit CWinCSMultiByteGuide(unsigned char charset = 1);
  CWinCSMultiByteGuide(const CWinCSMultiByteGuide&) = default;
  CWinCSMultiByteGuide& operator=(const CWinCSMultiByteGuide&) = default;
  ~CWinCSMultiByteGuide() override = default;

  CWinCSMultiByteGuide& SetCharset(unsigned char charset);
  unsigned char GetCharset() const { return m_charset; }

  int GetByteSequenceLength(unsigned char leadByte) const override { return m_map[leadByte]; }
  int InlineGetByteSequenceLength(unsigned char leadByte) const { return m_map[leadByte]; }

  // Hebrew (177): bytes 0xE0 to 0xFF; Arabic (178): 0x81, 0x8D to 0x90,
  // 0x98 and 0xC1 to 0xED; never in other charsets.
  bool IsRTLLetter(unsigned char byte) const;

private:
  unsigned char m_charset;
  const uint8_t* m_map;
};

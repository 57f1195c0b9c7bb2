/*
 * Keeps one process-wide public key under a mutex. The first read fills in the default unless a
 * key was set before it, and new text is parsed before the lock is taken, so rejected text leaves
 * the stored key alone.
 */
#include "engine/services/signature/stamp_key_setting.h"

#include "engine/services/signature/elliptic_curve_context.h"

#include <mutex>

namespace TVO {

namespace {

struct SStampKey {
  std::mutex mutex;
  SBigNumber key;
  bool loaded = false;
};

SStampKey& StampKey() {
  // Built on the first call, so it does not depend on static initialization order across files.
  static SStampKey stamp_key;
  return stamp_key;
}

// Called with the mutex held.
void LoadDefault(SStampKey& stamp_key) {
  if (!stamp_key.loaded) {
    BigNumberFromHex(stamp_key.key, kDefaultStampPublicKey, kPublicKeyDigits);
    stamp_key.loaded = true;
  }
}

}  // namespace

bool ParsePublicKey(const std::string& text, SBigNumber& key) {
  if (!BigNumberFromHex(key, text, kPublicKeyDigits) || key.word[0] == 0) {
    return false;
  }
  CEllipticCurveContext curve;
  CEllipticCurveContext::ecPoint point;
  // The unpacked point is discarded; only whether unpacking succeeds matters.
  return curve.ecUnpack(point, key);
}

std::string GetStampPublicKey() {
  SBigNumber key;
  // Works on a local copy, so the hex conversion runs outside the lock.
  GetStampPublicKeyNumber(key);
  return BigNumberToHex(key, kPublicKeyDigits);
}

void GetStampPublicKeyNumber(SBigNumber& key) {
  SStampKey& stamp_key = StampKey();
  std::lock_guard<std::mutex> lock(stamp_key.mutex);
  LoadDefault(stamp_key);
  vlCopy(key, stamp_key.key);
}

bool SetStampPublicKey(const std::string& text) {
  SBigNumber key;
  if (!ParsePublicKey(text, key)) {
    return false;
  }
  SStampKey& stamp_key = StampKey();
  std::lock_guard<std::mutex> lock(stamp_key.mutex);
  vlCopy(stamp_key.key, key);
  // Without this, the next read would overwrite the new key with the default.
  stamp_key.loaded = true;
  return true;
}

}  // namespace TVO

#pragma once

// Typed argument lists for the 16-bit print engine: the va_list reader the
// varargs entries use, and a list of typed values for callers that build
// their arguments at run time (and for tests and the fuzz target). A list
// answers a directive past its end, or of another type, with 0 or null.

#include "scanner/lmwstring/lm_wstring.h"

#include <cstdarg>
#include <cstdint>
#include <vector>

class CVaFormatArgs final : public IFormatArgs {
public:
  // args must stay started (va_start or va_copy) while this is used.
  explicit CVaFormatArgs(va_list& args) : m_args(args) {}
  int64_t NextInt(bool isLong) override { return isLong ? va_arg(m_args, long) : va_arg(m_args, int); }
  double NextDouble() override { return va_arg(m_args, double); }
  const LMWCHAR* NextString() override { return va_arg(m_args, const LMWCHAR*); }
  const void* NextPointer() override { return va_arg(m_args, const void*); }
  const LMWCHAR* NextUnits() override { return va_arg(m_args, const LMWCHAR*); }
  int* NextCount() override { return va_arg(m_args, int*); }

private:
  va_list& m_args;
};

struct SFormatArg {
  enum class EKind { integer, real, string, pointer, units, count };
  EKind kind = EKind::integer;
  int64_t integer = 0;
  double real = 0;
  const void* pointer = nullptr;

  static SFormatArg Int(int64_t v) { return {EKind::integer, v, 0, nullptr}; }
  static SFormatArg Real(double v) { return {EKind::real, 0, v, nullptr}; }
  static SFormatArg String(const LMWCHAR* s) { return {EKind::string, 0, 0, s}; }
  static SFormatArg Pointer(const void* p) { return {EKind::pointer, 0, 0, p}; }
  // At least six units for an "a" directive.
  static SFormatArg Units(const LMWCHAR* u) { return {EKind::units, 0, 0, u}; }
  static SFormatArg Count(int* c) { return {EKind::count, 0, 0, c}; }
};

class CListFormatArgs final : public IFormatArgs {
public:
  explicit CListFormatArgs(std::vector<SFormatArg> args) : m_args(std::move(args)) {}
  int64_t NextInt(bool isLong) override {
    const SFormatArg* a = Next(SFormatArg::EKind::integer);
    if (!a) return 0;
    return isLong ? a->integer : static_cast<int32_t>(a->integer);
  }
  double NextDouble() override {
    const SFormatArg* a = Next(SFormatArg::EKind::real);
    return a ? a->real : 0.0;
  }
  const LMWCHAR* NextString() override { return static_cast<const LMWCHAR*>(NextOf(SFormatArg::EKind::string)); }
  const void* NextPointer() override { return NextOf(SFormatArg::EKind::pointer); }
  const LMWCHAR* NextUnits() override { return static_cast<const LMWCHAR*>(NextOf(SFormatArg::EKind::units)); }
  int* NextCount() override { return static_cast<int*>(const_cast<void*>(NextOf(SFormatArg::EKind::count))); }

private:
  const SFormatArg* Next(SFormatArg::EKind kind) {
    if (m_next >= m_args.size()) return nullptr;
    const SFormatArg& a = m_args[m_next++];
    return a.kind == kind ? &a : nullptr;
  }
  const void* NextOf(SFormatArg::EKind kind) {
    const SFormatArg* a = Next(kind);
    return a ? a->pointer : nullptr;
  }

  std::vector<SFormatArg> m_args;
  size_t m_next = 0;
};

#pragma once
// Process-wide pseudo-random numbers for temporary names and retry delays.
// They are no secret and guard nothing.

class CRandomNumbersDistributor {
public:
  // The single instance; its construction seeds the generator.
  static CRandomNumbersDistributor* Get();
  virtual ~CRandomNumbersDistributor() = default;

  void Randomize();
  // The next value of the C library generator, 0 to 2,147,483,647.
  static int GetRandomNumber();

private:
  CRandomNumbersDistributor();
};

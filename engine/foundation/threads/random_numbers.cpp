/*
 * Seeds the C library generator from time plus process id when Get first builds its static
 * instance; GetRandomNumber draws without seeding.
 */
#include "engine/foundation/threads/random_numbers.h"

#include <cstdlib>
#include <ctime>

#include <unistd.h>

CRandomNumbersDistributor::CRandomNumbersDistributor() {
  Randomize();
}

CRandomNumbersDistributor* CRandomNumbersDistributor::Get() {
  static CRandomNumbersDistributor rnd;
  return &rnd;
}

void CRandomNumbersDistributor::Randomize() {
  srand(static_cast<unsigned>(time(nullptr) + getpid()));
}

int CRandomNumbersDistributor::GetRandomNumber() {
  return rand();
}

#pragma once

// Eigenvalues and eigenvectors of a real symmetric matrix (Householder
// reduction to tridiagonal form, then the implicit QL method).

#include <vector>

namespace alpharec_train {

// a: n x n, row-major, symmetric. On return values holds the eigenvalues in
// ascending order and vectors (n x n, row-major) the matching eigenvectors in
// its columns.
void SymmetricEigen(const std::vector<double>& a, int n, std::vector<double>* values, std::vector<double>* vectors);

}  // namespace alpharec_train

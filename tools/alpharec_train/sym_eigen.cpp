/*
 * Finds the eigenvalues and eigenvectors in two in-place stages that share one working matrix and
 * two vectors. Tridiagonalize leaves the diagonal in d, the off-diagonal in e from index 1 on, and
 * the accumulated transformation in the matrix. DiagonalizeQL needs exactly that state and turns d
 * into eigenvalues and the matrix columns into eigenvectors. SymmetricEigen runs both on a copy of
 * its input and then sorts the result.
 */
#include "tools/alpharec_train/sym_eigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace alpharec_train {

namespace {

// Holds a reference, so copies passed by value still write to the same vector, which must outlive
// them.
struct SMatrix {
  int n;
  std::vector<double>& v;
  double& operator()(int r, int c) { return v[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(c)]; }
};

// Takes rows from the last upward and clears each one left of its subdiagonal with a Householder
// reflection, whose vector is built in d. The reduction reads only the lower triangle; the upper
// one keeps the vectors for the accumulation further down.
void Tridiagonalize(SMatrix V, std::vector<double>& d, std::vector<double>& e) {
  const int n = V.n;
  for (int j = 0; j < n; ++j) d[j] = V(n - 1, j);
  for (int i = n - 1; i > 0; --i) {
    double scale = 0, h = 0;
    for (int k = 0; k < i; ++k) scale += std::fabs(d[k]);
    // The row is already clear, so h stays 0, and the accumulation takes that as no reflection to
    // apply.
    if (scale == 0) {
      e[i] = d[i - 1];
      for (int j = 0; j < i; ++j) {
        d[j] = V(i - 1, j);
        V(i, j) = 0;
        V(j, i) = 0;
      }
    } else {
      for (int k = 0; k < i; ++k) {
        d[k] /= scale;
        h += d[k] * d[k];
      }
      double f = d[i - 1];
      double g = std::sqrt(h);
      // g takes the sign opposite to f, so f - g adds magnitudes and loses no digits. For a row
      // part (4, 3) the scale is 7, g is -5/7 and e[i] becomes -5.
      if (f > 0) g = -g;
      e[i] = scale * g;
      h -= f * g;
      d[i - 1] = f - g;
      for (int j = 0; j < i; ++j) e[j] = 0;
      for (int j = 0; j < i; ++j) {
        f = d[j];
        V(j, i) = f;
        // Each stored entry below the diagonal serves twice, for its row and for its mirror image,
        // so e becomes the matrix times the vector in d.
        g = e[j] + V(j, j) * f;
        for (int k = j + 1; k <= i - 1; ++k) {
          g += V(k, j) * d[k];
          e[k] += V(k, j) * f;
        }
        e[j] = g;
      }
      f = 0;
      for (int j = 0; j < i; ++j) {
        e[j] /= h;
        f += e[j] * d[j];
      }
      const double hh = f / (h + h);
      for (int j = 0; j < i; ++j) e[j] -= hh * d[j];
      for (int j = 0; j < i; ++j) {
        f = d[j];
        g = e[j];
        for (int k = j; k <= i - 1; ++k) V(k, j) -= (f * e[k] + g * d[k]);
        d[j] = V(i - 1, j);
        V(i, j) = 0;
      }
    }
    d[i] = h;
  }
  for (int i = 0; i < n - 1; ++i) {
    // The finished diagonal is parked in the last row, because the accumulation overwrites V(i,
    // i). The closing loop copies it back to d.
    V(n - 1, i) = V(i, i);
    V(i, i) = 1;
    const double h = d[i + 1];
    if (h != 0) {
      for (int k = 0; k <= i; ++k) d[k] = V(k, i + 1) / h;
      for (int j = 0; j <= i; ++j) {
        double g = 0;
        for (int k = 0; k <= i; ++k) g += V(k, i + 1) * V(k, j);
        for (int k = 0; k <= i; ++k) V(k, j) -= g * d[k];
      }
    }
    for (int k = 0; k <= i; ++k) V(k, i + 1) = 0;
  }
  for (int j = 0; j < n; ++j) {
    d[j] = V(n - 1, j);
    V(n - 1, j) = 0;
  }
  V(n - 1, n - 1) = 1;
  e[0] = 0;
}

// Works on one eigenvalue at a time from index l, where f sums the shifts subtracted so far.
void DiagonalizeQL(SMatrix V, std::vector<double>& d, std::vector<double>& e) {
  const int n = V.n;
  for (int i = 1; i < n; ++i) e[i - 1] = e[i];
  e[n - 1] = 0;
  double f = 0, tst1 = 0;
  const double eps = std::ldexp(1.0, -52);
  for (int l = 0; l < n; ++l) {
    tst1 = std::max(tst1, std::fabs(d[l]) + std::fabs(e[l]));
    // m stops at the first negligible off-diagonal entry, at the latest at the zero placed in e[n
    // - 1]. If m equals l, d[l] needs no iteration.
    int m = l;
    while (m < n && std::fabs(e[m]) > eps * tst1) ++m;
    if (m >= n) m = n - 1;
    if (m > l) {
      for (int iter = 0; iter < 60; ++iter) {
        double g = d[l];
        double p = (d[l + 1] - g) / (2 * e[l]);
        double r = std::hypot(p, 1.0);
        // Giving r the sign of p keeps p + r away from cancellation. For diagonal 2, 2 and
        // off-diagonal 1, p is 0, r is 1 and the shift h is 1, an eigenvalue of that block.
        if (p < 0) r = -r;
        d[l] = e[l] / (p + r);
        d[l + 1] = e[l] * (p + r);
        const double dl1 = d[l + 1];
        double h = g - d[l];
        for (int i = l + 2; i < n; ++i) d[i] -= h;
        f += h;
        p = d[m];
        double c = 1, c2 = 1, c3 = 1, s = 0, s2 = 0;
        const double el1 = e[l + 1];
        for (int i = m - 1; i >= l; --i) {
          c3 = c2;
          c2 = c;
          s2 = s;
          g = c * e[i];
          h = c * p;
          r = std::hypot(p, e[i]);
          e[i + 1] = s * r;
          s = e[i] / r;
          c = p / r;
          p = c * d[i] - s * g;
          d[i + 1] = h + s * (c * g + s * d[i]);
          // The same rotation is applied to columns i and i + 1, which keeps the columns in step
          // with d.
          for (int k = 0; k < n; ++k) {
            h = V(k, i + 1);
            V(k, i + 1) = s * V(k, i) + c * h;
            V(k, i) = c * V(k, i) - s * h;
          }
        }
        p = -s * s2 * c3 * el1 * e[l] / dl1;
        e[l] = s * p;
        d[l] = c * p;
        if (std::fabs(e[l]) <= eps * tst1) break;
      }
    }
    // Puts back the shifts; later rounds change only entries after l.
    d[l] += f;
    e[l] = 0;
  }
}

}  // namespace

void SymmetricEigen(const std::vector<double>& a, int n, std::vector<double>* values, std::vector<double>* vectors) {
  std::vector<double> v = a;
  std::vector<double> d(static_cast<size_t>(n)), e(static_cast<size_t>(n));
  if (n == 1) {
    *values = {a[0]};
    *vectors = {1.0};
    return;
  }
  Tridiagonalize(SMatrix{n, v}, d, e);
  DiagonalizeQL(SMatrix{n, v}, d, e);
  std::vector<int> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Sorts indices instead of values so that each column can follow its eigenvalue: d = {5, 1, 3}
  // gives the order 1, 2, 0. Train relies on the ascending order when it takes its directions from
  // the last column backward.
  std::sort(order.begin(), order.end(), [&](int x, int y) { return d[static_cast<size_t>(x)] < d[static_cast<size_t>(y)]; });
  values->assign(static_cast<size_t>(n), 0);
  vectors->assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0);
  for (int k = 0; k < n; ++k) {
    const int src = order[static_cast<size_t>(k)];
    (*values)[static_cast<size_t>(k)] = d[static_cast<size_t>(src)];
    for (int r = 0; r < n; ++r) {
      (*vectors)[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(k)] =
          v[static_cast<size_t>(r) * static_cast<size_t>(n) + static_cast<size_t>(src)];
    }
  }
}

}  // namespace alpharec_train

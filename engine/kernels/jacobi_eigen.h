#pragma once

namespace OZOengine {

// Eigenvalues and eigenvectors of the symmetric n x n matrix `a` by cyclic Jacobi rotations. Rows
// and columns are indexed from 1 (row pointers a[1..n], elements a[i][1..n]); the upper triangle of
// `a` is destroyed. `values[1..n]` gets the eigenvalues, the columns of `vectors` the normalised
// eigenvectors (started from the identity), `rotations` the number of rotations made. `work1` and
// `work2` hold n + 1 floats each. Throws 7500 when 50 sweeps end without convergence.
void JacobiEigen(float* const* a, int n, float* values, float* const* vectors, int& rotations, float* work1,
                 float* work2);

// Sorts values[1..n] into descending order, swapping the eigenvector columns along; of equal values
// the later one comes first.
void SortEigen(float* values, float* const* vectors, int n);

}  // namespace OZOengine

// Eigenvalues and eigenvectors by Jacobi rotations, checked by A v = lambda v and by the trace and
// determinant of the matrix.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/kernels/jacobi_eigen.h"

using namespace OZOengine;

namespace {

// An n x n matrix with 1-based rows and columns (row and column 0 unused).
struct Matrix {
    // Allocates (n + 1) x (n + 1) zeros and points rows[i] at the start of row i, so rows[1][1] is
    // the first used cell. Entries that are not set later stay 0.
    explicit Matrix(int n) : n(n), cells(size_t(n + 1) * (n + 1), 0.0f), rows(size_t(n + 1)) {
        for (int i = 0; i <= n; ++i) rows[i] = &cells[size_t(i) * (n + 1)];
    }
    int n;
    std::vector<float> cells;
    // These point into cells. Moving a Matrix keeps them valid, because the vector hands over its
    // buffer, but the rows of a copy would still point at the cells of the original.
    std::vector<float*> rows;
};

// Values are 1-based like the matrix, and column i of vectors belongs to values[i].
struct Decomposition {
    std::vector<float> values;
    Matrix vectors;
    // No run can count -1 rotations, so this value would show that the count was not set.
    int rotations = -1;
};

// Copies the 0-based input into a 1-based matrix, decomposes it and sorts the pairs. The caller's
// matrix is left alone, so the tests can multiply with it afterwards.
Decomposition Decompose(const std::vector<std::vector<float>>& a) {
    const int n = int(a.size());
    Matrix m(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) m.rows[i][j] = a[i - 1][j - 1];
    Decomposition d{std::vector<float>(size_t(n) + 1), Matrix(n)};
    // Two work arrays for JacobiEigen, with n + 1 elements because indices start at 1.
    std::vector<float> w1(size_t(n) + 1), w2(size_t(n) + 1);
    JacobiEigen(m.rows.data(), n, d.values.data(), d.vectors.rows.data(), d.rotations, w1.data(), w2.data());
    // The sort must get the values and vectors together, since the tests read column i as the
    // partner of values[i].
    SortEigen(d.values.data(), d.vectors.rows.data(), n);
    return d;
}

}  // namespace

TEST(JacobiEigen, EigenpairsOfSymmetricMatrices) {
    const std::vector<std::vector<std::vector<float>>> matrices = {
        {{2, 1}, {1, 2}},
        {{1, 0}, {0, 1}},
        {{0, 3}, {3, 0}},
        {{10, 10}, {10, 10}},
        {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}},
        {{6, -2, 1, 0}, {-2, 5, 0.5f, 1}, {1, 0.5f, 4, -1}, {0, 1, -1, 3}},
    };
    for (const auto& a : matrices) {
        const int n = int(a.size());
        const Decomposition d = Decompose(a);
        // Both sums are kept in double so that adding floats brings in little error of its own.
        double trace = 0, sum = 0;
        for (int i = 1; i <= n; ++i) {
            trace += a[i - 1][i - 1];
            sum += d.values[i];
            if (i > 1) {
                EXPECT_GE(d.values[i - 1], d.values[i]) << "descending";
            }
            // A v = lambda v for column i, and the column has length 1.
            double length = 0;
            for (int r = 1; r <= n; ++r) {
                double av = 0;
                // The input is 0-based and the vectors are 1-based, hence the shifted indices. For
                // {{2, 1}, {1, 2}} and the value 3 the vector is about (0.707, 0.707), and the
                // first row gives 2.121 = 3 * 0.707.
                for (int c = 1; c <= n; ++c) av += a[r - 1][c - 1] * d.vectors.rows[c][i];
                EXPECT_NEAR(av, d.values[i] * d.vectors.rows[r][i], 1e-4) << n << " column " << i;
                length += d.vectors.rows[r][i] * d.vectors.rows[r][i];
            }
            EXPECT_NEAR(length, 1.0, 1e-5);
        }
        // The eigenvalues of a matrix add up to its trace; for the 4 x 4 matrix that is 6 + 5 + 4
        // + 3 = 18.
        EXPECT_NEAR(sum, trace, 1e-4);
    }
    const Decomposition two = Decompose({{2, 1}, {1, 2}});
    EXPECT_NEAR(two.values[1], 3.0f, 1e-6);
    EXPECT_NEAR(two.values[2], 1.0f, 1e-6);
    // A 2 x 2 matrix has a single pair of off-diagonal cells, and one rotation brings it to zero.
    EXPECT_EQ(two.rotations, 1);
    const Decomposition three = Decompose({{4, 1, 2}, {1, 3, 0}, {2, 0, 5}});
    // 4 * (3 * 5 - 0) - 1 * (1 * 5 - 0) + 2 * (0 - 3 * 2) = 60 - 5 - 12 = 43.
    EXPECT_NEAR(double(three.values[1]) * three.values[2] * three.values[3], 43.0, 1e-3);  // determinant
}

TEST(JacobiEigen, DiagonalMatrixNeedsNoRotation) {
    const Decomposition d = Decompose({{1, 0}, {0, 7}});
    // The off-diagonal cells are already zero, so only the sort has work to do: it brings 7 ahead
    // of 1.
    EXPECT_EQ(d.rotations, 0);
    EXPECT_EQ(d.values[1], 7.0f);
    EXPECT_EQ(d.values[2], 1.0f);
    // The columns went along with their values.
    EXPECT_EQ(d.vectors.rows[2][1], 1.0f);
    EXPECT_EQ(d.vectors.rows[1][2], 1.0f);
}

// The vectors start as the identity, so the row holding the 1 tells where a column came from.
// Exchanging columns 1 and 3 leaves column 2 in place; taking the earlier of the two equal values
// first would put the former column 2 in front.
TEST(SortEigen, OfEqualValuesTheLaterComesFirst) {
    Matrix v(3);
    for (int i = 1; i <= 3; ++i) v.rows[i][i] = 1.0f;
    float values[4] = {0, 1, 2, 2};
    SortEigen(values, v.rows.data(), 3);
    EXPECT_EQ(std::vector<float>(values + 1, values + 4), (std::vector<float>{2, 2, 1}));
    // Column 1 is the former column 3, column 3 the former column 1.
    EXPECT_EQ(v.rows[3][1], 1.0f);
    EXPECT_EQ(v.rows[2][2], 1.0f);
    EXPECT_EQ(v.rows[1][3], 1.0f);
}

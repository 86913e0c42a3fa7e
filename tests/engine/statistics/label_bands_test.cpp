// The bands a labelling is cut into: a few a thread, which the threads take as they come free, but
// none so small that its seam and its start cost much beside its work.
#include <gtest/gtest.h>

#include "engine/statistics/label_components.h"

using namespace OZOengine;

TEST(LabelBandCount, BandsFollowTheWorkNotTheThreads) {
    struct Case {
        const char* what;
        int rows, columns, threads, bands;
    };
    const Case cases[] = {
        {"large image, sixteen bands a thread", 4096, 4096, 8, 128},
        {"large image, one thread", 4096, 4096, 1, 1},
        {"a megapixel of narrow rows: bands of 32K pixels", 2048, 512, 64, 32},
        {"a megapixel: bands of 32 rows", 1024, 1024, 64, 32},
        {"just under 64K pixels takes one", 127, 512, 8, 1},
        {"64K pixels take two", 128, 512, 8, 2},
        {"wide and short: bands of at least 32 rows", 100, 100000, 8, 3},
        {"tall and narrow: the pixels decide", 100000, 16, 8, 48},
        {"more threads than the work fills", 8192, 8192, 1000, 256},
        {"no rows", 0, 4096, 8, 1},
        {"no columns", 4096, 0, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelBandCount(c.rows, c.columns, c.threads), c.bands) << c.what;
}

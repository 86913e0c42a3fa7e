// The large bands a labelling is cut into: one per thread, but none so small that its seam and its
// start cost much beside its work. (Images too small for one a thread are cut into smaller bands
// that the threads share.)
#include <gtest/gtest.h>

#include "engine/statistics/label_components.h"

using namespace OZOengine;

TEST(LabelBandCount, BandsFollowTheWorkNotTheThreads) {
    struct Case {
        const char* what;
        int rows, columns, threads, bands;
    };
    const Case cases[] = {
        {"large image, one band per thread", 4096, 4096, 8, 8},
        {"large image, one thread", 4096, 4096, 1, 1},
        {"a megapixel takes two bands whatever the threads", 1024, 1024, 64, 2},
        {"just under a megapixel takes one", 1023, 1024, 8, 1},
        {"a small image takes one", 512, 512, 8, 1},
        {"wide and short: bands of at least 32 rows", 100, 100000, 8, 3},
        {"tall and narrow: the pixels decide", 100000, 16, 8, 3},
        {"more threads than the work fills", 8192, 8192, 1000, 128},
        {"no rows", 0, 4096, 8, 1},
        {"no columns", 4096, 0, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelBandCount(c.rows, c.columns, c.threads), c.bands) << c.what;
}

#include "platform/parallel.h"

namespace ozo {

int ProcessorCount() {
    static const int count = omp_get_num_procs();
    return count;
}

}  // namespace ozo

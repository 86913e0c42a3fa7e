#include "platform/parallel.h"

#include <thread>

namespace ozo {

int ProcessorCount() {
#ifdef _OPENMP
    static const int count = omp_get_num_procs();
#else
    static const int count = int(std::thread::hardware_concurrency());
#endif
    return count;
}

}  // namespace ozo

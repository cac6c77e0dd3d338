/*
 * Keeps each generated text in a mutex-guarded map whose nodes never move, so a returned reference
 * stays valid while later sizes are added.
 */
#include "sample_responses.h"

#include <map>
#include <mutex>
#include <utility>

#include "support/response_generator.h"

namespace bench {

const std::string& firstResponse(int rows, int columns) {
    static std::mutex mutex;
    static std::map<std::pair<int, int>, std::string> cache;
    const std::lock_guard lock(mutex);
    auto& text = cache[{rows, columns}];
    if (text.empty()) text = testsupport::generateFirstResponse(rows, columns);
    return text;
}

}  // namespace bench

// Generated `first` responses, made once per size and shared by the benchmarks.
#pragma once

#include <string>

namespace bench {

const std::string& firstResponse(int rows, int columns);

}  // namespace bench

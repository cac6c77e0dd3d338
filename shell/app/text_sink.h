// Where printed text goes, piece by piece: a stream, a file, or a string in the tests.
#pragma once

#include <functional>
#include <string_view>

namespace shell {

using TextSink = std::function<void(std::string_view)>;

}  // namespace shell

// dataquery-parse-probe FILE: parses the file's bytes in place as BM_ParseOnly does (a copy,
// then pugixml with the default options) and prints the seconds that took. The end-to-end
// benchmark runs it as a fresh process, as the program starts fresh: in a process that has
// parsed before, the DOM reuses memory already touched and the parse is several times faster
// than the program's first (and only) one can be.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: dataquery-parse-probe FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) return 1;
    const auto start = std::chrono::steady_clock::now();
    std::string copy = text;
    pugi::xml_document document;
    if (!document.load_buffer_inplace(copy.data(), copy.size())) return 1;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f\n", seconds);
    return 0;
}

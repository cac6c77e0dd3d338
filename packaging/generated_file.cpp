/*
 * Runs a text producer and stores its result, turning exceptions into an exit status.
 */
#include "packaging/generated_file.h"

#include <exception>
#include <fstream>
#include <iostream>

namespace packaging {

int writeGeneratedFile(int argc, char** argv, const char* tool,
                       const std::function<std::string()>& produce) {
    if (argc != 2) {
        std::cerr << "usage: " << tool << " OUTPUT_FILE\n";
        return 2;
    }
    try {
        // Produced before the file is opened, so a failing producer leaves an existing file
        // untouched.
        const std::string text = produce();
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << text;
        // Closing flushes, so late write errors show in the test below.
        out.close();
        if (!out) {
            std::cerr << tool << ": cannot write " << argv[1] << "\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << tool << ": " << error.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace packaging

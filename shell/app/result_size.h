// How far a decoded result expands when it is shown. The decoder shares a record that
// several places refer to; a printer or a table writes it out at each of them, so a
// small response can stand for billions of cells.
#pragma once

#include <cstdint>
#include <stdexcept>

#include "soap/remotable.h"

namespace shell {

class ResultTooLargeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The items of all arrays in the result (rows, and each row's columns), a shared record
// counted each time it is referred to; counting stops once it passes `limit`.
std::int64_t expandedCells(const soap::Remotable& result, std::int64_t limit);

// Raises ResultTooLargeError, before anything is shown, when the result expands to
// more than maxCells cells; 0 allows any number.
void checkCellLimit(const soap::Remotable* result, std::int64_t maxCells);

}  // namespace shell

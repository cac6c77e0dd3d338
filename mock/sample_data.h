// The sample database the mock creates on first start when no --data file is given.
#pragma once

#include <filesystem>

namespace mock {

// $XDG_DATA_HOME/dataquery-mock/sample.db, else ~/.local/share/dataquery-mock/sample.db.
std::filesystem::path defaultSampleDatabasePath();
// Writes the sample database to `file` (through a temporary file and a rename, so a
// half-written database never takes its place); throws StoreError.
void createSampleDatabase(const std::filesystem::path& file);
// Creates the sample database at `file` unless a file is there already.
void ensureSampleDatabase(const std::filesystem::path& file);

}  // namespace mock

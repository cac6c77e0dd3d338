// Shared pieces of the mock's tests: request envelopes as the client writes them, a
// sample database in a temporary folder, and response decoding.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataquery/records.h"
#include "mock/browser_store.h"
#include "mock/service.h"

namespace mocktest {

inline const std::string testUser = "admin";
inline const std::string testPassword = "Tq7-only-in-tests-4";

// The Registrations the service and the decoding need, made once.
void registerTypes();

// An envelope for `operation` with the given parameter elements (XML text) and an empty
// params record; without a header when `user` is null.
std::string requestEnvelope(const std::string& operation, const std::string& parameters,
                            const std::string* user = &testUser,
                            const std::string* password = &testPassword);
// "<name xsi:type=\"xsd:...\">value</name>" for the parameter elements.
std::string stringParameter(const std::string& name, const std::string& value);
std::string intParameter(const std::string& name, std::int32_t value);
std::string boolParameter(const std::string& name, bool value);

// A fresh folder removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The sample database in a temporary folder and a service answering from it.
struct SampleMock {
    SampleMock();
    TemporaryFolder folder;
    std::unique_ptr<mock::BrowserStore> store;
    std::unique_ptr<mock::MockService> service;
};

// The result record of a response envelope (the "<op>Return" reference); null when nil.
std::shared_ptr<dataquery::DataQueryResult> decodeResult(const std::string& response);
std::shared_ptr<dataquery::DataQueryCountResult> decodeCountResult(const std::string& response);
std::shared_ptr<dataquery::DataQueryBrowserInfo> decodeBrowserInfo(const std::string& response);
// The faultcode and faultstring of a fault envelope; empty when there is none.
std::pair<std::string, std::string> decodeFault(const std::string& response);

std::vector<std::int32_t> primaryKeys(const dataquery::DataQueryResult& result);

}  // namespace mocktest

// Certificates made afresh with openssl for a test run: a private CA, a server
// certificate from it for 127.0.0.1, and a client certificate from it (PEM, and PKCS#12
// with a password).
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TestCertificates {
public:
    // Raises std::runtime_error when openssl fails.
    TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;
    ~TestCertificates();

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    std::string caFile() const { return path("ca.pem"); }
    std::string serverCertificate() const { return path("server.pem"); }
    std::string serverKey() const { return path("server.key"); }
    std::string clientCertificate() const { return path("client.pem"); }
    std::string clientKey() const { return path("client.key"); }
    std::string clientPkcs12() const { return path("client.p12"); }
    static constexpr const char* pkcs12Password = "p12-Secret-5";

private:
    std::filesystem::path dir_;
};

}  // namespace testsupport

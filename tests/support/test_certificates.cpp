/*
 * Runs the openssl command line in a new temporary directory, which lives as long as the object.
 * The CA is made first because it signs both other certificates, and the PKCS#12 file last because
 * it packs the client's key and certificate.
 */
#include "support/test_certificates.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

TestCertificates::TestCertificates() {
    // The process id separates parallel test programs, the counter several objects within one.
    static std::atomic<int> count{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("dq-certs-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    std::filesystem::create_directories(dir_);
    const std::string quiet = " >/dev/null 2>&1";
    // The && chain stops at the first failing command, so the final status covers them all. -nodes
    // leaves the keys without a passphrase.
    const std::string script =
        "cd '" + dir_.string() + "'" +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 1"
        " -subj /CN=dq-test-ca" +
        quiet +
        " && openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr"
        " -subj /CN=127.0.0.1" +
        quiet +
        " && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > server.ext"
        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out server.pem -days 1 -extfile server.ext" +
        quiet +
        " && openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr"
        " -subj /CN=dq-test-client" +
        quiet +
        " && printf 'extendedKeyUsage=clientAuth' > client.ext"
        " && openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
        " -out client.pem -days 1 -extfile client.ext" +
        quiet + " && openssl pkcs12 -export -in client.pem -inkey client.key -out client.p12" +
        " -passout pass:" + pkcs12Password + quiet;
    if (std::system(script.c_str()) != 0) {
        // A throwing constructor gets no destructor call, so the directory is removed here.
        std::filesystem::remove_all(dir_);
        throw std::runtime_error("openssl could not make the test certificates");
    }
}

TestCertificates::~TestCertificates() {
    std::error_code ignored;
    // The error_code form does not throw on a failed removal, as a destructor must not.
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace testsupport

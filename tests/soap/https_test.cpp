// HTTPS: the server certificate is verified, by name and by issuer. Certificates are
// made afresh with openssl for each run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <unistd.h>

#include "soap/errors.h"
#include "soap/http_transport.h"
#include "support/loopback_listener.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class HttpsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("dq-https-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        const std::string d = dir_.string();
        const std::string quiet = " >/dev/null 2>&1";
        // A private CA, a certificate from it for 127.0.0.1, and a self-signed one for another
        // name.
        ok_ =
            std::system(("cd " + d +
                         " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem"
                         " -days 1 -subj /CN=dq-test-ca" +
                         quiet +
                         " && openssl req -newkey rsa:2048 -nodes -keyout right.key -out right.csr"
                         " -subj /CN=127.0.0.1" +
                         quiet +
                         " && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost' > san.ext"
                         " && openssl x509 -req -in right.csr -CA ca.pem -CAkey ca.key"
                         " -CAcreateserial -out right.pem -days 1 -extfile san.ext" +
                         quiet +
                         " && openssl req -x509 -newkey rsa:2048 -nodes -keyout wrong.key"
                         " -out wrong.pem -days 1 -subj /CN=wrong.example"
                         " -addext subjectAltName=DNS:wrong.example" +
                         quiet)
                            .c_str()) == 0;
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    // Serves one POST answer over TLS with the named certificate.
    struct Server {
        httplib::SSLServer server;
        std::optional<testsupport::LoopbackListener> listener;
        int port = 0;
        Server(const std::string& cert, const std::string& key)
            : server(cert.c_str(), key.c_str()) {
            server.Post("/svc", [](const httplib::Request&, httplib::Response& res) {
                res.set_content("<answer/>", "text/xml");
            });
            port = listener.emplace(server).port();
        }
    };

    static std::string path(const char* name) { return (dir_ / name).string(); }
    static std::string post(int port, const std::string& caFile) {
        soap::HttpTransport transport;
        transport.setUrl("https://127.0.0.1:" + std::to_string(port) + "/svc");
        transport.options().caFile = caFile;
        return transport.execute("<request/>");
    }

    static inline fs::path dir_;
    static inline bool ok_ = false;
};

TEST_F(HttpsTest, TrustedCertificateForTheRightNamePasses) {
    ASSERT_TRUE(ok_) << "openssl could not make the test certificates";
    Server server(path("right.pem"), path("right.key"));
    EXPECT_EQ(post(server.port, path("ca.pem")), "<answer/>");
}

TEST_F(HttpsTest, SelfSignedCertificateForTheWrongNameFailsVerification) {
    ASSERT_TRUE(ok_) << "openssl could not make the test certificates";
    Server server(path("wrong.pem"), path("wrong.key"));
    // Neither the system's trust nor trusting the certificate itself lets a wrong name pass.
    for (const std::string& caFile : {std::string(), path("wrong.pem")}) {
        try {
            post(server.port, caFile);
            ADD_FAILURE() << "verification passed with caFile '" << caFile << "'";
        } catch (const soap::HttpTransportError& error) {
            EXPECT_THAT(error.what(), HasSubstr(" - URL:https://127.0.0.1:"));
            EXPECT_EQ(error.statusCode(), 0);
        }
    }
}

TEST_F(HttpsTest, CertificateFromAnUntrustedIssuerFails) {
    ASSERT_TRUE(ok_) << "openssl could not make the test certificates";
    Server server(path("right.pem"), path("right.key"));
    EXPECT_THROW(post(server.port, ""), soap::HttpTransportError);
}

}  // namespace

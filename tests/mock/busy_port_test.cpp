// Every test server of the project, asked for a port another socket listens on, refuses it
// loudly rather than sharing it (cpp-httplib's default SO_REUSEPORT would let both listen
// and the kernel split the connections between them). The mock's own refusal is tested
// with the running program (end_to_end_test.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/auth_server.h"
#include "support/forwarding_proxy.h"
#include "support/loopback_listener.h"
#include "support/raw_http_server.h"
#include "support/soap_test_server.h"

namespace {

using testsupport::RawHttpServer;

struct TestServerKind {
    std::string name;
    // Starts one on `port` (0: a free one); answers its port.
    std::function<std::shared_ptr<void>(int port, int& bound)> start;
};

const std::vector<TestServerKind>& testServerKinds() {
    static const std::vector<TestServerKind> kinds = {
        {"SoapTestServer",
         [](int port, int& bound) {
             auto server = std::make_shared<testsupport::SoapTestServer>("test.http", port);
             bound = server->port();
             return std::shared_ptr<void>(server);
         }},
        {"AuthServer",
         [](int port, int& bound) {
             auto server = std::make_shared<testsupport::AuthServer>(
                 testsupport::AuthServer::Scheme::Basic, "user", "secret", "test.http", port);
             const std::string url = server->endpointUrl();
             bound = std::stoi(url.substr(url.rfind(':') + 1));
             return std::shared_ptr<void>(server);
         }},
        {"ForwardingProxy",
         [](int port, int& bound) {
             auto proxy = std::make_shared<testsupport::ForwardingProxy>("", "", port);
             const std::string url = proxy->url();
             bound = std::stoi(url.substr(url.rfind(':') + 1));
             return std::shared_ptr<void>(proxy);
         }},
        {"RawHttpServer",
         [](int port, int& bound) {
             auto server =
                 std::make_shared<RawHttpServer>(std::vector{RawHttpServer::ok("<a/>")}, port);
             bound = server->port();
             return std::shared_ptr<void>(server);
         }},
    };
    return kinds;
}

TEST(TestServers, RefuseAPortAnotherServerListensOn) {
    for (const TestServerKind& holderKind : testServerKinds()) {
        int busy = 0;
        const std::shared_ptr<void> holder = holderKind.start(0, busy);
        ASSERT_GT(busy, 0) << holderKind.name;
        for (const TestServerKind& kind : testServerKinds()) {
            SCOPED_TRACE(kind.name + " on the port of a " + holderKind.name);
            int bound = 0;
            try {
                const std::shared_ptr<void> intruder = kind.start(busy, bound);
                ADD_FAILURE() << "listened on port " << bound << ", which was busy";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "cannot listen on 127.0.0.1 port " +
                                                     std::to_string(busy) +
                                                     ": Address already in use");
            }
        }
    }
}

// The port asked for is the port taken, once it is free.
TEST(TestServers, ListenOnAFreePortAskedFor) {
    for (const TestServerKind& kind : testServerKinds()) {
        SCOPED_TRACE(kind.name);
        const int free = RawHttpServer::unusedPort();
        int bound = 0;
        const std::shared_ptr<void> server = kind.start(free, bound);
        EXPECT_EQ(bound, free);
    }
}

}  // namespace

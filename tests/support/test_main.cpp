#include <gtest/gtest.h>

#include "dataquery/registrations.h"
#include "wsse/registration.h"

// The program's start-up registrations, made once before any test runs.
int main(int argc, char** argv) {
    dataquery::registerDataQueryService();
    wsse::registerSecurityTypes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

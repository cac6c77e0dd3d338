// A record that travels as one block of the SOAP Header.
#pragma once

#include <string>

#include "soap/remotable.h"

namespace soap {

class SoapHeader : public Remotable {
public:
    // Written as SOAP-ENV:mustUnderstand="1" when true; nothing when false.
    bool mustUnderstandFlag = false;
    // Written as SOAP-ENV:actor when not empty.
    std::string actor;

    // Called right before each request the header is written into, a repeated send of the
    // same call too: a header carrying values that must differ per request (a nonce, a
    // time) makes them new here. Writing itself never changes a header.
    virtual void renew() {}
};

}  // namespace soap

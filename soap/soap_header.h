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
};

}  // namespace soap

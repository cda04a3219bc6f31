// A render that cannot go on: its message says why, in words for the user.
#pragma once

#include "platform/SysUtils.h"

class ERender : public Exception {
public:
    using Exception::Exception;
};

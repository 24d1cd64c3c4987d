#pragma once
// Shows the memory screen somewhere. The terminal backend sends only the
// cells that changed since it last showed the screen.

#include "platform/terminal/screen.h"

namespace zp {

class Display {
public:
    virtual ~Display() = default;
    virtual void show(const Screen& screen) = 0;
};

class NullDisplay final : public Display {
public:
    void show(const Screen&) override {}
};

}  // namespace zp

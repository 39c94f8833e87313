#pragma once

namespace vorndb {

// The studio program's start: one studio per session, then the application, its delegate and the event loop.
class VornDBMain {
public:
    VornDBMain() = delete;
    static int main(int argc, char **argv);
};

} // namespace vorndb

// A TCP listener on 127.0.0.1 for the socket layer's connect tests, kept
// apart from them because the system's socket headers (which the test
// server uses) and those of the system layer cannot share a file.
#pragma once

#include <memory>

namespace SoundTest {

class HttpTestServer;

class LocalListener {
public:
    LocalListener();
    ~LocalListener();
    LocalListener(const LocalListener&) = delete;
    LocalListener& operator=(const LocalListener&) = delete;

    int Port() const;

private:
    std::unique_ptr<HttpTestServer> m_server;
};

} // namespace SoundTest
